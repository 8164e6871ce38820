// Undo and redo through the processor: each kind of edit undone and redone as one step, one
// gesture per parameter written, the host's automation and the instance's own switches never
// recorded, the bound, and a loaded project starting a fresh history.

#include "helpers/GestureLog.h"
#include "helpers/InstanceView.h"
#include "helpers/OfflineRun.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestProcessor.h"
#include "patterns/FactoryPatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace
{
// The processors in these tests start from this setup, directly or through onTheFakeClock, so
// edits, ticks and audio blocks happen just where a test makes them.
TestSetup withoutSender()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

/** A drag across steps as the step widget makes it: each step touched opens its own gesture,
    all of them closed when the mouse comes up. */
void dragSteps(TalvaneSeqProcessor& proc, int lane, std::vector<int> values)
{
    auto& row = proc.parameters().lane(lane);
    // The vector must not be longer than the lane has steps. Steps past its end keep their value
    // and get no gesture.
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto& p = *row.step[i];
        p.beginChangeGesture();
        p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(values[i])));
    }
    // Closing in a second loop keeps the gestures overlapping until the last value is written.
    // That overlap is what makes the drag one step: gestures that end before the next one begins,
    // as in a row of setAsGesture calls, count as a step apiece.
    for (size_t i = 0; i < values.size(); ++i)
        row.step[i]->endChangeGesture();
}

// For edits that go through the bank or the transport rather than a parameter gesture. The action
// stays open until this function returns, so whatever the edit writes lands in one step.
void inOneAction(TalvaneSeqProcessor& proc, const std::function<void()>& edit)
{
    const History::ScopedAction action(proc.history());
    edit();
}

// One row of the table of edits. The name labels a failure; the file handed to make holds an
// exported pattern, which just the import row reads.
struct Edit
{
    const char* name;
    std::function<void(TalvaneSeqProcessor&, const juce::File&)> make;
};

/** The bank with something in slots 1 and 3, slot 1 current, as a fixture for bank edits. */
void fillBank(TalvaneSeqProcessor& proc)
{
    // Slot numbers in the code count from zero, so slot 1 is index 0 and slot 3 is index 2. The
    // value 40 stays behind in index 0 when index 2 becomes current and takes 90. The gestures
    // here are recorded, so callers clear the history before they count steps.
    setAsGesture(*proc.parameters().lane(0).step[0], 40);
    proc.patterns().choose(2);
    setAsGesture(*proc.parameters().lane(0).step[0], 90);
    proc.patterns().choose(0);
}
} // namespace

