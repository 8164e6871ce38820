/*
 * Runs copy, paste, randomise and clear on a test processor's rows and checks the resulting
 * parameter values, the notice text and the gestures a host would record. Rows 0 to 3 are the
 * lanes shown as LANE 1 to 4, and row 4 is the trigger row. Copy, paste and random act on the row
 * chosen with selectRow, so the tests select first; clear takes its row as an argument. Tests
 * create a HostLog after their set-up, so it counts only the action that follows. Notices expire
 * by a clock that the tests move by hand.
 */
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/face/Face.h"
#include "editor/face/FaceActions.h"
#include "editor/look/Look.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

using namespace widgettest;
using ui::clearRow;
using ui::copyRow;
using ui::pasteRow;
using ui::randomiseRow;

namespace
{
/** The actions' counter time, moved only by the test. */
struct ActionClock
{
    // Returns a reference so that a test can advance the time in place, as in now() += 3999.0.
    static double& now()
    {
        // Set up once per process and not reset between tests, so time added by one test carries
        // into the next. Expected times are therefore written relative to now(), not to 50000.
        static double ms = 50000.0;
        return ms;
    }
    static double read() { return now(); }
};

// Passed straight to the processor's constructor, so the held clock is in place before any notice
// is posted.
TestSetup heldClock()
{
    TestSetup s;
    s.clock = &ActionClock::read;
    s.runSender = false;
    return s;
}

/** Every value of a row's copied parameters, in their order. */
std::vector<int> rowValues(TalvaneSeqProcessor& proc, int row)
{
    // The position in this vector is the parameter's position in patternParameters(). Tests rely
    // on that to compare two rows index by index and to match a value with its parameter.
    std::vector<int> values;
    for (auto* p : proc.parameters().row(row).patternParameters())
        values.push_back(currentValue(*p));
    return values;
}

// Each test gets a new processor from this fixture, so clipboard, notices and undo history start
// afresh; only ActionClock is shared.
class FaceActions : public ::testing::Test
{
protected:
    FaceActions()
        : proc(heldClock())
    {
    }

    /** Lane 1 set apart from the defaults in every copied setting. */
    void shapeLaneOne()
    {
        // Lane 1 is index 0. The steps get (n * 7) % 129, which stays within 0 to 128 and gives 64
        // different values because 7 and 129 share no factor: index 1 gets 7, index 19 gets 133 %
        // 129 = 4. A step pasted into the wrong place therefore shows up as a wrong value.
        auto& l = proc.parameters().lane(0);
        setParam(*l.dir, 2);
        setParam(*l.off, 1);
        setParam(*l.len, 2);
        proc.housekeeping().tick(); // the length's watch runs before the end is set
        setParam(*l.first, 3);
        setParam(*l.last, 16);
        setParam(*l.rate, 4);
        setParam(*l.glide, 120);
        setParam(*l.hits, 5);
        setParam(*l.rot, 2);
        for (int n = 0; n < tvq::kSteps; ++n)
            setParam(*l.step[size_t(n)], (n * 7) % 129);
        setParam(*l.chance, 65);
        setParam(*l.condition, 3);
        setParam(*l.swing, 62);
    }

    // Depends on the clock: the text turns empty once the notice's time is up. Tests that want the
    // last notice whatever the time read latest() instead.
    juce::String shownNotice() const { return proc.notices().current(); }

    TestProcessor proc;
};
} // namespace

