/*
 * Checks a row's title against a live processor: its text and picture for a given choice, the menu
 * it builds, what a menu result writes, and when it asks for a repaint. The tests set the row's
 * choice through setParam and read the outcome back from the widget, the parameters or a HostLog.
 * Lanes and the trigger row follow different paths throughout: a lane shows its target parameter,
 * the trigger row its fires parameter. The text and paint tests walk the same table, so a case
 * added there runs in both.
 */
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
    // The trigger row has to be caught first, because whatever is left is used as a lane index.
    if (row == tvq::kTrigRow) return *proc.parameters().trigger().fires;
    return *proc.parameters().lane(size_t(row)).target;
}

struct TextCase
{
    int row;
    int value;
    const char* text;
};
// Values are in the parameter's own range, and setParam normalises them. The entries for row 4
// rely on kTrigRow being 4.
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
        // Set after the title is built, so text() has to follow the parameter rather than a value
        // taken at construction.
        setParam(shownParameter(proc, c.row), c.value);
        EXPECT_EQ(title.text(), c.text);
    }
}

TEST(TitlePaint, TextAtBaseline44AndATriangleForLanesOnly)
{
    TestProcessor proc;
    std::vector<juce::Image> pictures;
    for (const auto& c : textCases)
    {
        SCOPED_TRACE(c.text);
        ui::Title title(proc, c.row);
        title.setSize(kWidth, kHeight);
        setParam(shownParameter(proc, c.row), c.value);
        const auto image = renderComponent(title);

        // The name large in ink from the left, standing on the line; on a lane a small ink
        // triangle pointing down follows it after a gap, on the trigger row nothing does.
        const auto ink = onPageLike(ui::ink, 160, 24);
        std::vector<int> columns; // x of every column with ink in it
        for (int x = 0; x < kWidth; ++x)
            if (countPixels(image, ink, {x, 0, 1, kHeight}) > 0) columns.push_back(x);
        ASSERT_FALSE(columns.empty());
        EXPECT_LE(columns.front(), 4) << "from the left";
        // The widest gap between inked columns separates the text from the triangle.
        size_t split = columns.size();
        // Columns 3, 4, 5, 20, 21 give a widest gap of 15 and split 3: the text ends at 5 and the
        // triangle starts at 20. This holds only while that gap is wider than the spaces between
        // words.
        int widest = 0;
        for (size_t i = 1; i < columns.size(); ++i)
            if (columns[i] - columns[i - 1] > widest)
            {
                widest = columns[i] - columns[i - 1];
                split = i;
            }
        const bool lane = c.row != tvq::kTrigRow;
        const int textRight = lane ? columns[split - 1] : columns.back();
        const auto text = boundsOf(image, ink, {0, 0, textRight + 1, kHeight});
        EXPECT_GE(text.getHeight(), 24) << "large";
        EXPECT_LE(text.getBottom(), kHeight);
        // Every name starts with a capital, which stands on the line.
        const auto capital = boundsOf(image, ink, {0, 0, columns.front() + 12, kHeight});
        // The strip ends 12 px past the first inked column, so later letters and slashes cannot
        // shift the bottom measured here.
        EXPECT_GE(capital.getBottom(), 43) << "standing on the line";
        EXPECT_LE(capital.getBottom(), 46);
        // Only this text's rectangle is compared, so this title's own triangle cannot be what
        // tells two pictures apart.
        for (const auto& before : pictures)
            EXPECT_FALSE(samePixels(image, before, text)) << "each name its own picture";
        // Stored before the trigger row's early continue, so those pictures are compared too.
        pictures.push_back(image);
        if (!lane)
        {
            // On the trigger row the widest gap is just a space between words.
            EXPECT_LT(widest, 30) << "no triangle on the trigger row";
            continue;
        }
        // Must stay an ASSERT: widest starts at 0, so passing it proves split was set and
        // columns[split] below is in range.
        ASSERT_GE(widest, 6) << "a gap before the triangle";
        const auto triangle = boundsOf(image, ink, {columns[split], 0, kWidth - columns[split], kHeight});
        EXPECT_NEAR(triangle.getWidth(), 13, 2) << "small";
        EXPECT_LT(triangle.getHeight(), triangle.getWidth());
        EXPECT_GT(triangle.getY(), text.getY()) << "lower than the capitals";
        // Both rows are taken one pixel inside the triangle's edges, and the upper one must hold
        // more ink than the lower.
        const int topRow =
            countPixels(image, ink, {triangle.getX(), triangle.getY() + 1, triangle.getWidth(), 1});
        const int bottomRow =
            countPixels(image, ink, {triangle.getX(), triangle.getBottom() - 2, triangle.getWidth(), 1});
        EXPECT_GT(topRow, bottomRow) << "pointing down";
    }
}