TEST(History, EachKindOfEditIsOneStepUndoneAndRedoneWithAGesturePerWrittenParameter)
{
    // Each row has to change something in the bank fillBank leaves, and has to come out as exactly
    // one step. Bank rows rely on that fixture: index 2 is filled but not current, while 5 and 9
    // are empty.
    const Edit edits[] = {
        {"a drag across four steps",
         [](auto& p, auto&) {
             dragSteps(p, 1, {5, 60, 128, 7});
         }},
        {"a pad drag",
         [](auto& p, auto&)
         {
             auto& pads = p.parameters().trigger().pad;
             for (int i = 0; i < 3; ++i)
             {
                 pads[static_cast<size_t>(i)]->beginChangeGesture();
                 *pads[static_cast<size_t>(i)] = 2;
             }
             // As in dragSteps, the three pad gestures are closed after the last write, so they
             // overlap and form one step.
             for (int i = 0; i < 3; ++i)
                 pads[static_cast<size_t>(i)]->endChangeGesture();
         }},
        {"a cell", [](auto& p, auto&) { setAsGesture(*p.parameters().lane(2).rate, 0); }},
        {"a base value", [](auto& p, auto&) { setAsGesture(*p.parameters().base(3), 17); }},
        {"a slot chosen", [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().choose(2); }); }},
        {"an empty slot chosen", [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().choose(9); }); }},
        {"the current slot cleared", [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().clear(0); }); }},
        {"another slot cleared", [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().clear(2); }); }},
        {"a slot copied onto the current",
         [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().copy(2, 0); }); }},
        {"a slot copied onto an empty one",
         [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().copy(0, 5); }); }},
        {"a factory pattern", [](auto& p, auto&)
         { inOneAction(p, [&] { p.patterns().store(0, factory::pattern(3, p.parameters())); }); }},
        {"a pattern imported",
         [](auto& p, auto& file) { inOneAction(p, [&] { p.patternFiles().import(0, file); }); }},
        {"the chain switched on",
         [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().setChainOn(true); }); }},
        {"a program loaded", [](auto& p, auto&) { p.setCurrentProgram(5); }},
    };

    // The folder has to outlive the loop below, because the import row reads its file there. The
    // processor that exports it is separate, so its values 1 to 6 differ from those in the
    // fixture.
    TemporaryFolder folder;
    const auto file = folder.folder.getChildFile("one.tvqpattern");
    {
        TestProcessor source(withoutSender());
        dragSteps(source, 0, {1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(file.replaceWithText(source.patternFiles().exportText(0)));
    }

    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        // A new processor for each row keeps one edit's leftovers out of the next one's snapshots.
        TestProcessor proc(withoutSender());
        fillBank(proc);
        // Drops the steps the fixture itself recorded, so the count of one further down belongs to
        // the edit alone.
        proc.history().clear();
        const InstanceView before(proc);

        edit.make(proc, file);
        const InstanceView after(proc);
        ASSERT_FALSE(after == before) << "the edit changes something";
        EXPECT_EQ(proc.history().undoSteps(), 1u);
        const auto changed = before.differingFrom(after);

        // The host automates, between the edit and its undo, a base value and a step the edit
        // left alone.
        auto& base = *proc.parameters().base(7);
        // No gesture surrounds this write, which is what marks it as the host's. The ids used
        // below do not all count alike: base(7) is "base_7", while lane(3).step[8] is "l4_s9".
        base.setValueNotifyingHost(base.convertTo0to1(77.0f));
        auto& step = *proc.parameters().lane(3).step[8];
        // The step is automated just where the edit left it alone. Had the edit written it too,
        // undo would rightly put the old value over the 55, and the expectation below would not
        // hold.
        const bool stepUntouched = changed.count("l4_s9") == 0 && base.get() == 77;
        // Taken after the edit, since the automated 55 belongs to the pattern of the slot that is
        // current now. After the row that chooses index 2 this is 2, although the snapshot from
        // before the edit has 0 current.
        const int automatedSlot = proc.patterns().currentSlot();
        if (stepUntouched) step.setValueNotifyingHost(step.convertTo0to1(55.0f));
        const auto& pattern = proc.parameters().patternParameters();
        // A slot's stored pattern lists its values in the order of patternParameters, so the
        // position of the step there is also its index in the slot.
        const auto stepAt =
            static_cast<size_t>(std::find(pattern.begin(), pattern.end(), &step) - pattern.begin());

        // As it was before the edit, but for what the host automated.
        const auto expectBefore = [&](const char* when)
        {
            SCOPED_TRACE(when);
            // Built from the old snapshot plus the automation. With index 2 chosen and undone,
            // index 2 keeps the 55 in its stored pattern, while the live step shows what index 0
            // holds. With the empty index 9 chosen, the old snapshot has no pattern there, so the
            // 55 goes away with the slot.
            InstanceView expected = before;
            expected.values["base_7"] = 77;
            const InstanceView now(proc);
            // A slot the undo empties takes what was automated in it along.
            if (auto& slot = expected.slots[static_cast<size_t>(automatedSlot)];
                stepUntouched && slot.has_value())
            {
                (*slot)[stepAt] = 55;
                // The live parameter shows the 55 just when the undo stayed in the slot that was
                // automated.
                if (proc.patterns().currentSlot() == automatedSlot) expected.values["l4_s9"] = 55;
            }
            EXPECT_TRUE(now == expected);
            EXPECT_EQ(now.values.at("base_7"), 77) << "the host's automation stays";
            EXPECT_TRUE(now.differingFrom(expected).empty());
        };

        {
            // Taken after the host's writes, so the difference to the state after undo is what
            // undo itself wrote. The log starts here too and hears none of the edit's own
            // gestures.
            const InstanceView automated(proc);
            GestureLog log(proc);
            ASSERT_TRUE(proc.history().undo());
            expectBefore("undone");
            // One gesture for each parameter written, and none for the rest: what the edit
            // changed, and a value the host automated in a slot the undo switches away from.
            const auto written = automated.differingFrom(InstanceView(proc));
            EXPECT_EQ(log.byId(log.begun), written);
            EXPECT_EQ(log.byId(log.ended), written);
            // The exception for "l4_s9" covers slot switches: going back from index 2 to index 0
            // replaces the live 55 with index 0's value, though the edit never touched that step.
            for (const auto& [id, n] : written)
                EXPECT_TRUE(changed.count(id) == 1 || id == "l4_s9") << id << " written";
        }
        EXPECT_FALSE(proc.history().canUndo());
        {
            const InstanceView undone(proc);
            GestureLog log(proc);
            ASSERT_TRUE(proc.history().redo());
            const InstanceView redone(proc);
            EXPECT_EQ(redone.values.at("base_7"), 77);
            // Only the parameters the edit changed are held to its result. The whole snapshot
            // would not match, as the automation came after it and redo leaves that in place.
            for (const auto& [id, n] : changed)
                EXPECT_EQ(redone.values.at(id), after.values.at(id)) << id;
            EXPECT_EQ(redone.states, after.states);
            const auto written = undone.differingFrom(redone);
            EXPECT_EQ(log.byId(log.begun), written);
            EXPECT_EQ(log.byId(log.ended), written);
        }
        EXPECT_FALSE(proc.history().canRedo());
        EXPECT_EQ(proc.history().undoSteps(), 1u) << "undo and redo record nothing of their own";
    }
}

