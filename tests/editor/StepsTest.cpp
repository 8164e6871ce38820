/*
 * Drives the step-bar widget with synthetic mouse and wheel input and checks the parameters it
 * writes, the gestures the host sees and the pixels it draws. The fixture owns one widget of fixed
 * size on a lane of a processor, plus the view that holds the shown page and the follow flag.
 * Input tests press, drag or scroll at positions built from column centres, then read the step
 * parameters back. Painting tests set parameters and playback state directly and render, while the
 * paging and repaint tests call update() first, since that call turns the page and requests
 * repaints. Steps are numbered from 1 in the tests, but columns, pages and lanes count from 0.
 */
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace editortest;
using namespace widgettest;

namespace
{
constexpr int kWidth = 900;
constexpr int kHeight = 134;

bool dark(juce::Colour c)
{
    return c.getPerceivedBrightness() < 0.4f;
}

float centreX(int col)
{
    // Half a column's width of 47 px, so the point is well away from the boundaries to the
    // neighbouring columns. The pixel tests use the whole number 23 for the same spot.
    return static_cast<float>(ui::columnX(col)) + 23.5f;
}

class StepsTest : public RowWidgetTest
{
protected:
    // The row counts from 0 and picks both the lane that the helpers read and the lane the widget
    // edits, so the two can't drift apart.
    explicit StepsTest(int row = 0)
        : lane(proc.parameters().lane(row))
        , steps(proc, row, &view)
    {
        // The pointer and pixel positions in the tests are absolute within this size, so a change
        // here moves what they hit.
        steps.setSize(kWidth, kHeight);
    }

    // Turns a step number from 1 into an array index from 0: step(1) is lane.step[0] and step(17)
    // is the first step of the second page.
    juce::AudioParameterInt& step(int n) { return *lane.step[static_cast<size_t>(n - 1)]; }
    int valueOf(int n) { return currentValue(step(n)); }

    void fillSteps(int v)
    {
        // Runs over the steps of every page, not just the shown one, so a write to a hidden page
        // shows up as a changed value too.
        for (int n = 1; n <= tvq::kSteps; ++n)
            setParam(step(n), static_cast<float>(v));
    }

    // The shown lane's length and playing step.
    void setLength(int index) { RowWidgetTest::setLength(steps.row, index); }
    void play(int playingStep) { RowWidgetTest::play(steps.row, playingStep); }

    // On the page colour, as the face shows it; texts are compared on transparent images.
    juce::Image render(juce::Colour background = ui::bg) { return renderComponent(steps, background); }

    // The order of these members matters. The widget keeps a pointer to the view, so the view is
    // declared first: it is built before the widget and destroyed after it. The processor comes
    // from the base class and outlives all three.
    const RowParameters& lane;
    ui::View view;
    ui::Steps steps;
};

// ---------------------------------------------------------------------------------------------
// Pointer to step and value

TEST_F(StepsTest, PressPicksTheColumnFromXWithGapsSplitAtTheBoundaries)
{
    struct Case
    {
        float x;
        int step;
    };
    // Step 2 covers x 58 to 110, which is 53 px, but step 5 covers 217 to 281, which is 65 px,
    // because the wide gap before a beat falls mostly to the column on its right. The values -5
    // and 899 lie beyond the outer columns and go to the nearest one.
    const Case cases[] = {{0, 1},    {57.9f, 1}, {58, 2},   {110, 2},  {111, 3},  {216, 4},
                          {217, 5},  {231, 5},   {281, 5},  {282, 6},  {505, 9},  {506, 10},
                          {729, 13}, {730, 14},  {835, 15}, {836, 16}, {899, 16}, {-5, 1}};
    for (const auto& c : cases)
    {
        // Clears the step set by the case before, so that the loop below can demand exactly one
        // step at 128.
        fillSteps(0);
        pressDragRelease(steps, {{c.x, 28.0f}});
        for (int n = 1; n <= 16; ++n)
            EXPECT_EQ(valueOf(n), n == c.step ? 128 : 0) << "x " << c.x << ", step " << n;
    }
}

TEST_F(StepsTest, PressSetsTheValueFromYWithAnOffZoneAtTheBottom)
{
    struct Case
    {
        float y;
        int value;
    };
    // From y 28 down to 93 the value falls evenly from 128 to 1: value = 1 + 127 * (93 - y) / 65,
    // rounded. At y 40 that is 1 + 103.6, so 105. From 93 down the step is off, which is 0, and
    // above 28 the value stays at 128.
    const Case cases[] = {{0, 128}, {28, 128}, {40, 105}, {60, 65}, {90, 7}, {92.9f, 1}, {93, 0}, {133, 0}};
    for (const auto& c : cases)
    {
        // No case expects 50, so a press that writes nothing fails.
        setParam(step(5), 50);
        pressDragRelease(steps, {{centreX(4), c.y}});
        EXPECT_EQ(valueOf(5), c.value) << "y " << c.y;
    }
}

TEST_F(StepsTest, PressEditsTheShownPageAndSelectsTheLane)
{
    setLength(1);
    view.page = 1;
    // Selects another lane first; otherwise the check for lane 0 could pass without the press
    // selecting anything.
    proc.settings().selectRow(4);
    pressDragRelease(steps, {{centreX(0), 28.0f}});
    // Column 0 on page 1 is step 1 * 16 + 0 + 1 = 17. Step 1 sits in the same column on page 0 and
    // must keep its value.
    EXPECT_EQ(valueOf(17), 128);
    EXPECT_EQ(valueOf(1), 0);
    EXPECT_EQ(proc.settings().selectedRow(), 0);
}

class StepsOnLaneThree : public StepsTest
{
protected:
    // A lane other than the first is needed here: on row 0 a widget that always wrote to lane 0
    // would look correct.
    StepsOnLaneThree()
        : StepsTest(2)
    {
    }
};

TEST_F(StepsOnLaneThree, WritesItsOwnLaneAndSelectsIt)
{
    pressDragRelease(steps, {{centreX(1), 28.0f}});
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).step[1]), 128);
    EXPECT_EQ(currentValue(*proc.parameters().lane(0).step[1]), 0);
    EXPECT_EQ(proc.settings().selectedRow(), 2);
}

