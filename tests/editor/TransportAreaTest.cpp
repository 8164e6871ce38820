// The Standalone's transport controls: in the top band's free space, and only there.

#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/Look.h"

#include "editor/EditorTestSupport.h"
#include "editor/FaceTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace widgettest;

namespace
{
namespace layout = ui::faceLayout;
} // namespace

// Builds one face without the transport and one with it, then compares them. The first must leave
// the area a single flat colour; the second must put its three controls inside the area and leave
// every other component where the first has it.
TEST(TransportArea, OnlyTheStandaloneHasOneAndItCoversNothing)
{
    FaceOn host(false);
    EXPECT_EQ(host.face->transport, nullptr);
    // Nothing the host's face draws reaches into the area.
    host.face->settingsPage.setVisible(false);
    // The area's own top-left pixel serves as the reference, so the count stays 0 only if the
    // whole area has that one colour, whatever the colour is.
    const auto picture = renderComponent(*host.face, juce::Colours::transparentBlack);
    const auto background = pixel(picture, layout::transportArea.x, layout::transportArea.y);
    EXPECT_EQ(countPixels(
                  picture, [background](juce::Colour c) { return !sameRgb(c, background); },
                  layout::transportArea.rect()),
              0);

    FaceOn own(true);
    // Stops the test on null, because the next line dereferences the pointer.
    ASSERT_NE(own.face->transport, nullptr);
    auto& t = *own.face->transport;
    const std::vector<std::pair<juce::Component*, layout::Box>> places{
        {&t.play, layout::playButton}, {&t.tempo, layout::tempoCell}, {&t.clock, layout::clockButton}};
    for (const auto& [component, box] : places)
    {
        EXPECT_TRUE(own.face->isParentOf(component));
        EXPECT_EQ(onFace(*own.face, *component), box.rect());
        EXPECT_TRUE(layout::transportArea.rect().contains(box.rect()));
    }

    // Everything else sits where the host's face has it, clear of the area.
    const auto isTransport = [&t](const juce::Component* c)
    { return c == &t.play || c == &t.tempo || c == &t.clock || t.tempo.isParentOf(c); };
    // The tempo cell's child components count as transport too, so they are filtered out along
    // with the three controls. What remains must match the host face's leaves one to one and in
    // the same order, since the loop pairs them by index; the size check keeps that indexing in
    // range.
    std::vector<juce::Component*> ownParts;
    for (auto* c : leavesOf(*own.face))
        if (!isTransport(c)) ownParts.push_back(c);
    const auto hostParts = leavesOf(*host.face);
    ASSERT_EQ(ownParts.size(), hostParts.size());
    for (size_t i = 0; i < ownParts.size(); ++i)
    {
        const auto where = onFace(*own.face, *ownParts[i]);
        EXPECT_EQ(where, onFace(*host.face, *hostParts[i])) << ownParts[i]->getTitle();
        // Parts of the settings page may lie over the area, so only their position is compared.
        if (!own.face->settingsPage.isParentOf(ownParts[i]))
        {
            EXPECT_FALSE(where.intersects(layout::transportArea.rect())) << ownParts[i]->getTitle();
        }
    }
}