TEST(History, ValuesSetWithoutAGestureAreTheHostsAndNotRecorded)
{
    TestProcessor proc(withoutSender());
    auto& step = *proc.parameters().lane(0).step[4];
    // The one recorded edit, from 0 to 30. The 70 that follows has no gesture, so undo goes to 0,
    // not to 30.
    setAsGesture(step, 30);
    step.setValueNotifyingHost(step.convertTo0to1(70.0f)); // the host's automation
    *proc.parameters().base(0) = 12;
    // The end the housekeeping moves after an automated length is no edit of the user's either.
    const auto& lane = proc.parameters().lane(1);
    const int endBefore = lane.last->get();
    *lane.len = 3;
    {
        // The same tick follows a user's length change in a later test and joins that step. Here
        // the length came without a gesture, so the moved end must neither add a step nor be taken
        // back by the undo.
        const History::ScopedFollowUp followUp(proc.history());
        proc.housekeeping().tick();
    }
    // Makes sure the tick did move the end; otherwise the checks after it would hold without
    // testing anything.
    ASSERT_NE(lane.last->get(), endBefore);

    EXPECT_EQ(proc.history().undoSteps(), 1u);
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(step.get(), 0) << "undo puts back the value before the user's edit";
    EXPECT_FALSE(proc.history().canUndo());
    EXPECT_EQ(proc.parameters().base(0)->get(), 12) << "the host's automation stays";
    // Choice 3 of the length is 64 steps, and the undo leaves it as the host set it.
    EXPECT_EQ(lane.lengthSteps(), 64);
    EXPECT_NE(lane.last->get(), endBefore);
}