TEST_F(FaceActions, CopyLaneOneAndPasteIntoLaneThree)
{
    shapeLaneOne();
    // Target and on are not part of the copied pattern. They are set to values that the paste must
    // leave alone.
    setParam(*proc.parameters().lane(2).target, 7);
    setParam(*proc.parameters().lane(2).on, 0);
    proc.housekeeping().tick(); // the watches have seen the settings as they stand

    proc.settings().selectRow(0);
    copyRow(proc);
    EXPECT_EQ(shownNotice(), "LANE 1 COPIED");
    EXPECT_FALSE(proc.clipboard().empty());
    EXPECT_EQ(proc.clipboard().values().getType().toString(), "Lane");
    EXPECT_TRUE(proc.clipboard().fits(0)) << "a lane's copy pastes into lanes";
    // Step keys count from 1, so "s2" is step index 1, which shapeLaneOne set to (1 * 7) % 129 =
    // 7.
    EXPECT_EQ(static_cast<int>(proc.clipboard().values()["s2"]), 7) << "named without the row prefix";
    EXPECT_EQ(static_cast<int>(proc.clipboard().values()["glide"]), 120);

    proc.settings().selectRow(2);
    // Must be read before the paste, since it decides below which parameters should have been
    // sent.
    const auto before = rowValues(proc, 2);
    HostLog log(proc);
    pasteRow(proc);

    EXPECT_EQ(rowValues(proc, 2), rowValues(proc, 0));
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).target), 7) << "keeps its own control";
    EXPECT_FALSE(proc.parameters().lane(2).on->get()) << "and its on switch";

    // One gesture for each parameter that changed, none for the others.
    const auto params = proc.parameters().row(2).patternParameters();
    for (size_t i = 0; i < params.size(); ++i)
    {
        // A parameter of lane 3 that already held lane 1's value expects no gesture; one that
        // differed expects exactly one begin and one end.
        const int expected = before[i] != rowValues(proc, 0)[i] ? 1 : 0;
        EXPECT_EQ(log.begins(params[i]), expected) << params[i]->getParameterID();
        EXPECT_EQ(log.ends(params[i]), expected) << params[i]->getParameterID();
    }
    EXPECT_EQ(log.writesOutsideGesture(), 0);

    EXPECT_EQ(shownNotice(), "PASTED INTO LANE 3");
    // The end of the notice is exclusive: at 3999 ms it still shows, and 1 ms later, at exactly
    // 4000, it is gone.
    ActionClock::now() += 3999.0;
    EXPECT_EQ(shownNotice(), "PASTED INTO LANE 3");
    ActionClock::now() += 1.0;
    EXPECT_EQ(shownNotice(), "") << "a notice lasts 4 s";

    // The housekeeping tick that follows must not take the pasted length for a user's change
    // and move the pasted end after it.
    proc.housekeeping().tick();
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).last), 16);
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).len), 2);
}

// Pad index 19 is the twentieth pad, the last one inside an end of 20. After the copy, the row is
// cleared and its length and end are set to other values, so the paste has to bring back each of
// them. The row stays selected throughout, so pasteRow needs no new selection.
TEST_F(FaceActions, PastingTheTriggerRowMovesItsSettingsAndPads)
{
    setParam(*proc.parameters().trigger().fires, 2);
    setParam(*proc.parameters().trigger().len, 1);
    setParam(*proc.parameters().trigger().last, 20);
    setParam(*proc.parameters().trigger().pad[19], 3);
    setParam(*proc.parameters().trigger().padGroove[19], 9);
    setParam(*proc.parameters().trigger().swing, 70);
    proc.settings().selectRow(4);
    copyRow(proc);
    EXPECT_EQ(shownNotice(), "TRIGGER ROW COPIED");
    EXPECT_TRUE(proc.clipboard().fits(tvq::kTrigRow));
    const auto copied = rowValues(proc, 4);

    clearRow(proc, 4);
    setParam(*proc.parameters().trigger().len, 0);
    setParam(*proc.parameters().trigger().last, 16);
    // Lets the length's watch take in the change to 0 before the paste. The tick after the paste
    // then has only the pasted length to react to, and the end must still be 20.
    proc.housekeeping().tick();
    pasteRow(proc);
    EXPECT_EQ(rowValues(proc, 4), copied);
    EXPECT_EQ(currentValue(*proc.parameters().trigger().padGroove[19]), 9) << "with the pads' groove";
    EXPECT_EQ(currentValue(*proc.parameters().trigger().swing), 70);
    EXPECT_EQ(shownNotice(), "PASTED INTO THE TRIGGER ROW");
    proc.housekeeping().tick();
    EXPECT_EQ(currentValue(*proc.parameters().trigger().last), 20);
}

