#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
/** Inter Display Black, slightly tightened: display numerals and titles. */
juce::Font heavy(float height);
/** Inter Display Bold: choice texts. */
juce::Font bold(float height);
/** Space Mono, opened up more at small sizes: captions, labels, buttons. */
juce::Font mono(float height, bool bold = false);

/** A font of a typeface at a height; the one place that knows the JUCE version's font API. */
juce::Font fontOf(const juce::Typeface::Ptr& typeface, float height);
} // namespace ui
