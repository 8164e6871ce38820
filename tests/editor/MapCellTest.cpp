/*
 * Drives one cell of the control map through painting, mouse, wheel and menu paths, and checks the
 * result on a real processor's parameters. A cell shows one control's base value, names the lanes
 * that play it and edits the value by arrow click, drag or wheel. Most tests are tables of cases
 * that set a start state, act on the cell, then compare parameters, pixels or the gestures seen by
 * a HostLog. Tests that change lanes or compare pictures build a new processor for each case,
 * while those sharing the fixture's cell must reset the value, and for the wheel its leftover,
 * before each case.
 */
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "editor/widgets/MapCell.h"

#include "editor/EditorTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace editortest;
using namespace widgettest;

namespace
{
constexpr int kWidth = 118;
constexpr int kHeight = 100;

/** Lane n (1 to 4) playing a control, on or off. */
void setLane(TalvaneSeqProcessor& proc, int n, int target, bool on)
{
    // Lanes are stored from zero, so lane 3 here is lane(2) in the checks that read the parameters
    // directly.
    auto& lane = proc.parameters().lane(size_t(n - 1));
    setParam(*lane.target, target);
    setParam(*lane.on, on ? 1 : 0);
}

class MapCellOn : public ::testing::Test
{
protected:
    // The size has to be set before any painting or press, because the tests' coordinates are
    // measured against a cell of 118 by 100. Calling it again replaces the earlier cell.
    void make(int control)
    {
        cell = std::make_unique<ui::MapCell>(proc, control);
        cell->setSize(kWidth, kHeight);
    }

    // Reads the control from the cell, so make() must have run first. The index is not clamped
    // here: the control must be one that exists, unlike the -3 tried in the painting test.
    juce::AudioParameterInt& base() { return *proc.parameters().base(size_t(cell->control)); }

    // Declared before the cell so that it is destroyed after it; members go in reverse order, and
    // the cell works on this processor.
    TestProcessor proc;
    std::unique_ptr<ui::MapCell> cell;
};
} // namespace

