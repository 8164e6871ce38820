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
} // namespace

bool PaintCache::draw(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt)
{
    const float pixelScale = wholePixelScale(g);
    if (pixelScale <= 0.0f || box.isEmpty()) return false;

    const auto wanted = box.getBottomRight() - box.getPosition();
    if (!image.isValid() || key != shownKey || pixelScale != scale || wanted != size)
    {
        const auto pixels = (wanted.toFloat() * pixelScale).roundToInt();
        if (image.getWidth() != pixels.x || image.getHeight() != pixels.y)
            image = juce::Image(juce::Image::RGB, pixels.x, pixels.y, false);
        juce::Graphics picture(image);
        picture.addTransform(juce::AffineTransform::scale(pixelScale));
        paintIt(picture);
        shownKey = key;
        scale = pixelScale;
        size = wanted;
    }

    juce::Graphics::ScopedSaveState state(g);
    g.setColour(juce::Colours::black); // an image takes only the opacity of the colour
    g.drawImageTransformed(
        image, juce::AffineTransform::scale(1.0f / scale).translated(box.getPosition().toFloat()));
    return true;
}

void PaintCache::paint(juce::Graphics& g, juce::Rectangle<int> box, std::uint64_t key, const Painter& paintIt)
{
    if (draw(g, box, key, paintIt)) return;
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::translation(box.getPosition().toFloat()));
    paintIt(g);
}

void PaintCache::clear()
{
    image = {};
}
} // namespace ui