TEST(TitleMenu, TwelveControlsInThreeGroupsWithTheTargetTicked)
{
    TestProcessor proc;
    setParam(*proc.parameters().lane(1).target, 7);
    ui::Title title(proc, 1);

    const auto entries = entriesOf(title.menu());
    // One header, twelve controls and two separators. With the separators at 3 and 9 the groups
    // hold 2, 5 and 5 controls.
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
        // Ids start at 1 because a popup menu returns 0 when it is dismissed, so control 2 has id
        // 3.
        EXPECT_EQ(items[size_t(i)].id, i + 1);
        EXPECT_EQ(items[size_t(i)].text, juce::String(c.name) + "   " + c.label);
        EXPECT_TRUE(items[size_t(i)].enabled);
        EXPECT_EQ(items[size_t(i)].ticked, i == 7);
    }
    EXPECT_EQ(items[2].text, "F2 Cutoff   cc 01");
    EXPECT_EQ(entriesOf(ui::Title(proc, 3).menu())[0].text, "lane 04 plays");
}

// A result is a menu id, so result 12 writes target 11. Choosing the control already playing still
// selects the lane but opens no gesture, while 0 changes neither target nor selection.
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
        // Starting away from the lane under test makes a move of the selection visible.
        proc.settings().selectRow(4);
        HostLog log(proc);
        ui::Title::apply(proc, c.row, c.result);
        EXPECT_EQ(proc.parameters().lane(size_t(c.row)).target->getIndex(), c.expectedTarget);
        EXPECT_EQ(log.totalBegins(), c.gestures);
        EXPECT_EQ(log.totalEnds(), c.gestures);
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        EXPECT_EQ(proc.settings().selectedRow(), c.expectedSelected);
    }
}

TEST(TitleMenu, APressOnTheTriggerRowOpensNothing)
{
    TestProcessor proc;
    ui::Title title(proc, tvq::kTrigRow);
    title.setSize(kWidth, kHeight);
    HostLog log(proc);
    press(title, 20, 20);
    // The call returns true if it had a menu to close, so false means the press opened none.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ(log.totalBegins(), 0);
    EXPECT_EQ(proc.settings().selectedRow(), 0);
}

TEST(TitleUpdate, RepaintsOnlyWhenItsOwnChoiceChanges)
{
    TestProcessor proc;
    // Both rounds share one processor, so each has to leave the choices as the next one needs
    // them.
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
        // A second lane changes as well, so a lane's title must ignore other lanes and not just
        // the trigger row.
        setParam(*proc.parameters().lane(1).target, 9);
        title.update();
        EXPECT_EQ(repaints.requests(), 1);

        setParam(shownParameter(proc, row), 1);
        title.update();
        EXPECT_EQ(repaints.requests(), 2);
        EXPECT_EQ(title.shownValue, 1);
        // Back to 0, so that the write of 1 in the next round is a real change.
        setParam(shownParameter(proc, 0), 0);
        setParam(shownParameter(proc, tvq::kTrigRow), 0);
    }
}