TEST_F(MapCellOn, TagNamesTheLanesThatAreOnAndPlayTheControl)
{
    struct Case
    {
        const char* name;
        std::function<void(TalvaneSeqProcessor&)> setUp;
        int control;
        const char* tag;
    };
    // The cases build on the fresh state, where lane 1 is on and plays control 0 and lane 4 is on
    // and plays control 11. So adding lane 3 to control 0 gives "1+3", and the same lane switched
    // off leaves "1": a lane needs both the target and the switch to be named.
    const Case cases[] = {
        {"fresh: lane 1 plays F1 Cutoff", [](TalvaneSeqProcessor&) {}, 0, "1"},
        {"fresh: lane 4 plays AR Release", [](TalvaneSeqProcessor&) {}, 11, "4"},
        {"fresh: no lane plays VCA Bias", [](TalvaneSeqProcessor&) {}, 6, ""},
        {"lanes 1 and 3", [](TalvaneSeqProcessor& p) { setLane(p, 3, 0, true); }, 0, "1+3"},
        {"lane 3 off", [](TalvaneSeqProcessor& p) { setLane(p, 3, 0, false); }, 0, "1"},
        {"every lane",
         [](TalvaneSeqProcessor& p)
         {
             for (int n = 1; n <= 4; ++n)
                 setLane(p, n, 5, true);
         },
         5, "1+2+3+4"},
        {"all off",
         [](TalvaneSeqProcessor& p)
         {
             for (int n = 1; n <= 4; ++n)
                 setLane(p, n, 5, false);
         },
         5, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new processor for each case keeps one case's lanes out of the next case's tag.
        TestProcessor fresh;
        c.setUp(fresh);
        EXPECT_EQ(ui::MapCell(fresh, c.control).lanesTag(), c.tag);
    }
}

TEST_F(MapCellOn, PaintsTheFrameAndTabWhenALanePlaysIt)
{
    // A lime frame round the cell, and at its top left a lime tab with the lanes' tag in ink,
    // as wide as the tag.
    const juce::Rectangle<int> tagZone{0, 0, kWidth, 27};
    std::vector<juce::Image> pictures;
    std::vector<int> tabWidths;
    for (const int lanes : {1, 3}) // "seq 1", then "seq 1+2+3"
    {
        SCOPED_TRACE(lanes);
        TestProcessor fresh;
        for (int n = 1; n <= lanes; ++n)
            setLane(fresh, n, 0, true);
        ui::MapCell widget(fresh, 0);
        widget.setSize(kWidth, kHeight);
        const auto image = renderComponent(widget);
        // The tab's lime run along a line under the frame's top edge and above the text.
        int right = 3;
        // Stops at the first pixel that is not lime, so right is the x just past the tab. If the
        // tab is missing, right stays at 3 and the check for more than 20 fails.
        while (right < kWidth && editortest::sameRgb(image.getPixelAt(right, 7), ui::lime, 12))
            ++right;
        // Starts at x 2 with width right - 2, so its right edge falls exactly on right.
        const juce::Rectangle<int> tab{2, 4, right - 2, 20};
        EXPECT_GT(right, 20) << "a tab at the top left";
        EXPECT_LT(right, kWidth - 10) << "narrower than the cell";
        const auto text = boundsOf(image, onPageLike(ui::ink, 200, 40), tagZone);
        // An empty rectangle has no useful position, so the test ends here rather than go on to
        // ask whether the tab contains it.
        ASSERT_FALSE(text.isEmpty()) << "the tag is written";
        EXPECT_TRUE(tab.contains(text)) << "on the tab";
        // The strip starts at y 30, below the tab's zone of 27, so the lime counted here can only
        // come from the frame and not from the tab.
        EXPECT_GT(countPixels(image, onPageLike(ui::lime), {0, 30, 4, 60}), 0) << "the frame's left side";
        EXPECT_GT(countPixels(image, onPageLike(ui::lime), {kWidth - 6, 30, 6, 60}), 0)
            << "the frame's right side";
        EXPECT_EQ(countPixels(image, onPageLike(ui::grey), tagZone), 0) << "no invitation";
        pictures.push_back(image);
        tabWidths.push_back(right);
    }
    // Both pictures exist at this point, since a failed ASSERT in the loop leaves the whole test
    // and not just that round.
    EXPECT_FALSE(samePixels(pictures[0], pictures[1], tagZone)) << "each tag its own picture";
    EXPECT_GT(tabWidths[1], tabWidths[0]) << "a longer tag, a wider tab";
}

TEST_F(MapCellOn, InvitesALaneWhenNoneIsOn)
{
    // A faint outline with "+ seq" in grey at the top left, and nothing lime.
    make(6);
    // Control 6 is played by no lane on a fresh processor, so the cell needs no further setup to
    // show the invitation.
    const auto image = renderComponent(*cell, ui::bg);
    const juce::Rectangle<int> tagZone{0, 0, kWidth, 27};
    // Inside the outline, clear of its edges: the words.
    const juce::Rectangle<int> inside{8, 9, 44, 12};
    const auto text = boundsOf(image, darkerThan(0.75f), inside);
    ASSERT_FALSE(text.isEmpty()) << "the invitation is written";
    EXPECT_GT(countPixels(image, darkerThan(0.75f), inside), 15);
    // Covers x 60 to the right edge, clear of the words, which are looked for between x 8 and 51.
    EXPECT_EQ(countPixels(image, darkerThan(0.75f), {60, 0, kWidth - 60, 27}), 0) << "at the top left only";
    EXPECT_EQ(countPixels(image, darkerThan(0.3f), tagZone), 0) << "faint: nothing as dark as ink";
    // Looks at x 4 and 5 only, left of the words' area, so the letters cannot stand in for the
    // outline.
    EXPECT_GT(countPixels(image, darkerThan(0.9f), {4, 6, 2, 18}), 0) << "the outline's left end";
    EXPECT_EQ(countPixels(image, colourLike(ui::lime, 1)), 0);
}

TEST_F(MapCellOn, PaintsNamesValueAndArrows)
{
    struct Case
    {
        int control;
        int value;
        const char* shown;
    };
    // Order matters: control 0 comes before -3, which is shown as control 0, so the last case has
    // an earlier picture to compare names with. Their values, 127 and 64, differ so that the whole
    // pictures still must not match. The first two cases also supply the two- and three-figure
    // widths compared at the end.
    const Case cases[] = {{5, 5, "05"}, {0, 127, "127"}, {6, 0, "00"}, {-3, 64, "64"}};
    std::vector<std::pair<int, juce::Image>> pictures; // by the control shown
    std::vector<int> valueWidths;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        TestProcessor fresh;
        ui::MapCell mapCell(fresh, c.control);
        mapCell.setSize(kWidth, kHeight);
        // The index is clamped by the test itself, so for control -3 the value 64 goes to base 0,
        // the one the cell shows.
        setParam(*fresh.parameters().base(size_t(juce::jlimit(0, 11, c.control))), c.value);
        const auto image = renderComponent(mapCell);

        // Down the left, one under the other: the control's short name in ink, the name of its
        // message in grey, its value large in ink; faded arrows at the bottom right. A picture
        // of its own for each control and value.
        const juce::Rectangle<int> nameLine{5, 30, kWidth - 12, 16}, labelLine{5, 47, kWidth - 12, 14},
            valueLine{5, 62, kWidth - 50, 30}, arrows{kWidth - 46, 62, 40, 30};
        const auto ink = onPageLike(ui::ink, 200);
        const auto name = boundsOf(image, ink, nameLine);
        const auto label = boundsOf(image, onPageLike(ui::grey, 100, 24), labelLine);
        const auto value = boundsOf(image, ink, valueLine);
        ASSERT_FALSE(name.isEmpty()) << "the short name";
        ASSERT_FALSE(label.isEmpty()) << "the message's name";
        ASSERT_FALSE(value.isEmpty()) << "the value";
        // The three texts share one left margin: each must begin between x 8 and 11.
        for (const auto& part : {name, label, value})
        {
            EXPECT_GE(part.getX(), 8);
            EXPECT_LE(part.getX(), 11) << "from the left";
        }
        EXPECT_EQ(countPixels(image, ink, labelLine), 0) << "grey, not ink";
        EXPECT_GE(value.getHeight(), 18) << "large";
        EXPECT_GE(value.getWidth(), 24) << "at least two figures";
        EXPECT_GT(countPixels(image, offPage(), arrows), 10) << "the arrows";
        EXPECT_EQ(countPixels(image, onPageLike(ui::ink, 240), arrows), 0) << "faded";
        valueWidths.push_back(value.getWidth());
        // Leaves out the tab's zone and the frame, so a difference has to come from the names,
        // value or arrows. Otherwise the lanes' tag alone could make two pictures differ.
        const juce::Rectangle<int> inside{5, 28, kWidth - 12, 66};
        for (const auto& before : pictures)
            EXPECT_FALSE(samePixels(image, before.second, inside))
                << "each control and value its own picture";
        // An index outside the table shows the control at its end, by the same names.
        const int shownControl = juce::jlimit(0, tvq::kControls - 1, c.control);
        for (const auto& before : pictures)
            if (before.first == shownControl)
            {
                // The two lines together end at y 60, above the value line at 62, so the differing
                // values do not disturb the comparison.
                EXPECT_TRUE(samePixels(image, before.second, nameLine.getUnion(labelLine)));
            }
        // Added after the comparisons, so a picture is never compared with itself.
        pictures.emplace_back(shownControl, image);
    }
    EXPECT_GT(valueWidths[1], valueWidths[0]) << "three figures are wider than two";
}

