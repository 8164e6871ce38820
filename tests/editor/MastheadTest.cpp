#include "editor/face/Masthead.h"
#include "editor/face/FaceLayout.h"

#include "BinaryData.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace editortest;

namespace
{
/** The masthead's artwork as the face loads it, drawn on the page. */
class MastheadTest : public ::testing::Test
{
protected:
    juce::Image draw(int frame, float scale = 1.0f, bool withBall = true)
    {
        const juce::Image noBalls;
        const ui::MastheadArt art{banner, withBall ? balls : noBalls, frame, 202, 212, 11};
        return render(
            1600, 1290, [&](juce::Graphics& g) { ui::paintMasthead(g, art); }, ui::bg, scale);
    }

    const juce::Image banner =
        juce::ImageCache::getFromMemory(BinaryData::banner_png, BinaryData::banner_pngSize);
    const juce::Image balls =
        juce::ImageCache::getFromMemory(BinaryData::ball_frames_png, BinaryData::ball_frames_pngSize);
};

auto painted()
{
    return [](juce::Colour c) { return !sameRgb(c, ui::bg, 6); };
}
} // namespace

TEST(Sideways, MapsThePointsOfTheDrawingUpThePage)
{
    const auto t = ui::sideways(44.0f, 1250.0f);
    struct Case
    {
        float x, y, faceX, faceY;
    };
    const Case cases[] = {{0, 0, 44, 1250}, {392, 0, 44, 858}, {0, 66, 110, 1250}, {87, 10, 54, 1163}};
    for (const auto& c : cases)
    {
        auto x = c.x, y = c.y;
        t.transformPoint(x, y);
        EXPECT_NEAR(x, c.faceX, 1e-3) << c.x << ", " << c.y;
        EXPECT_NEAR(y, c.faceY, 1e-3) << c.x << ", " << c.y;
    }
}

TEST(BallFrames, FramesAreCutFromTheSheetInReadingOrder)
{
    EXPECT_EQ(ui::ballSource(0, 202, 212, 11), juce::Rectangle<int>(0, 0, 202, 212));
    EXPECT_EQ(ui::ballSource(10, 202, 212, 11), juce::Rectangle<int>(2020, 0, 202, 212));
    EXPECT_EQ(ui::ballSource(11, 202, 212, 11), juce::Rectangle<int>(0, 212, 202, 212));
    EXPECT_EQ(ui::ballSource(106, 202, 212, 11), juce::Rectangle<int>(1414, 1908, 202, 212));
}

TEST_F(MastheadTest, BannerLiesAlongTheLeftEdgeReadingUpwards)
{
    ASSERT_EQ(banner.getWidth(), 1260);
    ASSERT_EQ(banner.getHeight(), 212);
    const auto image = draw(0, 1.0f, false);

    // Nothing of the band leaves its strip: x 44 to 110, y 858 to 1250.
    const auto band = boundsOf(image, painted(), {0, 840, 150, 450});
    EXPECT_TRUE(juce::Rectangle<int>(44, 858, 66, 392).contains(band)) << band.toString();

    // Each opaque point of the banner lands where the transform puts it: source (u, v) at face
    // (44 + v * 66 / 212, 1250 - u * 392 / 1260).
    int checked = 0;
    for (int u = 20; u < 1240; u += 37)
        for (int v = 20; v < 192; v += 23)
        {
            bool solid = true; // a point well inside the artwork, so scaling cannot blur it away
            for (int du = -8; du <= 8 && solid; du += 4)
                for (int dv = -8; dv <= 8 && solid; dv += 4)
                    solid = banner.getPixelAt(u + du, v + dv).getAlpha() > 250;
            if (!solid) continue;
            const int x = juce::roundToInt(44.0 + v * 66.0 / 212.0);
            const int y = juce::roundToInt(1250.0 - u * 392.0 / 1260.0);
            EXPECT_TRUE(painted()(pixel(image, x, y))) << "banner (" << u << ", " << v << ")";
            ++checked;
        }
    EXPECT_GT(checked, 5);
}

