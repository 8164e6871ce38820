#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Title.h"

#include "editor/EditorTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace widgettest;

namespace
{
constexpr int kWidth = 500;
constexpr int kHeight = 56;

juce::RangedAudioParameter& shownParameter(TalvaneSeqProcessor& proc, int row)
{
    if (row == tvq::kTrigRow) return *proc.trig.fires;
    return *proc.lanes[size_t(row)].target;
}

struct TextCase
{
    int row;
    int value;
    const char* text;
};
const TextCase textCases[] = {
    {0, 0, "F1 Cutoff"},    {1, 1, "F1 Resonance"}, {2, 5, "AM / Ring"},         {3, 11, "AR Release"},
    {4, 0, "ADSR Trigger"}, {4, 1, "AR Trigger"},   {4, 2, "ADSR + AR Trigger"},
};
} // namespace

TEST(TitleText, NamesTheLanesControlOrTheTriggerRowsEnvelopes)
{
    TestProcessor proc;
    for (const auto& c : textCases)
    {
        SCOPED_TRACE(c.text);
        ui::Title title(proc, c.row);
        setParam(shownParameter(proc, c.row), c.value);
        EXPECT_EQ(title.text(), c.text);
    }
}

TEST(TitlePaint, TextAtBaseline44AndATriangleForLanesOnly)
{
    TestProcessor proc;
    for (const auto& c : textCases)
    {
        SCOPED_TRACE(c.text);
        ui::Title title(proc, c.row);
        title.setSize(kWidth, kHeight);
        setParam(shownParameter(proc, c.row), c.value);
        const auto image = renderComponent(title);

        const float width = ui::heavy(44).getStringWidthFloat(c.text);
        const auto expected = render(kWidth, kHeight,
                                     [&](juce::Graphics& g)
                                     {
                                         g.setColour(ui::ink);
                                         g.setFont(ui::heavy(44));
                                         g.drawSingleLineText(c.text, 0, 44);
                                     });
        const juce::Rectangle<int> text{0, 0, juce::roundToInt(width) + 4, kHeight};
        EXPECT_TRUE(sameArea(image, expected, text));

        const auto after = boundsOf(image, anyPaint(), {juce::roundToInt(width) + 6, 0, kWidth, kHeight});
        if (c.row == tvq::kTrigRow)
        {
            EXPECT_TRUE(after.isEmpty()) << "no triangle on the trigger row";
            continue;
        }
        // The triangle (x0, 26), (x0 + 13, 26), (x0 + 6.5, 35.1) with x0 = text width + 12.
        const float x0 = width + 12;
        EXPECT_NEAR(after.getX(), x0, 1);
        EXPECT_NEAR(after.getRight(), x0 + 13, 1);
        EXPECT_NEAR(after.getY(), 26, 1);
        EXPECT_NEAR(after.getBottom(), 35.1, 1);
        EXPECT_TRUE(pixelIs(image, juce::roundToInt(x0 + 6.5f), 29, ui::ink, 8));
    }
}

TEST(TitleMenu, TwelveControlsInThreeGroupsWithTheTargetTicked)
{
    TestProcessor proc;
    setParam(*proc.lanes[1].target, 7);
    ui::Title title(proc, 1);

    const auto entries = entriesOf(title.menu());
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_TRUE(entries[0].header);
    EXPECT_EQ(entries[0].text, "lane 02 plays");
    EXPECT_TRUE(entries[3].separator);
    EXPECT_TRUE(entries[9].separator);

    const auto items = itemsOf(title.menu());
    ASSERT_EQ(items.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const auto& c = tvq::control(i);
        EXPECT_EQ(items[size_t(i)].id, i + 1);
        EXPECT_EQ(items[size_t(i)].text, juce::String(c.name) + "   " + c.label);
        EXPECT_TRUE(items[size_t(i)].enabled);
        EXPECT_EQ(items[size_t(i)].ticked, i == 7);
    }
    EXPECT_EQ(items[2].text, "F2 Cutoff   cc 01");
    EXPECT_EQ(entriesOf(ui::Title(proc, 3).menu())[0].text, "lane 04 plays");
}

TEST(TitleMenu, ResultRetargetsTheLaneWhenItDiffersAndSelectsIt)
{
    struct Case
    {
        const char* name;
        int row;
        int result;
        int expectedTarget;
        int gestures;
        int expectedSelected;
    };
    // Lane 3 plays FM Depth (4); the selection starts on the trigger row.
    const Case cases[] = {
        {"another control", 2, 1, 0, 1, 2},
        {"the last control", 2, 12, 11, 1, 2},
        {"the control it already plays", 2, 5, 4, 0, 2},
        {"dismissed", 2, 0, 4, 0, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestProcessor proc;
        proc.selected = 4;
        HostLog log(proc);
        ui::Title::apply(proc, c.row, c.result);
        EXPECT_EQ(proc.lanes[size_t(c.row)].target->getIndex(), c.expectedTarget);
        EXPECT_EQ(log.totalBegins(), c.gestures);
        EXPECT_EQ(log.totalEnds(), c.gestures);
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        EXPECT_EQ(proc.selected.load(), c.expectedSelected);
    }
}

TEST(TitleMenu, APressOnTheTriggerRowOpensNothing)
{
    TestProcessor proc;
    ui::Title title(proc, tvq::kTrigRow);
    title.setSize(kWidth, kHeight);
    HostLog log(proc);
    press(title, 20, 20);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ(log.totalBegins(), 0);
    EXPECT_EQ(proc.selected.load(), 0);
}

TEST(TitleUpdate, RepaintsOnlyWhenItsOwnChoiceChanges)
{
    TestProcessor proc;
    for (int row : {0, tvq::kTrigRow})
    {
        SCOPED_TRACE(row);
        ui::Title title(proc, row);
        RepaintWatch repaints(title);

        title.update();
        EXPECT_EQ(repaints.requests(), 1) << "first refresh shows the choice";
        EXPECT_EQ(title.shownValue, currentValue(shownParameter(proc, row)));

        title.update();
        EXPECT_EQ(repaints.requests(), 1);

        // The other kind of row's choice is not this title's business.
        setParam(shownParameter(proc, row == 0 ? tvq::kTrigRow : 0), 2);
        setParam(*proc.lanes[1].target, 9);
        title.update();
        EXPECT_EQ(repaints.requests(), 1);

        setParam(shownParameter(proc, row), 1);
        title.update();
        EXPECT_EQ(repaints.requests(), 2);
        EXPECT_EQ(title.shownValue, 1);
        setParam(shownParameter(proc, 0), 0);
        setParam(shownParameter(proc, tvq::kTrigRow), 0);
    }
}