TEST(History, NothingChangedIsNoStepAndNothingToUndoIsRefused)
{
    TestProcessor proc(withoutSender());
    EXPECT_FALSE(proc.history().undo());
    EXPECT_FALSE(proc.history().redo());
    auto& step = *proc.parameters().lane(0).step[0];
    setAsGesture(step, currentValue(step)); // a click that lands on the value already there
    {
        // An action that opens and closes with no edit inside must leave nothing behind to undo.
        const History::ScopedAction emptyAction(proc.history());
    }
    EXPECT_FALSE(proc.history().canUndo());
}

TEST(History, NestedActionsAreOneStep)
{
    TestProcessor proc(withoutSender());
    {
        const History::ScopedAction outer(proc.history());
        setAsGesture(*proc.parameters().lane(0).step[0], 10);
        {
            const History::ScopedAction inner(proc.history());
            setAsGesture(*proc.parameters().lane(0).step[1], 20);
        }
        // This edit comes after the inner action has closed. It shows that the step ends with the
        // outermost action, since an inner one that ended it would leave this edit as a step of
        // its own.
        setAsGesture(*proc.parameters().lane(0).step[2], 30);
    }
    EXPECT_EQ(proc.history().undoSteps(), 1u);
    proc.history().undo();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(proc.parameters().lane(0).step[static_cast<size_t>(k)]->get(), 0);
}

TEST(History, KeepsTheLatestStepsUpToItsBoundAndDropsTheOldest)
{
    TestProcessor proc(withoutSender());
    auto& step = *proc.parameters().lane(0).step[0];
    const int edits = History::kSteps + 20;
    ASSERT_GE(History::kSteps, 100);
    // The values run from 1 to 128 and wrap, so two edits in a row never set the same value, which
    // would be no step. The first edit sets 2.
    for (int i = 1; i <= edits; ++i)
        setAsGesture(step, i % 128 + 1);

    EXPECT_EQ(proc.history().undoSteps(), static_cast<size_t>(History::kSteps));
    int undone = 0;
    while (proc.history().undo())
        ++undone;
    EXPECT_EQ(undone, History::kSteps);
    // With every kept step undone, the value is the one edit 20 left: 20 % 128 + 1 = 21, whatever
    // the bound is. A bound that dropped the newest steps instead would end elsewhere.
    EXPECT_EQ(step.get(), (edits - History::kSteps) % 128 + 1) << "the oldest 20 edits are gone";
    while (proc.history().redo())
    {
    }
    EXPECT_EQ(step.get(), edits % 128 + 1);
}

TEST(History, ANewEditAfterUndoClearsWhatCouldBeRedone)
{
    TestProcessor proc(withoutSender());
    auto& step = *proc.parameters().lane(0).step[0];
    setAsGesture(step, 10);
    setAsGesture(step, 20);
    proc.history().undo();
    ASSERT_TRUE(proc.history().canRedo());
    // Takes the place of the undone 20. Undoing it therefore leads back to 10, and the 20 can no
    // longer be reached.
    setAsGesture(step, 30);
    EXPECT_FALSE(proc.history().canRedo());
    proc.history().undo();
    EXPECT_EQ(step.get(), 10);
}

TEST(History, LoadingAProjectClearsTheHistoryAndIsNotAStep)
{
    TestProcessor proc(withoutSender());
    juce::MemoryBlock saved;
    setAsGesture(*proc.parameters().lane(0).step[0], 50);
    proc.getStateInformation(saved);
    setAsGesture(*proc.parameters().lane(0).step[0], 60);
    // Leaves the 50 to undo and the 60 to redo, so both checks after the load have something that
    // must have been cleared.
    proc.history().undo();

    proc.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_FALSE(proc.history().canUndo());
    EXPECT_FALSE(proc.history().canRedo());
}

