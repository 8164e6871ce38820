/*
 * Drives a real editor face on a test processor and checks where its widgets sit, what they show
 * and do, what the status line says and which areas get repainted. The fixture builds the
 * processor first, then a face at design size. A test changes parameters, settings, notices or the
 * shared clock, calls refresh with a time in milliseconds, and reads back widget state, repaint
 * requests or pixels of a rendered picture. Two clocks are at work: the processor's, moved by hand
 * and deciding when notices end, and the time passed to refresh, which steps the ball. The last
 * group paints faces through a parent window and compares the result with direct paints, to prove
 * that kept pictures don't go stale.
 */
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/EditorSizing.h"
#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
#include "editor/face/Masthead.h"
#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "editor/widgets/MapCell.h"

#include "editor/EditorTestSupport.h"
#include "editor/FaceTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace editortest;
using namespace widgettest;

namespace layout = ui::faceLayout;

namespace
{
// Pixel counts near this red tell a warning from an ordinary status text, which is drawn in ink.
// It is opaque, so it can be compared with rendered pixels directly.
const juce::Colour warningRed{0xFFC42E1A};

/** The face's counter time, moved only by the test. */
struct FaceClock
{
    // Hands out a reference, so a test moves time with a plain += on the call. The value is one
    // static shared by the tests in this program, which is why the fixture sets it back for each
    // test.
    static double& now()
    {
        static double ms = 10000.0;
        return ms;
    }
    // A plain static function without state, so its address can serve as the clock in TestSetup.
    static double read() { return now(); }
};

// Looks a control up by its name, so the tests don't depend on its index. An unknown name records
// a failure and returns 0: the test runs on with the first control instead of indexing out of
// range, but it has already failed.
int controlNamed(const char* name)
{
    for (int i = 0; i < tvq::kControls; ++i)
        if (juce::String(tvq::control(i).name) == name) return i;
    ADD_FAILURE() << "no control " << name;
    return 0;
}

/** A face on a processor whose clock the test holds, laid out at its design size with the
    editor's look. The output is the host track unless a test says otherwise. */
class FaceTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the clock reset counts for what reads the
    // time from here on, above all the notices a test posts. Without it a test would start at
    // whatever time the one before had reached.
    explicit FaceTest(juce::String chosenOutput = kHostTrack)
        : proc(makeSetup(chosenOutput))
    {
        FaceClock::now() = 10000.0;
    }

    // Static because the constructor calls it in its initialiser list, before the processor
    // exists. One test also uses it to set up a second processor.
    static TestSetup makeSetup(const juce::String& output)
    {
        TestSetup s;
        s.clock = &FaceClock::read;
        s.runSender = false;
        // The name is captured by value, since the callback is kept in the returned setup after
        // the parameter's owner may be gone. The host track and an empty name are not devices, so
        // nothing is plugged in for them.
        s.plugIn = [output](VirtualMidiDevices& d)
        {
            if (output.isNotEmpty() && output != kHostTrack) d.plugOutput(output);
        };
        return s;
    }

    // Can be called again within one test to get a new face on the same processor. Parameters,
    // settings and the chosen output then stay as they are, while what belongs to the face, such
    // as its views and the open settings page, starts afresh.
    void makeFace()
    {
        // The output has to be chosen before the face is built, because a face built without one
        // opens on its settings page. The first check leaves an output alone that an earlier call
        // or the setup already chose.
        if (chosenOutput(proc).isEmpty() && output.isNotEmpty()) chooseOutput(proc, output);
        face = std::make_unique<ui::Face>(proc);
        face->setLookAndFeel(&look);
        // The pixel positions written out in the tests below are in these units, so they hold at
        // this size and a scale of 1.
        face->setSize(1600, 1290);
    }

    // Takes the look off the face while both still exist. The face can be null here if building it
    // did not succeed.
    void TearDown() override
    {
        if (face != nullptr) face->setLookAndFeel(nullptr);
    }

    // Virtual, so a derived fixture can fill the parameters before the face is built from them.
    void SetUp() override { makeFace(); }

    // Paints at scale 1 on a transparent ground, so what shows up is what the face itself has
    // drawn. It doesn't refresh first: a test that needs the face to take in a change calls
    // refresh before it.
    juce::Image picture() { return renderComponent(*face, juce::Colours::transparentBlack); }

    void setLaneOn(int lane, bool on) { setParam(*proc.parameters().lane(size_t(lane)).on, on ? 1 : 0); }

    // The output that makeFace chooses. A derived constructor can still change it, since the test
    // framework calls SetUp after construction has finished.
    juce::String output = kHostTrack;
    TestProcessor proc;
    ui::Look look;
    // Declared last, so it is destroyed first, while the processor and the look it refers to are
    // still alive.
    std::unique_ptr<ui::Face> face;
};