TEST_F(FaceActions, PasteRefusesNothingAndTheOtherKind)
{
    // One row of the table per refusal. copyRowIndex is read only when copyFirst is true.
    struct Case
    {
        const char* name;
        bool copyFirst;
        int copyRowIndex;
        int pasteInto;
        const char* notice;
    };
    const Case cases[] = {
        {"nothing copied yet", false, 0, 1, "NOTHING COPIED YET"},
        {"lane onto the trigger row", true, 1, 4,
         "STEPS AND TRIGGERS DON'T MIX: COPY A LANE OF THE SAME KIND"},
        {"trigger row onto a lane", true, 4, 0, "STEPS AND TRIGGERS DON'T MIX: COPY A LANE OF THE SAME KIND"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new processor for each case, because the clipboard belongs to the processor and a copy
        // left from the case before would change the outcome.
        TestProcessor fresh(heldClock());
        setParam(*fresh.parameters().lane(1).step[0], 99);
        setParam(*fresh.parameters().trigger().pad[0], 2);
        if (c.copyFirst)
        {
            fresh.settings().selectRow(c.copyRowIndex);
            copyRow(fresh);
        }
        fresh.settings().selectRow(c.pasteInto);
        const auto before = rowValues(fresh, c.pasteInto);
        HostLog log(fresh);
        pasteRow(fresh);
        EXPECT_EQ(rowValues(fresh, c.pasteInto), before);
        EXPECT_EQ(log.totalWrites(), 0);
        EXPECT_EQ(log.totalBegins(), 0);
        EXPECT_EQ(fresh.notices().latest(), c.notice);
        // The clock stands still between the paste and this check, so the two times can be
        // compared exactly.
        EXPECT_EQ(fresh.notices().shownUntil(), ActionClock::now() + 4000.0);
    }
}

TEST_F(FaceActions, PasteOntoAnUnchangedRowSendsNothingButSaysSo)
{
    shapeLaneOne();
    proc.settings().selectRow(0);
    copyRow(proc);
    // Removes the copy's notice, so the text checked at the end can only come from the paste.
    proc.notices().clear();
    HostLog log(proc);
    pasteRow(proc);
    EXPECT_EQ(log.totalBegins(), 0);
    EXPECT_EQ(log.totalWrites(), 0);
    EXPECT_EQ(shownNotice(), "PASTED INTO LANE 1");
}

// The first Face is destroyed at the end of the inner block while the processor lives on. The
// second one must find the copy there, offer its paste button and paste into lane 4.
TEST_F(FaceActions, ClipboardIsTheInstancesAndOutlivesTheEditor)
{
    shapeLaneOne();
    ui::Look look;
    {
        ui::Face face(proc);
        proc.settings().selectRow(0);
        copyRow(proc);
    }
    ui::Face reopened(proc);
    proc.settings().selectRow(3);
    reopened.refresh(0.0);
    EXPECT_TRUE(reopened.pasteButton.isEnabled());
    pasteRow(proc);
    EXPECT_EQ(rowValues(proc, 3), rowValues(proc, 0));
}

TEST_F(FaceActions, RandomRewritesAllSixtyFourStepsInRange)
{
    // All steps start from 64, a single known value, so a changed step can be told by comparing it
    // with 64 alone.
    setParam(*proc.parameters().lane(1).len, 0); // 16 steps: the hidden ones are drawn all the same
    for (auto* step : proc.parameters().lane(1).step)
        setParam(*step, 64);
    const auto otherSettings = [this]
    {
        auto v = rowValues(proc, 1);
        // Keeps the first nine values, so it relies on the steps starting at the tenth place in
        // patternParameters(). A setting added ahead of them means changing this number.
        v.resize(9); // everything but the steps
        return v;
    };
    const auto settingsBefore = otherSettings();

    proc.settings().selectRow(1);
    // A fixed seed makes the draws repeatable, so the counts below don't vary between runs.
    juce::Random random(1234);
    HostLog log(proc);
    randomiseRow(proc, random);

    int changedBeyond16 = 0;
    for (int n = 0; n < tvq::kSteps; ++n)
    {
        auto* step = proc.parameters().lane(1).step[size_t(n)];
        const int v = currentValue(*step);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 128);
        // A step that happens to draw 64 again is unchanged and must not be sent.
        EXPECT_EQ(log.begins(step), v != 64 ? 1 : 0);
        if (n >= 16 && v != 64) ++changedBeyond16;
    }
    // There are 48 steps past the sixteenth; requiring more than 40 leaves room for a few that
    // draw 64 again.
    EXPECT_GT(changedBeyond16, 40) << "steps 17 to 64 are drawn too";
    EXPECT_EQ(otherSettings(), settingsBefore) << "nothing but the steps changes";
    EXPECT_EQ(log.writesOutsideGesture(), 0);
    EXPECT_TRUE(proc.notices().latest().isEmpty()) << "random posts no notice";
    EXPECT_EQ(log.written().size(), size_t(log.totalBegins())) << "each step is one gesture";
}

