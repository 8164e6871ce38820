#include "EditorTestSupport.h"

#include "BinaryData.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// The committed artwork in resources/images: sizes and the frame grid the masthead reads, ink
// rather than white, and the copies compiled into the plug-in being the committed files.

namespace
{
constexpr int kFrameWidth = 202;
constexpr int kFrameHeight = 212;
constexpr int kFrameColumns = 11;
constexpr int kFrameRows = 10;
constexpr int kFrameCount = 107;

juce::File imageFile(const char* name)
{
    return juce::File(TVQ_SOURCE_DIR).getChildFile("resources/images").getChildFile(name);
}

juce::Image loadFile(const char* name)
{
    return juce::ImageFileFormat::loadFrom(imageFile(name));
}

juce::Rectangle<int> cell(int index)
{
    return {index % kFrameColumns * kFrameWidth, index / kFrameColumns * kFrameHeight, kFrameWidth,
            kFrameHeight};
}

/** The cell's pixels, row by row, as one comparable string of bytes. */
std::string cellPixels(const juce::Image& sheet, int index)
{
    const auto area = cell(index);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(area.getWidth() * area.getHeight() * 4));
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto argb = sheet.getPixelAt(x, y).getARGB();
            bytes.append(reinterpret_cast<const char*>(&argb), sizeof(argb));
        }
    return bytes;
}

struct Artwork
{
    const char* fileName;
    const char* data;
    int size;
    int width, height;
};

// Built on first use: the embedded data's pointers belong to another translation unit.
const std::vector<Artwork>& artworks()
{
    static const std::vector<Artwork> all{
        {"banner.png", BinaryData::banner_png, BinaryData::banner_pngSize, 1260, 212},
        {"ball_frames.png", BinaryData::ball_frames_png, BinaryData::ball_frames_pngSize, 2222, 2120},
        {"mark.png", BinaryData::mark_png, BinaryData::mark_pngSize, 555, 582},
    };
    return all;
}
} // namespace

TEST(Artwork, CommittedImagesHaveTheirSizesAndAreInkOnTransparent)
{
    for (const auto& art : artworks())
    {
        SCOPED_TRACE(art.fileName);
        const auto image = loadFile(art.fileName);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), art.width);
        EXPECT_EQ(image.getHeight(), art.height);
        EXPECT_TRUE(image.hasAlphaChannel());

        // Transparent around the artwork, something drawn, and nothing white: white would not
        // show on the off-white page.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_GT(editortest::countPixels(image, editortest::colourLike(ui::ink, 250)),
                  art.width * art.height / 50);
        const auto nearWhite = [](juce::Colour c)
        { return c.getAlpha() >= 128 && c.getRed() > 0xE0 && c.getGreen() > 0xE0 && c.getBlue() > 0xE0; };
        EXPECT_EQ(editortest::countPixels(image, nearWhite), 0);
    }
}

TEST(Artwork, EmbeddedImagesAreTheCommittedFiles)
{
    for (const auto& art : artworks())
    {
        SCOPED_TRACE(art.fileName);
        juce::MemoryBlock fileBytes;
        ASSERT_TRUE(imageFile(art.fileName).loadFileAsData(fileBytes));
        EXPECT_TRUE(fileBytes == juce::MemoryBlock(art.data, static_cast<size_t>(art.size)))
            << "the embedded copy is stale: re-run cmake";

        const auto embedded = juce::ImageCache::getFromMemory(art.data, art.size);
        ASSERT_TRUE(embedded.isValid());
        EXPECT_EQ(embedded.getBounds(), juce::Rectangle<int>(art.width, art.height));
    }
}

TEST(Artwork, BallSheetHolds107FramesOfARealAnimation)
{
    const auto sheet = loadFile("ball_frames.png");
    ASSERT_EQ(sheet.getBounds(),
              juce::Rectangle<int>(kFrameWidth * kFrameColumns, kFrameHeight * kFrameRows));

    std::set<std::string> distinct;
    std::string previous;
    for (int index = 0; index < kFrameColumns * kFrameRows; ++index)
    {
        SCOPED_TRACE("cell " + std::to_string(index));
        const auto area = cell(index);
        const int painted = editortest::countPixels(sheet, editortest::anyPaint(), area);
        if (index >= kFrameCount)
        {
            EXPECT_EQ(painted, 0); // the last three cells are never shown
            continue;
        }
        EXPECT_GT(painted, 2000);
        // Inside its cell with a margin: a frame never runs into a neighbour.
        EXPECT_TRUE(area.reduced(1).contains(editortest::boundsOf(sheet, editortest::anyPaint(), area)));

        auto pixels = cellPixels(sheet, index);
        EXPECT_NE(pixels, previous); // every step of the animation moves
        distinct.insert(pixels);
        previous = std::move(pixels);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kFrameCount));
    // The cycle closes: the last frame differs from the first, which follows it.
    EXPECT_NE(cellPixels(sheet, kFrameCount - 1), cellPixels(sheet, 0));
}

TEST(Artwork, BallMovesAndLandsOnTheBannerGround)
{
    const auto sheet = loadFile("ball_frames.png");
    const auto banner = loadFile("banner.png");
    ASSERT_TRUE(sheet.isValid() && banner.isValid());

    // The ball bounces: its top edge travels, and its lowest frames reach the ground rule that
    // the banner draws under the ball's slot (banner x 280 to 482).
    int highest = kFrameHeight, lowest = 0, lowestBottom = 0;
    for (int index = 0; index < kFrameCount; ++index)
    {
        const auto ball = editortest::boundsOf(sheet, editortest::opaqueAtLeast(128), cell(index));
        highest = std::min(highest, ball.getY() - cell(index).getY());
        lowest = std::max(lowest, ball.getY() - cell(index).getY());
        lowestBottom = std::max(lowestBottom, ball.getBottom() - cell(index).getY());
    }
    EXPECT_GT(lowest - highest, 40);

    const auto ground = editortest::boundsOf(banner, editortest::opaqueAtLeast(128), {300, 150, 160, 62});
    ASSERT_FALSE(ground.isEmpty());
    EXPECT_NEAR(lowestBottom, ground.getY(), 2);
    // The slot itself is left free for the ball above the ground.
    EXPECT_EQ(editortest::countPixels(banner, editortest::anyPaint(), {300, 0, 160, ground.getY() - 1}), 0);
}
