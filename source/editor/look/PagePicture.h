#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
/** A whole opaque page kept as one picture in device pixels, so that a paint of all of it (the
    window uncovered, the host redrawing it) copies pixels once instead of laying every box anew.

    Only paints of (nearly) the whole page at a whole-number pixel scale use the picture; smaller
    ones, the moving step among them, paint directly at their old cost and leave the parts they
    changed to be brought up to date by the next whole paint, which redraws them into the picture
    and copies it. A whole paint at a new scale, or after the page changed all over since the last
    one, paints directly instead, so such a change never costs more than it did without the
    picture; the next whole paint takes the page in. */
class PagePicture : public juce::CachedComponentImage
{
public:
    explicit PagePicture(juce::Component& page);

    void paint(juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    void bringUpToDate();

    juce::Component& page;
    juce::Image image; // the page in device pixels at keptScale
    float keptScale = 0.0f;
    juce::RectangleList<int> stale; // parts of the page the image no longer shows as they are
    juce::RectangleList<int> changedSinceWholePaint;
    float lastWholeScale = 0.0f; // of the last paint of the whole page
};
} // namespace ui