/** A face built before any output was chosen, as a fresh instance is. */
class FreshFace : public FaceTest
{
protected:
    // Two steps are needed to leave the output unchosen: the base gets an empty name for the
    // processor's setup, and the member is cleared so that makeFace doesn't choose the host track
    // after all.
    FreshFace()
        : FaceTest(juce::String())
    {
        output = {};
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Layout

namespace
{
/** Every child of the face by name, with the box the layout table gives it. */
struct Placed
{
    juce::String name;
    // Not owned, and valid as long as the face is. It may be null when the face didn't create a
    // widget, which the layout test checks before using it.
    juce::Component* component;
    layout::Box box;
};

// Pairs the widgets with their boxes in one flat list, so the position, containment and overlap
// tests can share it. The names serve as failure messages, and the row prefix also lets a test
// pick out the widgets of one row.
std::vector<Placed> placesOf(ui::Face& f)
{
    std::vector<Placed> places = {
        {"settings", &f.settingsButton, layout::settingsButton},
        {"fit", &f.fitButton, layout::fitButton},
        {"undo", &f.undoButton, layout::undoButton},
        {"redo", &f.redoButton, layout::redoButton},
        {"copy", &f.copyButton, layout::copyButton},
        {"paste", &f.pasteButton, layout::pasteButton},
        {"random", &f.randomButton, layout::randomButton},
        {"send base", &f.sendBaseButton, layout::sendBaseButton},
        {"auto-send", &f.autoSendButton, layout::autoSendButton},
        {"pads", f.pads.get(), layout::rowBoxes(layout::kTrigRow).bars},
        {"patterns", f.patterns.get(), layout::patternArea},
    };
    for (int i = 0; i < f.strip.size(); ++i)
        places.push_back({"strip " + juce::String(i), f.strip[i], layout::stripCell(i)});
    for (int r = 0; r < tvq::kRows; ++r)
    {
        auto& row = f.rows[size_t(r)];
        const auto boxes = layout::rowBoxes(r);
        // The space after the number is part of the prefix that the band test matches, so a row
        // number can't match the beginning of a longer one.
        const auto n = "row " + juce::String(r) + " ";
        places.push_back({n + "pill", row.pill.get(), boxes.pill});
        places.push_back({n + "on", row.onButton.get(), boxes.onButton});
        places.push_back({n + "clear", row.clearButton.get(), boxes.clearButton});
        places.push_back({n + "title", row.title.get(), boxes.title});
        places.push_back({n + "length", row.lengthDrop.get(), boxes.lengthDrop});
        places.push_back({n + "drop A", row.dropA.get(), boxes.dropA});
        places.push_back({n + "drop B", row.dropB.get(), boxes.dropB});
        places.push_back({n + "condition", row.conditionDrop.get(), boxes.conditionDrop});
        places.push_back({n + "pages", row.pages.get(), boxes.pages});
        // The trigger row has pads in the place of step bars. They are already in the list above
        // with that row's bars box, and its steps pointer is null.
        if (r < tvq::kTrigRow) places.push_back({n + "steps", row.steps.get(), boxes.bars});
        // Lanes and the trigger row divide their cell line differently, so each kind asks its own
        // layout function for the box.
        for (int j = 0; j < row.cells.size(); ++j)
            places.push_back({n + "cell " + juce::String(j), row.cells[j],
                              r == tvq::kTrigRow ? layout::trigCell(j) : layout::laneCell(r, j)});
    }
    return places;
}
} // namespace

TEST_F(FaceTest, EveryChildSitsWhereTheLayoutPutsItWhateverTheFacesSize)
{
    auto& f = *face;
    // Checked before the list is built, because placesOf goes by the strip's actual size and would
    // silently leave out a missing cell.
    ASSERT_EQ(f.strip.size(), tvq::kControls);
    for (int r = 0; r < tvq::kRows; ++r)
    {
        // A lane has start, end, rate, glide, euclid, rotate, chance and swing. The trigger row
        // does without start and glide, which leaves 6.
        EXPECT_EQ(f.rows[size_t(r)].cells.size(), r < tvq::kTrigRow ? 8 : 6) << "row " << r;
        EXPECT_EQ(f.rows[size_t(r)].steps == nullptr, r == tvq::kTrigRow) << "the trigger row has pads";
    }
    const auto places = placesOf(f);
    for (const auto& size : {juce::Point<int>{1600, 1290}, {800, 645}}) // the editor scales the face instead
    {
        // The boxes are expected to be the same at half size. A layout that followed the
        // component's size would pass the first round and fail the second.
        face->setSize(size.x, size.y);
        for (const auto& p : places)
        {
            SCOPED_TRACE(p.name);
            ASSERT_NE(p.component, nullptr);
            EXPECT_TRUE(face->isParentOf(p.component));
            // Climbs from the widget through its parents up to the face, because a widget that is
            // visible itself still can't be seen inside a hidden parent.
            for (auto* c = p.component; c != face.get(); c = c->getParentComponent())
                EXPECT_TRUE(c->isVisible()) << c->getTitle();
            // Widgets may sit inside other components, so their bounds are converted to the face's
            // coordinates before they are compared with the table.
            EXPECT_EQ(onFace(f, *p.component), p.box.rect());
        }
        EXPECT_EQ(f.settingsPage.getBounds(), layout::settingsPage.rect());
    }
}

TEST_F(FaceTest, ControlsLieInsideTheFaceEachRowInItsBandAndNoTwoOverlap)
{
    const auto places = placesOf(*face);
    const juce::Rectangle<int> whole{0, 0, layout::kWidth, layout::kHeight};
    for (const auto& p : places)
        EXPECT_TRUE(whole.contains(onFace(*face, *p.component))) << p.name;
    EXPECT_TRUE(whole.contains(face->settingsPage.getBounds()));

    // Each row's controls lie between its rule and the next row's.
    for (int r = 0; r < tvq::kRows; ++r)
    {
        // A row's band begins at its own top and is 204 units tall over the full width. A control
        // that sticks out above or below fails, even if it doesn't touch another control.
        const juce::Rectangle<int> band{0, layout::rowTop(r), layout::kWidth, 204};
        for (const auto& p : places)
        {
            if (p.name.startsWith("row " + juce::String(r) + " "))
            {
                EXPECT_TRUE(band.contains(onFace(*face, *p.component))) << p.name;
            }
        }
    }

    // Nothing the user clicks lies on another, short of the one pixel where an evenly divided
    // strip or cell line rounds its columns.
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t j = i + 1; j < places.size(); ++j)
        {
            // Rectangles that lie apart give an empty intersection with width 0, which passes
            // below. An overlap 1 wide and 40 tall passes too, while one of 2 by 2 fails. The
            // inner loop starts at i + 1, so each pair is looked at once and no widget is compared
            // with itself.
            const auto both =
                onFace(*face, *places[i].component).getIntersection(onFace(*face, *places[j].component));
            EXPECT_TRUE(both.getWidth() <= 1 || both.getHeight() <= 1)
                << places[i].name << " and " << places[j].name << " overlap on " << both.toString();
        }
}

TEST_F(FaceTest, SettingsPageLiesInFrontOfEverything)
{
    // JUCE draws children in index order, so the last child lies in front of its siblings and gets
    // the mouse before them. A child added after the page would cover it.
    EXPECT_EQ(face->getIndexOfChildComponent(&face->settingsPage), face->getNumChildComponents() - 1);
}

// ---------------------------------------------------------------------------------------------
// Construction and wiring

TEST_F(FaceTest, ButtonsCarryTheirTextsLooksAndTooltips)
{
    // What one button should show and do. The kind isn't read from the button but tested by its
    // effect, the fill colour it gives when on.
    struct ButtonCase
    {
        juce::TextButton* button;
        const char* text;
        ui::Kind kind;
        bool dot;
        bool toggles;
        const char* tooltip;
    };
    auto& f = *face;
    const ButtonCase cases[] = {
        {&f.copyButton, "copy", ui::plain, false, false, "Copy the selected lane (the black lane pill)."},
        {&f.pasteButton, "paste", ui::plain, false, false,
         "Paste into the selected lane. Steps go to step lanes, pads to the trigger row."},
        {&f.randomButton, "random", ui::plain, false, false, "New random steps for the selected lane."},
        {&f.sendBaseButton, "send base", ui::plain, false, false,
         "Sends all 12 base values and the audio-trigger setting to the Talvane."},
        {&f.autoSendButton, "auto-send", ui::limeOn, true, true,
         "Sends the base values when the project opens and when the MIDI port comes back."},
        {&f.settingsButton, "settings", ui::plain, false, false, ""},
        {&f.fitButton, "fit", ui::plain, false, false, "Fill the screen. Click again to go back."},
        {f.rows[0].pill.get(), "lane-01", ui::inkOn, true, false, "Select for copy, paste and random."},
        {f.rows[3].pill.get(), "lane-04", ui::inkOn, true, false, "Select for copy, paste and random."},
        {f.rows[4].pill.get(), "trig-05", ui::inkOn, true, false, "Select for copy, paste and random."},
        {f.rows[2].onButton.get(), "on", ui::limeOn, false, true, ""},
        {f.rows[4].onButton.get(), "on", ui::limeOn, false, true, ""},
        {f.rows[1].clearButton.get(), "clear", ui::plain, false, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.button->getButtonText(), c.text);
        // How it looks when on: filled lime, filled ink, or as when off.
        const bool wasOn = c.button->getToggleState();
        // Switched on without a notification, so its listeners aren't told and the picture can be
        // taken without carrying out the button's job. The earlier state goes back the same way.
        c.button->setToggleState(true, juce::dontSendNotification);
        const auto on = renderComponent(*c.button, ui::bg);
        c.button->setToggleState(wasOn, juce::dontSendNotification);
        const juce::Colour fill = c.kind == ui::limeOn ? ui::lime : c.kind == ui::inkOn ? ui::ink : ui::bg;
        // Sampled 8 pixels in from the left edge at half height. A plain button has to show the
        // background here even when it is on.
        EXPECT_TRUE(pixelIs(on, 8, c.button->getHeight() / 2, fill, 8)) << "when on";
        // A property that was never set reads as a void var, which converts to false, so buttons
        // without a dot need not set it.
        EXPECT_EQ(static_cast<bool>(c.button->getProperties()["dot"]), c.dot);
        EXPECT_EQ(c.button->getClickingTogglesState(), c.toggles);
        EXPECT_EQ(c.button->getTooltip(), c.tooltip);
        EXPECT_TRUE(c.button->isVisible());
    }
}

// Tests both directions: first a parameter change has to reach the buttons, then a click has to
// reach the parameters.
TEST_F(FaceTest, OnButtonsAndAutoSendFollowAndDriveTheirParameters)
{
    setParam(*proc.parameters().lane(2).on, 0);
    setParam(*proc.parameters().autosend(), 1);
    EXPECT_FALSE(face->rows[2].onButton->getToggleState());
    EXPECT_TRUE(face->autoSendButton.getToggleState());

    setParam(*proc.parameters().trigger().on, 1);
    // Created after the parameters were set up, so it logs the writes that come from the two
    // clicks.
    HostLog log(proc);
    mouseClick(*face->rows[2].onButton);
    mouseClick(*face->rows[4].onButton);
    // The two clicks go opposite ways: the lane was off and comes on, the trigger row was on and
    // goes off. A button that always wrote the same value would fail one of them.
    EXPECT_TRUE(proc.parameters().lane(2).on->get());
    EXPECT_FALSE(proc.parameters().trigger().on->get());
    // Hosts record automation between the begin and end of a gesture, so a click has to wrap its
    // parameter write in one.
    EXPECT_EQ(log.writesOutsideGesture(), 0);
}

TEST_F(FaceTest, StripHoldsTheTwelveBaseValuesWithTheirTooltips)
{
    ASSERT_EQ(face->strip.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        auto* cell = dynamic_cast<ui::MapCell*>(face->strip[i]);
        ASSERT_NE(cell, nullptr);
        // The position in the strip is the control's index, which the base values and the layout's
        // strip cells rely on as well.
        EXPECT_EQ(cell->control, i);
        EXPECT_TRUE(cell->isVisible());
    }
    EXPECT_EQ(
        dynamic_cast<ui::MapCell*>(face->strip[0])->getTooltip(),
        "F1 Cutoff: the value it rests on. Click the arrows, drag the number or scroll on it. Sent straight "
        "away, by SEND BASE, and on off steps set to Base. Click the tag on top to play it from a lane.");
    EXPECT_TRUE(dynamic_cast<ui::MapCell*>(face->strip[11])->getTooltip().startsWith("AR Release: "));
}

// A widget missing from the face's live list would stop following the processor, and one listed
// twice would do its work twice per refresh. Comparing sorted lists finds both without fixing an
// order.
TEST_F(FaceTest, EveryWidgetThatShowsTheProcessorIsRefreshedOnce)
{
    // The strip, each row's title, bars or pads and page selector, and the pattern area follow
    // the processor on the face's refresh: each of them once, whatever the order.
    auto& f = *face;
    std::vector<ui::Live*> expected;
    for (auto* c : f.strip)
        expected.push_back(dynamic_cast<ui::Live*>(c));
    for (int r = 0; r < tvq::kRows; ++r)
    {
        auto& row = f.rows[size_t(r)];
        expected.push_back(row.title.get());
        // The cast gives both branches of the conditional one type. It also matters for the
        // comparison: the list holds pointers to the Live part of each widget, whose address may
        // differ from that of the widget.
        expected.push_back(r < tvq::kTrigRow ? static_cast<ui::Live*>(row.steps.get()) : f.pads.get());
        expected.push_back(row.pages.get());
    }
    expected.push_back(f.patterns.get());
    // A copy is sorted, so the face's own refresh order stays as it was.
    auto live = f.live;
    std::sort(live.begin(), live.end());
    std::sort(expected.begin(), expected.end());
    // After sorting, equal pointers stand side by side, so one pass finds a duplicate. The
    // comparison below would fail as well, but wouldn't say why.
    EXPECT_EQ(std::adjacent_find(live.begin(), live.end()), live.end()) << "one widget refreshed twice";
    EXPECT_EQ(live, expected);
}

TEST_F(FaceTest, RowWidgetsShowTheirRowsParameters)
{
    auto& f = *face;
    EXPECT_EQ(f.rows[1].dropA->caption, "direction");
    // Compares addresses, not values: the drop-down has to refer to this lane's own parameter. Two
    // lanes with equal settings would otherwise hide a mix-up.
    EXPECT_EQ(&f.rows[1].dropA->choice, proc.parameters().lane(1).dir);
    EXPECT_EQ(f.rows[1].dropB->caption, "off steps");
    EXPECT_EQ(&f.rows[1].dropB->choice, proc.parameters().lane(1).off);
    EXPECT_EQ(&f.rows[1].lengthDrop->choice, proc.parameters().lane(1).len);
    EXPECT_EQ(f.rows[4].dropA->caption, "fires");
    EXPECT_EQ(&f.rows[4].dropA->choice, proc.parameters().trigger().fires);
    EXPECT_EQ(f.rows[4].dropB->caption, "audio trig");
    EXPECT_EQ(&f.rows[4].dropB->choice, proc.parameters().trigger().audio);
    EXPECT_EQ(f.rows[4].lengthDrop->caption, "length");
    EXPECT_EQ(&f.rows[4].lengthDrop->choice, proc.parameters().trigger().len);
    EXPECT_EQ(f.rows[2].steps->row, 2);
    // A row's step bars or pads and its page selector point into the face's views array. Sharing
    // one view is what lets a page picked in the selector change what the row shows.
    EXPECT_EQ(f.rows[2].steps->view, &f.views[2]);
    EXPECT_EQ(f.rows[3].pages->view, &f.views[3]);
    EXPECT_EQ(f.pads->view, &f.views[4]);
    EXPECT_TRUE(f.rows[4].title->getTooltip().isEmpty());
    EXPECT_EQ(f.rows[0].title->getTooltip(),
              "What this lane plays. Click to pick one of the Talvane's 12 MIDI controls.");
}

TEST_F(FaceTest, CellsShowLimitAndHighlightTheirValues)
{
    auto& lane = proc.parameters().lane(1);
    auto& cells = face->rows[1].cells;
    auto& trigCells = face->rows[4].cells;

    // One value put into one cell, with the limits and the text expected for it. Several entries
    // reuse a cell with another value, to show how its text changes at a special value such as 0.
    struct CellCase
    {
        const char* name;
        ui::Cell* cell;
        juce::RangedAudioParameter* parameter;
        const char* caption;
        int lo, hi, step;
        int value;
        const char* text;
    };
    const CellCase cases[] = {
        {"start", cells[0], lane.first, "start", 1, 64, 1, 1, "01"},
        {"end", cells[1], lane.last, "end", 1, 64, 1, 9, "09"},
        {"rate", cells[2], lane.rate, "rate", 0, 5, 1, 1, "1/16T"},
        {"glide", cells[3], lane.glide, "glide ms", 0, 1000, 10, 0, "0"},
        {"glide 250", cells[3], lane.glide, "glide ms", 0, 1000, 10, 250, "250"},
        {"euclid off", cells[4], lane.hits, "euclid", 0, 16, 1, 0, "off"},
        {"euclid 3", cells[4], lane.hits, "euclid", 0, 16, 1, 3, "03"},
        {"rotate", cells[5], lane.rot, "rotate", 0, 15, 1, 4, "04"},
        {"chance", cells[6], lane.chance, "chance %", 0, 100, 5, 100, "100"},
        {"chance 35", cells[6], lane.chance, "chance %", 0, 100, 5, 35, "35"},
        {"swing", cells[7], lane.swing, "swing %", 50, 75, 1, 50, "50"},
        {"swing 66", cells[7], lane.swing, "swing %", 50, 75, 1, 66, "66"},
        {"trig euclid", trigCells[0], proc.parameters().trigger().hits, "euclid", 0, 16, 1, 16, "16"},
        {"trig rotate", trigCells[1], proc.parameters().trigger().rot, "rotate", 0, 15, 1, 0, "00"},
        {"trig end", trigCells[2], proc.parameters().trigger().last, "end", 1, 64, 1, 16, "16"},
        {"trig rate", trigCells[3], proc.parameters().trigger().rate, "rate", 0, 5, 1, 5, "1/4"},
        {"trig chance", trigCells[4], proc.parameters().trigger().chance, "chance %", 0, 100, 5, 80, "80"},
        {"trig swing", trigCells[5], proc.parameters().trigger().swing, "swing %", 50, 75, 1, 75, "75"},
    };
    // The value goes in through the parameter and is read from the cell, so this also proves that
    // the two are connected. Texts differ by cell: 0 reads "off" for euclid, "00" for rotate and
    // "0" for glide, and rate 1 reads "1/16T".
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(*c.parameter, c.value);
        EXPECT_EQ(c.cell->caption, c.caption);
        EXPECT_EQ(c.cell->lo, c.lo);
        EXPECT_EQ(c.cell->hi, c.hi);
        EXPECT_EQ(c.cell->stepSize, c.step);
        EXPECT_EQ(c.cell->value, c.value) << "attached to its parameter";
        EXPECT_EQ(c.cell->text(), c.text);
    }

