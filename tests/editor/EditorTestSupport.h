#pragma once

// Offscreen rendering for editor tests: draw a component or a drawing routine into an image
// (no window) and read its pixels.

#include "editor/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace editortest
{
/** An ARGB image of w x h, cleared to background, with draw run on it at the given scale. */
inline juce::Image render(int w, int h, const std::function<void(juce::Graphics&)>& draw,
                          juce::Colour background = juce::Colours::transparentBlack, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(w) * scale),
                      juce::roundToInt(static_cast<float>(h) * scale), true);
    juce::Graphics g(image);
    if (!background.isTransparent()) g.fillAll(background);
    g.addTransform(juce::AffineTransform::scale(scale));
    draw(g);
    return image;
}

/** The component painted with its children, as the screen would show it, at the given scale. */
inline juce::Image renderComponent(juce::Component& c,
                                   juce::Colour background = juce::Colours::transparentBlack,
                                   float scale = 1.0f)
{
    return render(
        c.getWidth(), c.getHeight(), [&c](juce::Graphics& g) { c.paintEntireComponent(g, false); },
        background, scale);
}

/** The pixel at (x, y), not premultiplied. */
inline juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

inline juce::String describe(juce::Colour c)
{
    return "0x" + c.toDisplayString(true);
}

/** Each channel (alpha included) within tolerance of the expected one. */
inline ::testing::AssertionResult coloursNear(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance](juce::uint8 a, juce::uint8 b)
    { return std::abs(int(a) - int(b)) <= tolerance; };
    if (near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed()) &&
        near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << describe(actual) << " is not within " << tolerance << " of " << describe(expected);
}

/** The pixel at (x, y) is the expected colour, within tolerance. */
inline ::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected,
                                          int tolerance = 3)
{
    auto result = coloursNear(pixel(image, x, y), expected, tolerance);
    if (!result) result << " at (" << x << ", " << y << ")";
    return result;
}

/** Same colour, ignoring alpha; for antialiased edges whose coverage varies. */
inline bool sameRgb(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(int(a.getRed()) - int(b.getRed())) <= tolerance &&
           std::abs(int(a.getGreen()) - int(b.getGreen())) <= tolerance &&
           std::abs(int(a.getBlue()) - int(b.getBlue())) <= tolerance;
}

/** Pixels of area (the whole image when empty) that satisfy the predicate. */
inline int countPixels(const juce::Image& image, const std::function<bool(juce::Colour)>& predicate,
                       juce::Rectangle<int> area = {})
{
    if (area.isEmpty()) area = image.getBounds();
    area = area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate(image.getPixelAt(x, y))) ++count;
    return count;
}

/** The smallest rectangle holding every pixel that satisfies the predicate; empty when none does. */
inline juce::Rectangle<int> boundsOf(const juce::Image& image,
                                     const std::function<bool(juce::Colour)>& predicate,
                                     juce::Rectangle<int> area = {})
{
    if (area.isEmpty()) area = image.getBounds();
    area = area.getIntersection(image.getBounds());
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (predicate(image.getPixelAt(x, y)))
            {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int>(left, top, right - left, bottom - top)
                        : juce::Rectangle<int>();
}

/** The most opaque pixel of area (the whole image when empty); the first one found on ties. */
inline juce::Colour mostOpaque(const juce::Image& image, juce::Rectangle<int> area = {})
{
    if (area.isEmpty()) area = image.getBounds();
    area = area.getIntersection(image.getBounds());
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > best.getAlpha()) best = image.getPixelAt(x, y);
    return best;
}

/** Predicates for countPixels and boundsOf. */
inline std::function<bool(juce::Colour)> anyPaint()
{
    return [](juce::Colour c) { return c.getAlpha() > 0; };
}

inline std::function<bool(juce::Colour)> opaqueAtLeast(int alpha)
{
    return [alpha](juce::Colour c) { return c.getAlpha() >= alpha; };
}

/** Pixels of the given colour (alpha ignored) that are at least minAlpha opaque; faint edge pixels
    are left out by default because their unpremultiplied colour is imprecise. */
inline std::function<bool(juce::Colour)> colourLike(juce::Colour wanted, int minAlpha = 64, int tolerance = 4)
{
    return [=](juce::Colour c) { return c.getAlpha() >= minAlpha && sameRgb(c, wanted, tolerance); };
}

/** colourLike for a widget that lays the page's background under what it draws: pixels that are
    the wanted colour drawn over the background with at least minAlpha of it. */