TEST_F(FaceActions, RandomDrawsLanesAndPadsWithTheirOwnOdds)
{
    // Many clicks with fixed seeds: lanes off a quarter of the time and otherwise spread over
    // 1 to 128; pads off 45 %, on 40 %, fast 10 %, cut 5 %.
    std::map<int, int> lane, pads;
    // Even clicks draw lane 1 and odd ones the trigger row, 30 clicks of 64 values each, which
    // gives 1920 draws per kind.
    for (int click = 0; click < 60; ++click)
    {
        juce::Random random(click + 1);
        proc.settings().selectRow(click % 2 == 0 ? 0 : 4);
        randomiseRow(proc, random);
        if (click % 2 == 0)
            for (auto* step : proc.parameters().lane(0).step)
                ++lane[currentValue(*step)];
        else
            for (auto* pad : proc.parameters().trigger().pad)
                ++pads[currentValue(*pad)];
    }
    const double laneDraws = 30 * 64, padDraws = 30 * 64;
    // With the tolerance, 415 to 568 zeros among the 1920 draws pass.
    EXPECT_NEAR(lane[0] / laneDraws, 0.25 + 0.75 / 128, 0.04);
    EXPECT_GE(lane.begin()->first, 0);
    // The map is sorted by key, so its first and last entries hold the smallest and largest value
    // drawn.
    EXPECT_LE(lane.rbegin()->first, 128);
    EXPECT_GT(lane.size(), 100u) << "the values spread over the range";
    EXPECT_NEAR(pads[0] / padDraws, 0.45, 0.04);
    EXPECT_NEAR(pads[1] / padDraws, 0.40, 0.04);
    EXPECT_NEAR(pads[2] / padDraws, 0.10, 0.03);
    EXPECT_NEAR(pads[3] / padDraws, 0.05, 0.02);
    // Reading pads[0] to pads[3] above would insert any missing key, so four entries here mean
    // that no other value was drawn; the shares above prove that each of the four was.
    EXPECT_EQ(pads.size(), 4u) << "never outside off, on, fast, cut";
}

TEST_F(FaceActions, ClearEmptiesTheButtonsOwnRowOnly)
{
    for (int r : {0, 2})
    {
        setParam(*proc.parameters().lane(size_t(r)).step[5], 70);
        setParam(*proc.parameters().lane(size_t(r)).hits, 3);
        setParam(*proc.parameters().lane(size_t(r)).rot, 2);
    }
    // Row 0 is selected while row 2 is cleared, so a clear that used the selection would fail the
    // checks below.
    proc.settings().selectRow(0);
    clearRow(proc, 2);
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).step[5]), 0);
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).hits), 0);
    EXPECT_EQ(currentValue(*proc.parameters().lane(2).rot), 2) << "rotate keeps its value";
    EXPECT_EQ(currentValue(*proc.parameters().lane(0).step[5]), 70)
        << "the selected row is not the one cleared";
    EXPECT_TRUE(proc.notices().latest().isEmpty());

    setParam(*proc.parameters().trigger().pad[9], 1);
    setParam(*proc.parameters().trigger().hits, 4);
    clearRow(proc, 4);
    for (auto* pad : proc.parameters().trigger().pad)
        EXPECT_EQ(currentValue(*pad), 0);
    EXPECT_EQ(currentValue(*proc.parameters().trigger().hits), 0);

    // Clearing what is clear says nothing to the host.
    for (int row : {2, 4})
    {
        HostLog log(proc);
        clearRow(proc, row);
        EXPECT_EQ(log.totalBegins(), 0) << row;
        EXPECT_EQ(log.totalWrites(), 0) << row;
    }
}

