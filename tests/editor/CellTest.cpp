/*
 * Drives the number cell with synthesised mouse and wheel events, both bound to a lane parameter
 * and on its own, and checks its value, text, host gestures and painted pixels. A press goes to an
 * arrow or to the number depending on x: an arrow click is a complete gesture, while a press on
 * the number opens one that lasts until release, destruction or a new attach. The table tests
 * share one cell across their rows, so the fixture's reset runs before a HostLog is created and
 * setup writes stay out of the counts. The last test checks the wheel arithmetic by itself.
 */
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Cell.h"

#include "editor/EditorTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace editortest;
using namespace widgettest;

namespace
{
// The x positions in the tests depend on this width. With an arrow zone of 40 the arrows begin
// just past x = 74 and split just past x = 95, so a new width means working out those positions
// again.
constexpr int kWidth = 120;
constexpr int kHeight = 60;

// A lane's start cell: range 1 to 64, highest value the lane's length.
class CellOnStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cell.setSize(kWidth, kHeight);
        cell.caption = "start";
        cell.lo = 1;
        cell.hi = 64;
        // Reads the lane length when called instead of storing it, so a later change of the length
        // parameter takes effect without attaching again. The lane starts at 16 steps, which is
        // why the cases below stop at 16 and not at hi.
        cell.limit = [this] { return ui::rowLength(proc, 0); };
        cell.attach(first());
    }

    juce::AudioParameterInt& first() { return *proc.parameters().lane(0).first; }

    // Puts the shared cell into a known state between table rows. The fatal assertion leaves only
    // this function, not the calling test, so a failure here is reported and the row still runs.
    void reset(float arrowZone, int start)
    {
        cell.arrowZone = arrowZone;
        // A fraction left by an earlier row would otherwise count towards the next one: a rest of
        // 0.6 plus one scroll of 0.05 already makes a step.
        cell.wheelRest = 0.0f;
        setParam(first(), start);
        ASSERT_EQ(cell.value, start);
    }

    // Declared before the cell so that it is destroyed after it: the cell is still attached to one
    // of this processor's parameters when it goes, and its limit refers to the processor too.
    TestProcessor proc;
    ui::Cell cell;
};
} // namespace

TEST_F(CellOnStart, ShowsTheParameterAtOnceAndFollowsTheHost)
{
    EXPECT_EQ(cell.value, 1);
    EXPECT_EQ(cell.text(), "01");

    setParam(first(), 12);
    EXPECT_EQ(cell.value, 12);
    EXPECT_EQ(cell.text(), "12");
}

TEST_F(CellOnStart, AttachingAgainReplacesTheEarlierBinding)
{
    auto& last = *proc.parameters().lane(0).last;
    // The cell takes over the new parameter's value at once, here the lane's last step, 16 by
    // default. From then on a change of the first parameter must not reach it, and a click must
    // write only to the new one.
    cell.attach(last);
    EXPECT_EQ(cell.value, 16);

    setParam(first(), 9);
    EXPECT_EQ(cell.value, 16) << "the old parameter still drives the cell";

    HostLog log(proc);
    press(cell, 80.0f, 30.0f);
    EXPECT_EQ(last.get(), 15);
    EXPECT_EQ(first().get(), 9);
    EXPECT_EQ(log.written().size(), 1u);
}