    // Start and end stop at the row's length, read when asked.
    setParam(*lane.len, 0);
    // The length parameter is a choice index, not a number of steps: 0 gives 16, 1 gives 32 and 2
    // gives 64. The fixed upper limit stays 64, while highest() works out the current one at each
    // call, so a new length counts without rebuilding the cell.
    EXPECT_EQ(cells[0]->highest(), 16);
    EXPECT_EQ(cells[1]->highest(), 16);
    setParam(*lane.len, 2);
    EXPECT_EQ(cells[1]->highest(), 64);
    setParam(*proc.parameters().trigger().len, 1);
    EXPECT_EQ(trigCells[2]->highest(), 32);
    EXPECT_EQ(cells[2]->highest(), 5) << "no limit: the range's top";

    // Euclid lights above 0; rotate only while the row has hits.
    EXPECT_FALSE(cells[4]->highlight(0));
    EXPECT_TRUE(cells[4]->highlight(1));
    setParam(*lane.hits, 0);
    // The same rotate value of 4 is dark without hits and lit with 2 of them: rotating an empty
    // euclid pattern changes nothing. The function therefore has to read the hits when it is
    // asked, not when the cell is made.
    EXPECT_FALSE(cells[5]->highlight(4));
    setParam(*lane.hits, 2);
    EXPECT_TRUE(cells[5]->highlight(4));
    EXPECT_FALSE(cells[5]->highlight(0));
    setParam(*proc.parameters().trigger().hits, 0);
    EXPECT_FALSE(trigCells[1]->highlight(3));
    setParam(*proc.parameters().trigger().hits, 5);
    EXPECT_TRUE(trigCells[1]->highlight(3));
    // Tests whether a function is set at all, not what it returns. Cells without a highlight leave
    // it empty, so it has to be checked before it is called.
    EXPECT_FALSE(cells[0]->highlight) << "start has no highlight";

