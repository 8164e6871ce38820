// The editor opened, resized, refreshed and closed again and again on the message thread while
// the audio thread plays every row: the editor reads what the audio thread publishes, and must
// neither race with it nor leave any of its components behind.

#include "editor/PluginEditor.h"
#include "editor/face/Face.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"
#include "stress/PlayingThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace
{
/** The components of a tree that have not been deleted yet. JUCE's own leak detector only
    runs in debug builds; this one runs in every build. */
class LiveComponents : private juce::ComponentListener
{
public:
    void track(juce::Component& root)
    {
        alive.insert(&root);
        if (dynamic_cast<ui::Face*>(&root) != nullptr) faces.insert(&root);
        root.addComponentListener(this);
        for (auto* child : root.getChildren())
            track(*child);
    }

    std::set<juce::Component*> alive, faces;

private:
    // Called from ~Component, when the derived parts are already gone: match by address.
    void componentBeingDeleted(juce::Component& c) override
    {
        alive.erase(&c);
        faces.erase(&c);
    }
};

/** Waits for the audio thread to finish at least one more block. */
void awaitBlocks(const std::atomic<int>& blocks, int after)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (blocks.load() <= after && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
}
} // namespace

TEST(EditorStress, OpenResizeAndCloseWhileTheAudioThreadPlays)
{
    TestProcessor proc;
    OfflineRun run(proc, 48000.0, 256); // prepares the processor
    proc.output().chooseHostTrack();

    for (size_t l = 0; l < proc.parameters().lanes().size(); ++l)
    {
        auto& lane = proc.parameters().lane(l);
        setAsGesture(*lane.on, 1);
        setAsGesture(*lane.len, 2); // 64 steps: every page of the bars plays
        for (size_t k = 0; k < tvq::kSteps; ++k)
            setAsGesture(*lane.step[k], 1 + static_cast<int>((k * 13 + l * 7) % 128));
    }
    setAsGesture(*proc.parameters().trigger().on, 1);
    for (size_t k = 0; k < tvq::kSteps; k += 3)
        setAsGesture(*proc.parameters().trigger().pad[k], 1 + static_cast<int>(k % 3));

    auto audio = std::make_unique<PlayingThread>(run, 174.0);

    const int widths[] = {533, 1112, 3200, 800, 1655};
    LiveComponents live;
    for (int round = 0; round < 50; ++round)
    {
        // As a host does it: the editor becomes the active one, and is dropped before it goes.
        auto* editor = dynamic_cast<TalvaneSeqEditor*>(proc.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        live.track(*editor);
        ASSERT_EQ(live.faces.size(), 1u);

        for (int i = 0; i < 5; ++i)
        {
            const int w = widths[(round + i) % 5];
            editor->getConstrainer()->setBoundsForComponent(editor, editor->getBounds().withWidth(w), false,
                                                            false, false, true);
            const int seen = audio->blocks.load();
            editor->timerCallback();
            awaitBlocks(audio->blocks, seen);
            editor->timerCallback();
        }
        if (round % 5 == 0)
        {
            editor->fitTo({0, 0, 2560, 1415});
            editor->timerCallback();
            editor->fitTo({0, 0, 2560, 1415});
        }
        proc.housekeeping().tick();

        proc.editorBeingDeleted(editor);
        delete editor;
        EXPECT_TRUE(live.alive.empty()) << live.alive.size() << " components outlived editor " << round;
        EXPECT_TRUE(live.faces.empty()) << "a face outlived editor " << round;
    }

    const int played = audio->blocks.load();
    audio.reset();
    EXPECT_GT(played, 50);
    EXPECT_EQ(proc.getActiveEditor(), nullptr);
}