TEST(History, AProgramTheHostSetsFromItsOwnThreadStartsAFreshHistoryAsALoadedProjectDoes)
{
    // Undo writes back only what an edit changed: after the host replaced the pattern, that
    // would lay the edit's old values over the program, a mix of two patterns.
    TestProcessor proc(withoutSender());
    const auto& params = proc.parameters();
    dragSteps(proc, 0, std::vector<int>(params.lane(0).step.size(), 50));
    ASSERT_TRUE(proc.history().canUndo());

    // The separate thread is what makes this the host's call; the same call further down, made on
    // the test's own thread, is recorded as an edit. The join comes first so that the checks see
    // the finished load.
    std::thread host([&] { proc.setCurrentProgram(5); });
    host.join();
    EXPECT_FALSE(proc.history().canUndo());
    EXPECT_FALSE(proc.history().undo());
    // The refused undo must not have laid any of the 50s over the program.
    EXPECT_EQ(params.currentPattern(), factory::pattern(5, params));

    // A program the user picks on the message thread is an edit of its own, undone as one.
    proc.setCurrentProgram(7);
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(params.currentPattern(), factory::pattern(5, params));
}

TEST(History, AnUndoWaitingWhileTheHostLoadsAProjectLaysNothingOverIt)
{
    // The host loads from its own thread while the user presses undo: the undo waits for the
    // load, and then finds the history fresh, not the step it saw before.
    TestProcessor proc(withoutSender());
    const auto& steps = proc.parameters().lane(0).step;
    juce::MemoryBlock project;
    {
        TestProcessor other(withoutSender());
        for (auto* step : other.parameters().lane(0).step)
            setAsGesture(*step, 60);
        other.getStateInformation(project);
    }
    dragSteps(proc, 0, std::vector<int>(steps.size(), 50));
    ASSERT_TRUE(proc.history().canUndo());

    std::atomic<bool> loading{false};
    std::thread host(
        [&]
        {
            // Holding the state lock before the load begins keeps the undo waiting. JUCE's
            // critical section is re-entrant, so the load can take the same lock again on this
            // thread.
            const juce::ScopedLock slowLoad(ProcessorProbe::stateLock(proc));
            // Set once the lock is held, so the test thread cannot reach its undo before that. The
            // sleep then gives it time to arrive and wait; if it comes later, it finds the history
            // already cleared and the result is the same.
            loading = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            proc.setStateInformation(project.getData(), static_cast<int>(project.getSize()));
        });
    while (!loading.load())
        std::this_thread::yield();
    // Returns false although canUndo was true a moment ago. The check for a step has to be made
    // after the wait, not before it.
    EXPECT_FALSE(proc.history().undo());
    host.join();

    for (auto* step : steps)
        EXPECT_EQ(currentValue(*step), 60);
    EXPECT_FALSE(proc.history().canUndo());
}

TEST(History, IsNotSavedWithTheProject)
{
    TestProcessor proc(withoutSender());
    juce::MemoryBlock before, after;
    proc.getStateInformation(before);
    setAsGesture(*proc.parameters().lane(0).step[0], 50);
    // The values are back where they started, but a step to redo is still held. If it went into
    // the saved state, the two blocks would differ.
    proc.history().undo();
    proc.getStateInformation(after);
    EXPECT_EQ(before, after);
}

TEST(History, AShorterLengthMovingTheEndAtTheNextTickIsPartOfTheUsersStep)
{
    TestProcessor proc(withoutSender());
    const auto& lane = proc.parameters().lane(0);
    const int endBefore = lane.last->get();
    setAsGesture(*lane.len, 3); // another length: the housekeeping moves the end with it
    {
        // Within this scope the end the tick moves is added to the step the length gesture made,
        // so the count below stays at one.
        const History::ScopedFollowUp followUp(proc.history());
        proc.housekeeping().tick();
    }
    const int endAfter = lane.last->get();
    ASSERT_NE(endAfter, endBefore);
    EXPECT_EQ(proc.history().undoSteps(), 1u);

    proc.history().undo();
    // The undo changed the length as well, and the housekeeping watches it. The tick is here to
    // show that it does not move the restored end again; the one after the redo does the same for
    // the other direction.
    proc.housekeeping().tick();
    EXPECT_EQ(lane.last->get(), endBefore);
    proc.history().redo();
    proc.housekeeping().tick();
    EXPECT_EQ(lane.last->get(), endAfter) << "redo brings back the end the length moved";
}