    // Groove that is on lights: a chance under 100 %, a swing off the straight 50 %.
    EXPECT_FALSE(cells[6]->highlight(100));
    // 95 is the first value below 100 that the cell's step of 5 reaches, just as 51 is the first
    // swing above the straight 50.
    EXPECT_TRUE(cells[6]->highlight(95));
    EXPECT_FALSE(trigCells[5]->highlight(50));
    EXPECT_TRUE(trigCells[5]->highlight(51));
    EXPECT_EQ(cells[3]->getTooltip(), "Slides from one step's value to the next over this time. 0 = jumps.");
    EXPECT_EQ(cells[4]->getTooltip(),
              "Spreads this many hits evenly over the lane. The other steps act as off. Your bars are kept.");
    EXPECT_TRUE(trigCells[0]->getTooltip().isEmpty());
}

TEST_F(FaceTest, ButtonsWiredHereDoTheirJobs)
{
    // The pill selects its row.
    mouseClick(*face->rows[2].pill);
    EXPECT_EQ(proc.settings().selectedRow(), 2);

    // Send base sends and posts its notice.
    mouseClick(face->sendBaseButton);
    EXPECT_EQ(face->statusText(), "base values sent to the talvane");
    // The notice alone would not prove that anything was sent, so the queue for the host track has
    // to hold something too.
    EXPECT_FALSE((proc.output().queuedForTrack() == 0));

    // Fit does nothing until the editor gives it something to do.
    mouseClick(face->fitButton);
    // The click before this one came while no callback was set and has to pass without effect. The
    // count of exactly 1 shows that it wasn't made up for later.
    int fits = 0;
    face->onFit = [&fits] { ++fits; };
    mouseClick(face->fitButton);
    EXPECT_EQ(fits, 1);

    // Settings opens the page, done closes it.
    EXPECT_FALSE(face->settingsPage.isVisible()) << "an output is chosen: the face opens on the main page";
    mouseClick(face->settingsButton);
    EXPECT_TRUE(face->settingsPage.isVisible());
    mouseClick(face->settingsPage.doneButton);
    EXPECT_FALSE(face->settingsPage.isVisible());
}

// ---------------------------------------------------------------------------------------------
// Status line and painting

TEST_F(FreshFace, OpensOnTheSettingsPageWithTheWarningInRed)
{
    // No output has been chosen on this fixture, so the page opens by itself and the status line
    // tells the user what to do there.
    EXPECT_TRUE(face->settingsPage.isVisible());
    EXPECT_EQ(face->statusText(), "pick the port going to the talvane's midi in: settings");

    // Seen with the page open, where the port is picked.
    const auto image = picture();
    // The rectangle holds the left part of the status line, where its text begins. A count above
    // 20 shows that red letters are there without depending on their exact shapes.
    EXPECT_GT(countPixels(image, colourLike(warningRed, 160, 12), {170, 1248, 600, 20}), 20)
        << "the warning is drawn in red";
    EXPECT_EQ(countPixels(image, darkerThan(0.25f), {170, 1248, 600, 20}), 0) << "and nothing in ink";

    // The square is an ink outline with the page showing through.
    EXPECT_TRUE(sameRgb(pixel(image, 1430, 1260), ui::ink, 40));
    EXPECT_TRUE(pixelIs(image, 1436, 1260, ui::bg));
}

TEST_F(FaceTest, StatusLineShowsWhileTheSettingsPageIsOpen)
{
    const juce::Rectangle<int> statusBand{150, 1240, 1450, 50}; // the line, the square, "to talvane"
    // Time stays at 0 in this test. The first refresh steps the ball and sets the next step for
    // 50, so the later ones leave it alone and the pictures differ by what the test changes.
    face->refresh(0.0);
    const auto closed = picture();

    mouseClick(face->settingsButton);
    ASSERT_TRUE(face->settingsPage.isVisible());
    face->refresh(0.0);
    const auto open = picture();
    EXPECT_TRUE(samePixels(open, closed, statusBand)) << "the page leaves the status line in sight";
    // The counter-check: without it the test would pass as well if the page didn't show at all.
    EXPECT_FALSE(samePixels(open, closed, {150, 0, 1450, 200})) << "and covers the face above it";

    // The test trigger's notice shows where it is pressed.
    face->settingsPage.testButton.onClick();
    face->refresh(0.0);
    EXPECT_TRUE(face->statusText().startsWith("trigger sent: note "));
    const auto withNotice = picture();
    EXPECT_FALSE(samePixels(withNotice, open, {170, 1248, 600, 20})) << "the notice is drawn";
    EXPECT_GT(countPixels(withNotice, darkerThan(0.5f), {170, 1248, 600, 20}), 50);

    // So does a port that vanishes, in red once the notice's time is up, and the grey square.
    chooseOutput(proc, "Gone");
    // Moves the processor's clock past the end of the trigger notice. Until then the notice would
    // stand over the warning about the port.
    FaceClock::now() += 10000.0;
    face->refresh(0.0);
    const auto warned = picture();
    EXPECT_GT(countPixels(warned, colourLike(warningRed, 160, 12), {170, 1248, 600, 20}), 20);
    EXPECT_TRUE(pixelIs(warned, 1436, 1260, ui::grey));
}