TEST(TransportArea, ControlsDriveTheOwnTransport)
{
    FaceOn own(true);
    auto& t = *own.face->transport;
    auto& proc = own.proc;

    // The click takes effect synchronously, so the transport can be checked without running the
    // message loop.
    mouseClick(t.play);
    EXPECT_TRUE(proc.ownTransport().playRequested());
    EXPECT_EQ(t.play.getButtonText(), "stop");
    EXPECT_TRUE(own.face->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(proc.ownTransport().playRequested());
    EXPECT_EQ(t.play.getButtonText(), "play");
    EXPECT_FALSE(own.face->keyPressed(juce::KeyPress('a')));

    // The cell counts in hundredths of a bpm: 9750 gives 97.5, one step then adds 1 bpm to give
    // 98.5, and 100000 would be 1000 bpm but is held at 300.
    t.tempo.change(9750);
    EXPECT_DOUBLE_EQ(proc.ownTransport().bpm(), 97.5);
    EXPECT_EQ(t.tempo.text(), "97.5");
    t.tempo.change(t.tempo.value + t.tempo.stepSize);
    EXPECT_DOUBLE_EQ(proc.ownTransport().bpm(), 98.5);
    t.tempo.change(100000);
    EXPECT_DOUBLE_EQ(proc.ownTransport().bpm(), 300.0);
    EXPECT_EQ(t.tempo.text(), "300");

    // Following MIDI clock, play and the tempo belong to the clock.
    mouseClick(t.clock);
    EXPECT_EQ(proc.ownTransport().clockSource(), ClockSource::midiIn);
    EXPECT_EQ(t.clock.getButtonText(), "midi in");
    EXPECT_FALSE(t.play.isEnabled());
    own.face->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_FALSE(proc.ownTransport().playRequested());
    // The current clock tempo is passed back unchanged, so only the played tempo moves. After the
    // refresh the cell must show 131.04 instead of the 300 set above, and the button must say
    // "stop" although no play was requested.
    proc.ownTransport().setPlayedTempo(131.04, proc.ownTransport().clockBpm());
    proc.playState().setPlaying(true);
    own.face->refresh(1000.0);
    EXPECT_EQ(t.tempo.text(), "131.04");
    EXPECT_EQ(t.play.getButtonText(), "stop");

    mouseClick(t.clock);
    EXPECT_EQ(proc.ownTransport().clockSource(), ClockSource::internal);
    EXPECT_TRUE(t.play.isEnabled());
}

TEST(TransportArea, AHostFaceIgnoresTheSpaceBar)
{
    FaceOn host(false);
    // Returning false tells JUCE the key was not used, so it can be handled elsewhere.
    EXPECT_FALSE(host.face->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(host.proc.ownTransport().playRequested());
}

TEST(TransportArea, TheStatusLineSaysWhatTheTransportFollows)
{
    FaceOn host(false);
    EXPECT_TRUE(host.face->statusText().contains("  /  follows live transport  /  "))
        << host.face->statusText();

    FaceOn own(true);
    struct Case
    {
        ClockSource source;
        double ownBpm, clockBpm;
        const char* says;
    };
    // The own tempo keeps two decimals (97.25) and ignores a clock running at 131. The clock tempo
    // is rounded to one, so 118.43 reads 118.4 and 119.97 reads 120. A clock tempo of 0 means none
    // has arrived yet.
    for (const auto c : {Case{ClockSource::internal, 120.0, 0.0, "own transport 120 bpm"},
                         Case{ClockSource::internal, 97.25, 131.0, "own transport 97.25 bpm"},
                         Case{ClockSource::midiIn, 120.0, 118.43, "midi clock 118.4 bpm"},
                         Case{ClockSource::midiIn, 90.0, 119.97, "midi clock 120 bpm"},
                         Case{ClockSource::midiIn, 90.0, 0.0, "waiting for midi clock"}})
    {
        // Each case sets the source and both tempos again, because all of them share one
        // processor.
        own.proc.ownTransport().setClockSource(c.source);
        own.proc.ownTransport().setBpm(c.ownBpm);
        own.proc.ownTransport().setPlayedTempo(own.proc.ownTransport().bpmNow(), c.clockBpm);
        const auto text = own.face->statusText();
        // The separators on both sides make the match cover a whole segment of the line, so extra
        // digits or words would fail it.
        EXPECT_TRUE(text.contains("  /  " + juce::String(c.says) + "  /  ")) << text;
        EXPECT_FALSE(text.contains("live transport")) << text;
    }
}

TEST(TransportArea, TheStatusLineSaysWhenNoAudioDeviceRunsTheBlocks)
{
    FaceOn own(true);
    auto& transport = own.proc.ownTransport();
    // The notice about the missing device is a segment of its own, ahead of the transport's, and
    // must stay there when the clock source changes.
    transport.setBlockClock(BlockClock::ownClock);
    EXPECT_TRUE(
        own.face->statusText().contains("  /  no audio device: own clock  /  own transport 120 bpm  /  "))
        << own.face->statusText();
    transport.setClockSource(ClockSource::midiIn);
    EXPECT_TRUE(
        own.face->statusText().contains("  /  no audio device: own clock  /  waiting for midi clock  /  "))
        << own.face->statusText();

    // Going back to the device's clock must remove the notice from the same face.
    transport.setBlockClock(BlockClock::audioDevice);
    EXPECT_FALSE(own.face->statusText().contains("audio device")) << own.face->statusText();
}
