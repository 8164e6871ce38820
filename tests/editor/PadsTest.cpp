/*
 * Drives the trigger row's pad widget with simulated clicks and drags, and checks the result in
 * the parameters, in the log of host gestures and in the rendered pixels. The fixture joins one
 * widget to a processor and a view: presses write parameters, update() settles the shown page and
 * asks for repaints, and render() draws whatever the state is now. Parameters and view live on
 * through a test, so looped cases set what they depend on before they act. Each gesture log is
 * made after that setup, because it counts every write from then on.
 */
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"

#include "editor/look/Palette.h"
#include "editor/widgets/Pads.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace widgettest;

namespace
{
constexpr int kWidth = 900;
constexpr int kHeight = 84;

// Takes a column from 0 to 15, not a pad number. A pad's box is 47 by 47 with its top at y 28, so
// its middle lies 23.5 right of columnX and at 28 + 23.5 = 51.5.
juce::Point<float> padCentre(int col)
{
    return {static_cast<float>(ui::columnX(col)) + 23.5f, 51.5f};
}

class PadsTest : public RowWidgetTest
{
protected:
    PadsTest()
        : pads(proc, &view)
    {
        pads.setSize(kWidth, kHeight);
        // The groove menu answers as the test says instead of opening.
        pads.openMenu = [this](juce::PopupMenu menu, std::function<void(int)> apply)
        {
            menusOpened.push_back(std::move(menu));
            // The answer is applied at once, inside the click, so a test can check the parameters
            // on the next line. With 0 the callback is not called, as when the user closes the
            // menu.
            if (menuAnswer != 0) apply(menuAnswer);
        };
    }

    // Numbers count from 1 over the whole row, whatever page is in view: pad(33) is column 0 of
    // page 2.
    juce::AudioParameterChoice& pad(int n)
    {
        return *proc.parameters().trigger().pad[static_cast<size_t>(n - 1)];
    }
    int stateOf(int n) { return currentValue(pad(n)); }

    // Writes only as many pads as there are states and leaves the others alone, so a test that
    // reuses the row calls fillPads first.
    void setPads(const std::vector<int>& states, int from = 1)
    {
        for (size_t i = 0; i < states.size(); ++i)
            setParam(pad(from + static_cast<int>(i)), static_cast<float>(states[i]));
    }

    // Covers the full row of kSteps pads, also those beyond the current length and on pages out of
    // view.
    void fillPads(int state)
    {
        for (int n = 1; n <= tvq::kSteps; ++n)
            setParam(pad(n), static_cast<float>(state));
    }

    void click(juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        pressDragRelease(pads, {p}, mods);
    }

    // Draws the whole widget afresh from the current state, without update(), so it also serves as
    // the reference for partial repaints.
    juce::Image render(juce::Colour background = ui::bg) { return renderComponent(pads, background); }