inline std::function<bool(juce::Colour)> onPageLike(juce::Colour wanted, int minAlpha = 64, int tolerance = 4)
{
    return [=](juce::Colour c)
    {
        // The share of the wanted colour that best explains the pixel, channel by channel.
        float along = 0.0f, length = 0.0f;
        for (const auto channel : {&juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue})
        {
            const float towards = float((wanted.*channel)()) - float((ui::bg.*channel)());
            along += (float((c.*channel)()) - float((ui::bg.*channel)())) * towards;
            length += towards * towards;
        }
        const float share = length > 0.0f ? juce::jlimit(0.0f, 1.0f, along / length) : 0.0f;
        return share * 255.0f >= float(minAlpha) &&
               sameRgb(c, ui::bg.interpolatedWith(wanted, share), tolerance);
    };
}

/** anyPaint for a widget that lays the page's background: anything but the background. */
inline std::function<bool(juce::Colour)> offPage()
{
    return [](juce::Colour c) { return !sameRgb(c, ui::bg, 2); };
}

// Text at small sizes is mostly antialiased edge: these predicates find its strokes by hue or
// brightness on an opaque background rather than by exact colour.
inline std::function<bool(juce::Colour)> limeish()
{
    return [](juce::Colour c) { return int(c.getGreen()) - int(c.getBlue()) > 60; };
}

inline std::function<bool(juce::Colour)> darkerThan(float brightness)
{
    return [brightness](juce::Colour c) { return c.getPerceivedBrightness() < brightness; };
}

inline std::function<bool(juce::Colour)> brighterThan(float brightness)
{
    return [brightness](juce::Colour c) { return c.getPerceivedBrightness() > brightness; };
}

/** What a colour drawn over the page looks like. */
inline juce::Colour onPage(juce::Colour c)
{
    return ui::bg.overlaidWith(c);
}

/** Every pixel of area in both images within tolerance, alpha included; reports the first that
    is not. */
inline ::testing::AssertionResult samePixels(const juce::Image& actual, const juce::Image& expected,
                                             juce::Rectangle<int> area, int tolerance = 2)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (auto r = coloursNear(actual.getPixelAt(x, y), expected.getPixelAt(x, y), tolerance); !r)
                return r << " at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

/** Two pictures of one size alike pixel for pixel, within tolerance in every channel; counts the
    differing pixels and reports the first. Fast on whole pictures of the face at scale 2. */
inline ::testing::AssertionResult samePicture(const juce::Image& actual, const juce::Image& expected,
                                              int tolerance = 0)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ: " << actual.getBounds().toString() << " and "
                                             << expected.getBounds().toString();
    const juce::Image::BitmapData a(actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(expected, juce::Image::BitmapData::readOnly);
    int differing = 0;
    juce::String first;
    for (int y = 0; y < a.height; ++y)
    {
        if (std::memcmp(a.getLinePointer(y), b.getLinePointer(y), size_t(a.width * a.pixelStride)) == 0)
            continue;
        for (int x = 0; x < a.width; ++x)
        {
            const auto p = a.getPixelColour(x, y), q = b.getPixelColour(x, y);
            if (std::abs(int(p.getAlpha()) - int(q.getAlpha())) <= tolerance && sameRgb(p, q, tolerance))
                continue;
            if (differing++ == 0)
                first = "(" + juce::String(x) + ", " + juce::String(y) + "): " + p.toDisplayString(true) +
                        " instead of " + q.toDisplayString(true);
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << first;
}

/** The pixels of area in both images agree within tolerance, colour compared only where the
    expected pixel is clearly painted; counts the differing pixels and reports the first. */
inline ::testing::AssertionResult sameArea(const juce::Image& actual, const juce::Image& expected,
                                           juce::Rectangle<int> area, int tolerance = 8)
{
    int differing = 0;
    juce::String first;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = actual.getPixelAt(x, y);
            const auto b = expected.getPixelAt(x, y);
            const auto off = [tolerance](juce::uint8 p, juce::uint8 q)
            { return std::abs(int(p) - int(q)) > tolerance; };
            if (off(a.getAlpha(), b.getAlpha()) ||
                (b.getAlpha() > 64 && (off(a.getRed(), b.getRed()) || off(a.getGreen(), b.getGreen()) ||
                                       off(a.getBlue(), b.getBlue()))))
            {
                if (differing++ == 0)
                    first = "(" + juce::String(x) + ", " + juce::String(y) + "): " + a.toDisplayString(true) +
                            " instead of " + b.toDisplayString(true);
            }
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first at " << first;
}

/** Installs a look-and-feel on a component for the life of this object. */
class LookScope
{
public:
    LookScope(juce::Component& c, juce::LookAndFeel& look)
        : component(c)
    {
        component.setLookAndFeel(&look);
    }
    ~LookScope() { component.setLookAndFeel(nullptr); }
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;

private:
    juce::Component& component;
};
} // namespace editortest