TEST_F(MapCellOn, ArrowsStepByOneAndOpenNoGestureAtTheEnds)
{
    struct Case
    {
        const char* name;
        int start;
        float x;
        float y;
        int expected;
        int gestures;
        bool drags;
    };
    // The arrows meet between x 93.1, which steps down, and x 93.2, which steps up. At y 80 the
    // number still owns x 72, and at y 60 it owns even x 110, so both edges of the arrows' area
    // are pinned.
    const Case cases[] = {
        {"up arrow", 64, 110, 80, 65, 1, false},
        {"down arrow", 64, 80, 80, 63, 1, false},
        {"first pixel of the up arrow", 64, kWidth - 24.8f, 80, 65, 1, false},
        {"just left of the up arrow", 64, kWidth - 24.9f, 80, 63, 1, false},
        {"up at 127", 127, 110, 80, 127, 0, false},
        {"down at 0", 0, 80, 80, 0, 0, false},
        {"y 60 is the number", 64, 110, 60, 64, 1, true},
        {"left of the arrows is the number", 64, kWidth - 46.0f, 80, 64, 1, true},
    };
    make(3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(base(), c.start);
        // Created after the start value is set, so that the setup does not count among the
        // gestures and writes.
        HostLog log(proc);
        press(*cell, c.x, c.y);
        EXPECT_EQ(base().get(), c.expected);
        EXPECT_EQ(cell->dragging, c.drags);
        EXPECT_EQ(log.totalBegins(), c.gestures);
        // An arrow click begins and ends its gesture within the press, so both counts are 1. A
        // press on the number begins one and leaves it open until the release, so the count of
        // ends is still 0 here.
        EXPECT_EQ(log.totalEnds(), c.drags ? 0 : c.gestures);
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        // The release must close whatever the press opened, and it also leaves the shared cell
        // idle for the next case.
        cell->mouseUp(mouseAt(*cell, {c.x, c.y}));
        EXPECT_FALSE(cell->dragging);
        EXPECT_EQ(log.totalBegins(), log.totalEnds());
    }
}

