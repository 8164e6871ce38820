/*
 * Draws a lime frame with an optional label tab in a top corner; detectTab() alone works out the
 * tab's place, so callers can ask for it without drawing.
 */
#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"

namespace ui
{
juce::Rectangle<float> detectTab(juce::Rectangle<float> r, const juce::String& label, bool rightAligned)
{
    // The text starts 6 in from the left, so the extra 13 leaves 7 on its right.
    const float tabWidth = mono(11.5f).getStringWidthFloat(label) + 13.0f;
    return {rightAligned ? r.getRight() - tabWidth : r.getX(), r.getY(), tabWidth, 20.0f};
}

void detect(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool rightAligned)
{
    g.setColour(lime);
    g.drawRect(r, 1.6f);
    // Without this an empty label would still get a tab 13 wide.
    if (label.isEmpty()) return;

    const auto tab = detectTab(r, label, rightAligned);
    g.fillRect(tab);

    g.setColour(ink);
    g.setFont(mono(11.5f));
    g.drawSingleLineText(label, juce::roundToInt(tab.getX() + 6.0f), juce::roundToInt(r.getY() + 14.5f));
}
} // namespace ui
