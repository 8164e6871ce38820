#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
inline const juce::Colour bg{0xFFF3F3F0};   // page background, light text on dark fills
inline const juce::Colour ink{0xFF111111};  // text, bars, outlines, dark fills
inline const juce::Colour lime{0xFFB4F84A}; // accent: playing step, frames, lit buttons
inline const juce::Colour grey{0xFF6E6E6E}; // secondary text
} // namespace ui