// ---------------------------------------------------------------------------------------------
// Drawing drags

TEST_F(StepsTest, DragAcrossColumnsFillsTheStraightLineBetweenWithOneGesturePerStep)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path;
        std::map<int, int> expected; // step -> value; every other step keeps 50
    };
    // The line runs through pointer heights, and each column counts as the same distance, beat gap
    // or not. From y 28 to 93 over five columns that is 13 px a column, so step 4 is at y 41 and
    // gets 1 + 127 * 52 / 65 = 102.6, so 103. A line through the values 128 and 0 would give 102
    // instead.
    const Case cases[] = {
        {"left to right in one move",
         {{centreX(2), 28}, {centreX(7), 93}},
         {{3, 128}, {4, 103}, {5, 77}, {6, 52}, {7, 26}, {8, 0}}},
        {"right to left in one move",
         {{centreX(7), 28}, {centreX(2), 93}},
         {{3, 0}, {4, 26}, {5, 52}, {6, 77}, {7, 103}, {8, 128}}},
        {"back and forth inside one column",
         {{centreX(5), 30}, {centreX(5), 60}, {static_cast<float>(ui::columnX(5)) + 49.0f, 80}},
         {{6, 26}}},
        {"across the wide beat gap", {{centreX(3), 28}, {centreX(4), 28}}, {{4, 128}, {5, 128}}},
        {"there and back again",
         {{centreX(0), 28}, {centreX(2), 28}, {centreX(1), 93}},
         {{1, 128}, {2, 0}, {3, 128}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fillSteps(50);
        // Created after fillSteps, so that the setup's own writes don't count as writes of the
        // widget.
        HostLog log(proc);

        steps.mouseDown(mouseAt(steps, c.path.front()));
        // The first point was the press, so the moves start at index 1. Each one draws from the
        // point before it, which is how one long move also fills the columns it jumps over.
        for (size_t i = 1; i < c.path.size(); ++i)
            steps.mouseDrag(mouseAt(steps, c.path[i]));
        EXPECT_EQ(log.totalEnds(), 0) << "gestures stay open until the release";
        steps.mouseUp(mouseAt(steps, c.path.back()));

        EXPECT_EQ(log.writesOutsideGesture(), 0);
        for (int n = 1; n <= tvq::kSteps; ++n)
        {
            const auto it = c.expected.find(n);
            const bool touched = it != c.expected.end();
            EXPECT_EQ(valueOf(n), touched ? it->second : 50) << "step " << n;
            // A step may be written more than once in a drag, as step 2 is on the way back in the
            // last case, but its gesture opens on the first touch and closes on release, so the
            // host sees one edit.
            EXPECT_EQ(log.begins(&step(n)), touched ? 1 : 0) << "step " << n;
            EXPECT_EQ(log.ends(&step(n)), touched ? 1 : 0) << "step " << n;
        }
        // The list of steps with an open gesture must be empty after the release, or the next drag
        // would take them for already begun.
        EXPECT_TRUE(steps.touched.empty());
    }
}

TEST_F(StepsTest, ShiftDragMovesOneStepThreePixelsPerValueAndNeverTurnsItOff)
{
    struct Case
    {
        int start;
        float dy;
        int expected;
    };
    // The change is -dy / 3, rounded and held to 1 to 128: -30 gives +10, -1 gives 0 and -2 gives
    // +1. A step that is off is raised to 1 by the press itself, so a start of 0 with dy -3 ends
    // at 2.
    const Case cases[] = {{50, -30, 60}, {50, 30, 40}, {50, -1, 50}, {50, -2, 51}, {125, -30, 128},
                          {5, 30, 1},    {0, 0, 1},    {0, -3, 2},   {128, 400, 1}};
    for (const auto& c : cases)
    {
        fillSteps(0);
        setParam(step(4), static_cast<float>(c.start));
        HostLog log(proc);
        const float y = 60.0f;
        steps.mouseDown(mouseAt(steps, {centreX(3), y}, shiftLeft));
        // A plain press at y 60 would set 65, so this also shows that the shift press doesn't take
        // its value from the height.
        EXPECT_EQ(valueOf(4), std::max(1, c.start)) << "the press keeps the value";
        // The pointer wanders into other columns; only the pressed step moves.
        steps.mouseDrag(mouseAt(steps, {centreX(9), y + c.dy * 0.5f}, shiftLeft));
        steps.mouseDrag(mouseAt(steps, {centreX(12), y + c.dy}, shiftLeft));
        steps.mouseUp(mouseAt(steps, {centreX(12), y + c.dy}, shiftLeft));

        EXPECT_EQ(valueOf(4), c.expected) << "start " << c.start << ", dy " << c.dy;
        EXPECT_EQ(log.begins(&step(4)), 1);
        EXPECT_EQ(log.ends(&step(4)), 1);
        EXPECT_EQ(log.totalBegins(), 1) << "no other step is touched";
        EXPECT_EQ(log.totalEnds(), 1);
    }
}

TEST_F(StepsTest, PlainPressAfterAShiftDragDrawsAgain)
{
    fillSteps(0);
    // Leaves the widget having just moved a single step. If that mode outlived the release, the
    // next drag would move step 4 and leave steps 1 to 3 at 0.
    pressDragRelease(steps, {{centreX(3), 60}, {centreX(3), 30}}, shiftLeft);
    pressDragRelease(steps, {{centreX(0), 28}, {centreX(2), 28}});
    EXPECT_EQ(valueOf(1), 128);
    EXPECT_EQ(valueOf(2), 128);
    EXPECT_EQ(valueOf(3), 128);
}

// ---------------------------------------------------------------------------------------------
// Double-click and wheel

class StepsDoubleClick : public StepsTest
{
protected:
    // JUCE delivers a double-click after the second press and release.
    void doubleClick(float x, float y)
    {
        // Both presses act as ordinary presses before the double-click arrives, so the step
        // already holds the value for y by then. The expected results of the tests below depend on
        // this.
        for (int click = 1; click <= 2; ++click)
        {
            steps.mouseDown(mouseAt(steps, {x, y}, leftButton, click));
            steps.mouseUp(mouseAt(steps, {x, y}, leftButton, click));
        }
        steps.mouseDoubleClick(mouseAt(steps, {x, y}, leftButton, 2));
    }
};

TEST_F(StepsDoubleClick, OnABarTurnsItOffAndInTheOffZoneBringsTheRememberedValueBack)
{
    HostLog log(proc);
    // The presses at y 40 write 105, then the double-click stores that value and turns the step
    // off.
    doubleClick(centreX(2), 40);
    EXPECT_EQ(valueOf(3), 0);
    // The memory is indexed from 0, so entry 2 belongs to step 3.
    EXPECT_EQ(steps.remembered[2], 105);

    // The presses in the off zone write 0 again. They must not overwrite the remembered 105, or
    // nothing would be left to bring back.
    doubleClick(centreX(2), 120);
    EXPECT_EQ(valueOf(3), 105);

    EXPECT_EQ(log.begins(&step(3)), log.ends(&step(3))) << "every press and double-click closes its gesture";
    EXPECT_EQ(log.writesOutsideGesture(), 0);
    EXPECT_TRUE(steps.touched.empty());
}

TEST_F(StepsDoubleClick, AStepNeverSetHereComesBackAtTheMiddle)
{
    // With no value drawn in this widget there is nothing to remember, so the double-click falls
    // back to 65, which is shown as 64.
    setParam(step(8), 0);
    doubleClick(centreX(7), 120);
    EXPECT_EQ(valueOf(8), 65);
}

TEST_F(StepsDoubleClick, ValuesWrittenByTheHostAreNotRemembered)
{
    setParam(step(8), 100);
    doubleClick(centreX(7), 120); // the presses turn it off, the double-click brings back 65
    EXPECT_EQ(valueOf(8), 65);
}

TEST_F(StepsTest, EachWheelEventMovesOneValueInItsOwnGesture)
{
    struct Case
    {
        int start;
        float deltaY;
        bool reversed;
        int expected;
    };
    // Only the sign of the delta counts, not its size: 0.1 and 0.5 both move one value. A delta of
    // 0 counts as down, reversed swaps the direction, and the result stays within 0 to 128. Unlike
    // a shift-drag, the wheel can turn a step off, from 1 to 0.
    const Case cases[] = {
        {0, 0.1f, false, 1},  {1, -0.1f, false, 0},  {0, -1.0f, false, 0},  {128, 5.0f, false, 128},
        {50, 0.5f, true, 49}, {50, -0.5f, true, 51}, {50, 0.0f, false, 49}, {127, 0.1f, false, 128},
    };
    for (const auto& c : cases)
    {
        setParam(step(10), static_cast<float>(c.start));
        HostLog log(proc);
        wheel(steps, c.deltaY, c.reversed, {centreX(9), 60});
        EXPECT_EQ(valueOf(10), c.expected) << "start " << c.start << ", delta " << c.deltaY;
        // Holds at the limits too: an event at 0 or 128 that changes nothing still opens and
        // closes one gesture.
        EXPECT_EQ(log.begins(&step(10)), 1);
        EXPECT_EQ(log.ends(&step(10)), 1);
    }
}

TEST_F(StepsTest, TwoNotchesUpFromOffGiveControlValueOne)
{
    wheel(steps, 0.2f, false, {centreX(0), 60});
    wheel(steps, 0.2f, false, {centreX(0), 60});
    // The first notch takes the step from off, 0, to 1, which is control value 0; the second gives
    // 2. The parameter is one above the control value because 0 is taken by off.
    EXPECT_EQ(valueOf(1), 2);
}

TEST_F(StepsTest, WheelDuringADragLeavesTheDragAlone)
{
    const auto at = [](int col, float y) { return juce::Point<float>{centreX(col), y}; };
    const WheelInDragCase cases[] = {
        {"on the column being drawn", at(3, 60), at(3, 50), at(3, 50), at(3, 40), 0.5f, leftButton},
        {"on a column the drag has not reached", at(3, 60), at(4, 50), at(9, 60), at(5, 40), 0.5f,
         leftButton},
        {"before the pointer moved", at(3, 60), at(3, 60), at(3, 60), at(6, 30), -0.5f, leftButton},
        {"during a shift-drag", at(6, 60), at(6, 45), at(6, 45), at(6, 30), -0.5f, shiftLeft},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fillSteps(50);
        expectWheelIgnoredInDrag(proc, steps, c);
        EXPECT_TRUE(steps.touched.empty());
    }

    // No drag above goes near column 9, so step 10 still holds 50 from the last fill and one notch
    // must give 51.
    wheel(steps, 0.1f, false, {centreX(9), 60});
    EXPECT_EQ(valueOf(10), 51) << "after the release the wheel works again";
}

TEST_F(StepsTest, DestroyedMidDragEndsEveryTouchedStepsGesture)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path;
        juce::ModifierKeys mods;
        // How many gestures are open when the widget goes away. Columns that were only crossed
        // count too: columns 2 to 6 make five, though the path names three.
        int open;
    };
    const Case cases[] = {
        {"pressed", {{centreX(2), 60}}, leftButton, 1},
        {"dragged across five columns",
         {{centreX(2), 60}, {centreX(4), 40}, {centreX(6), 50}},
         leftButton,
         5},
        {"shift-dragged", {{centreX(8), 60}, {centreX(8), 30}}, shiftLeft, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A widget of its own rather than the fixture's, so that it can be handed over and
        // destroyed while the button is down.
        auto held = std::make_unique<ui::Steps>(proc, 0, &view);
        held->setSize(kWidth, kHeight);
        expectDestroyingEndsGestures(proc, std::move(held), c.path, c.open, c.mods);
    }
}

