/*
 * Tests a cache that keeps a rendered picture of a box and copies it in place of drawing it again.
 * A paint through it gives false when the owner has to paint for itself, and true when the cache
 * has laid the picture down. The tests count how often the drawing callback runs and compare the
 * copy with a direct paint. The order they fix is one whole paint that is declined, a second with
 * the same key and scale that makes the picture, and copies from then on until either changes.
 */
#include "EditorTestSupport.h"

#include "editor/look/PaintCache.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editortest;

namespace
{
// The box lies away from the corner of the 30 by 16 picture, so a copy laid at the wrong place
// shows up in the comparison.
const juce::Rectangle<int> kBox{3, 2, 20, 10};

/** A kept picture of a small box, with the number of times it was drawn anew. */
struct KeptBox
{
    /** Paints the box at scale onto picture through the cache; true when it was copied. */
    bool paint(juce::Image& picture, float scale, std::uint64_t key, juce::Colour colour,
               juce::Rectangle<int> clip = {})
    {
        juce::Graphics g(picture);
        // The scale is set before the clip, so the clip is given in unscaled units like kBox. The
        // callback draws with the box's top left at 0, 0, which is why direct() moves its origin
        // there.
        g.addTransform(juce::AffineTransform::scale(scale));
        if (!clip.isEmpty()) g.reduceClipRegion(clip);
        return cache.draw(g, kBox, key,
                          [this, colour](juce::Graphics& c)
                          {
                              ++drawn;
                              c.fillAll(ui::bg);
                              c.setColour(colour);
                              c.fillRect(
                                  juce::Rectangle<float>(2.5f, 1.5f, 9.0f, 5.25f)); // edges between pixels
                          });
    }

    ui::PaintCache cache;
    int drawn = 0;
};

juce::Image blank(float scale)
{
    return juce::Image(juce::Image::ARGB, juce::roundToInt(30 * scale), juce::roundToInt(16 * scale), true);
}

/** The box painted directly, as its owner would where no copy is kept. */
juce::Image direct(float scale, juce::Colour colour)
{
    return render(
        30, 16,
        [colour](juce::Graphics& g)
        {
            // The clip has to come before fillAll, which fills the whole clip region and would
            // otherwise colour the page around the box.
            g.reduceClipRegion(kBox);
            g.setOrigin(kBox.getPosition());
            g.fillAll(ui::bg);
            g.setColour(colour);
            g.fillRect(juce::Rectangle<float>(2.5f, 1.5f, 9.0f, 5.25f));
        },
        juce::Colours::transparentBlack, scale);
}
} // namespace

TEST(PaintCache, KeepsOnlyWhatIsPaintedWholeTwiceAndCopiesItExactly)
{
    for (const float scale : {1.0f, 2.0f, 3.0f})
    {
        SCOPED_TRACE("scale " + juce::String(scale));
        KeptBox box;
        auto picture = blank(scale);
        EXPECT_FALSE(box.paint(picture, scale, 7, ui::ink)) << "a first paint is the owner's";
        EXPECT_FALSE(box.paint(picture, scale, 7, ui::ink, {0, 0, 10, 16})) << "nor a part of it";
        EXPECT_EQ(box.drawn, 0);

        EXPECT_TRUE(box.paint(picture, scale, 7, ui::ink)) << "the same box painted whole again";
        EXPECT_EQ(box.drawn, 1);
        picture = blank(scale);
        EXPECT_TRUE(box.paint(picture, scale, 7, ui::ink));
        EXPECT_EQ(box.drawn, 1) << "copied, not drawn again";
        EXPECT_TRUE(samePicture(picture, direct(scale, ui::ink)));

        // A repaint of part of the box copies just that part.
        const juce::Rectangle<int> part{8, 0, 10, 16};
        picture = blank(scale);
        EXPECT_TRUE(box.paint(picture, scale, 7, ui::ink, part));
        auto expected = blank(scale);
        {
            juce::Graphics g(expected);
            // The reference is already in picture pixels, so the clip is scaled by hand: at scale
            // 2 the part's x 8 to 18 becomes 16 to 36.
            g.reduceClipRegion((part.toFloat() * scale).toNearestInt());
            g.drawImageAt(direct(scale, ui::ink), 0, 0);
        }
        EXPECT_TRUE(samePicture(picture, expected));
        EXPECT_EQ(box.drawn, 1);
    }
}

