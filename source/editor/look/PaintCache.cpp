#include "editor/look/PaintCache.h"

#include <cmath>

namespace ui
{
namespace
{
// A pixel scale of 1, 2, 3 ...: the only ones where the kept image maps 1:1 onto device pixels.
float wholePixelScale(juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float whole = std::round(scale);
    return whole >= 1.0f && std::abs(scale - whole) < 1.0e-4f ? whole : 0.0f;
}

// A paint of all or nearly all the box: a neighbour overlapping its edge by a pixel or an inset
// still counts, one playing column of a row does not.
bool mostlyShown(juce::Graphics& g, juce::Rectangle<int> box)
{
    const auto shown = g.getClipBounds().getIntersection(box);
    return 4 * static_cast<std::int64_t>(shown.getWidth()) * shown.getHeight() >=
           3 * static_cast<std::int64_t>(box.getWidth()) * box.getHeight();
}
} // namespace

bool PaintCache::draw(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt)
{
    const float pixelScale = wholePixelScale(g);
    if (pixelScale <= 0.0f || box.isEmpty()) return false;

    const Shown wanted{key, pixelScale, box.getBottomRight() - box.getPosition()};
    const bool askedBefore = wanted == asked;
    asked = wanted;
    if (!image.isValid() || !(kept == wanted))
    {
        // Only what holds still is kept: the same picture asked for whole a second time. What
        // changes from paint to paint (a page turning, a drag, the ball) is painted directly,
        // at no more cost than without a copy.
        if (!askedBefore || !mostlyShown(g, box)) return false;
        const auto pixels = (wanted.size.toFloat() * pixelScale).roundToInt();
        if (image.getWidth() != pixels.x || image.getHeight() != pixels.y)
            image = juce::Image(juce::Image::RGB, pixels.x, pixels.y, false);
        juce::Graphics picture(image);
        picture.addTransform(juce::AffineTransform::scale(pixelScale));
        paintIt(picture);
        kept = wanted;
    }

    juce::Graphics::ScopedSaveState state(g);
    g.setColour(juce::Colours::black); // an image takes only the opacity of the colour
    g.drawImageTransformed(
        image, juce::AffineTransform::scale(1.0f / kept.scale).translated(box.getPosition().toFloat()));
    return true;
}

void PaintCache::paint(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt)
{
    if (draw(g, box, key, paintIt)) return;
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::translation(box.getPosition().toFloat()));
    paintIt(g);
}

void PaintCache::paintWidget(juce::Component& widget, juce::Graphics& g, std::uint64_t key,
                             juce::Colour background, const Painter& paintIt)
{
    if (widget.isOpaque())
        paint(g, widget.getLocalBounds(), key,
              [&paintIt, background](juce::Graphics& c)
              {
                  c.fillAll(background);
                  paintIt(c);
              });
    else
        paintIt(g);

    // The renderer read the flag before this paint; a change takes effect with the repaint it asks for.
    const bool keepable = wholePixelScale(g) > 0.0f;
    if (widget.isOpaque() != keepable) widget.setOpaque(keepable);
}

bool PaintCache::Shown::operator==(const Shown& other) const
{
    return key == other.key && juce::approximatelyEqual(scale, other.scale) && size == other.size;
}
} // namespace ui
