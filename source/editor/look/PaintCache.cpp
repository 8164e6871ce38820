#include "editor/look/PaintCache.h"

#include "editor/look/PixelScale.h"

namespace ui
{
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
