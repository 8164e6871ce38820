#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>

namespace ui
{
/** The pixel scale g draws at when it is 1, 2, 3 ...: the only ones where a kept picture maps 1:1
    onto device pixels and matches a direct paint. 0 for any other. */
inline float wholePixelScale(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float whole = std::round(scale);
    return whole >= 1.0f && std::abs(scale - whole) < 1.0e-4f ? whole : 0.0f;
}

/** A paint of all or nearly all of box: a neighbour overlapping its edge by a pixel or an inset
    still counts, one playing column of a row does not. */
inline bool mostlyShown(juce::Graphics& g, juce::Rectangle<int> box)
{
    const auto shown = g.getClipBounds().getIntersection(box);
    return 4 * static_cast<std::int64_t>(shown.getWidth()) * shown.getHeight() >=
           3 * static_cast<std::int64_t>(box.getWidth()) * box.getHeight();
}
} // namespace ui