namespace
{
// Returned by reference so a test sets the time by assigning to it. The static outlives a test, so
// the time stays where it was last put.
double& fakeNow()
{
    static double ms = 0.0;
    return ms;
}

TestSetup onTheFakeClock()
{
    TestSetup s = withoutSender();
    s.clock = [] { return fakeNow(); };
    return s;
}

// A beat is half a second, or 24000 samples, and four beats make the bar.
constexpr juce::int64 kBar = 96000; // 120 bpm at 48 kHz

/** Plays from `from` to `to` samples in blocks of 512, the message thread following between them. */
void playAndFollow(OfflineRun& run, juce::int64 from, juce::int64 to)
{
    // The blocks are always whole, so the last may run past the end of the range: from 0 to 48000
    // is 94 blocks and ends at 48128.
    for (juce::int64 at = from; at < to; at += 512)
    {
        // The position is in quarter notes: sample 96000 gives 4.0, the first bar line after the
        // start.
        run.head.play(120.0, static_cast<double>(at) / 24000.0);
        run.block(512);
        run.proc.patterns().follow();
    }
}

void chooseAsAClick(TalvaneSeqProcessor& proc, int slot)
{
    inOneAction(proc, [&] { proc.patterns().choose(slot); });
}
} // namespace

TEST(History, EachSlotClickIsItsOwnStepStoppedOrPlaying)
{
    TestProcessor proc(withoutSender());
    fillBank(proc);
    proc.history().clear();
    for (const int slot : {2, 5, 1})
        chooseAsAClick(proc, slot);
    EXPECT_EQ(proc.history().undoSteps(), 3u);
    // The clicks went from 0 to 2, 5 and 1, so the undos visit 5, 2 and 0. The last one also
    // leaves index 0 current for the part that plays.
    for (const int back : {5, 2, 0})
    {
        ASSERT_TRUE(proc.history().undo());
        EXPECT_EQ(proc.patterns().currentSlot(), back);
    }

    // While playing, a click waits for the bar line; each is a step, and undo puts back the wait.
    OfflineRun run(proc);
    proc.history().clear();
    // Two blocks before the click, so that the processor is already playing and the choice is
    // queued rather than made at once.
    playAndFollow(run, 0, 1024);
    chooseAsAClick(proc, 2);
    playAndFollow(run, 1024, 2048);
    ASSERT_EQ(proc.patterns().queuedSlot(), 2);
    chooseAsAClick(proc, 5);
    playAndFollow(run, 2048, 3072);
    ASSERT_EQ(proc.patterns().queuedSlot(), 5);
    // Two steps although no switch has happened yet: what a click changes while playing is the
    // queued slot.
    EXPECT_EQ(proc.history().undoSteps(), 2u);
    ASSERT_TRUE(proc.history().undo());
    playAndFollow(run, 3072, 4096);
    EXPECT_EQ(proc.patterns().queuedSlot(), 2);
    ASSERT_TRUE(proc.history().undo());
    playAndFollow(run, 4096, 5120);
    // Here -1 means that no slot is waiting.
    EXPECT_EQ(proc.patterns().queuedSlot(), -1);
    // Runs across the line at 96000, where a choice still queued would have switched the slot.
    playAndFollow(run, 5120, 2 * kBar);
    EXPECT_EQ(proc.patterns().currentSlot(), 0) << "no switch at the line";
}