// ---------------------------------------------------------------------------------------------
// Following the playing page

TEST_F(StepsTest, UpdateFollowsThePlayingPageOnlyWhilePlayingAndFollowing)
{
    struct Case
    {
        const char* name;
        int lengthIndex;
        bool playing, follow, laneOn;
        int playingStep, pageBefore, pageAfter;
    };
    // The page is (step - 1) / 16, so step 20 is on page 1 and step 64 on page 3. A playing step
    // of 0 means none and leaves the page alone. The last two cases show that the page is brought
    // into the lane's range even when stopped or not following.
    const Case cases[] = {
        {"follows to page 2", 1, true, true, true, 20, 0, 1},
        {"follows to the last page", 2, true, true, true, 64, 0, 3},
        {"a switched-off lane still follows", 1, true, true, false, 20, 0, 1},
        {"not following", 1, true, false, true, 20, 0, 0},
        {"host stopped", 1, false, true, true, 20, 0, 0},
        {"no playing step", 2, true, true, true, 0, 2, 2},
        {"page beyond a shortened lane", 0, false, true, true, 0, 3, 0},
        {"negative page", 1, false, false, true, 0, -2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case sets all of the state it depends on, because the processor and the view carry
        // over from the case before.
        setLength(c.lengthIndex);
        setParam(*lane.on, c.laneOn ? 1.0f : 0.0f);
        proc.playState().setPlaying(c.playing);
        proc.playState().setPlayingStep(0, c.playingStep);
        view.follow = c.follow;
        view.page = c.pageBefore;
        steps.update();
        EXPECT_EQ(view.page, c.pageAfter);
    }
}

TEST_F(StepsTest, PageStaysPutWhileAButtonIsHeldOnTheBars)
{
    setLength(2);
    play(40); // page 3
    // Starts on page 0 with following on, while step 40 plays on page 2, so each update() has a
    // reason to turn the page.
    view = {0, true};
    OnScreen screen(steps);
    screen.press({centreX(3), 28});
    ASSERT_TRUE(steps.isMouseButtonDown());
    EXPECT_EQ(valueOf(4), 128) << "the press reached the bars";
    steps.update();
    EXPECT_EQ(view.page, 0) << "the page does not flip under the user's pointer";

    screen.drag({centreX(5), 28});
    steps.update();
    EXPECT_EQ(view.page, 0);
    // Had the page turned during the drag, column 5 would have meant step 38 instead of step 6.
    EXPECT_EQ(valueOf(6), 128) << "the drag draws on the page it started on";

    screen.release({centreX(5), 28});
    ASSERT_FALSE(steps.isMouseButtonDown());
    steps.update();
    EXPECT_EQ(view.page, 2) << "after the release the view follows again";
}

// ---------------------------------------------------------------------------------------------
// Repaint only on change

TEST_F(StepsTest, UpdateRepaintsOnlyWhenSomethingShownChanged)
{
    setLength(1);
    RepaintWatch watch(steps);
    steps.update();
    // There is no earlier state to compare with yet, so the first update must ask for a repaint
    // even though nothing changed.
    EXPECT_EQ(watch.requests(), 1) << "the first update shows the lane";

    expectRepaints(
        steps, watch,
        {
            {"nothing", [] {}, false},
            {"a shown step", [&] { setParam(step(3), 90); }, true},
            {"a step on another page", [&] { setParam(step(20), 90); }, false},
            {"another lane's step", [&] { setParam(*proc.parameters().lane(1).step[2], 90); }, false},
            {"the playing step while stopped", [&] { proc.playState().setPlayingStep(0, 5); }, false},
            {"the host starts", [&] { proc.playState().setPlaying(true); }, true},
            {"the playing step while playing", [&] { proc.playState().setPlayingStep(0, 6); }, true},
            {"the view's page",
             [&]
             {
                 // Following must go off first: step 6 is playing on page 0, and update() would
                 // turn the page straight back.
                 view.follow = false;
                 view.page = 1;
             },
             true},
            {"length", [&] { setLength(2); }, true},
            {"start", [&] { setParam(*lane.first, 3); }, true},
            {"end", [&] { setParam(*lane.last, 12); }, true},
            {"euclid hits", [&] { setParam(*lane.hits, 3); }, true},
            {"euclid rotate", [&] { setParam(*lane.rot, 1); }, true},
            {"target", [&] { setParam(*lane.target, 7); }, true},
            {"on switch", [&] { setParam(*lane.on, 0); }, true},
            {"glide", [&] { setParam(*lane.glide, 300); }, false},
            {"rate", [&] { setParam(*lane.rate, 1); }, false},
            {"direction", [&] { setParam(*lane.dir, 2); }, false},
        });
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST_F(StepsTest, BarsRiseToTheirValueFromTheOffZone)
{
    struct Case
    {
        int value;
        int inside, above; // y of a pixel inside the bar and just above it
    };
    // On the pointer's scale the top of value 65 is near y 60, so 62 is ink and 59 is page. Values
    // 2 and 1 would top out at about 92.5 and 93, yet y 91 must be ink: the lowest bars keep a
    // minimum height, so that they can be told from off. An above of -1 skips that check.
    const Case cases[] = {{128, 29, -1}, {65, 62, 59}, {10, 89, 87}, {2, 91, 89}, {1, 91, 89}};
    for (const auto& c : cases)
    {
        fillSteps(0);
        setParam(step(6), static_cast<float>(c.value));
        const auto image = render();
        const int x = ui::columnX(5) + 23;
        EXPECT_TRUE(pixelIs(image, x, c.inside, ui::ink)) << "value " << c.value;
        if (c.above >= 0)
        {
            EXPECT_TRUE(pixelIs(image, x, c.above, ui::bg)) << "value " << c.value;
        }
        EXPECT_TRUE(pixelIs(image, ui::columnX(5) - 1, c.inside, ui::bg))
            << "the bar keeps inside its column";
    }
    fillSteps(0);
    const auto empty = render();
    // The area ends at y 90, above the step numbers and value texts, so their ink isn't taken for
    // a bar.
    EXPECT_EQ(countPixels(empty, dark, {8, 30, 840, 60}), 0) << "off steps draw no bar";
}

TEST_F(StepsTest, StepsOutsideTheFrameAndEuclidRestsDrawFaint)
{
    const auto full = ui::ink;
    // The two faint inks differ, so a step outside the frame can't be mistaken for a rest inside
    // it.
    const auto outside = onPage(ui::ink.withAlpha(0.3f));
    const auto rest = onPage(ui::ink.withAlpha(0.12f));
    struct Case
    {
        const char* name;
        int lengthIndex, first, last, hits, rot, page;
        std::vector<std::pair<int, juce::Colour>> columns;
    };
    // Four hits over steps 1 to 20 fall every 5 steps, on 1, 6, 11 and 16, so on columns 0, 5, 10
    // and 15; rotating by one moves them to 2, 7, 12 and 17. Zero hits leaves every step in the
    // frame playing. A start of 12 with an end of 5 means the frame 5 to 12, and an end of 40
    // stops at the length of 16.
    const Case cases[] = {
        {"end 20 on 32 steps", 1, 1, 20, 0, 0, 1, {{3, full}, {4, outside}, {15, outside}}},
        {"euclid 4 over 1 to 20",
         1,
         1,
         20,
         4,
         0,
         0,
         {{0, full}, {1, rest}, {5, full}, {10, full}, {14, rest}, {15, full}}},
        {"euclid 4 over 1 to 20, second page", 1, 1, 20, 4, 0, 1, {{0, rest}, {3, rest}, {4, outside}}},
        {"rotated by one", 1, 1, 20, 4, 1, 0, {{0, rest}, {1, full}, {6, full}}},
        {"start after end", 0, 12, 5, 0, 0, 0, {{3, outside}, {4, full}, {11, full}, {12, outside}}},
        {"end beyond the length", 0, 1, 40, 0, 0, 0, {{0, full}, {15, full}}},
        {"euclid over a moved frame",
         0,
         5,
         12,
         2,
         0,
         0,
         {{3, outside}, {4, full}, {5, rest}, {8, full}, {9, rest}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At full height every bar covers y 60, where the colour is read, so only the shade can
        // differ.
        fillSteps(128);
        setLength(c.lengthIndex);
        setParam(*lane.first, static_cast<float>(c.first));
        setParam(*lane.last, static_cast<float>(c.last));
        setParam(*lane.hits, static_cast<float>(c.hits));
        setParam(*lane.rot, static_cast<float>(c.rot));
        view.page = c.page;
        const auto image = render();
        for (const auto& [col, colour] : c.columns)
            EXPECT_TRUE(pixelIs(image, ui::columnX(col) + 23, 60, colour)) << "column " << col;
    }
}

TEST_F(StepsTest, PlayingStepIsALimeBarWithAnInkCapAndANowFrame)
{
    setLength(1);
    setParam(*lane.last, 32);
    fillSteps(128);
    view.page = 1;
    // Step 22 is 16 + 5 + 1, so it falls in column 5 of page 1, the page set just before.
    play(22);
    const auto image = render();
    const int x = ui::columnX(5);
    EXPECT_TRUE(pixelIs(image, x + 23, 60, ui::lime));
    EXPECT_TRUE(pixelIs(image, x + 23, 29, ui::ink)) << "cap";
    EXPECT_TRUE(pixelIs(image, x + 23, 32, ui::lime)) << "below the cap";
    EXPECT_TRUE(pixelIs(image, ui::columnX(6) + 23, 60, ui::ink));
    // The column is 47 px wide, so x - 4 and x + 50 both lie outside the bar, in the gaps where
    // the frame is drawn.
    EXPECT_TRUE(pixelIs(image, x - 4, 60, ui::lime)) << "now frame, left edge";
    EXPECT_TRUE(pixelIs(image, x + 50, 60, ui::lime)) << "now frame, right edge";

    view.page = 0;
    const auto otherPage = render();
    EXPECT_EQ(countPixels(otherPage, colourLike(ui::lime), {8, 25, 840, 100}), 0)
        << "no playing bar or frame on a page that does not play";
}

TEST_F(StepsTest, StoppedHostOrSwitchedOffLaneShowsNoPlayingStep)
{
    fillSteps(128);
    play(6);
    proc.playState().setPlaying(false);
    EXPECT_EQ(countPixels(render(), colourLike(ui::lime), {8, 25, 840, 100}), 0);

    play(6);
    setParam(*lane.on, 0);
    const auto image = render();
    EXPECT_EQ(countPixels(image, colourLike(ui::lime), {8, 25, 840, 100}), 0);
    // On a switched-off lane the step that would be playing gets the same faint ink as the others,
    // so column 5 is compared with the same colour as column 0.
    EXPECT_TRUE(pixelIs(image, ui::columnX(5) + 23, 60, onPage(ui::ink.withAlpha(0.45f))));
    EXPECT_TRUE(pixelIs(image, ui::columnX(0) + 23, 60, onPage(ui::ink.withAlpha(0.45f))));
}

// The texts are judged by what is drawn where: their colour, their place in the column, and a
// picture of their own for each text.
using StepsText = StepsTest;

TEST_F(StepsText, ValueTextIsTheControlValueOrOff)
{
    struct Case
    {
        const char* name;
        int value, hits;
        const char* text;
        bool ink; // bold ink for a value, grey for off
    };
    // The text is the parameter less one, so 128 reads 127 and 1 reads 0, while 0 reads off. A
    // rest reads off as well, although its stored value is 90.
    const Case cases[] = {
        {"top", 128, 0, "127", true},           {"lowest", 1, 0, "0", true},
        {"middle", 65, 0, "64", true},          {"off", 0, 0, "off", false},
        {"a euclid rest", 90, 1, "off", false},
    };
    std::map<std::string, juce::Image> pictures;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fillSteps(c.value);
        setParam(*lane.hits, static_cast<float>(c.hits)); // one hit: step 1 plays, step 3 rests
        const auto image = render(juce::Colours::transparentBlack);
        const int x = ui::columnX(2);
        const juce::Rectangle<int> area{x + 2, 107, 43, 24};
        const auto text = boundsOf(image, darkerThan(0.7f), area);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_NEAR(text.toFloat().getCentreX(), x + 23.5f, 1.5f) << "centred in its column";
        EXPECT_LE(text.getBottom(), 125) << "standing on the line";
        EXPECT_GE(text.getBottom(), 122);
        if (c.ink)
            EXPECT_GE(countPixels(image, darkerThan(0.3f), area), 3) << "ink";
        else
            EXPECT_EQ(countPixels(image, darkerThan(0.3f), area), 0) << "grey";
        const auto picture = image.getClippedImage(area).createCopy();
        const auto seen = pictures.find(c.text);
        // The two cases that read off must look the same, although one comes from the value 0 and
        // the other from a rest.
        if (seen != pictures.end())
            EXPECT_TRUE(samePixels(picture, seen->second, picture.getBounds())) << "one look for one text";
        else
            pictures[c.text] = picture;
    }
    // Compares each pair of different texts once. Without this, a widget that drew the same text
    // everywhere would pass the checks on place and colour.
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
        for (auto b = std::next(a); b != pictures.end(); ++b)
            EXPECT_FALSE(samePixels(a->second, b->second, a->second.getBounds()))
                << a->first << " and " << b->first;
}

TEST_F(StepsText, StepNumbersHaveTwoDigitsAndFollowThePage)
{
    struct Case
    {
        int lengthIndex, page, col;
        const char* text;
    };
    // The number is page * 16 + column + 1: page 2, column 3 gives 36.
    const Case cases[] = {{0, 0, 0, "01"}, {0, 0, 15, "16"}, {2, 2, 3, "36"}, {2, 3, 15, "64"}};
    std::vector<std::pair<std::string, juce::Image>> pictures;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        setLength(c.lengthIndex);
        setParam(*lane.last, 64); // every step inside the frame
        view.page = c.page;
        const auto image = render(juce::Colours::transparentBlack);
        const int x = ui::columnX(c.col);
        const juce::Rectangle<int> area{x + 2, 94, 43, 10};
        const auto text = boundsOf(image, darkerThan(0.6f), area);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.getX(), x + 4) << "at the column's left";
        EXPECT_LE(text.getX(), x + 6);
        EXPECT_GE(text.getWidth(), 7) << "two digits wide";
        EXPECT_LE(text.getBottom(), 105) << "standing on the line";
        pictures.emplace_back(c.text, image.getClippedImage(area).createCopy());
    }
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_FALSE(samePixels(pictures[a].second, pictures[b].second, pictures[a].second.getBounds()))
                << pictures[a].first << " and " << pictures[b].first;
}

TEST_F(StepsText, TagNamesTheLaneItsControlAndThePage)
{
    struct Case
    {
        int row, target, lengthIndex, page;
        const char* tag;
    };
    // The lane number is the row plus one. The page range appears only when the lane has more than
    // one page, and runs from page * 16 + 1 to page * 16 + 16, so page 3 gives 49-64.
    const Case cases[] = {
        {0, 0, 0, 0, "seq 01 -> pitch bend"},
        {3, 5, 1, 1, "seq 04 -> cc 11  /  17-32"},
        {1, 1, 2, 3, "seq 02 -> pressure  /  49-64"},
    };
    std::vector<juce::Image> pictures;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        auto& l = proc.parameters().lane(c.row);
        setParam(*l.target, static_cast<float>(c.target));
        setParam(*l.len, static_cast<float>(c.lengthIndex));
        // Declared before the widget that points to it, so it is still there when the widget is
        // destroyed at the end of the case.
        ui::View v{c.page, false};
        ui::Steps widget(proc, c.row, &v);
        widget.setSize(kWidth, kHeight);
        EXPECT_EQ(widget.tag(), c.tag);
        const auto image = renderComponent(widget);
        const auto tab = tagTab(image, kWidth);
        // Works out at 4 px a character, a loose lower limit that catches a tab too narrow for its
        // text without depending on exact font widths.
        EXPECT_GT(tab.getLength(), 8 * static_cast<int>(std::strlen(c.tag)) / 2) << "as wide as its text";
        for (const auto& before : pictures)
            EXPECT_FALSE(samePixels(image, before, {0, 0, kWidth, 24})) << "each tag its own picture";
        pictures.push_back(image);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The "now" tab and the lane's tag

TEST_F(StepsTest, NowTabAndTagStayApartAtEveryStepOfEveryLength)
{
    fillSteps(100);
    setParam(*lane.target, 0); // "pitch bend", the longest label a lane's tag carries
    for (int lengthIndex = 0; lengthIndex < 3; ++lengthIndex)
    {
        setLength(lengthIndex);
        setParam(*lane.last, 64);
        // A length index of 0, 1 or 2 means 16, 32 or 64 steps, which is 1, 2 or 4 pages.
        for (int page = 0; page < (16 << lengthIndex) / 16; ++page)
        {
            view = {page, false};
            // The reference picture is taken while stopped, so it holds the tag without a now tab.
            // It is taken again for each page, because the page range is part of the tag.
            proc.playState().setPlaying(false);
            const auto tag = idleTag(render());
            // Makes sure a tag was found at all; without one, the comparisons below would prove
            // nothing.
            ASSERT_GT(tag.ink, 50);

            for (int col = 0; col < 16; ++col)
            {
                SCOPED_TRACE("length " + juce::String(16 << lengthIndex) + ", step " +
                             juce::String(page * 16 + col + 1));
                play(page * 16 + col + 1);
                expectNowTabApartFromTag(render(), col, tag);
            }
        }
    }
}

TEST_F(StepsTest, AMovingPlayingStepRepaintsWhatItChangesAndLittleElse)
{
    fillSteps(100);
    setLength(1);
    setParam(*lane.last, 64);
    RepaintWatch watch(steps);
    play(1);
    steps.update();
    // The starting picture of the simulated screen. From here on, only the areas the widget asks
    // for are painted over it.
    auto screen = render();
    for (int s = 2; s <= 32; ++s)
    {
        SCOPED_TRACE("step " + juce::String(s));
        // Drops the requests of the step before, so that the areas counted below belong to this
        // move alone.
        watch.reset();
        play(s);
        steps.update();
        screen = repaintedOver(screen, steps, watch);
        // Compared with a fresh full picture: an area the widget forgot to request would keep the
        // old bar, frame or tab and show up here.
        EXPECT_TRUE(samePixels(screen, render(), steps.getLocalBounds())) << "the screen shows the new step";
        // Step 17 is the first of the second page, where a repaint of the whole widget is allowed.
        if (s != 17)
        {
            EXPECT_EQ(watch.wholeRequests(), 0) << "a step on the same page repaints only its part";
            int area = 0;
            // Overlapping areas are counted twice, so the sum is never below the area really
            // painted. The limit is 900 * 134 / 3 = 40200 px.
            for (const auto& a : watch.areas())
                area += a.getWidth() * a.getHeight();
            EXPECT_LT(area, kWidth * kHeight / 3);
        }
    }
}