TEST_F(FaceActions, ClearTakesTheRowsGrooveAwayAndRandomLeavesIt)
{
    const auto& params = proc.parameters();
    const auto grooveRow = [&](int row)
    {
        const auto& r = params.row(row);
        setParam(*r.chance, 40);
        setParam(*r.condition, 2);
        setParam(*r.swing, 70);
        // Only the trigger row has a groove per pad; lanes have just chance, condition and swing
        // set here.
        if (r.isTrigger) setParam(*r.padGroove[3], 14);
    };
    const auto grooveOf = [&](int row)
    {
        std::vector<int> values;
        for (auto* p : params.row(row).grooveParameters())
            values.push_back(currentValue(*p));
        return values;
    };
    for (const int row : {1, tvq::kTrigRow})
    {
        SCOPED_TRACE(row);
        grooveRow(row);
        // Taken before both actions: random must leave these values as they are, and undoing the
        // clear must bring them back.
        const auto grooved = grooveOf(row);

        // Random draws new steps or pads: the groove that shapes them stays.
        proc.settings().selectRow(row);
        juce::Random random(7);
        randomiseRow(proc, random);
        EXPECT_EQ(grooveOf(row), grooved);

        // Clear leaves a row that plays straight again, as one undo step.
        const auto steps = proc.history().undoSteps();
        clearRow(proc, row);
        for (auto* p : params.row(row).grooveParameters())
            EXPECT_EQ(currentValue(*p), defaultValue(*p)) << p->getParameterID();
        EXPECT_EQ(proc.history().undoSteps(), steps + 1);
        // A single undo has to restore the whole groove, which also leaves the row grooved when
        // the loop moves on.
        proc.history().undo();
        EXPECT_EQ(grooveOf(row), grooved);
    }
    EXPECT_EQ(currentValue(*params.lane(0).chance), 100) << "other rows keep theirs";
}

TEST_F(FaceActions, FaceButtonsRunTheActions)
{
    ui::Face face(proc);
    const auto click = [](juce::Button& b)
    {
        auto& c = static_cast<juce::Component&>(b); // the button's own handlers are protected
        // A JUCE button fires on release, and only after a press, so both events are sent at a
        // point inside it.
        c.mouseDown(mouseAt(b, {2.0f, 2.0f}));
        c.mouseUp(mouseAt(b, {2.0f, 2.0f}));
    };
    setParam(*proc.parameters().lane(0).step[0], 42);
    proc.settings().selectRow(0);
    click(face.copyButton);
    EXPECT_EQ(proc.notices().latest(), "LANE 1 COPIED");
    proc.settings().selectRow(1);
    click(face.pasteButton);
    EXPECT_EQ(currentValue(*proc.parameters().lane(1).step[0]), 42);
    click(*face.rows[1].clearButton);
    EXPECT_EQ(currentValue(*proc.parameters().lane(1).step[0]), 0);

    HostLog log(proc);
    click(face.randomButton);
    // No seeded generator is passed through the button, so the bound is loose: from a cleared lane
    // about three quarters of the 64 steps, some 48, should change.
    EXPECT_GT(log.totalBegins(), 30) << "random drew new steps for lane 2";
    EXPECT_EQ(log.writesOutsideGesture(), 0);
}
