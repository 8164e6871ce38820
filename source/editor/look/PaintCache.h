#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace ui
{
/** A box's picture kept as an opaque image in device pixels, so that a paint that finds nothing
    changed copies pixels instead of drawing again. The picture is made when the same key, size
    and pixel scale are painted (nearly) whole twice in a row, and dropped for a new one when they
    change; until then the owner paints directly.

    Only a whole-number pixel scale is served: there the copy lands on whole device pixels and
    matches a direct paint. At any other scale draw() declines and the owner paints directly. */
class PaintCache
{
public:
    using Painter = std::function<void(juce::Graphics&)>;

    /** Copies the picture of box onto g, first letting paintIt draw it (from box's top left, every
        pixel opaque) when it holds still. Returns false, drawing nothing, where no copy is kept
        yet or a copy would not match a direct paint. */
    bool draw(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt);

    /** Paints the picture of box: copied as draw() does where it can, else drawn directly. */
    void paint(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt);

    /** Paints a widget that is opaque only where its picture can be kept. While opaque it lays
        background under what paintIt draws and the picture is copied as paint() does; otherwise
        paintIt draws over the page directly. From the next paint on the widget is opaque exactly
        where this paint's pixel scale is whole: elsewhere laying its own background would only
        cost, through fills with antialiased edges. */
    void paintWidget(juce::Component& widget, juce::Graphics& g, std::uint64_t key, juce::Colour background,
                     const Painter& paintIt);

private:
    struct Shown
    {
        std::uint64_t key = 0;
        float scale = 0.0f;
        juce::Point<int> size;
        bool operator==(const Shown& other) const;
    };

    juce::Image image;
    Shown kept;  // what the image shows
    Shown asked; // what the last paint asked for
};
} // namespace ui
