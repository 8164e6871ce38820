/*
 * Strokes a lime outline and an ink one inside it; insetting by half the 3-unit stroke keeps the
 * lime within kFocusRingReach.
 */
#include "editor/look/FocusRing.h"

#include "editor/look/Palette.h"

namespace ui
{
void drawFocusRing(juce::Graphics& g, juce::Rectangle<int> control)
{
    const auto r = control.expanded(kFocusRingReach).toFloat().reduced(1.5f);
    g.setColour(lime);
    g.drawRoundedRectangle(r, 6.0f, 3.0f);
    g.setColour(ink);
    g.drawRoundedRectangle(r.reduced(2.5f), 4.5f, 1.5f);
}
} // namespace ui
