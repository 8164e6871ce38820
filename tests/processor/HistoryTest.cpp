// Undo and redo through the processor: each kind of edit undone and redone as one step, one
// gesture per parameter written, the host's automation and the instance's own switches never
// recorded, the bound, and a loaded project starting a fresh history.

#include "helpers/GestureLog.h"
#include "helpers/InstanceView.h"
#include "helpers/TestProcessor.h"
#include "patterns/FactoryPatterns.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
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
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto& p = *row.step[i];
        p.beginChangeGesture();
        p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(values[i])));
    }
    for (size_t i = 0; i < values.size(); ++i)
        row.step[i]->endChangeGesture();
}

void inOneAction(TalvaneSeqProcessor& proc, const std::function<void()>& edit)
{
    const History::ScopedAction action(proc.history());
    edit();
}

struct Edit
{
    const char* name;
    std::function<void(TalvaneSeqProcessor&, const juce::File&)> make;
};

/** The bank with something in slots 1 and 3, slot 1 current, as a fixture for bank edits. */
void fillBank(TalvaneSeqProcessor& proc)
{
    setAsGesture(*proc.parameters().lane(0).step[0], 40);
    proc.patterns().choose(2);
    setAsGesture(*proc.parameters().lane(0).step[0], 90);
    proc.patterns().choose(0);
}
} // namespace

TEST(History, EachKindOfEditIsOneStepUndoneAndRedoneWithAGesturePerWrittenParameter)
{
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
        {"a factory pattern",
         [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().store(0, factory::pattern(3, p.parameters())); }); }},
        {"a pattern imported",
         [](auto& p, auto& file) { inOneAction(p, [&] { p.patternFiles().import(0, file); }); }},
        {"the chain switched on",
         [](auto& p, auto&) { inOneAction(p, [&] { p.patterns().setChainOn(true); }); }},
        {"a program loaded", [](auto& p, auto&) { p.setCurrentProgram(5); }},
    };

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
        TestProcessor proc(withoutSender());
        fillBank(proc);
        proc.history().clear();
        const InstanceView before(proc);

        edit.make(proc, file);
        const InstanceView after(proc);
        ASSERT_FALSE(after == before) << "the edit changes something";
        EXPECT_EQ(proc.history().undoSteps(), 1u);
        const auto changed = before.differingFrom(after);

        {
            GestureLog log(proc);
            ASSERT_TRUE(proc.history().undo());
            EXPECT_TRUE(InstanceView(proc) == before);
            EXPECT_EQ(log.byId(log.begun), changed)
                << "one gesture for each parameter written, and none for the rest";
            EXPECT_EQ(log.byId(log.ended), changed);
        }
        EXPECT_FALSE(proc.history().canUndo());
        {
            GestureLog log(proc);
            ASSERT_TRUE(proc.history().redo());
            EXPECT_TRUE(InstanceView(proc) == after);
            EXPECT_EQ(log.byId(log.begun), changed);
            EXPECT_EQ(log.byId(log.ended), changed);
        }
        EXPECT_FALSE(proc.history().canRedo());
        EXPECT_EQ(proc.history().undoSteps(), 1u) << "undo and redo record nothing of their own";
    }
}

TEST(History, ValuesSetWithoutAGestureAreTheHostsAndNotRecorded)
{
    TestProcessor proc(withoutSender());
    auto& step = *proc.parameters().lane(0).step[4];
    setAsGesture(step, 30);
    step.setValueNotifyingHost(step.convertTo0to1(70.0f)); // the host's automation
    *proc.parameters().base(0) = 12;
    // The end the housekeeping moves after an automated length is no edit of the user's either.
    const auto& lane = proc.parameters().lane(1);
    const int endBefore = lane.last->get();
    *lane.len = 3;
    {
        const History::ScopedFollowUp followUp(proc.history());
        proc.housekeeping().tick();
    }
    ASSERT_NE(lane.last->get(), endBefore);

    EXPECT_EQ(proc.history().undoSteps(), 1u);
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(step.get(), 0) << "undo puts back the value before the user's edit";
    EXPECT_FALSE(proc.history().canUndo());
}

TEST(History, NothingChangedIsNoStepAndNothingToUndoIsRefused)
{
    TestProcessor proc(withoutSender());
    EXPECT_FALSE(proc.history().undo());
    EXPECT_FALSE(proc.history().redo());
    auto& step = *proc.parameters().lane(0).step[0];
    setAsGesture(step, currentValue(step)); // a click that lands on the value already there
    {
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
    for (int i = 1; i <= edits; ++i)
        setAsGesture(step, i % 128 + 1);

    EXPECT_EQ(proc.history().undoSteps(), static_cast<size_t>(History::kSteps));
    int undone = 0;
    while (proc.history().undo())
        ++undone;
    EXPECT_EQ(undone, History::kSteps);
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
    proc.history().undo();

    proc.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_FALSE(proc.history().canUndo());
    EXPECT_FALSE(proc.history().canRedo());
}

TEST(History, IsNotSavedWithTheProject)
{
    TestProcessor proc(withoutSender());
    juce::MemoryBlock before, after;
    proc.getStateInformation(before);
    setAsGesture(*proc.parameters().lane(0).step[0], 50);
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
        const History::ScopedFollowUp followUp(proc.history());
        proc.housekeeping().tick();
    }
    const int endAfter = lane.last->get();
    ASSERT_NE(endAfter, endBefore);
    EXPECT_EQ(proc.history().undoSteps(), 1u);

    proc.history().undo();
    proc.housekeeping().tick();
    EXPECT_EQ(lane.last->get(), endBefore);
    proc.history().redo();
    proc.housekeeping().tick();
    EXPECT_EQ(lane.last->get(), endAfter) << "redo brings back the end the length moved";
}
