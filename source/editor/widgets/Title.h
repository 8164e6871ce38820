#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/look/PaintCache.h"
#include "editor/widgets/Rows.h"

class TalvaneSeqProcessor;

namespace ui
{
/** A row's heading: the control a lane plays, or which envelopes the trigger row fires. A press
    on a lane's title (or Enter, Space, Shift+F10) opens the menu of the twelve controls; Up and
    Down step through them. */
class Title : public juce::Component, public juce::SettableTooltipClient, public Live
{
public:
    Title(TalvaneSeqProcessor& proc, int row);
    ~Title() override = default;

    /** The heading as drawn. */
    juce::String text() const;

    /** The lane's control menu; item ID = control index + 1, the one it plays ticked. */
    juce::PopupMenu menu() const;

    /** What a menu result does: retarget the lane when it changes, and select it. */
    static void apply(TalvaneSeqProcessor& proc, int row, int result);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void update() override;

    /** Opens a lane's control menu beside the title; the trigger row's title has none. */
    void openMenu();

    TalvaneSeqProcessor& proc;
    int row;
    int shownValue = -1;

private:
    bool isLane() const { return row >= 0 && row < 4; }
    int shownChoice() const;
    void paintContent(juce::Graphics& g) const;

    PaintCache picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Title)
};
} // namespace ui
