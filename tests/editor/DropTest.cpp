/*
 * Checks the drop-down for a lane's rate without opening a menu on screen: the test builds the
 * menu and reads its items, then passes a result to apply as if the user had picked it. Item ids
 * are the choice index plus one, and both sides rely on that shift. The painting test finds the
 * text and the triangle by scanning the rendered pixels, so it does not depend on exact font
 * metrics.
 */
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Drop.h"

#include "editor/EditorTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace widgettest;

namespace
{
constexpr int kWidth = 200;
constexpr int kHeight = 44;

// A lane's rate drop (six choices, "1/8" by default).
class DropOnRate : public ::testing::Test
{
protected:
    void SetUp() override { drop.setSize(kWidth, kHeight); }

    juce::AudioParameterChoice& rate() { return *proc.parameters().lane(2).rate; }

    // Must stay above the drop, whose initialiser already uses the processor's parameter; it also
    // outlives the drop for the same reason.
    TestProcessor proc;
    ui::Drop drop{"rate", *proc.parameters().lane(2).rate};
};
} // namespace

TEST_F(DropOnRate, MenuListsTheChoicesUnderItsCaptionWithTheCurrentOneTicked)
{
    // Starts with the default and then takes both ends of the list, where an index shifted by one
    // would show.
    for (int current : {4, 0, 5})
    {
        SCOPED_TRACE(current);
        rate() = current;
        const auto entries = entriesOf(drop.menu());
        // One header and six choices, with no separators.
        ASSERT_EQ(entries.size(), 7u);
        EXPECT_TRUE(entries[0].header);
        EXPECT_EQ(entries[0].text, "rate");

        const auto items = itemsOf(drop.menu());
        ASSERT_EQ(items.size(), 6u);
        for (int i = 0; i < 6; ++i)
        {
            // Ids start at 1 because a popup menu returns 0 when it is dismissed, so index 0 could
            // not be told from no choice.
            EXPECT_EQ(items[size_t(i)].id, i + 1);
            EXPECT_EQ(items[size_t(i)].text, tvq::rateNames()[i]);
            EXPECT_TRUE(items[size_t(i)].enabled);
            EXPECT_EQ(items[size_t(i)].ticked, i == current);
        }
    }
}

