#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"

namespace ui
{
void detect(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool rightAligned)
{
    g.setColour(lime);
    g.drawRect(r, 1.6f);
    if (label.isEmpty()) return;

    const auto font = mono(11.5f);
    const float tabWidth = font.getStringWidthFloat(label) + 13.0f;
    const float tabX = rightAligned ? r.getRight() - tabWidth : r.getX();
    g.fillRect(tabX, r.getY(), tabWidth, 20.0f);

    g.setColour(ink);
    g.setFont(font);
    g.drawSingleLineText(label, juce::roundToInt(tabX + 6.0f), juce::roundToInt(r.getY() + 14.5f));
}
} // namespace ui
