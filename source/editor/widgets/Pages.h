#pragma once

#include "editor/widgets/Rows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class TalvaneSeqProcessor;

namespace ui
{
/** A row's page squares: which page shows, which one plays (lime), and a click to pick one; from
    the keyboard Left and Right (or Up and Down) turn the page, Enter follows the playing one. A
    single-page row shows its step count and rate instead, and is no control. */
class Pages : public juce::Component, public juce::SettableTooltipClient, public Live
{
public:
    Pages(TalvaneSeqProcessor& proc, int row, View* view);

    void update() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Shows page p (0-based) of the row; it follows the playing page when that is the one. */
    void show(int p);
    /** The pages the row has: 1, 2 or 4. */
    int pageCount() const;

    /** What a single-page row shows, e.g. "16 st / 1/8". */
    juce::String countAndRate() const;

    TalvaneSeqProcessor& proc;
    int row;
    View* view;
    std::uint64_t shown = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Pages)
};
} // namespace ui