TEST_F(FaceTest, OpenSettingsPageFollowsAHeardOctaveAndALoadedState)
{
    // Set before the page is opened, so that the page has to pick up a value other than the 60
    // that is heard next.
    proc.settings().setC4(72);
    mouseClick(face->settingsButton);
    auto& page = face->settingsPage;
    ASSERT_TRUE(page.rolandButton.onClick);
    EXPECT_TRUE(page.cubaseButton.getToggleState());

    // The unit is heard playing its trigger notes with C4 = 60.
    proc.output().midi().heardC4 = 60;
    // The heard octave takes two steps to reach the page: housekeeping carries it from the MIDI
    // output into the settings, and the refresh carries it from there to the buttons. The order
    // matters, since a refresh before the tick would still find 72.
    proc.housekeeping().tick();
    face->refresh(0.0);
    EXPECT_TRUE(page.rolandButton.getToggleState());
    EXPECT_FALSE(page.cubaseButton.getToggleState());
    EXPECT_TRUE(face->statusText().contains("c4 = 60")) << face->statusText();

    // The host loads a project saved with other settings and another port.
    juce::MemoryBlock saved;
    {
        // The second processor lives in its own scope and is gone before its state is loaded. What
        // arrives can therefore come only from the saved bytes.
        TestProcessor other(makeSetup(kHostTrack));
        chooseOutput(other, "Saved Port");
        other.settings().setC4(72);
        other.settings().setLfoRestart(tvq::LfoRestart::everyBar);
        other.settings().setReturnToBase(false);
        other.settings().setChannel(9);
        other.settings().setOffsetMs(25.0f);
        other.getStateInformation(saved);
    }
    // Loading happens while the page is open, so the refresh that follows has to bring its
    // buttons, cells and port list up to date without the page being reopened.
    proc.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    face->refresh(0.0);

    // Collects the lit buttons of three groups: the octave, the LFO restart, and what happens to
    // the base value. One from each group is expected, in the order of the list, so a button left
    // lit from before the load shows up as an extra entry.
    std::vector<juce::String> lit;
    for (auto* b : {&page.cubaseButton, &page.rolandButton, &page.lfoOffButton, &page.lfoPlayButton,
                    &page.lfoBarButton, &page.backToBaseButton, &page.holdButton})
        if (b->getToggleState()) lit.push_back(b->getButtonText());
    EXPECT_EQ(lit, (std::vector<juce::String>{"c4 = 72 (cubase)", "every bar", "hold"}));
    EXPECT_EQ(page.channelCell.text(), "09");
    EXPECT_EQ(page.offsetCell.text(), "+25");
    // That port isn't plugged in here. The saved choice is kept and marked as not found instead of
    // being replaced by another output.
    EXPECT_EQ(page.outList.getText(), "Saved Port (not found)");
}

TEST_F(FaceTest, StatusLineSaysWhatGoesWhere)
{
    proc.settings().setChannel(16);
    proc.settings().setC4(72);
    // Switches lanes 0 and 2 on and the other two off, whatever their defaults. The status line
    // counts from 1, so they appear there as 1 and 3.
    for (int k = 0; k < 4; ++k)
        setLaneOn(k, k == 0 || k == 2);
    setParam(*proc.parameters().lane(0).target, controlNamed("F1 Cutoff"));
    setParam(*proc.parameters().lane(2).target, controlNamed("FM Depth"));

    EXPECT_EQ(face->statusText(),
              "out live track  /  ch 16  /  c4 = 72  /  follows live transport  /  1 f1 cutoff 3 fm depth");

    // The text above was right without a refresh because it is put together when asked for. The
    // picture needs one, so the painted face takes in the new lanes and channel.
    face->refresh(0.0);
    const auto image = picture();
    EXPECT_TRUE(pixelIs(image, 1436, 1260, ui::lime)) << "the output square";
    EXPECT_GT(countPixels(image, darkerThan(0.5f), {170, 1248, 600, 20}), 50) << "the status line in ink";

    // The badge: how many lanes are on, light on a grey pill, centred on it; another count, another
    // picture.
    const auto badgeArea = layout::badge.rect().reduced(4, 2);
    const auto light = [](juce::Colour c) { return c.getPerceivedBrightness() > 0.8f; };
    EXPECT_GT(countPixels(image, colourLike(ui::grey), badgeArea),
              badgeArea.getWidth() * badgeArea.getHeight() / 2)
        << "a grey pill";
    // The box around the light pixels is the box of the written number, so its centre tells
    // whether the number sits in the middle of the pill.
    const auto count = boundsOf(image, light, badgeArea);
    ASSERT_FALSE(count.isEmpty()) << "its count written on it";
    EXPECT_NEAR(count.getCentreX(), layout::badge.rect().getCentreX(), 2);
    EXPECT_NEAR(count.getCentreY(), layout::badge.rect().getCentreY(), 3);
    // A clipped JUCE image shares its pixels with the image it came from. The copy makes it
    // independent of the large picture.
    const auto twoOn = image.getClippedImage(badgeArea).createCopy();

    // A device name shows lower-cased.
    proc.midiDevices().plugOutput("USB MIDI");
    chooseOutput(proc, "USB MIDI");
    setLaneOn(0, false);
    setLaneOn(2, false);
    face->refresh(0.0);
    const auto noneOn = picture().getClippedImage(badgeArea).createCopy();
    EXPECT_FALSE(samePixels(noneOn, twoOn, twoOn.getBounds())) << "the badge follows the lanes";
    // With no lane on, the list of lanes is dropped together with the separator before it, so the
    // line doesn't end in a stray slash.
    EXPECT_EQ(face->statusText(), "out usb midi  /  ch 16  /  c4 = 72  /  follows live transport")
        << "a separator only between things";
}

TEST_F(FaceTest, OutputSquareShowsThePortsState)
{
    struct SquareCase
    {
        const char* name;
        // Puts the output into the state to be drawn. The cases run one after the other on the
        // same processor, so each choice replaces the one before.
        std::function<void(TestProcessor&)> choose;
        juce::Colour centre;
    };
    const SquareCase cases[] = {
        {"host track", [](TestProcessor& p) { p.output().chooseHostTrack(); }, ui::lime},
        {"open device",
         [](TestProcessor& p)
         {
             p.midiDevices().plugOutput("Talvane");
             chooseOutput(p, "Talvane");
         },
         ui::lime},
        {"missing device", [](TestProcessor& p) { chooseOutput(p, "Gone"); }, ui::grey},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.choose(proc);
        const auto image = picture();
        EXPECT_TRUE(pixelIs(image, 1436, 1260, c.centre));
        // One pixel inside the top left corner at 1430, 1254. Together with the centre it shows
        // that the square is filled up to its edge, unlike the outline drawn when no output is
        // chosen.
        EXPECT_TRUE(pixelIs(image, 1431, 1255, c.centre));
    }
}

TEST_F(FaceTest, NoticeShowsLowerCaseUntilItEndsEvenOverAWarningThatThenComesBack)
{
    // Posted in capitals to show that the status line does the lower-casing. With the clock at
    // 10000 and a duration of 4000 the notice ends at 14000.
    proc.notices().post("LANE 2 COPIED", 4000.0);
    EXPECT_EQ(face->statusText(), "lane 2 copied");

    FaceClock::now() += 3999.0;
    EXPECT_EQ(face->statusText(), "lane 2 copied");
    // Now 14000 exactly. The notice still showed at 13999 and is gone here, so the end time itself
    // no longer belongs to it.
    FaceClock::now() += 1.0;
    EXPECT_TRUE(face->statusText().startsWith("out live track")) << "gone when its time is up";

    // A port warning stands; a notice says what just happened over it, in ink, for its time.
    chooseOutput(proc, "Not Plugged In");
    const juce::String warning =
        "midi interface not found: not plugged in. plug it in, it reconnects by itself";
    EXPECT_EQ(face->statusText(), warning);
    proc.notices().post("PATTERNS.TALVANE.XML NOT LOADED: NO PATTERN IN THE FILE", 4000.0);
    face->refresh(0.0);
    EXPECT_EQ(face->statusText(), "patterns.talvane.xml not loaded: no pattern in the file");
    const auto withNotice = picture();
    // No red at all may be left: a notice is drawn in ink even while the warning it covers still
    // stands.
    EXPECT_EQ(countPixels(withNotice, colourLike(warningRed, 160, 12), {170, 1248, 600, 20}), 0);
    EXPECT_GT(countPixels(withNotice, darkerThan(0.5f), {170, 1248, 600, 20}), 50) << "the notice in ink";

    FaceClock::now() += 4000.0;
    // The warning returns without the port being chosen again, because it comes from the port's
    // state and the notice merely covered it.
    face->refresh(0.0);
    EXPECT_EQ(face->statusText(), warning) << "the warning comes back";
    EXPECT_GT(countPixels(picture(), colourLike(warningRed, 160, 12), {170, 1248, 600, 20}), 20);
}