    // Declared before the pads, which are given its address: members are destroyed in reverse
    // order, so the view outlives them.
    ui::View view;
    ui::Pads pads;
    std::vector<juce::PopupMenu> menusOpened;
    int menuAnswer = 0; // the item chosen; 0 dismisses the menu
};

// ---------------------------------------------------------------------------------------------
// Clicking and painting

namespace
{
/** The item of a menu that reads `text`, or 0. */
int itemReading(const juce::PopupMenu& menu, const juce::String& text, bool* ticked = nullptr)
{
    // The true makes the iterator go into submenus as well, so an item is found at whatever depth
    // it sits.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text)
        {
            if (ticked != nullptr) *ticked = it.getItem().isTicked;
            return it.getItem().itemID;
        }
    // Zero is also the answer that dismisses the menu, so a caller must check for it or a missing
    // item would pass for a dismissal. `ticked` is left as it was in that case.
    return 0;
}
} // namespace

TEST_F(PadsTest, ARightClickSetsAPadsChanceAndHitsAsOneGestureAndThePadShowsThem)
{
    setPads({1, 1, 1, 1});
    // Taken before any groove is set, as the picture to compare with at the end.
    const auto plain = render();
    struct Step
    {
        const char* choose;
        int chance, hits;
    };
    // Each choice starts from the groove the last one left. Chance and hits share one parameter,
    // so "3 hits" must keep the 50 % chosen before it, and "always" must keep the 3 hits.
    const Step steps[] = {{"50 %", 50, 1}, {"3 hits", 50, 3}, {"always", 100, 3}, {"1 hit", 100, 1}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.choose);
        // What the menu offers, read before it answers: the choice is there and not yet ticked.
        menuAnswer = 0;
        // This first click only collects the menu. Its item id is then used as the answer to the
        // second click, which makes the change.
        click(padCentre(2), rightButton);
        ASSERT_EQ(menusOpened.size(), 1u);
        // Starts as true so that the check below passes only if the item was found and reported as
        // not ticked.
        bool ticked = true;
        menuAnswer = itemReading(menusOpened.back(), step.choose, &ticked);
        ASSERT_NE(menuAnswer, 0);
        EXPECT_FALSE(ticked);
        menusOpened.clear();

        // Begun after the click that only read the menu, so one gesture is all it may contain.
        HostLog log(proc);
        click(padCentre(2), rightButton);
        menusOpened.clear();
        const auto& groove = *proc.parameters().trigger().padGroove[2];
        // Splits the parameter's single index back into its chance and its hits.
        const auto now = tvq::padGroove(currentValue(groove));
        EXPECT_EQ(now.chance, step.chance);
        EXPECT_EQ(now.hits, step.hits);
        EXPECT_EQ(log.begins(&groove), 1);
        EXPECT_EQ(log.ends(&groove), 1);
        EXPECT_EQ(log.totalBegins(), 1) << "nothing else is touched";
        EXPECT_EQ(stateOf(3), 1) << "the pad stays on";
    }

    // Shown in the pad: 2 hits at 25 % draws over pad 3 alone.
    setParam(*proc.parameters().trigger().padGroove[2], static_cast<float>(tvq::padGrooveIndex({25, 2})));
    // The last step left pad 3 at 100 % and 1 hit, and all four pads are still on, so the groove
    // just set is the only difference from the plain picture.
    const auto grooved = render();
    const auto padBox = [](int col) { return juce::Rectangle<int>(ui::columnX(col), 28, 47, 47); };
    EXPECT_FALSE(samePixels(grooved, plain, padBox(2))) << "the pad shows its groove";
    // Both direct neighbours are included, which would show a groove drawn beyond its own pad.
    for (const int col : {0, 1, 3})
        EXPECT_TRUE(samePixels(grooved, plain, padBox(col))) << "pad " << col + 1;
}

TEST_F(PadsTest, ClickCyclesOffOnFastCutOffInOneGestureEach)
{
    // Selects another row first, so that the check at the end proves that a click moves the
    // selection to the trigger row.
    proc.settings().selectRow(1);
    HostLog log(proc);
    for (const int expected : {1, 2, 3, 0, 1})
    {
        click(padCentre(2));
        EXPECT_EQ(stateOf(3), expected);
    }
    // Five clicks make five separate gestures on the same pad; they are not merged into one.
    EXPECT_EQ(log.begins(&pad(3)), 5);
    EXPECT_EQ(log.ends(&pad(3)), 5);
    EXPECT_EQ(log.totalBegins(), 5);
    EXPECT_EQ(log.writesOutsideGesture(), 0);
    EXPECT_EQ(proc.settings().selectedRow(), tvq::kTrigRow);
    // At rest paintState is -1 and no pad is listed as touched. A drag relies on both, so a
    // leftover from one press would leak into the next.
    EXPECT_EQ(pads.paintState, -1);
    EXPECT_TRUE(pads.touched.empty());
}