TEST_F(MastheadTest, BallDrawsOverTheBannerInItsOwnPlace)
{
    const auto a = draw(0);
    const auto b = draw(40);
    juce::Rectangle<int> changed;
    for (int y = 0; y < 1290; ++y)
        for (int x = 0; x < 160; ++x)
            if (!coloursNear(a.getPixelAt(x, y), b.getPixelAt(x, y), 2))
                changed =
                    changed.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : changed.getUnion({x, y, 1, 1});
    ASSERT_FALSE(changed.isEmpty()) << "frames 0 and 40 differ";
    EXPECT_TRUE(juce::Rectangle<int>(44, 1100, 66, 63).contains(changed)) << changed.toString();
    EXPECT_TRUE(ui::faceLayout::ball.rect().contains(changed)) << "inside the area the face repaints";
}

TEST_F(MastheadTest, TagsAndLinesSitBesideTheBand)
{
    const auto image = draw(0);
    const auto vr1 = boundsOf(image, painted(), {112, 760, 40, 82});
    EXPECT_NEAR(vr1.getX(), 118, 1);
    EXPECT_NEAR(vr1.getRight(), 146, 1);
    EXPECT_NEAR(vr1.getY(), 766, 2);
    EXPECT_NEAR(vr1.getBottom(), 836, 2);

    const auto seq = boundsOf(image, painted(), {112, 610, 40, 148});
    EXPECT_NEAR(seq.getX(), 118, 1);
    EXPECT_NEAR(seq.getY(), 624, 2);
    EXPECT_NEAR(seq.getBottom(), 754, 2);

    // Three lines of small text start at y 470 and run up the page, left of the tags.
    const auto lines = boundsOf(image, painted(), {40, 0, 70, 480});
    EXPECT_NEAR(lines.getBottom(), 470, 3);
    EXPECT_LT(lines.getY(), 260) << "the longest line runs well up the page";
    EXPECT_GT(lines.getX(), 44);
    EXPECT_LE(lines.getRight(), 106);
}

TEST_F(MastheadTest, TitleWordsStandOnOneLineAWordSpaceApart)
{
    // "Talvane" in lime from x 170, then "Varnotrope" and "1" in ink, each a word space after the
    // one before, wherever the font's widths put them.
    const auto x = ui::titleWordsX();
    const auto image = draw(0);
    const auto talvane = boundsOf(image, limeish(), {160, 20, 1400, 100});
    EXPECT_NEAR(talvane.getX(), 170, 6) << "the first word in lime";
    EXPECT_NEAR(talvane.getBottom(), 104, 3) << "on the baseline";

    // The ink words: runs of inked columns parted by gaps wider than any inside a word.
    std::vector<juce::Range<int>> words;
    const auto dark = darkerThan(0.3f);
    for (int col = talvane.getRight() + 1; col < 1560; ++col)
    {
        if (countPixels(image, dark, {col, 20, 1, 100}) == 0) continue;
        if (words.empty() || col - words.back().getEnd() > 12)
            words.push_back({col, col + 1});
        else
            words.back().setEnd(col + 1);
    }
    ASSERT_EQ(words.size(), 2u) << "two more words";
    int before = talvane.getRight();
    for (size_t i = 0; i < words.size(); ++i)
    {
        SCOPED_TRACE(i);
        const int gap = words[i].getStart() - before;
        EXPECT_GE(gap, 16) << "a word space";
        EXPECT_LE(gap, 40);
        EXPECT_NEAR(words[i].getStart(), x[i + 1], 6) << "where the masthead says the word goes";
        // Its first letters have no descender: they stand on the line.
        const auto start =
            boundsOf(image, dark, {words[i].getStart(), 20, std::min(30, words[i].getLength()), 100});
        EXPECT_NEAR(start.getBottom(), talvane.getBottom(), 3) << "on the same line";
        before = words[i].getEnd() - 1;
    }
    EXPECT_GT(words[0].getLength(), 3 * words[1].getLength()) << "\"Varnotrope\", then \"1\"";
}

TEST_F(MastheadTest, ScaledWithTheFaceItKeepsItsPlaces)
{
    const auto half = draw(0, 0.5f, false);
    const auto band = boundsOf(half, painted(), {0, 420, 75, 225});
    EXPECT_TRUE(juce::Rectangle<int>(22, 429, 33, 196).contains(band)) << band.toString();
}