TEST_F(MapCellOn, DraggingTheNumberAddsOnePerTwoPixels)
{
    // Half steps are dropped: 9 pixels up give 4, and 1 gives 0. The clamp applies to the result,
    // so 3 with 40 pixels down would be -17 and becomes 0, and 125 with 40 up would be 145 and
    // becomes 127.
    const DragCase cases[] = {
        {"9 up adds 4", 20, -9, 24},
        {"1 up adds nothing", 20, -1, 20},
        {"2 down subtracts 1", 20, 2, 19},
        {"below 0 stops at 0", 3, 40, 0},
        {"above 127 stops at 127", 125, -40, 127},
    };
    make(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(base(), c.start);
        HostLog log(proc);
        expectDrag(*cell, {30, 70}, base(), log, c);
        // Exactly this one parameter must have been written, even in the case where the value
        // stays at 20.
        EXPECT_EQ(log.written(), (std::set<int>{base().getParameterIndex()}));
    }

    // Without a press on the number, a drag does nothing.
    setParam(base(), 50);
    // The two points lie 50 pixels apart, worth 25 steps if the drag counted, so a value still at
    // 50 shows that it was ignored.
    cell->mouseDrag(mouseEvent(*cell, {30, 20}, {30, 70}));
    EXPECT_EQ(base().get(), 50);
}

TEST_F(MapCellOn, WheelAddsUpAndStopsAtTheEnds)
{
    // The numbers fit twelve steps per unit of scroll: 0.05 is 0.6 of a step and changes nothing,
    // two of them make 1.2 and add one, and 0.5 adds six at once in a single gesture. A scroll
    // that cannot change the value opens no gesture.
    const WheelCase cases[] = {
        {"one slow scroll does nothing yet", 40, {0.05f}, false, 40, 0},
        {"two slow scrolls add one", 40, {0.05f, 0.05f}, false, 41, 1},
        {"reversed", 40, {0.05f, 0.05f}, true, 39, 1},
        {"a big scroll", 40, {0.5f}, false, 46, 1},
        {"up at 127 opens no gesture", 127, {0.1f}, false, 127, 0},
        {"down past 0 stops at 0", 2, {-0.5f}, false, 0, 1},
    };
    make(9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(base(), c.start);
        // Scroll too small for a step is kept in the cell for the next one. The cases share one
        // cell, so without this reset one case's leftover would shift the next case's count.
        cell->wheelRest = 0;
        expectWheel(proc, *cell, base(), c);
    }
}

TEST_F(MapCellOn, WheelDuringADragLeavesTheDragAlone)
{
    // In the second case the first two points coincide, so the wheel turns while the press has not
    // moved yet. In the third it turns over the arrows, at x 110 and y 80, while the number is
    // still held.
    const WheelInDragCase cases[] = {
        {"after the number moved", {30, 70}, {30, 60}, {30, 60}, {30, 50}, 0.5f, leftButton},
        {"before the number moved", {30, 70}, {30, 70}, {30, 70}, {30, 64}, 0.5f, leftButton},
        {"downwards, over the arrows", {30, 70}, {30, 66}, {110, 80}, {30, 76}, -0.5f, leftButton},
    };
    make(9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(base(), 40);
        cell->wheelRest = 0;
        expectWheelIgnoredInDrag(proc, *cell, c);
        EXPECT_FALSE(cell->dragging);
        EXPECT_FLOAT_EQ(cell->wheelRest, 0.0f) << "nothing is kept for later either";
    }

    setParam(base(), 40);
    wheel(*cell, 0.1f);
    EXPECT_EQ(base().get(), 41) << "after the release the wheel works again";
}

TEST_F(MapCellOn, DestroyedMidDragEndsItsGesture)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path;
        // How many gestures should still be open when the cell is destroyed.
        int open;
    };
    const Case cases[] = {
        {"dragged", {{30, 70}, {30, 60}}, 1},
        {"pressed, not moved", {{30, 70}}, 1},
        {"an arrow click holds nothing open", {{110, 80}}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Goes to the parameter directly, because base() needs the fixture's cell and this test
        // never calls make().
        setParam(*proc.parameters().base(2), 40);
        auto held = std::make_unique<ui::MapCell>(proc, 2);
        held->setSize(kWidth, kHeight);
        // Ownership passes to the helper so that it can destroy the cell in the middle of the
        // path, while the processor lives on to receive the end of the gesture.
        expectDestroyingEndsGestures(proc, std::move(held), c.path, c.open);
    }
}