TEST_F(DropOnRate, MenuResultSetsTheChoiceAsOneGesture)
{
    struct Case
    {
        const char* name;
        int result;
        int expected;
        int gestures;
    };
    // The result is the id, so 1 selects index 0 and 6 selects index 5. Dismissing and picking the
    // current choice again, id 5 for index 4, must not even open a gesture, unlike a cell's arrow
    // click at its limit.
    const Case cases[] = {
        {"first item is index 0", 1, 0, 1},
        {"last item", 6, 5, 1},
        {"dismissed", 0, 4, 0},
        {"the current choice again", 5, 4, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rate() = 4;
        // Created after the starting choice is set, so that this write, made outside a gesture, is
        // not counted.
        HostLog log(proc);
        drop.apply(c.result);
        EXPECT_EQ(rate().getIndex(), c.expected);
        EXPECT_EQ(log.totalBegins(), c.gestures);
        EXPECT_EQ(log.totalEnds(), c.gestures);
        EXPECT_EQ(log.writesOutsideGesture(), 0);
    }
}

TEST_F(DropOnRate, PaintsCaptionChoiceTriangleAndUnderline)
{
    std::vector<juce::Image> pictures;
    std::vector<int> triangleX;
    for (int index : {4, 1}) // "1/8", then the longer "1/16T"
    {
        const juce::String text = tvq::rateNames()[index];
        SCOPED_TRACE(text);
        rate() = index;
        EXPECT_EQ(drop.text(), text);
        const auto image = renderComponent(drop);

        // The caption small and grey at the top left, the choice bold in ink under it, and after
        // the choice a small ink triangle pointing down; a picture of its own for each choice.
        const juce::Rectangle<int> caption{0, 0, 80, 10}, choice{0, 10, kWidth, 24};
        const auto captionText = boundsOf(image, onPageLike(ui::grey, 100, 24), caption);
        ASSERT_FALSE(captionText.isEmpty()) << "the caption";
        EXPECT_LE(captionText.getX(), 2);
        EXPECT_EQ(countPixels(image, onPageLike(ui::ink, 200), caption), 0) << "grey, not ink";

        const auto ink = onPageLike(ui::ink, 160, 24);
        // Collects the x positions that hold ink between y = 10 and y = 33. The underline at y =
        // 38 lies outside this band; inside it, it would fill the gap looked for next.
        std::vector<int> columns;
        for (int x = 0; x < kWidth; ++x)
            if (countPixels(image, ink, {x, choice.getY(), 1, choice.getHeight()}) > 0) columns.push_back(x);
        // The search for the gap reads the second entry straight away, so it needs at least two
        // columns.
        ASSERT_GE(columns.size(), 2u);
        EXPECT_LE(columns.front(), 2) << "the choice from the left";
        // Finds the widest gap and keeps the index of the first column after it. With columns 0 to
        // 3, 5 to 8 and 15 to 24 the gaps are 2 and 7 wide, so split is 8 and columns[split] is
        // 15: the text ends at 8 and the triangle begins at 15.
        size_t split = 1;
        for (size_t i = 1; i < columns.size(); ++i)
            if (columns[i] - columns[i - 1] > columns[split] - columns[split - 1]) split = i;
        EXPECT_GE(columns[split] - columns[split - 1], 4) << "a gap before the triangle";
        const auto written =
            boundsOf(image, ink, {0, choice.getY(), columns[split - 1] + 1, choice.getHeight()});
        EXPECT_GE(written.getHeight(), 12) << "large";
        const auto triangle =
            boundsOf(image, ink, {columns[split], choice.getY(), kWidth, choice.getHeight()});
        EXPECT_NEAR(triangle.getWidth(), 10, 2) << "small";
        // Compares the second row from the top with the second from the bottom; getBottom is one
        // past the last row, hence the 2. More ink in the upper row means the point is below.
        EXPECT_GT(
            countPixels(image, ink, {triangle.getX(), triangle.getY() + 1, triangle.getWidth(), 1}),
            countPixels(image, ink, {triangle.getX(), triangle.getBottom() - 2, triangle.getWidth(), 1}))
            << "pointing down";
        triangleX.push_back(triangle.getX());
        for (const auto& before : pictures)
            EXPECT_FALSE(samePixels(image, before, written)) << "each choice its own picture";
        pictures.push_back(image);

        // The underline runs from 0 to 10 short of the right edge.
        EXPECT_TRUE(pixelIs(image, 0, 38, ui::ink));
        // The line covers x = 0 to 189, so 189 is its last pixel and 191 is clear of it. The check
        // at y = 37 shows that it does not begin higher up.
        EXPECT_TRUE(pixelIs(image, kWidth - 11, 38, ui::ink));
        EXPECT_TRUE(pixelIs(image, kWidth - 9, 38, ui::bg)) << "the page's background only";
        EXPECT_TRUE(pixelIs(image, 100, 37, ui::bg));
    }
    EXPECT_GT(triangleX[1], triangleX[0]) << "a longer choice moves the triangle right";
}

TEST_F(DropOnRate, RepaintsWhenTheHostChangesTheChoice)
{
    RepaintWatch repaints(drop);
    // The change comes through the parameter and not through apply, so the drop has to be
    // listening to it.
    setParam(rate(), 1);
    EXPECT_GT(repaints.requests(), 0);
    EXPECT_EQ(drop.text(), "1/16T");
}

TEST_F(DropOnRate, ShowsAPointingHand)
{
    EXPECT_TRUE(drop.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}
