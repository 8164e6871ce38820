#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace ui
{
/** A box's picture kept as an opaque image in device pixels, so that a paint that finds nothing
    changed copies pixels instead of drawing again. The picture is drawn anew when its key, the
    box's size or the pixel scale changes.

    Only a whole-number pixel scale is served: there the copy lands on whole device pixels and
    matches a direct paint. At any other scale draw() declines and the owner paints directly. */
class PaintCache
{
public:
    using Painter = std::function<void(juce::Graphics&)>;

    /** Copies the picture of box onto g, first letting paintIt draw it (from box's top left, every
        pixel opaque) when key, the size or the scale changed. Returns false, drawing nothing,
        where a copy would not match a direct paint. */
    bool draw(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt);

    /** Paints the picture of box: copied as draw() does where it can, else drawn directly. */
    void paint(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt);

    /** Forgets the picture: the next draw paints it anew. */
    void clear();

private:
    juce::Image image;
    std::uint64_t shownKey = 0;
    float scale = 0.0f;
    juce::Point<int> size;
};
} // namespace ui