TEST(History, UndoingASwitchWhilePlayingSwitchesBackOnTheNextBarLine)
{
    TestProcessor proc(withoutSender());
    fillBank(proc); // slot 1: step 1 at 40, slot 3: at 90
    OfflineRun run(proc);
    proc.history().clear();
    playAndFollow(run, 0, kBar / 2);
    chooseAsAClick(proc, 2);
    // Runs 1024 samples past the line at 96000, so the switch has been made and followed.
    playAndFollow(run, kBar / 2, kBar + 1024);
    ASSERT_EQ(proc.patterns().currentSlot(), 2);
    ASSERT_EQ(proc.parameters().lane(0).step[0]->get(), 90);

    // While playing, the undo of a switch is queued like a click. The old slot and its 40 come
    // back at 192000, and until then the 90 of index 2 stays live.
    ASSERT_TRUE(proc.history().undo());
    playAndFollow(run, kBar + 1024, kBar + 2048);
    EXPECT_EQ(proc.patterns().currentSlot(), 2) << "not mid-bar";
    EXPECT_EQ(proc.patterns().queuedSlot(), 0);
    EXPECT_EQ(proc.parameters().lane(0).step[0]->get(), 90);
    playAndFollow(run, kBar + 2048, 2 * kBar + 1024);
    EXPECT_EQ(proc.patterns().currentSlot(), 0) << "on the next line";
    EXPECT_EQ(proc.parameters().lane(0).step[0]->get(), 40);

    // Redo waits for a line as well, the one at 288000.
    ASSERT_TRUE(proc.history().redo());
    playAndFollow(run, 2 * kBar + 1024, 3 * kBar + 1024);
    EXPECT_EQ(proc.patterns().currentSlot(), 2);
}

TEST(History, TheChainsOwnSwitchesAreNoStepAndADragAcrossOneIsUndoneInItsOwnSlot)
{
    TestProcessor proc(withoutSender());
    fillBank(proc);
    proc.patterns().setChainBars(1);
    // Set before the history is cleared, because switching the chain on can itself be a step. With
    // one bar per slot it goes from index 0 to the next filled slot, index 2, at 96000.
    proc.patterns().setChainOn(true);
    OfflineRun run(proc);
    proc.history().clear();
    playAndFollow(run, 0, kBar / 2);

    // A drag begun in slot 1 that the chain's switch to slot 3 interrupts.
    auto& step = *proc.parameters().lane(0).step[5];
    step.beginChangeGesture();
    step.setValueNotifyingHost(step.convertTo0to1(11.0f));
    // The gesture stays open across the bar line, so the drag begins in index 0 and ends with
    // index 2 current.
    playAndFollow(run, kBar / 2, kBar + 1024);
    ASSERT_EQ(proc.patterns().currentSlot(), 2);
    step.endChangeGesture();

    EXPECT_EQ(proc.history().undoSteps(), 1u) << "the drag, and not the chain's switch";
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(proc.patterns().currentSlot(), 2) << "the chain plays on where it is";
    const auto slot1 = proc.patterns().patternIn(0);
    ASSERT_TRUE(slot1.has_value());
    const auto& pattern = proc.parameters().patternParameters();
    const auto at = static_cast<size_t>(std::find(pattern.begin(), pattern.end(), &step) - pattern.begin());
    // Read from the stored pattern, as index 0 is no longer the live one. The undo has to write
    // there and not into the live step, which now belongs to index 2.
    EXPECT_EQ((*slot1)[at], 0) << "the step goes back in the slot it was dragged in";
}

TEST(History, TheStandalonesTempoAndClockSourceAreSteps)
{
    TestProcessor proc(withoutSender());
    auto& transport = proc.ownTransport();
    inOneAction(proc, [&] { transport.setBpm(133.0); });
    inOneAction(proc, [&] { transport.setClockSource(ClockSource::midiIn); });
    setAsGesture(*proc.parameters().lane(0).step[0], 60);
    EXPECT_EQ(proc.history().undoSteps(), 3u);

    // Parameters and transport settings share one history, so the three undos take back the step
    // value, the clock source and the tempo in turn, each leaving the others alone.
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(proc.parameters().lane(0).step[0]->get(), 0);
    EXPECT_EQ(transport.clockSource(), ClockSource::midiIn);
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(transport.clockSource(), ClockSource::internal);
    EXPECT_EQ(transport.bpm(), 133.0);
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(transport.bpm(), 120.0);
    ASSERT_TRUE(proc.history().redo());
    EXPECT_EQ(transport.bpm(), 133.0);
}