TEST(PaintCache, ANewKeyOrScaleIsPaintedByTheOwnerUntilItHoldsStill)
{
    struct Case
    {
        const char* name;
        float scale;
        std::uint64_t key;
        juce::Colour colour;
    };
    // The kept picture belongs to key 7 at scale 2, and each case changes the key or the scale.
    // The key has to stand for everything the picture depends on, as the cache isn't told the
    // colour: lime therefore comes with key 8.
    const Case cases[] = {
        {"a new key", 2.0f, 8, ui::lime},
        {"a new scale", 1.0f, 7, ui::ink},
        {"another whole scale", 3.0f, 7, ui::ink},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeptBox box;
        auto picture = blank(2.0f);
        box.paint(picture, 2.0f, 7, ui::ink);
        box.paint(picture, 2.0f, 7, ui::ink);
        ASSERT_EQ(box.drawn, 1);

        picture = blank(c.scale);
        EXPECT_FALSE(box.paint(picture, c.scale, c.key, c.colour)) << "never the old picture";
        EXPECT_TRUE(box.paint(picture, c.scale, c.key, c.colour));
        EXPECT_EQ(box.drawn, 2);
        picture = blank(c.scale);
        box.paint(picture, c.scale, c.key, c.colour);
        EXPECT_TRUE(samePicture(picture, direct(c.scale, c.colour)));
    }
}

TEST(PaintCache, DeclinesScalesThatAreNotWhole)
{
    // There the copy would not land on whole pixels and would blur what a direct paint draws.
    for (const float scale : {0.695f, 1.5f, 2.25f})
    {
        SCOPED_TRACE("scale " + juce::String(scale));
        KeptBox box;
        auto picture = blank(scale);
        // Three paints are one more than a whole scale needs before it keeps a picture. At 1.5 the
        // box's left edge falls at 3 * 1.5 = 4.5, between two pixels.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(box.paint(picture, scale, 7, ui::ink));
        EXPECT_EQ(box.drawn, 0);
    }
}

TEST(PaintCache, AWidgetLaysItsBackgroundExactlyWhileOpaqueAndIsOpaqueOnlyWhereItCanKeepItsPicture)
{
    // A widget that draws one ink square; the renderer leaves to an opaque widget all its pixels.
    struct Square : public juce::Component
    {
        void paint(juce::Graphics& g) override
        {
            cache.paintWidget(*this, g, 1, ui::bg,
                              [](juce::Graphics& c)
                              {
                                  c.setColour(ui::ink);
                                  c.fillRect(4, 4, 6, 6);
                              });
        }
        ui::PaintCache cache;
    };
    Square square;
    square.setSize(20, 14);
    square.setOpaque(true);

    struct Step
    {
        float scale;
        bool opaqueBefore, opaqueAfter;
    };
    // The flag one step leaves is the flag the next starts with. A paint goes by the flag as it
    // stood before and sets it for the next one: the first paint at 1.5 still lays the background
    // and then drops the flag, and the first at 1.0 still leaves the background out and then
    // raises it.
    const Step steps[] = {{2.0f, true, true},     {1.5f, true, false}, {1.5f, false, false},
                          {0.695f, false, false}, {1.0f, false, true}, {1.0f, true, true},
                          {3.0f, true, true}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE("scale " + juce::String(step.scale));
        ASSERT_EQ(square.isOpaque(), step.opaqueBefore);
        const auto picture = renderComponent(square, juce::Colours::transparentBlack, step.scale);
        const auto corner = pixel(picture, 0, 0);
        if (step.opaqueBefore)
            EXPECT_TRUE(coloursNear(corner, ui::bg, 1)) << "an opaque widget lays all its pixels";
        else
            EXPECT_EQ(corner.getAlpha(), 0) << "a transparent one leaves the page's own";
        EXPECT_TRUE(
            pixelIs(picture, juce::roundToInt(7 * step.scale), juce::roundToInt(7 * step.scale), ui::ink));
        EXPECT_EQ(square.isOpaque(), step.opaqueAfter);
    }
}