namespace
{
/** The WCAG contrast ratio of two opaque colours. */
double contrast(juce::Colour a, juce::Colour b)
{
    const auto luminance = [](juce::Colour c)
    {
        const auto channel = [](juce::uint8 v)
        {
            const double x = v / 255.0;
            // Turns a stored sRGB channel into linear light: a straight line for very dark values,
            // a power curve above. Adding up the stored values directly would give wrong ratios.
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours
    // give 1, and black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

TEST_F(FaceTest, TheStatusLineReadsAtTheSizeANewWindowOpensAtWarningsToo)
{
    // The size a new editor opens at on a 1600 x 1200 screen.
    for (const auto& screen : {juce::Rectangle<int>(0, 0, 1600, 1200)})
    {
        // Ratio of the width a new window opens at to the design width. The pixel checks below run
        // at this scale, since letters that are readable at full size may not be in a smaller
        // window.
        const float scale =
            static_cast<float>(ui::sizing::initialWidth(0, 0.0, screen)) / static_cast<float>(layout::kWidth);
        SCOPED_TRACE("scale " + juce::String(scale, 3));
        // Rounded outwards to whole pixels, so scaling doesn't cut off a row at the edge of the
        // band.
        const auto band = (layout::statusBand.rect().toFloat() * scale).getSmallestIntegerContainer();
        struct Ink
        {
            // Height in pixel rows from the highest to the lowest visible ink, not the number of
            // rows that contain ink.
            int rows = 0;
            juce::Colour darkest = ui::bg;
        };
        const auto inkOf = [&]
        {
            const auto image = renderComponent(*face, ui::bg, scale);
            Ink ink;
            // Starts with top below bottom, so the first visible pixel sets both. If nothing is
            // drawn, rows comes out at 0 or less and the darkest colour stays the background with
            // a contrast of 1, so both checks fail.
            int top = band.getBottom(), bottom = band.getY() - 1;
            // The status line's part of the band, short of the output square.
            for (int y = band.getY(); y < band.getBottom(); ++y)
                for (int x = band.getX() + juce::roundToInt(20 * scale); x < juce::roundToInt(1420 * scale);
                     ++x)
                {
                    const auto c = image.getPixelAt(x, y);
                    // Skips the background and the faintest antialiased edges, which would
                    // otherwise make the letters count as taller than they look.
                    if (contrast(c, ui::bg) < 1.5) continue;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    if (c.getPerceivedBrightness() < ink.darkest.getPerceivedBrightness()) ink.darkest = c;
                }
            ink.rows = bottom - top + 1;
            return ink;
        };

        // Letters without descenders: how tall a lower-case letter stands.
        proc.notices().post("LATCH", 4000.0);
        face->refresh(0.0);
        const auto letters = inkOf();
        EXPECT_GE(letters.rows, 9) << "letters' height in pixels";
        // 4.5 is the contrast WCAG asks of normal text at level AA. The darkest pixel is measured,
        // since thin strokes are blended with the background at their edges.
        EXPECT_GE(contrast(letters.darkest, ui::bg), 4.5);
        // Ends the notice first. While it lasted it would cover the warning that is measured next.
        FaceClock::now() += 4000.0;

        chooseOutput(proc, "Not Plugged In");
        face->refresh(0.0);
        ASSERT_TRUE(face->showsWarning());
        EXPECT_GE(contrast(inkOf().darkest, ui::bg), 4.5) << "the warning as readable as the rest";
        // Goes back to a present output, so a further screen size in the list would start without
        // the warning.
        proc.output().chooseHostTrack();
        face->refresh(0.0);
    }
}

TEST(StatusLine, LongTextsAreShortenedToFitAndShortOnesLeftAlone)
{
    // The tests of this function need no face or processor, just a font and a width.
    const auto font = ui::mono(12.0f);
    const juce::String longText = juce::String::repeatedString("out a very long port name  / ", 12);
    const auto cut = ui::shortenToWidth(longText, font, 1240.0f);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LE(font.getStringWidthFloat(cut), 1240.0f);
    // One round fewer would not have fitted: it cuts no more than it must.
    const auto oneLonger = longText.substring(0, cut.length() - 3 + 1) + "...";
    // The shortened text is some kept letters and three dots, so its length minus 3 plus 1 takes
    // one letter more than was kept. That this is too wide proves the cut stopped as early as it
    // could.
    EXPECT_GT(font.getStringWidthFloat(oneLonger), 1240.0f);
    EXPECT_TRUE(longText.startsWith(cut.dropLastCharacters(3)));

    EXPECT_EQ(ui::shortenToWidth("fits", font, 1240.0f), "fits");
    EXPECT_EQ(ui::shortenToWidth("abcd", font, 1.0f), "abcd") << "under 5 characters: never shortened";
    // The limit of 1 pixel can't be met, so the loop has to end by length: six letters come back
    // as 4 characters, wider than asked for.
    EXPECT_EQ(ui::shortenToWidth("abcdef", font, 1.0f).length(), 4) << "stops once under 5 characters";
}

// ---------------------------------------------------------------------------------------------
// Refresh

TEST_F(FaceTest, ViewsFollowAgainWhenTheHostStarts)
{
    // Puts the views in the state they have after the user picked another page: no longer
    // following, with page 1 shown.
    for (auto& v : face->views)
    {
        v.follow = false;
        v.page = 1;
    }
    face->refresh(0.0);
    EXPECT_FALSE(face->views[0].follow) << "stopped: nothing changes";

    // The change from stopped to playing is what turns following back on, not the playing itself.
    // That difference is what the next steps test.
    proc.playState().setPlaying(true);
    face->refresh(0.0);
    for (const auto& v : face->views)
        EXPECT_TRUE(v.follow);

    face->views[2].follow = false;
    face->refresh(0.0);
    EXPECT_FALSE(face->views[2].follow) << "while playing, a page the user picks stays picked";

    proc.playState().setPlaying(false);
    // This refresh lets the face notice the stop. Without it the stop and the new start would both
    // fall between two refreshes, and the face would see it playing throughout.
    face->refresh(0.0);
    proc.playState().setPlaying(true);
    face->refresh(0.0);
    EXPECT_TRUE(face->views[2].follow) << "the next start follows again";
}

TEST_F(FaceTest, PillsLightTheSelectedRow)
{
    // The order jumps down and up again, so each choice has to put out the pill lit before it as
    // well as light its own.
    for (int selected : {4, 0, 3})
    {
        proc.settings().selectRow(selected);
        face->refresh(0.0);
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(face->rows[size_t(r)].pill->getToggleState(), r == selected)
                << selected << " row " << r;
    }
}

TEST_F(FaceTest, PasteIsEnabledOnlyForAClipboardOfTheSelectedRowsKind)
{
    struct PasteCase
    {
        const char* name;
        // Whether the clipboard holds anything. If not, the row it is said to come from has no
        // meaning, and paste stays off even when that row's kind matches.
        bool copied;
        bool copiedTrigger;
        int selected;
        bool enabled;
    };
    const PasteCase cases[] = {
        {"nothing copied", false, false, 0, false},
        {"nothing copied, trigger row", false, true, 4, false},
        {"lane onto lane", true, false, 2, true},
        {"lane onto trigger row", true, false, 4, false},
        {"trigger row onto lane", true, true, 1, false},
        {"trigger row onto trigger row", true, true, 4, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An invalid tree stands for an empty clipboard. The row passed with it tells which kind
        // of content it is: the trigger row for pads, lane 0 here for steps.
        proc.clipboard().hold(c.copied ? juce::ValueTree("Lane") : juce::ValueTree(),
                              c.copiedTrigger ? tvq::kTrigRow : 0);
        proc.settings().selectRow(c.selected);
        face->refresh(0.0);
        EXPECT_EQ(face->pasteButton.isEnabled(), c.enabled);
    }
}

// A whole repaint of the face is costly, so changes that a widget draws itself must not cause one.
// The face has to notice by comparing what it draws now with what it drew at the last refresh.
TEST_F(FaceTest, FaceRepaintsOnlyWhatItDrawsWhenThatChanges)
{
    RepaintWatch repaints(*face);
    // Far beyond the time of 0 passed to refresh, so a ball step can't add its own repaint to the
    // counts.
    face->nextFrameAt = 1.0e12; // keep the ball still
    // Takes in the starting state. Otherwise the first case would be charged with the repaints
    // that a new face asks for.
    face->refresh(0.0);

    enum class Repaint
    {
        nothing,
        whole,
        statusLine, // the status line, the output square and "to talvane", not the rest
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        Repaint repaint;
    };
    // The order matters, as the changes add up on one processor: "the notice ends" needs the
    // notice posted just before it, and a case has to set a value that isn't already there.
    const std::vector<Case> cases = {
        {"nothing", [] {}, Repaint::nothing},
        {"a step value (the bars repaint themselves)",
         [this] { setParam(*proc.parameters().lane(0).step[3], 90); }, Repaint::nothing},
        {"a base value", [this] { setParam(*proc.parameters().base(2), 77); }, Repaint::nothing},
        {"the playing step", [this] { proc.playState().setPlayingStep(1, 5); }, Repaint::nothing},
        {"a pattern chosen (its area repaints itself)", [this] { proc.patterns().choose(4); },
         Repaint::nothing},
        {"a lane switched", [this] { setLaneOn(3, !proc.parameters().lane(3).on->get()); }, Repaint::whole},
        {"a lane's euclid hits", [this] { setParam(*proc.parameters().lane(1).hits, 3); }, Repaint::whole},
        {"a lane's end", [this] { setParam(*proc.parameters().lane(1).last, 12); }, Repaint::whole},
        {"the trigger row's rotate", [this] { setParam(*proc.parameters().trigger().rot, 2); },
         Repaint::whole},
        {"the channel", [this] { proc.settings().setChannel(3); }, Repaint::statusLine},
        {"a notice", [this] { proc.notices().post("BASE VALUES SENT TO THE TALVANE", 4000.0); },
         Repaint::statusLine},
        {"the notice ends", [] { FaceClock::now() += 4001.0; }, Repaint::statusLine},
        {"the output vanishes", [this] { chooseOutput(proc, "Gone"); }, Repaint::statusLine},
    };
    const juce::Rectangle<int> statusLine{170, 1248, 1240, 22}, square{1430, 1254, 12, 12},
        toTalvane{1450, 1250, 100, 18};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reset before the change and not just before the refresh, so repaints that the change
        // itself sets off are counted too.
        repaints.reset();
        c.change();
        face->refresh(0.0);
        EXPECT_EQ(repaints.wholeRequests(), c.repaint == Repaint::whole ? 1 : 0);
        // Besides what the widgets ask for themselves, which never reaches the status line.
        std::vector<juce::Rectangle<int>> statusAreas;
        // Widgets ask for their own areas as well. Keeping the ones that touch the status line
        // separates the face's request from theirs.
        for (const auto& area : repaints.areas())
            if (area.intersects(statusLine)) statusAreas.push_back(area);
        if (c.repaint == Repaint::statusLine)
        {
            // One request has to cover the text, the square and the label beside it. Three
            // separate ones would fail here, and so would one that leaves out a part.
            ASSERT_EQ(statusAreas.size(), 1u);
            for (const auto& part : {statusLine, square, toTalvane})
                EXPECT_TRUE(statusAreas[0].contains(part)) << part.toString();
            EXPECT_LT(statusAreas[0].getHeight(), 100) << "the rest of the face stays";
        }
        else
        {
            EXPECT_TRUE(statusAreas.empty());
        }
        repaints.reset();
        face->refresh(0.0);
        // Shows that the face remembered the new state. If it didn't, each timer tick would
        // repaint the same change again.
        EXPECT_EQ(repaints.requests(), 0) << "a second refresh with nothing new repaints nothing";
    }
}

TEST_F(FaceTest, EuclidFrameAppearsAndGoesWithinOneRefresh)
{
    // Three pixel rows from 589 to 591, so the line at 590 is caught even if antialiasing spreads
    // it. The strip is 252 wide, and more than 200 lime pixels mean a line along most of it, not a
    // stray spot.
    const juce::Rectangle<int> frameEdge{1331, 589, 252, 3}; // the top of lane 2's frame, y 590
    face->refresh(0.0);
    EXPECT_EQ(countPixels(picture(), limeish(), frameEdge), 0);

    setParam(*proc.parameters().lane(1).hits, 3);
    // A single refresh between change and picture: the frame must not lag one tick behind the
    // value in either direction.
    face->refresh(0.0);
    EXPECT_GT(countPixels(picture(), limeish(), frameEdge), 200);

    setParam(*proc.parameters().lane(1).hits, 0);
    face->refresh(0.0);
    EXPECT_EQ(countPixels(picture(), limeish(), frameEdge), 0);

    setParam(*proc.parameters().trigger().hits, 4);
    face->refresh(0.0);
    // The trigger row's frame has its own place and a strip of 189 pixels across, hence the lower
    // count.
    EXPECT_GT(countPixels(picture(), limeish(), {1207, 1137, 189, 2}), 150);
}

TEST_F(FaceTest, BallStepsEvery50MsAndRepaintsOnlyItsRectangle)
{
    RepaintWatch repaints(*face);
    // The ball's first step is due at once, so time 0 takes it to frame 1 and sets the next step
    // for 50.
    face->refresh(0.0);
    EXPECT_EQ(face->frame, 1) << "the first refresh steps at once";
    EXPECT_EQ(face->nextFrameAt, 50.0);

    // The editor's 33 ms timer: a step on every second refresh, 50 ms after the one that made it.
    const std::vector<std::pair<double, int>> timeline = {{33, 1}, {66, 2}, {99, 2}, {115, 2}, {116, 3}};
    int previous = face->frame;
    for (const auto& [t, expected] : timeline)
    {
        repaints.reset();
        face->refresh(t);
        EXPECT_EQ(face->frame, expected) << "at " << t;
        if (expected != previous)
        {
            ASSERT_EQ(repaints.areas().size(), 1u) << "at " << t;
            // The request has to be exactly the ball's box. A smaller one would leave traces of
            // the last frame, a larger one would repaint more than needed.
            EXPECT_EQ(repaints.areas()[0], ui::faceLayout::ball.rect())
                << "the ball's box, which holds all it draws";
        }
        else
        {
            EXPECT_TRUE(repaints.areas().empty()) << "at " << t;
        }
        EXPECT_EQ(repaints.wholeRequests(), 0);
        previous = expected;
    }

    // Past the 116 + 50 = 166 at which the next step is due. From here each refresh comes 50 later
    // than the last and so makes one step.
    double t = 200.0;
    face->frame = 0;
    for (int i = 0; i < 107; ++i, t += 50.0)
        face->refresh(t);
    EXPECT_EQ(face->frame, 0) << "107 steps bring the ball round";

    // Clipped to the face: a face too small to hold the ball asks for nothing.
    face->setBounds(0, 0, 30, 30);
    // Reset after the resize, because changing the size asks for repaints of its own.
    repaints.reset();
    // The ball is due again at this time, so the empty list comes from clipping its box to the
    // small face, not from a step that was not yet due.
    face->refresh(t + 50.0);
    EXPECT_TRUE(repaints.areas().empty());
}

// ---------------------------------------------------------------------------------------------
// Kept pictures: a full paint copies what did not change at a whole pixel scale, the whole page
// at once when the window paints it. A kept picture blends its antialiased edges onto an opaque
// image, where a direct paint blends them onto the window's: the two may round one step apart,
// never more.

namespace
{
/** A face on busy rows: every lane on with steps of many heights, pads in every state. */
class KeptPictureTest : public FaceTest
{
protected:
    // Replaces the base SetUp instead of calling it first, so the parameters are in place before
    // the face is built. It therefore has to call makeFace itself.
    void SetUp() override
    {
        for (int k = 0; k < tvq::kLanes; ++k)
        {
            setLaneOn(k, true);
            // Spreads the values over 0 to 128 so that neighbouring bars differ: in lane 0 the
            // steps get 0, 37, 74, 111 and then 148 - 129 = 19. Wrong or outdated bars are then
            // easy to tell from right ones.
            for (int s = 0; s < tvq::kSteps; ++s)
                setParam(*proc.parameters().lane(size_t(k)).step[size_t(s)], (s * 37 + k * 11) % 129);
        }
        setParam(*proc.parameters().lane(3).rot, 1); // unlit until the lane has hits
        setParam(*proc.parameters().trigger().on, 1);
        // Runs through the pad values 0 to 3 over and over, so each of the four states is on the
        // page.
        for (int s = 0; s < tvq::kSteps; ++s)
            setParam(*proc.parameters().trigger().pad[size_t(s)], s % 4);
        makeFace();
    }

    /** A face built now on the same processor: its first paint draws everything directly. */
    std::unique_ptr<ui::Face> freshFace()
    {
        auto fresh = std::make_unique<ui::Face>(proc);
        fresh->setLookAndFeel(&look);
        fresh->setSize(face->getWidth(), face->getHeight());
        // The second face has to match the one under test in all that isn't kept by the processor:
        // the views, the ball's frame and the open settings page. Whatever is left out here would
        // show up as a difference between the pictures.
        fresh->views = face->views;
        fresh->frame = face->frame;
        fresh->settingsPage.setVisible(face->settingsPage.isVisible());
        // Set before the refresh, since a new face would otherwise step its ball on the first one
        // and be a frame ahead.
        fresh->nextFrameAt = 1.0e12; // the ball stays where the face under test has it
        fresh->refresh(0.0);
        return fresh;
    }

    juce::Image directPicture(float scale)
    {
        auto fresh = freshFace();
        auto image = renderComponent(*fresh, juce::Colours::transparentBlack, scale);
        // The second face doesn't go through TearDown, so the look is taken off here before the
        // face is destroyed at the end of the function.
        fresh->setLookAndFeel(nullptr);
        return image;
    }

    void refresh()
    {
        // Puts the ball's next step out of reach, so refreshing takes in changes of the processor
        // without moving the ball.
        face->nextFrameAt = 1.0e12;
        face->refresh(0.0);
    }

    /** The face as its window paints it, through the picture it keeps of its page. */
    juce::Image pictureAt(float scale)
    {
        // True the first time and again after makeFace has built another face, which has no parent
        // yet. On later calls the face stays where it is, because adding it anew could throw away
        // the very pictures under test.
        if (face->getParentComponent() != &window)
        {
            window.setSize(face->getWidth(), face->getHeight());
            window.addAndMakeVisible(*face); // from now on its repaints reach the window
        }
        // Paints the window and not the face, so the face is drawn as a child, the way it is in an
        // editor.
        return renderComponent(window, juce::Colours::transparentBlack, scale);
    }

    // Puts all rows on the same step, counted from 1. The steps come after the start, so the
    // refresh that follows finds both.
    void play(int step)
    {
        proc.playState().setPlaying(true);
        for (int row = 0; row < tvq::kRows; ++row)
            proc.playState().setPlayingStep(row, step);
    }

    // Adding the face doesn't hand over ownership. As a member of the derived fixture it is
    // destroyed before the face, and JUCE then merely detaches its children.
    juce::Component window;
};
} // namespace

TEST_F(KeptPictureTest, KeptPicturesPaintWhatADirectPaintDoes)
{
    struct State
    {
        const char* name;
        std::function<void()> set;
    };
    const std::vector<State> states = {
        {"at rest", [] {}},
        {"euclid frames, rests and a lit rotate",
         [this]
         {
             setParam(*proc.parameters().lane(0).hits, 5);
             setParam(*proc.parameters().lane(0).rot, 2);
             setParam(*proc.parameters().lane(3).hits, 3);
             setParam(*proc.parameters().trigger().hits, 3);
         }},
        {"playing in the middle of the page", [this] { play(6); }},
        {"playing where the tag moves to the left", [this] { play(16); }},
        {"playing the first step", [this] { play(1); }},
        {"a lane and the trigger row off",
         [this]
         {
             setLaneOn(2, false);
             setParam(*proc.parameters().trigger().on, 0);
         }},
        {"the settings page open", [this] { face->settingsPage.setVisible(true); }},
    };
    for (const float scale : {1.0f, 2.0f})
        for (const auto& state : states)
        {
            SCOPED_TRACE(juce::String(state.name) + " at scale " + juce::String(scale));
            // Only the face is new here: parameters and playing state from the entries before stay
            // on the processor. The new face starts without kept pictures and with its settings
            // page closed.
            makeFace();
            state.set();
            refresh();
            const auto first = pictureAt(scale); // nothing kept yet: painted directly
            // The first paint finds nothing kept, the second may fill the pictures and the third
            // can copy them. Each has to match the first within one rounding step per colour,
            // which is the tolerance of 1.
            EXPECT_TRUE(samePicture(pictureAt(scale), first, 1)) << "the paint that keeps the pictures";
            EXPECT_TRUE(samePicture(pictureAt(scale), first, 1)) << "a paint from the kept pictures";
            // makeFace replaces this face in the next round, so the look is taken off first, as
            // TearDown does for the last one.
            face->setLookAndFeel(nullptr);
        }
}

TEST_F(KeptPictureTest, AKeptPictureShowsEveryChangeAtOnce)
{
    struct Change
    {
        const char* name;
        // Makes one change to the processor or the face. The changes aren't undone, so later
        // entries start from what the earlier ones left.
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"a step value", [this] { setParam(*proc.parameters().lane(0).step[3], 90); }},
        {"a pad", [this] { setParam(*proc.parameters().trigger().pad[5], 3); }},
        {"a base value", [this] { setParam(*proc.parameters().base(2), 77); }},
        {"a lane's direction", [this] { setParam(*proc.parameters().lane(1).dir, 2); }},
        {"what a lane plays (heading, tags, strip)",
         [this] { setParam(*proc.parameters().lane(2).target, 7); }},
        {"a lane's glide", [this] { setParam(*proc.parameters().lane(0).glide, 250); }},
        {"euclid hits: the frame, the rests and the rotate's light",
         [this] { setParam(*proc.parameters().lane(3).hits, 4); }},
        {"a lane switched off (badge, faded row)", [this] { setLaneOn(1, false); }},
        {"what the trigger row fires", [this] { setParam(*proc.parameters().trigger().fires, 1); }},
        {"the page shown",
         [this]
         {
             // Lengthens the lane to 32 steps before page 1 is shown, with following off so that
             // the page stays.
             setParam(*proc.parameters().lane(0).len, 1);
             face->views[0] = {1, false};
         }},
        {"the host plays", [this] { play(9); }},
        {"the ball's next frame",
         [this]
         {
             // Makes the step due now. The refresh after the change puts the next one out of reach
             // again, so the ball stays on this frame while the pictures are compared.
             face->nextFrameAt = 0.0;
             face->refresh(0.0);
         }},
        {"a notice on the status line", [this] { proc.notices().post("PATTERN 3 LOADED", 60000.0); }},
        {"the settings page opened", [this] { face->settingsPage.setVisible(true); }},
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        makeFace();
        refresh();
        pictureAt(2.0f);
        // The first paint of a new face is direct, so a second one is needed before there is
        // anything kept that could go stale.
        pictureAt(2.0f); // everything kept
        change.make();
        refresh();
        // Drawn after the refresh, because the comparison face copies the views and the ball's
        // frame from the face under test.
        const auto expected = directPicture(2.0f);
        // The first paint would show a picture that wasn't thrown away, the second one that was
        // kept again with wrong content.
        EXPECT_TRUE(samePicture(pictureAt(2.0f), expected, 1)) << "the first paint after the change";
        EXPECT_TRUE(samePicture(pictureAt(2.0f), expected, 1)) << "and from then on";
        face->setLookAndFeel(nullptr);
    }
}

TEST_F(KeptPictureTest, APictureKeptAtOneScaleIsNeverShownAtAnother)
{
    // Down, up, and to a scale that isn't whole, where a full paint doesn't go through kept
    // pictures. A picture stretched from another scale would be blurred and fail the comparison.
    for (const auto& [from, to] : {std::pair{2.0f, 1.0f}, std::pair{1.0f, 2.0f}, std::pair{2.0f, 1.5f}})
    {
        SCOPED_TRACE(juce::String(from) + " to " + juce::String(to));
        makeFace();
        refresh();
        pictureAt(from);
        pictureAt(from);
        // A new face drawn directly at the target scale, so the reference can't contain anything
        // kept at the scale before.
        const auto expected = directPicture(to);
        EXPECT_TRUE(samePicture(pictureAt(to), expected, 1));
        EXPECT_TRUE(samePicture(pictureAt(to), expected, 1));
        face->setLookAndFeel(nullptr);
    }
}