TEST(History, WheelNotchesOnOneControlWithinHalfASecondAreOneStep)
{
    TestProcessor proc(onTheFakeClock());
    auto& step = *proc.parameters().lane(0).step[0];
    auto& other = *proc.parameters().lane(0).step[1];
    const auto notch = [&](juce::RangedAudioParameter& p, double atMs)
    {
        // The time is set before the action opens, so the action and its edit both see it.
        fakeNow() = atMs;
        // Naming the control lets this action join the step before it, if that was made on the
        // same control less than half a second ago.
        const History::ScopedAction action(proc.history(), &p);
        setAsGesture(p, currentValue(p) + 1);
    };
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::RangedAudioParameter*, double>> notches;
        size_t steps;
    };
    // The quick turn spans 900 ms, yet its gaps are 200, 250 and 450 ms: the time counts from the
    // previous notch, not the first. The pause has a gap of 600 ms and splits. In the last row the
    // two notches on the first control are 200 ms apart, but the other control between them keeps
    // them from joining.
    const Case cases[] = {
        {"a quick turn", {{&step, 1000.0}, {&step, 1200.0}, {&step, 1450.0}, {&step, 1900.0}}, 1},
        {"a pause", {{&step, 1000.0}, {&step, 1200.0}, {&step, 1800.0}}, 2},
        {"another control between", {{&step, 1000.0}, {&other, 1100.0}, {&step, 1200.0}}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        setAsGesture(step, 0);
        setAsGesture(other, 0);
        proc.history().clear();
        for (const auto& [p, ms] : c.notches)
            notch(*p, ms);
        EXPECT_EQ(proc.history().undoSteps(), c.steps);
        // A joined step has to hold the value from before its first notch, so undoing everything
        // ends at 0 however the notches were grouped.
        while (proc.history().undo())
        {
        }
        EXPECT_EQ(step.get(), 0);
        EXPECT_EQ(other.get(), 0);
    }

    // A click between notches is a step of its own, and the notches after it another.
    proc.history().clear();
    notch(step, 5000.0);
    setAsGesture(step, 50);
    // Just 100 ms after the previous notch on this control, but the click in between was a step
    // without a control named, so this one starts afresh.
    notch(step, 5100.0);
    EXPECT_EQ(proc.history().undoSteps(), 3u);
}

TEST(History, AStateLoadedDuringADragLeavesNoStepAndNoGestureOpen)
{
    TestProcessor proc(withoutSender());
    juce::MemoryBlock saved;
    proc.getStateInformation(saved);
    // A step from before the load, which must be gone afterwards along with the interrupted drag.
    setAsGesture(*proc.parameters().lane(1).step[0], 33);

    GestureLog log(proc);
    auto& step = *proc.parameters().lane(0).step[0];
    step.beginChangeGesture();
    step.setValueNotifyingHost(step.convertTo0to1(70.0f));
    proc.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // The drag goes on after the load as if the mouse were still down. Neither this value nor the
    // closing gesture may start a step.
    step.setValueNotifyingHost(step.convertTo0to1(71.0f));
    step.endChangeGesture();

    EXPECT_FALSE(proc.history().canUndo()) << "nothing from before the load, and not the drag across it";
    EXPECT_FALSE(proc.history().canRedo());
    // The load may not leave a gesture open, nor close one that the drag will close itself.
    EXPECT_EQ(log.begun, log.ended);
    setAsGesture(*proc.parameters().lane(2).step[0], 9);
    EXPECT_EQ(proc.history().undoSteps(), 1u) << "the history works on after the load";
}
