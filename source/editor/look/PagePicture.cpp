#include "editor/look/PagePicture.h"

#include "editor/look/PixelScale.h"

#include <cstdint>

namespace ui
{
namespace
{
std::int64_t areaOf(const juce::RectangleList<int>& region)
{
    std::int64_t area = 0;
    for (const auto& r : region)
        area += static_cast<std::int64_t>(r.getWidth()) * r.getHeight();
    return area;
}
} // namespace

PagePicture::PagePicture(juce::Component& pageToKeep)
    : page(pageToKeep)
{
}

void PagePicture::paint(juce::Graphics& g)
{
    const auto box = page.getLocalBounds();
    const float pixelScale = wholePixelScale(g);
    if (pixelScale <= 0.0f) image = {}; // no use at this scale: its memory goes back
    if (pixelScale <= 0.0f || box.isEmpty() || !mostlyShown(g, box))
    {
        page.paintEntireComponent(g, false);
        return;
    }

    const auto quarter = static_cast<std::int64_t>(box.getWidth()) * box.getHeight() / 4;
    const bool firstAtThisScale = !juce::approximatelyEqual(pixelScale, lastWholeScale);
    const bool changedAllOver = areaOf(changedSinceWholePaint) > quarter;
    lastWholeScale = pixelScale;
    changedSinceWholePaint.clear();

    const auto pixels = (box.getBottomRight().toFloat() * pixelScale).roundToInt();
    if (!image.isValid() || !juce::approximatelyEqual(keptScale, pixelScale) ||
        image.getWidth() != pixels.x || image.getHeight() != pixels.y)
    {
        image = {};
        stale = box;
    }

    // A page that changed all over since the last whole paint, or is shown at a new scale, is
    // painted directly, as without the picture: it is taken into the picture by the next whole
    // paint, if that one finds it still. (What changed is always stale too.)
    if (firstAtThisScale || changedAllOver)
    {
        page.paintEntireComponent(g, false);
        return;
    }

    if (!image.isValid())
    {
        image = juce::Image(juce::Image::RGB, pixels.x, pixels.y, false);
        keptScale = pixelScale;
    }
    bringUpToDate();

    juce::Graphics::ScopedSaveState state(g);
    g.setColour(juce::Colours::black); // an image takes only the opacity of the colour
    g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / keptScale));
}

void PagePicture::bringUpToDate()
{
    if (stale.isEmpty()) return;
    // What the page marks while it is drawn here (a widget turning opaque) stays to do.
    const auto redraw = stale;
    stale.clear();
    juce::Graphics picture(image);
    picture.addTransform(juce::AffineTransform::scale(keptScale));
    if (picture.reduceClipRegion(redraw)) page.paintEntireComponent(picture, false);
}

bool PagePicture::invalidateAll()
{
    stale = page.getLocalBounds();
    changedSinceWholePaint = stale;
    return true;
}

bool PagePicture::invalidate(const juce::Rectangle<int>& area)
{
    const auto changed = area.getIntersection(page.getLocalBounds());
    stale.add(changed);
    changedSinceWholePaint.add(changed);
    return true;
}

void PagePicture::releaseResources()
{
    image = {};
    stale = page.getLocalBounds();
}
} // namespace ui