TEST_F(PadsTest, DragPaintsThePressedStateOntoEveryPadItCrosses)
{
    struct Case
    {
        const char* name;
        std::vector<int> before; // pads 1 to 5
        std::vector<juce::Point<float>> path;
        juce::ModifierKeys mods;
        std::vector<int> after;
    };
    // The pressed pad's next state is what the whole drag paints: 3 goes to 0, 0 to 1, and 1 to 2
    // in the fast drag. Shift and Control paint 0 whatever the pad holds. Pads that the path does
    // not reach keep their state.
    const Case cases[] = {
        {"from a cut pad everything turns off",
         {3, 1, 2, 0, 2},
         {padCentre(0), padCentre(1), padCentre(2), padCentre(3)},
         leftButton,
         {0, 0, 0, 0, 2}},
        {"from an off pad everything turns on",
         {0, 3, 2, 1, 0},
         {padCentre(0), padCentre(1), padCentre(2), padCentre(3)},
         leftButton,
         {1, 1, 1, 1, 0}},
        {"shift clears",
         {2, 1, 3, 1, 1},
         {padCentre(0), padCentre(1), padCentre(2)},
         shiftLeft,
         {0, 0, 0, 1, 1}},
        {"control clears", {1, 2, 3, 1, 1}, {padCentre(0), padCentre(1)}, ctrlLeft, {0, 0, 3, 1, 1}},
        {"the right button paints nothing: it opens the pad's groove",
         {0, 2, 3, 1, 1},
         {padCentre(0), padCentre(2)},
         rightButton,
         {0, 2, 3, 1, 1}},
        {"coming back does not cycle again",
         {0, 0, 0, 0, 0},
         {padCentre(0), padCentre(1), padCentre(0)},
         leftButton,
         {1, 1, 0, 0, 0}},
        {"a fast drag writes only where the pointer is reported",
         {1, 0, 0, 0, 0},
         {padCentre(0), padCentre(4)},
         leftButton,
         {2, 0, 0, 0, 2}},
        {"leaving the pads on the way writes nothing there",
         {0, 0, 0, 0, 0},
         {padCentre(0), {padCentre(1).x, 82.0f}, padCentre(2)},
         leftButton,
         {1, 0, 1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the previous case painted, also on pads that the list of five does not
        // cover.
        fillPads(0);
        setPads(c.before);
        HostLog log(proc);
        pressDragRelease(pads, c.path, c.mods);
        for (int n = 1; n <= 5; ++n)
        {
            EXPECT_EQ(stateOf(n), c.after[static_cast<size_t>(n - 1)]) << "pad " << n;
            // A pad may already hold the painted state, as pad 4 does in the first case. The test
            // allows it to be written or left alone, but a written pad must have exactly one
            // gesture around its writes.
            const int gestures = log.writes(&pad(n)) > 0 ? 1 : 0;
            EXPECT_EQ(log.begins(&pad(n)), gestures) << "pad " << n;
            EXPECT_EQ(log.ends(&pad(n)), gestures) << "pad " << n;
        }
        // The totals also cover the pads past 5, which the loop does not look at.
        EXPECT_EQ(log.totalBegins(), log.totalEnds());
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        EXPECT_EQ(pads.paintState, -1);
    }
}

TEST_F(PadsTest, PressesOutsideThePadsDoNothingEvenWhenDraggedOntoThem)
{
    // Two points above the pads, two below, one in the gap after the fourth column and one in the
    // gap after the eighth, and one beyond each end of the row. 23.9, 79.5 and 889 lie just past a
    // limit.
    const juce::Point<float> outside[] = {
        {padCentre(2).x, 20.0f}, {padCentre(2).x, 23.9f}, {padCentre(2).x, 82.0f}, {padCentre(2).x, 79.5f},
        {222.0f, 50.0f},         {4.0f, 50.0f},           {889.0f, 50.0f},         {460.0f - 10.0f, 50.0f},
    };
    for (const auto& start : outside)
    {
        fillPads(0);
        // Another row is selected before each press, as the row must be selected even when no pad
        // is hit.
        proc.settings().selectRow(0);
        HostLog log(proc);
        // The path goes on over three pads, so a drag that started painting halfway would be seen
        // as a write.
        pressDragRelease(pads, {start, padCentre(0), padCentre(1), padCentre(4)});
        EXPECT_EQ(log.totalWrites(), 0) << "press at " << start.x << ", " << start.y;
        EXPECT_EQ(log.totalBegins(), 0);
        EXPECT_EQ(proc.settings().selectedRow(), tvq::kTrigRow) << "the row is still selected";
    }
}

TEST_F(PadsTest, HitAreasReachThreePixelsLeftAndUpToTheNextPad)
{
    struct Case
    {
        juce::Point<float> at;
        int col;
    };
    // An area takes in its left edge but not its right one. Column 0 runs from 5 up to 58, where
    // column 1 begins: 3 + 47 + 3 = 53 wide. After column 3 comes a wider gap that belongs to no
    // pad, so 228.9 gives -1 and 229 gives column 4.
    const Case cases[] = {
        {{5.0f, 50.0f}, 0},           {{57.9f, 50.0f}, 0},          {{58.0f, 50.0f}, 1},
        {{216.9f, 50.0f}, 3},         {{229.0f, 50.0f}, 4},         {{228.9f, 50.0f}, -1},
        {{padCentre(7).x, 24.0f}, 7}, {{padCentre(7).x, 79.0f}, 7}, {{888.9f, 50.0f}, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::Pads::padAt(c.at), c.col) << c.at.x << ", " << c.at.y;

    fillPads(0);
    // The outermost corners once more, now through real presses: top left for pad 1 and bottom
    // right for pad 16.
    click({5.0f, 24.0f});
    click({888.9f, 79.0f});
    EXPECT_EQ(stateOf(1), 1);
    EXPECT_EQ(stateOf(16), 1);
}

TEST_F(PadsTest, PressesEditTheShownPage)
{
    // Index 2 gives 16 << 2 = 64 steps, which are four pages, so page 2 exists.
    setLength(tvq::kTrigRow, 2);
    view.page = 2;
    click(padCentre(0));
    click(padCentre(15));
    // Page 2 starts after 2 * 16 = 32 pads, so columns 0 and 15 are pads 33 and 48.
    EXPECT_EQ(stateOf(33), 1);
    EXPECT_EQ(stateOf(48), 1);
    EXPECT_EQ(stateOf(1), 0);
}

// ---------------------------------------------------------------------------------------------
// Following and repainting

TEST_F(PadsTest, UpdateFollowsTheTriggerRowsPlayingPage)
{
    setLength(tvq::kTrigRow, 2);
    // Step 40 is on page (40 - 1) / 16 = 2. Step 60 of the lane would be on page 3, so the check
    // tells the two rows apart.
    play(tvq::kTrigRow, 40);
    proc.playState().setPlayingStep(0, 60); // a lane's step must not move the pads
    pads.update();
    EXPECT_EQ(view.page, 2);

    view.follow = false;
    // The trigger row itself now plays on page 3, but with follow off the view has to stay on page
    // 2.
    proc.playState().setPlayingStep(tvq::kTrigRow, 60);
    pads.update();
    EXPECT_EQ(view.page, 2);

    // A single page is left. The view is pulled back although it is not following, because page 2
    // has no steps to show any more.
    setLength(tvq::kTrigRow, 0);
    pads.update();
    EXPECT_EQ(view.page, 0) << "a page beyond the row is pulled back";
}

TEST_F(PadsTest, PageStaysPutWhileAButtonIsHeldOnThePads)
{
    setLength(tvq::kTrigRow, 2);
    play(tvq::kTrigRow, 40); // page 3
    // Page 0 with following on, while step 40 plays on page 2: only the held button keeps update()
    // from turning the page.
    view = {0, true};
    // The presses go through a component on screen, since isMouseButtonDown() reads JUCE's mouse
    // state, which a direct call of a mouse handler does not set.
    OnScreen screen(pads);
    screen.press(padCentre(3));
    ASSERT_TRUE(pads.isMouseButtonDown());
    EXPECT_EQ(stateOf(4), 1) << "the press reached the pads";
    pads.update();
    EXPECT_EQ(view.page, 0) << "the page does not flip under the user's pointer";

    screen.drag(padCentre(5));
    pads.update();
    EXPECT_EQ(view.page, 0);
    // Column 5 on page 0 is pad 6. Had the page turned in the middle of the drag, pad 38 would
    // have been painted instead.
    EXPECT_EQ(stateOf(6), 1) << "the drag paints on the page it started on";

    screen.release(padCentre(5));
    ASSERT_FALSE(pads.isMouseButtonDown());
    pads.update();
    EXPECT_EQ(view.page, 2) << "after the release the view follows again";
}

TEST_F(PadsTest, DestroyedMidDragEndsEveryTouchedPadsGesture)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path;
        // How many gestures are open when the widget is destroyed: one for each pad touched so
        // far. A press that began outside touches none, wherever it is dragged afterwards.
        int open;
    };
    const Case cases[] = {
        {"pressed", {padCentre(2)}, 1},
        {"dragged across three pads", {padCentre(2), padCentre(3), padCentre(4)}, 3},
        {"pressed outside the pads", {{padCentre(2).x, 10}, padCentre(3)}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A widget of its own, apart from the fixture's, so that it can be handed over and
        // destroyed while the button is still held.
        auto held = std::make_unique<ui::Pads>(proc, &view);
        held->setSize(kWidth, kHeight);
        expectDestroyingEndsGestures(proc, std::move(held), c.path, c.open);
    }
}

TEST_F(PadsTest, UpdateRepaintsOnlyWhenSomethingShownChanged)
{
    // Two pages, so that pad 18 belongs to the row but is out of view on page 0.
    setLength(tvq::kTrigRow, 1);
    RepaintWatch watch(pads);
    // The first update picks up everything set so far. Without it, the first entry below would be
    // blamed for that repaint.
    pads.update();
    EXPECT_EQ(watch.requests(), 1);

    // The entries run on one state, each after the one before, so their order counts. A playing
    // step moved while stopped changes nothing on the face, but once the host has started the same
    // kind of change has to repaint.
    expectRepaints(pads, watch,
                   {
                       {"nothing", [] {}, false},
                       {"a shown pad", [&] { setParam(pad(2), 2); }, true},
                       {"a pad on another page", [&] { setParam(pad(18), 2); }, false},
                       {"a lane step", [&] { setParam(*proc.parameters().lane(0).step[1], 40); }, false},
                       {"the playing step while stopped",
                        [&] { proc.playState().setPlayingStep(tvq::kTrigRow, 3); }, false},
                       {"the host starts", [&] { proc.playState().setPlaying(true); }, true},
                       {"a lane's playing step", [&] { proc.playState().setPlayingStep(0, 9); }, false},
                       {"the playing step", [&] { proc.playState().setPlayingStep(tvq::kTrigRow, 4); }, true},
                       {"the view's page",
                        [&]
                        {
                            // Switched off before the page is changed, or update() would go
                            // straight back to the page of playing step 4.
                            view.follow = false;
                            view.page = 1;
                        },
                        true},
                       {"length", [&] { setLength(tvq::kTrigRow, 2); }, true},
                       {"end", [&] { setParam(*proc.parameters().trigger().last, 9); }, true},
                       {"euclid hits", [&] { setParam(*proc.parameters().trigger().hits, 3); }, true},
                       {"euclid rotate", [&] { setParam(*proc.parameters().trigger().rot, 2); }, true},
                       {"fires", [&] { setParam(*proc.parameters().trigger().fires, 2); }, true},
                       {"on switch", [&] { setParam(*proc.parameters().trigger().on, 0); }, true},
                       {"rate", [&] { setParam(*proc.parameters().trigger().rate, 0); }, false},
                       {"audio trigger", [&] { setParam(*proc.parameters().trigger().audio, 3); }, false},
                   });
}

// ---------------------------------------------------------------------------------------------
// Painting

// A point of the pad clear of its number and word.
juce::Point<int> fillPoint(int col)
{
    // The number lies within y 32 to 44 and the word area begins at y 56, so a sample at y 52
    // falls between them and reads only the fill.
    return {ui::columnX(col) + 40, 52};
}

juce::Rectangle<int> wordArea(int col)
{
    return {ui::columnX(col) + 3, 56, 40, 16};
}

TEST_F(PadsTest, SetPadsFillAndEmptyPadsShowAFaintOutline)
{
    // Columns 0 to 3 show the four states in order: off, on, fast, cut.
    setPads({0, 1, 2, 3});
    const auto image = render();
    EXPECT_TRUE(pixelIs(image, fillPoint(0).x, fillPoint(0).y, ui::bg));
    for (int col = 1; col <= 3; ++col)
        EXPECT_TRUE(pixelIs(image, fillPoint(col).x, fillPoint(col).y, ui::ink)) << "column " << col;

    // The two bounds together say faint but there: brighter than 0.6, yet at least 0.05 darker
    // than the page.
    EXPECT_GT(pixel(image, ui::columnX(0) + 1, 52).getPerceivedBrightness(), 0.6f) << "faint outline";
    EXPECT_LT(pixel(image, ui::columnX(0) + 1, 52).getPerceivedBrightness(),
              ui::bg.getPerceivedBrightness() - 0.05f);

    EXPECT_EQ(countPixels(image, limeish(), wordArea(1)), 0) << "on has no word";
    EXPECT_GT(countPixels(image, limeish(), wordArea(2)), 10) << "fast";
    EXPECT_GT(countPixels(image, limeish(), wordArea(3)), 10) << "cut";
    EXPECT_GT(countPixels(image, limeish(), wordArea(2)), countPixels(image, limeish(), wordArea(3)))
        << "fast is the longer word";
    for (int col = 1; col <= 3; ++col)
        EXPECT_GT(countPixels(image, brighterThan(0.6f), {ui::columnX(col) + 4, 32, 20, 12}), 5)
            << "light number on column " << col;
    EXPECT_GT(countPixels(image, darkerThan(0.75f), {ui::columnX(0) + 4, 32, 20, 12}), 5)
        << "number of an off pad";
}

TEST_F(PadsTest, PadsPastTheEndAndEuclidRestsDrawFaint)
{
    const auto full = ui::ink;
    // The colours are mixed with the page first, since a rendered pixel holds the blended result
    // and not the ink with its alpha.
    const auto past = onPage(ui::ink.withAlpha(0.3f));
    const auto rest = onPage(ui::ink.withAlpha(0.1f));
    struct Case
    {
        const char* name;
        int last, hits, rot;
        // Only the columns worth checking are listed, each with the fill it should have.
        std::vector<std::pair<int, juce::Colour>> columns;
    };
    // Three hits over 16 steps fall at 0, 5.33 and 10.67, rounded up to columns 0, 6 and 11, and
    // rotating by two moves them to 2, 8 and 13. An end of 12 spreads them over 12 steps instead:
    // 0, 4 and 8. Nine hits on four steps fill all four, and an end of 40 on a row of 16 cuts
    // nothing off.
    const Case cases[] = {
        {"end 12", 12, 0, 0, {{11, full}, {12, past}, {15, past}}},
        {"three hits", 16, 3, 0, {{0, full}, {1, rest}, {6, full}, {11, full}, {12, rest}, {15, rest}}},
        {"three hits rotated by two", 16, 3, 2, {{0, rest}, {2, full}, {8, full}, {13, full}}},
        {"three hits over an end of 12", 12, 3, 0, {{0, full}, {1, rest}, {4, full}, {8, full}, {12, past}}},
        {"more hits than steps", 4, 9, 0, {{0, full}, {3, full}, {4, past}}},
        {"end above the length", 40, 0, 0, {{15, full}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every pad is set to fast because that state has both a fill and a word, so one picture
        // can check the two.
        fillPads(2);
        setParam(*proc.parameters().trigger().last, static_cast<float>(c.last));
        setParam(*proc.parameters().trigger().hits, static_cast<float>(c.hits));
        setParam(*proc.parameters().trigger().rot, static_cast<float>(c.rot));
        const auto image = render();
        for (const auto& [col, colour] : c.columns)
        {
            EXPECT_TRUE(pixelIs(image, fillPoint(col).x, fillPoint(col).y, colour)) << "column " << col;
            const int limeWord = countPixels(image, limeish(), wordArea(col));
            // A rest loses its word as well as most of its fill. For pads past the end only the
            // fill is checked.
            if (colour == rest)
            {
                EXPECT_EQ(limeWord, 0) << "column " << col << ": a rest shows no word";
            }
            if (colour == full)
            {
                EXPECT_GT(limeWord, 0) << "column " << col;
            }
        }
    }
}

TEST_F(PadsTest, PlayingPadTurnsLimeWhenSetAndGetsADarkOutlineWhenEmpty)
{
    setPads({1, 0, 0, 0, 0, 0});
    // Step 1 is a set pad, so it fills with lime and its number has to turn to ink to stay
    // readable.
    play(tvq::kTrigRow, 1);
    auto image = render();
    EXPECT_TRUE(pixelIs(image, fillPoint(0).x, fillPoint(0).y, ui::lime));
    EXPECT_GT(countPixels(image, darkerThan(0.3f), {ui::columnX(0) + 4, 32, 20, 12}), 5) << "ink number";
    // Four pixels left of the pad's box, which is outside its fill, so lime here comes from the
    // frame around the playing pad.
    EXPECT_TRUE(pixelIs(image, ui::columnX(0) - 4, 60, ui::lime)) << "now frame";

    // Step 5 is column 4, an empty pad. Column 0 must go back to ink, and column 5, just as empty,
    // shows what an outline looks like when it is not playing.
    proc.playState().setPlayingStep(tvq::kTrigRow, 5);
    image = render();
    EXPECT_TRUE(pixelIs(image, fillPoint(0).x, fillPoint(0).y, ui::ink));
    EXPECT_TRUE(pixelIs(image, ui::columnX(4) + 1, 52, ui::ink)) << "dark outline";
    EXPECT_GT(pixel(image, ui::columnX(5) + 1, 52).getPerceivedBrightness(), 0.6f) << "others stay faint";
    EXPECT_TRUE(pixelIs(image, ui::columnX(4) - 4, 60, ui::lime)) << "now frame";

    proc.playState().setPlaying(false);
    image = render();
    // The one set pad is merely on and has no lime word, so any lime left here would mark a
    // playing step.
    EXPECT_EQ(countPixels(image, colourLike(ui::lime), {8, 26, 840, 56}), 0) << "nothing plays when stopped";
}

TEST_F(PadsTest, SwitchedOffRowIsFaintAndNeverPlays)
{
    // An on pad, a fast pad and an empty one. The fast pad matters for the last check, as its word
    // would be lime in a row that is switched on.
    setPads({1, 2, 0});
    setParam(*proc.parameters().trigger().on, 0);
    // The host does play step 1, so the missing frame is due to the switch and not to a stopped
    // transport.
    play(tvq::kTrigRow, 1);
    const auto image = render();
    EXPECT_TRUE(pixelIs(image, fillPoint(0).x, fillPoint(0).y, onPage(ui::ink.withAlpha(0.45f))));
    EXPECT_TRUE(pixelIs(image, fillPoint(1).x, fillPoint(1).y, onPage(ui::ink.withAlpha(0.45f))));
    EXPECT_FALSE(pixelIs(image, ui::columnX(0) - 4, 60, ui::lime)) << "no now frame";
    EXPECT_EQ(countPixels(image, colourLike(ui::lime), {8, 26, 840, 56}), 0) << "no lime pad or word";
}

TEST_F(PadsTest, TagNamesTheFiredNotesThePageAndTheClickCycle)
{
    struct Case
    {
        int fires, lengthIndex, page;
        const char* tag;
    };
    // The order is from the shortest tag to the longest, which the width check in the loop depends
    // on. The range of steps appears only when the row has more than one page: page 1 reads 17-32
    // and page 3 reads 49-64.
    const Case cases[] = {
        {0, 0, 0, "trig -> adsr f#4  /  click: on > fast > cut > off"},
        {1, 1, 1, "trig -> ar a#4  /  17-32  /  click: on > fast > cut > off"},
        {2, 2, 3, "trig -> both g#4  /  49-64  /  click: on > fast > cut > off"},
    };
    std::vector<juce::Image> pictures;
    int widthBefore = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        setParam(*proc.parameters().trigger().fires, static_cast<float>(c.fires));
        setLength(tvq::kTrigRow, static_cast<float>(c.lengthIndex));
        view = {c.page, false};
        EXPECT_EQ(pads.tag(), c.tag);
        const auto image = render(juce::Colours::transparentBlack);
        const auto tab = tagTab(image, kWidth);
        // Compares the drawn tab and not the string, so a tab of fixed width would fail from the
        // second case on.
        EXPECT_GT(tab.getLength(), widthBefore) << "a longer tag, a wider tab";
        widthBefore = tab.getLength();
        // Only the top 24 pixels, where the tag is, are compared; the pads below do not matter
        // here.
        for (const auto& before : pictures)
            EXPECT_FALSE(samePixels(image, before, {0, 0, kWidth, 24})) << "each tag its own picture";
        pictures.push_back(image);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The "now" tab and the row's tag

TEST_F(PadsTest, NowTabAndTagStayApartAtEveryStepOfEveryLength)
{
    fillPads(1);
    // The highest end, so that no pad is drawn as past it at any length in the loop.
    setParam(*proc.parameters().trigger().last, 64);
    for (int fires = 0; fires < 3; ++fires)
        for (int lengthIndex = 0; lengthIndex < 3; ++lengthIndex)
        {
            setParam(*proc.parameters().trigger().fires, static_cast<float>(fires));
            setLength(tvq::kTrigRow, lengthIndex);
            // One, two and four pages for the three lengths. With three settings of fires and 16
            // columns that makes 3 * 7 * 16 = 336 pictures of a playing step.
            for (int page = 0; page < (16 << lengthIndex) / 16; ++page)
            {
                view = {page, false};
                // The tag is measured while nothing plays, so the "now" tab cannot be mistaken for
                // a part of it.
                proc.playState().setPlaying(false);
                const auto tag = idleTag(render());
                // Makes sure that a tag was found at all; with an empty one the comparisons below
                // would prove nothing.
                ASSERT_GT(tag.ink, 100);

                for (int col = 0; col < 16; ++col)
                {
                    SCOPED_TRACE("fires " + juce::String(fires) + ", length " +
                                 juce::String(16 << lengthIndex) + ", step " +
                                 juce::String(page * 16 + col + 1));
                    // Playing steps count from 1, hence the + 1: page 1 and column 0 give step 17.
                    play(tvq::kTrigRow, page * 16 + col + 1);
                    expectNowTabApartFromTag(render(), col, tag);
                }
            }
        }
}

TEST_F(PadsTest, AMovingPlayingStepRepaintsWhatItChanges)
{
    fillPads(1);
    setLength(tvq::kTrigRow, 1);
    setParam(*proc.parameters().trigger().last, 64);
    RepaintWatch watch(pads);
    play(tvq::kTrigRow, 1);
    // Settles the setup and the first step, so the loop starts from a picture that is up to date.
    pads.update();
    auto screen = render();
    for (int s = 2; s <= 32; ++s)
    {
        SCOPED_TRACE("step " + juce::String(s));
        // Drops the requests of the previous step, so that only what this move asks for gets
        // drawn.
        watch.reset();
        play(tvq::kTrigRow, s);
        pads.update();
        // Redraws just the requested areas over the last picture, as a real screen would. The
        // result is carried into the next round, so a spot that was forgotten once stays wrong.
        screen = repaintedOver(screen, pads, watch);
        // Compared with a full drawing: a difference means that something changed without being
        // asked to repaint.
        EXPECT_TRUE(samePixels(screen, render(), pads.getLocalBounds()));
        // Step 17 is the first of page 1. The view follows it there and all the pads change, so a
        // repaint of the whole widget is allowed for that step alone.
        if (s != 17)
        {
            EXPECT_EQ(watch.wholeRequests(), 0) << "a pad on the same page repaints only its part";
        }
    }
}