TEST_F(MapCellOn, LaneMenuSaysWhatEachLanePlays)
{
    make(5); // AM / Ring
    setLane(proc, 2, 5, true);
    setLane(proc, 3, 5, false);
    // Includes the header, hence five entries, while the later list holds only the four lanes that
    // can be picked.
    const auto entries = entriesOf(cell->menu());
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].header);
    EXPECT_EQ(entries[0].text, "play am / ring on");

    struct Expected
    {
        const char* text;
        bool ticked;
    };
    // The wording follows the lane's target alone, while the tick also needs the lane to be on. So
    // lane 3 reads as playing this control but has no tick.
    const Expected expected[] = {
        {"lane 01  (now f1 cutoff)", false},
        {"lane 02  (playing it)", true},
        {"lane 03  (playing it)", false}, // off
        {"lane 04  (now ar release)", false},
    };
    const auto items = itemsOf(cell->menu());
    ASSERT_EQ(items.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].text);
        // Ids start at 1 because a JUCE popup menu returns 0 when it is dismissed. The same number
        // is what apply() takes as its result.
        EXPECT_EQ(items[i].id, int(i) + 1);
        EXPECT_EQ(items[i].text, expected[i].text);
        EXPECT_TRUE(items[i].enabled);
        EXPECT_EQ(items[i].ticked, expected[i].ticked);
    }
}

TEST_F(MapCellOn, LaneMenuResultPutsTheLaneOnTheControlSwitchesItOnAndSelectsIt)
{
    struct Case
    {
        const char* name;
        int laneTarget;
        bool laneOn;
        int result;
        int gestures;
        int selected;
    };
    // The menu of AM / Ring (5); lane 3 starts as given; the selection starts on the trigger row.
    const Case cases[] = {
        {"other control and off: three effects, two gestures", 4, false, 3, 2, 2},
        {"other control, on", 4, true, 3, 1, 2},
        {"this control, off", 5, false, 3, 1, 2},
        {"already playing it: only selects", 5, true, 3, 0, 2},
        {"dismissed", 4, false, 0, 0, 4},
        {"no such lane", 4, false, 5, 0, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestProcessor fresh;
        setLane(fresh, 3, c.laneTarget, c.laneOn);
        // Starts on a row that no lane in these cases would select, so a dismissed or unknown
        // result shows up as the selection staying at 4.
        fresh.settings().selectRow(4);
        HostLog log(fresh);
        ui::MapCell::apply(fresh, 5, c.result);
        const bool picked = c.result == 3;
        EXPECT_EQ(fresh.parameters().lane(2).target->getIndex(), picked ? 5 : c.laneTarget);
        // A picked lane always ends up on; otherwise it keeps the state it started with.
        EXPECT_EQ(fresh.parameters().lane(2).on->get(), picked || c.laneOn);
        EXPECT_EQ(fresh.settings().selectedRow(), c.selected);
        EXPECT_EQ(log.totalBegins(), c.gestures);
        EXPECT_EQ(log.totalEnds(), c.gestures);
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        EXPECT_EQ(fresh.parameters().lane(0).target->getIndex(), 0) << "other lanes untouched";
    }
}

TEST_F(MapCellOn, UpdateRepaintsOnlyWhenTagOrValueChanges)
{
    make(0);
    // Watches from before the first update, which has to ask for a repaint even though no value
    // has changed since the cell was made.
    RepaintWatch repaints(*cell);
    cell->update();
    ASSERT_EQ(repaints.requests(), 1) << "the first refresh shows the cell";
    // The steps run in order and build on one another. Lane 1 plays control 0 throughout, so the
    // tag goes from "1" to "1+3", back to "1" and to "1+3" again, with a repaint each time. Moving
    // lane 4 from control 11 to 7 touches neither this cell's tag nor its value, so it must stay
    // quiet.
    expectRepaints(*cell, repaints,
                   {
                       {"nothing changed", [] {}, false},
                       {"base value", [&] { setParam(*proc.parameters().base(0), 33); }, true},
                       {"another control's base", [&] { setParam(*proc.parameters().base(1), 90); }, false},
                       {"lane 3 plays it", [&] { setLane(proc, 3, 0, true); }, true},
                       {"lane 3 off", [&] { setParam(*proc.parameters().lane(2).on, 0); }, true},
                       {"a lane moves between other controls",
                        [&] { setParam(*proc.parameters().lane(3).target, 7); }, false},
                       {"lane 3 on again", [&] { setParam(*proc.parameters().lane(2).on, 1); }, true},
                       {"nothing changed again", [] {}, false},
                   });
}