TEST_F(CellOnStart, ArrowClicks)
{
    struct Case
    {
        const char* name;
        float arrowZone;
        int start;
        float x;
        int expected;
        bool hitsArrows;
    };
    // The boundaries follow from the width of 120: a zone of 40 starts 46 from the right edge, at
    // 120 - 46 = 74, and a zone of 32 starts 38 from it, at 82. The boundary itself still belongs
    // to the number, so 74 leaves the value alone and 74.4 subtracts one.
    const Case cases[] = {
        {"right arrow adds one", 40, 5, 110, 6, true},
        {"left arrow subtracts one", 40, 5, 80, 4, true},
        {"last pixel of the left arrow", 40, 5, 95, 4, true},
        {"first pixel of the right arrow", 40, 5, 96, 6, true},
        {"left of the arrow zone is the number", 40, 5, 74, 5, false},
        {"right arrow stops at the lane length", 40, 16, 110, 16, true},
        {"left arrow stops at the lowest value", 40, 1, 80, 1, true},
        {"narrow zone starts 38 from the edge", 32, 5, 83, 4, true},
        {"narrow zone: 82 is the number", 32, 5, 82, 5, false},
        // The face is drawn scaled, so presses land between pixels; rounding would misplace these.
        {"0.4 right of the number's edge is an arrow", 40, 5, 74.4f, 4, true},
        {"0.4 left of the number's edge is the number", 40, 5, 73.6f, 5, false},
        {"0.2 right of the arrows' split is the right arrow", 40, 5, 95.4f, 6, true},
        {"narrow zone: 82.4 is an arrow", 32, 5, 82.4f, 4, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset(c.arrowZone, c.start);
        HostLog log(proc);

        press(cell, c.x, 30.0f);
        EXPECT_EQ(cell.value, c.expected);
        EXPECT_EQ(first().get(), c.expected);
        // Only a press on the number starts a drag, so its gesture is still open here and no end
        // has been counted yet.
        EXPECT_EQ(cell.dragging, !c.hitsArrows);
        EXPECT_EQ(log.totalBegins(), 1);
        EXPECT_EQ(log.totalEnds(), c.hitsArrows ? 1 : 0) << "an arrow click is one complete gesture";
        // At a limit the click still begins and ends a gesture but writes nothing: from 16 the
        // right arrow gives 16 again.
        EXPECT_EQ(log.totalWrites(), c.expected != c.start ? 1 : 0);
        EXPECT_EQ(log.writesOutsideGesture(), 0);

        // The release closes the number's gesture and must not end the arrow's a second time, so
        // both kinds of press finish with exactly one end.
        cell.mouseUp(mouseAt(cell, {c.x, 30.0f}));
        EXPECT_FALSE(cell.dragging);
        EXPECT_EQ(log.totalEnds(), 1);
        EXPECT_EQ(log.openGestures(), 0);
    }
}

TEST_F(CellOnStart, DraggingTheNumberMovesOneStepPerFivePixels)
{
    // The distance is rounded to whole pixels, then divided by five with the remainder dropped. 12
    // up gives 2 steps, 4 up gives 0, and 4.6 up becomes 5 and gives 1. Upwards is a negative
    // distance. 200 up would be 40 steps, so the value goes from 10 to the limit of 16.
    const DragCase cases[] = {
        {"12 up adds two", 5, -12, 7},
        {"4 up adds nothing", 5, -4, 5},
        {"5 up adds one", 5, -5, 6},
        {"4.6 up rounds to 5", 5, -4.6f, 6},
        {"10 down subtracts two", 8, 10, 6},
        {"5 down from the lowest value stays", 1, 5, 1},
        {"far up stops at the lane length", 10, -200, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset(40, c.start);
        HostLog log(proc);
        expectDrag(cell, {20, 30}, first(), log, c);
        EXPECT_EQ(cell.value, c.expected);
    }
}

TEST_F(CellOnStart, ADragCountsFromThePressNotFromTheLastMove)
{
    reset(40, 5);
    HostLog log(proc);
    cell.mouseDown(mouseAt(cell, {20, 30}));
    // The value is worked out from the 5 held at the press: 12 up gives 5 + 2 = 7, then 6 up gives
    // 5 + 1 = 6, then 10 down gives 5 - 2 = 3. Adding to the previous result instead would make
    // the second move 8.
    cell.mouseDrag(mouseEvent(cell, {20, 18}, {20, 30}));
    EXPECT_EQ(cell.value, 7);
    cell.mouseDrag(mouseEvent(cell, {20, 24}, {20, 30}));
    EXPECT_EQ(cell.value, 6);
    cell.mouseDrag(mouseEvent(cell, {20, 40}, {20, 30}));
    EXPECT_EQ(cell.value, 3);
    cell.mouseUp(mouseEvent(cell, {20, 40}, {20, 30}));
    EXPECT_EQ(first().get(), 3);
    EXPECT_EQ(log.totalBegins(), 1);
    EXPECT_EQ(log.totalEnds(), 1);
    // One write for each of the three moves, since each one changed the value; the release adds
    // none.
    EXPECT_EQ(log.totalWrites(), 3);
    EXPECT_EQ(log.writesOutsideGesture(), 0);

    // A drag after the release is ignored.
    cell.mouseDrag(mouseEvent(cell, {20, 0}, {20, 30}));
    EXPECT_EQ(cell.value, 3);
}

TEST_F(CellOnStart, WheelAddsUpSlowScrolling)
{
    // A scroll counts as twelve steps per unit, so 0.05 is 0.6 of a step and two of them make 1.2,
    // one step. 0.25 makes three steps in a single write. From 15 a scroll of 1.0 asks for 27 and
    // stops at 16.
    const WheelCase cases[] = {
        {"one slow scroll does nothing yet", 5, {0.05f}, false, 5, 0},
        {"two slow scrolls make one step", 5, {0.05f, 0.05f}, false, 6, 1},
        {"reversed scrolling goes down", 5, {0.05f, 0.05f}, true, 4, 1},
        {"scrolling down", 5, {-0.05f, -0.05f}, false, 4, 1},
        {"a big scroll moves several steps", 5, {0.25f}, false, 8, 1},
        {"the wheel stops at the lane length", 15, {1.0f}, false, 16, 1},
        {"down and up again cancel out", 5, {0.05f, -0.05f, 0.05f}, false, 5, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset(40, c.start);
        expectWheel(proc, cell, first(), c);
        EXPECT_EQ(cell.value, c.expected);
    }

    reset(40, 5);
    wheel(cell, 0.05f);
    wheel(cell, 0.05f);
    EXPECT_NEAR(cell.wheelRest, 0.2f, 1e-4f) << "the fraction carries to the next event";
}

TEST_F(CellOnStart, WheelDuringADragLeavesTheDragAlone)
{
    // Half a unit of wheel would be six steps. Starting from 8, six more or six fewer stays
    // between 1 and 16 even after the drag has added two, so a wheel that wrongly got through
    // would show in the value and not be hidden by a limit.
    const WheelInDragCase cases[] = {
        {"after the number moved", {20, 30}, {20, 18}, {20, 18}, {20, 8}, 0.5f, leftButton},
        {"before the number moved", {20, 30}, {20, 30}, {20, 30}, {20, 20}, 0.5f, leftButton},
        {"downwards, over the arrows", {20, 30}, {20, 20}, {100, 30}, {20, 35}, -0.5f, leftButton},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset(40, 8);
        expectWheelIgnoredInDrag(proc, cell, c);
        EXPECT_FALSE(cell.dragging);
        EXPECT_FLOAT_EQ(cell.wheelRest, 0.0f) << "nothing is kept for later either";
    }

    // After the release the wheel works again.
    reset(40, 8);
    // 0.1 is 1.2 steps, so exactly one step is taken.
    wheel(cell, 0.1f);
    EXPECT_EQ(first().get(), 9);
}

TEST_F(CellOnStart, DestroyedMidDragEndsItsGesture)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path;
        int open;
    };
    const Case cases[] = {
        {"dragged", {{20, 30}, {20, 18}}, 1},
        {"pressed, not moved", {{20, 30}}, 1},
        {"an arrow click holds nothing open", {{110, 30}}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reset(40, 8);
        // A separate cell, because the fixture's own one lives until the test is over. Ownership
        // moves into the helper, which can then destroy the cell while the processor is still
        // there to hear the gesture end.
        auto held = std::make_unique<ui::Cell>();
        held->setSize(kWidth, kHeight);
        held->hi = 64;
        held->attach(first());
        expectDestroyingEndsGestures(proc, std::move(held), c.path, c.open);
    }
}

TEST_F(CellOnStart, AttachingMidDragEndsTheOldParametersGesture)
{
    HostLog log(proc);
    cell.mouseDown(mouseAt(cell, {20, 30}));
    cell.mouseDrag(mouseEvent(cell, {20, 20}, {20, 30}));
    auto& last = *proc.parameters().lane(0).last;
    // Attaching has to close the gesture on the old parameter first. Once the cell points to the
    // new one, the coming release could no longer end it, and the host would be left with an open
    // gesture.
    cell.attach(last);
    EXPECT_EQ(log.begins(&first()), 1);
    EXPECT_EQ(log.ends(&first()), 1);
    EXPECT_FALSE(cell.dragging) << "the drag belonged to the old parameter";

    cell.mouseDrag(mouseEvent(cell, {20, 0}, {20, 30}));
    cell.mouseUp(mouseEvent(cell, {20, 0}, {20, 30}));
    EXPECT_EQ(log.writes(&last), 0) << "the old drag does not carry over to the new parameter";
    expectOneGesturePerTouchedParameter(proc, log);
}

TEST_F(CellOnStart, TheLimitIsAskedAtEveryChange)
{
    reset(40, 16);
    press(cell, 110, 30);
    EXPECT_EQ(cell.value, 16);

    setParam(*proc.parameters().lane(0).len, 1); // 32 steps
    // The same click that had no effect at 16 now reaches 17, although nobody told the cell that
    // the lane became longer.
    press(cell, 110, 30);
    EXPECT_EQ(cell.value, 17);

    // A limit below the lowest value leaves only the lowest value.
    cell.limit = [] { return 0; };
    // The range would be 1 to 0 here. The lowest value wins, so even the left arrow takes the cell
    // from 17 straight to 1, and the right arrow cannot leave it.
    press(cell, 80, 30);
    EXPECT_EQ(cell.value, 1);
    press(cell, 110, 30);
    EXPECT_EQ(cell.value, 1);
}

TEST(CellGlide, StepSizeIsClampedAtTheTop)
{
    TestProcessor proc;
    ui::Cell cell;
    cell.setSize(kWidth, kHeight);
    cell.lo = 0;
    cell.hi = 1000;
    cell.stepSize = 10;
    auto& glide = *proc.parameters().lane(1).glide;
    cell.attach(glide);
    setParam(glide, 990);

    // From 990 one click reaches 1000 exactly; the next would be 1010 and is held at hi.
    press(cell, 110, 30);
    EXPECT_EQ(glide.get(), 1000);
    press(cell, 110, 30);
    EXPECT_EQ(glide.get(), 1000);
    EXPECT_EQ(cell.text(), "1000");

    // Dragging moves whole steps of 10.
    pressDragRelease(cell, 20, 30, 11);
    EXPECT_EQ(glide.get(), 980);

    setParam(glide, 5);
    // 5 - 10 would be below zero, so the value stops at lo and does not stay on 5.
    press(cell, 80, 30);
    EXPECT_EQ(glide.get(), 0);
}

TEST(CellUnattached, ReportsTheUsersChangesThroughOnChange)
{
    ui::Cell cell;
    cell.setSize(kWidth, kHeight);
    cell.value = 3;
    std::vector<int> reported;
    cell.onChange = [&reported](int v) { reported.push_back(v); };

    // With no parameter attached the cell keeps the value itself and reports through the callback.
    // Values set directly by the owner and clicks that change nothing are not reported, which is
    // why 0 is missing from the expected list.
    press(cell, 110, 30);                 // 4
    pressDragRelease(cell, 20, 30, -10);  // 6
    wheel(cell, 0.1f);                    // 7
    cell.value = 0;                       // the owner sets it
    press(cell, 80, 30);                  // stays 0: no report
    pressDragRelease(cell, 20, 30, -200); // 16 (hi)

    EXPECT_EQ(reported, (std::vector<int>{4, 6, 7, 16}));
    EXPECT_EQ(cell.value, 16);
}

TEST(CellPaint, EachPartWhereItBelongs)
{
    struct Case
    {
        const char* name;
        int value;
        float arrowZone;
        bool withTextOf;
        juce::String expectedText;
        float arrowFont;
    };
    const Case cases[] = {
        {"two digits at least", 5, 40, false, "05", 16},
        {"three digits", 100, 40, false, "100", 16},
        {"text function", 2, 32, true, "1/8", 13},
    };
    std::vector<juce::Image> pictures;
    std::vector<int> numberWidths;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Cell cell;
        cell.setSize(kWidth, kHeight);
        cell.caption = "rate";
        cell.hi = 200;
        cell.value = c.value;
        cell.arrowZone = c.arrowZone;
        if (c.withTextOf) cell.textOf = [](int) { return juce::String("1/8"); };
        // The image starts transparent and the cell paints no background, so an alpha of 0 below
        // means that nothing was drawn there.
        const auto image = renderComponent(cell);

        // The caption small and grey at the top left, the number large in ink under it, the
        // arrows faded at the right; a picture of its own for each number.
        const juce::Rectangle<int> caption{0, 0, 60, 14}, number{0, 14, 72, 39};
        const juce::Rectangle<int> arrows{juce::roundToInt(kWidth - c.arrowZone), 14,
                                          juce::roundToInt(c.arrowZone), 39};
        const auto captionText = boundsOf(image, colourLike(ui::grey, 100, 24), caption);
        // Stops the test when no caption was found, because the position checks that follow mean
        // nothing for an empty rectangle.
        ASSERT_FALSE(captionText.isEmpty()) << "the caption";
        EXPECT_GE(captionText.getX(), 4);
        EXPECT_LE(captionText.getX(), 6);
        EXPECT_EQ(countPixels(image, colourLike(ui::ink, 200), caption), 0) << "grey, not ink";
        const auto numberText = boundsOf(image, colourLike(ui::ink, 200), number);
        ASSERT_FALSE(numberText.isEmpty()) << "the number";
        EXPECT_GE(numberText.getX(), 4);
        EXPECT_LE(numberText.getX(), 8);
        EXPECT_GE(numberText.getHeight(), 18) << "large";
        EXPECT_GE(numberText.getWidth(), 24) << "at least two figures";
        EXPECT_LT(numberText.getRight(), arrows.getX()) << "clear of the arrows";
        EXPECT_GT(countPixels(image, anyPaint(), arrows), 10) << "the arrows";
        EXPECT_EQ(countPixels(image, colourLike(ui::ink, 240), arrows), 0) << "faded";
        numberWidths.push_back(numberText.getWidth());
        // Compares only the number's area with the earlier pictures, so a cell that drew the same
        // figures whatever its value would fail.
        for (const auto& before : pictures)
            EXPECT_FALSE(samePixels(image, before, number)) << "each number its own picture";
        pictures.push_back(image);

        // The rule under the number, 14 short of the right edge.
        EXPECT_TRUE(pixelIs(image, 60, 54, ui::ink.withAlpha(static_cast<juce::uint8>(0x33))));
        EXPECT_TRUE(pixelIs(image, 4, 54, ui::ink.withAlpha(static_cast<juce::uint8>(0x33))));
        // The rule ends at 120 - 14 = 106, so 111 is past its end; y = 56 is just below it.
        EXPECT_EQ(pixel(image, 111, 54).getAlpha(), 0);
        EXPECT_EQ(pixel(image, 60, 56).getAlpha(), 0);
        // No highlight without a highlight function.
        EXPECT_EQ(countPixels(image, colourLike(ui::lime)), 0);
    }
    EXPECT_GT(numberWidths[1], numberWidths[0]) << "three figures are wider than two";
}

TEST(CellPaint, HighlightBoxFollowsTheValue)
{
    struct Case
    {
        int value;
        float textSize;
        bool lit;
    };
    // The same lit value appears at two text sizes so the box heights can be compared. The unlit
    // row leaves the loop early and adds no height, so index 0 is size 30 and index 1 is size 22.
    const Case cases[] = {{5, 30, true}, {4, 30, false}, {5, 22, true}};
    std::vector<int> boxHeights;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.value) + " at " + juce::String(c.textSize));
        ui::Cell cell;
        cell.setSize(kWidth, kHeight);
        cell.value = c.value;
        cell.textSize = c.textSize;
        cell.highlight = [](int v) { return v == 5; };
        const auto image = renderComponent(cell);

        const auto box = boundsOf(image, colourLike(ui::lime, 200));
        if (!c.lit)
        {
            EXPECT_TRUE(box.isEmpty());
            continue;
        }
        // The box lies round the number, from the cell's left, a little larger than it.
        const auto ink = boundsOf(image, colourLike(ui::ink, 200));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(box.getX(), 4);
        // Shrinking the box by one pixel before the test demands a margin of at least one pixel on
        // all four sides of the number.
        EXPECT_TRUE(box.reduced(1).contains(ink)) << box.toString() << " round " << ink.toString();
        EXPECT_LE(box.getWidth(), ink.getWidth() + 16);
        EXPECT_LE(box.getHeight(), ink.getHeight() + 16);
        boxHeights.push_back(box.getHeight());
        // The number is drawn on top of the box.
        EXPECT_GT(countPixels(image, colourLike(ui::ink, 200), box), 0);
    }
    ASSERT_EQ(boxHeights.size(), 2u);
    EXPECT_GT(boxHeights[0], boxHeights[1]) << "smaller text, a smaller box";
}

