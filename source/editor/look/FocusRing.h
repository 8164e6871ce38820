#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
/** How far the focus ring stands out round a control, in design units. */
constexpr int kFocusRingReach = 6;

/** The ring round the control the keyboard is on: lime round it, an ink line inside, clear on
    the page and on lime alike. `control` is the control's box; the ring stays within
    kFocusRingReach of it. */
void drawFocusRing(juce::Graphics& g, juce::Rectangle<int> control);
} // namespace ui
