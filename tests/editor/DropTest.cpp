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

    juce::AudioParameterChoice& rate() { return *proc.lanes[2].rate; }

    TestProcessor proc;
    ui::Drop drop{"rate", *proc.lanes[2].rate};
};
} // namespace

TEST_F(DropOnRate, MenuListsTheChoicesUnderItsCaptionWithTheCurrentOneTicked)
{
    for (int current : {4, 0, 5})
    {
        SCOPED_TRACE(current);
        rate() = current;
        const auto entries = entriesOf(drop.menu());
        ASSERT_EQ(entries.size(), 7u);
        EXPECT_TRUE(entries[0].header);
        EXPECT_EQ(entries[0].text, "rate");

        const auto items = itemsOf(drop.menu());
        ASSERT_EQ(items.size(), 6u);
        for (int i = 0; i < 6; ++i)
        {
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
    for (int index : {4, 1})
    {
        const juce::String text = tvq::rateNames()[index];
        SCOPED_TRACE(text);
        rate() = index;
        EXPECT_EQ(drop.text(), text);
        const auto image = renderComponent(drop);

        const auto expected = render(kWidth, kHeight,
                                     [&](juce::Graphics& g)
                                     {
                                         g.setColour(ui::grey);
                                         g.setFont(ui::mono(11));
                                         g.drawSingleLineText("rate", 0, 8);
                                         g.setColour(ui::ink);
                                         g.setFont(ui::bold(19));
                                         g.drawSingleLineText(text, 0, 30);
                                     });
        const float d = ui::bold(19).getStringWidthFloat(text) + 9;
        const juce::Rectangle<int> caption{0, 0, 80, 10}, choice{0, 10, juce::roundToInt(d) - 1, 27};
        for (auto area : {caption, choice})
        {
            ASSERT_GT(countPixels(expected, anyPaint(), area), 0);
            EXPECT_TRUE(sameArea(image, expected, area)) << area.toString();
        }

        // The triangle: (d, 19), (d + 10, 19), (d + 5, 26).
        EXPECT_TRUE(pixelIs(image, juce::roundToInt(d + 5), 21, ui::ink, 8));
        EXPECT_EQ(pixel(image, juce::roundToInt(d + 5), 28).getAlpha(), 0);
        EXPECT_EQ(pixel(image, juce::roundToInt(d + 13), 20).getAlpha(), 0);
        const auto triangle = boundsOf(image, anyPaint(), {juce::roundToInt(d) - 1, 14, 20, 20});
        EXPECT_NEAR(triangle.getX(), d, 1);
        EXPECT_NEAR(triangle.getRight(), d + 10, 1);

        // The underline runs from 0 to 10 short of the right edge.
        EXPECT_TRUE(pixelIs(image, 0, 38, ui::ink));
        EXPECT_TRUE(pixelIs(image, kWidth - 11, 38, ui::ink));
        EXPECT_EQ(pixel(image, kWidth - 9, 38).getAlpha(), 0);
        EXPECT_EQ(pixel(image, 100, 37).getAlpha(), 0);
    }
}

TEST_F(DropOnRate, RepaintsWhenTheHostChangesTheChoice)
{
    RepaintWatch repaints(drop);
    setParam(rate(), 1);
    EXPECT_GT(repaints.requests(), 0);
    EXPECT_EQ(drop.text(), "1/16T");
}

TEST_F(DropOnRate, ShowsAPointingHand)
{
    EXPECT_TRUE(drop.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}