TEST_F(CellOnStart, RepaintsOnlyWhenItsValueChanges)
{
    RepaintWatch repaints(cell);
    // Calling update without a new value must be free of repaints, however often it happens.
    cell.update();
    cell.update();
    EXPECT_EQ(repaints.requests(), 0);

    setParam(first(), 4);
    EXPECT_GT(repaints.requests(), 0);

    repaints.reset();
    press(cell, 110, 30);
    EXPECT_GT(repaints.requests(), 0);
}

TEST(WheelSteps, WholeStepsAreTakenAndTheFractionKept)
{
    struct Case
    {
        const char* name;
        float rest, deltaY;
        bool reversed;
        int steps;
        float restAfter;
    };
    // The new rest is the old rest plus twelve times deltaY, with the sign turned when reversed,
    // minus the whole steps taken. Steps are cut towards zero: -0.3 gives -3.6, so -3 steps and a
    // rest of -0.6, and 0.5 - 1.2 gives -0.7 and no step.
    const Case cases[] = {
        {"a slow scroll is kept", 0.0f, 0.05f, false, 0, 0.6f},
        {"the kept part completes a step", 0.6f, 0.05f, false, 1, 0.2f},
        {"reversed goes down", 0.0f, 0.05f, true, 0, -0.6f},
        {"reversed down goes up", 0.0f, -0.25f, true, 3, 0.0f},
        {"twelve steps per unit", 0.0f, 1.0f, false, 12, 0.0f},
        {"down keeps a negative rest", 0.5f, -0.1f, false, 0, -0.7f},
        {"down takes whole steps toward zero", 0.0f, -0.3f, false, -3, -0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::MouseWheelDetails details{};
        details.deltaY = c.deltaY;
        details.isReversed = c.reversed;
        // A copy, because takeWheelSteps changes the rest it is given and the table row is const.
        float rest = c.rest;
        EXPECT_EQ(ui::takeWheelSteps(rest, details), c.steps);
        EXPECT_NEAR(rest, c.restAfter, 1e-4f);
    }
}
