// The face's controls from the keyboard: each key's edit is one host gesture and one undo step,
// as a mouse's is; the arrows move along a row and turn its page; values are typed into cells,
// clamped and said when out of range; keys the face does not use go on to the host.

#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/face/Face.h"
#include "editor/widgets/Cell.h"
#include "editor/widgets/Drop.h"
#include "editor/widgets/MapCell.h"
#include "editor/widgets/Pads.h"
#include "editor/widgets/Patterns.h"
#include "editor/widgets/Steps.h"

#include "editor/EditorTestSupport.h"
#include "editor/FaceTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace widgettest;

namespace
{

const juce::KeyPress up{juce::KeyPress::upKey}, down{juce::KeyPress::downKey};
const juce::KeyPress left{juce::KeyPress::leftKey}, right{juce::KeyPress::rightKey};
const juce::KeyPress home{juce::KeyPress::homeKey}, end{juce::KeyPress::endKey};
const juce::KeyPress enter{juce::KeyPress::returnKey}, space{juce::KeyPress::spaceKey};
const juce::KeyPress escape{juce::KeyPress::escapeKey}, deleteKey{juce::KeyPress::deleteKey};
// The third argument is the key's text character. Zero stands for none, and JUCE's comparison then
// matches on key code and modifiers alone.
const juce::KeyPress shiftUp{juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0};
const juce::KeyPress shiftDown{juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0};
// commandModifier is Ctrl on Windows and Linux but the Command key on macOS, so these two follow
// the platform's own shortcut key.
const juce::KeyPress ctrlEnd{juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0};
const juce::KeyPress ctrlHome{juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0};
const juce::KeyPress shiftF10{juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0};

/** A key's edit: it wrote only `parameter`, as one gesture, and is one step to undo. */
void expectOneEdit(TalvaneSeqProcessor& proc, const HostLog& log, const juce::RangedAudioParameter* parameter,
                   size_t stepsBefore)
{
    // Both counts are needed: one gesture on this parameter and one in total together prove that
    // no other parameter was opened. The log must be created after the test has set its starting
    // value, or that write would be counted too.
    EXPECT_EQ(log.begins(parameter), 1);
    EXPECT_EQ(log.ends(parameter), 1);
    EXPECT_EQ(log.totalBegins(), 1) << "nothing else is touched";
    EXPECT_EQ(log.writesOutsideGesture(), 0);
    // The caller reads stepsBefore just ahead of the key. This check suits only keys that change
    // the value, as one that leaves it alone opens no gesture.
    EXPECT_EQ(proc.history().undoSteps(), stepsBefore + 1);
}

class Keyboard : public RowWidgetTest
{
protected:
    // Steps count from 1 as on the face, while the array and the column elements count from 0:
    // step(3) is the parameter behind columns.element(2) on the first page.
    juce::AudioParameterInt& step(int n)
    {
        return *proc.parameters().lane(0).step[static_cast<size_t>(n - 1)];
    }
};
} // namespace

TEST_F(Keyboard, KeysOnAStepSetItAsOneGestureAndOneUndoStepEach)
{
    ui::View view;
    ui::Steps steps(proc, 0, &view);
    steps.setSize(900, 134);
    struct Case
    {
        const char* name;
        // So 65 is a shown 64, and the lowest note value, a shown 0, is stored as 1.
        int before; // the step's parameter: 0 off, else the face's value + 1
        juce::KeyPress key;
        int after;
    };
    // The limits are in stored values. Shift+Down from 5 would reach -5 and stops at 0, which is
    // off, while Home goes to 1, the face's 0, and so never turns the step off.
    const Case cases[] = {
        {"up", 65, up, 66},
        {"shift up by ten", 65, shiftUp, 75},
        {"down", 65, down, 64},
        {"shift down by ten, no lower than off", 5, shiftDown, 0},
        {"up from off to 0", 0, up, 1},
        {"down from 0 to off", 1, down, 0},
        {"home to 0", 90, home, 1},
        {"end to 127", 12, end, 128},
        {"up stays at 127", 128, up, 128},
        {"delete turns it off", 40, deleteKey, 0},
        {"backspace too", 40, juce::KeyPress(juce::KeyPress::backspaceKey), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(step(3), c.before);
        // Made anew for each case and after setParam, so it holds nothing but what the key does.
        HostLog log(proc);
        const auto steps0 = proc.history().undoSteps();
        // The key counts as taken even when the value is already at its limit, so Up at 128 does
        // not fall through to the host.
        ASSERT_TRUE(steps.columns.element(2).keyPressed(c.key));
        EXPECT_EQ(step(3).get(), c.after);
        if (c.after != c.before)
        {
            expectOneEdit(proc, log, &step(3), steps0);
            // One undo must bring back the whole move, for example 75 to 65 after Shift+Up, not a
            // part of it.
            proc.history().undo();
            EXPECT_EQ(step(3).get(), c.before);
        }
        else
        {
            EXPECT_EQ(log.totalBegins(), 0) << "no change, nothing said";
        }
    }
    // What the face does not use goes on: the element does not take it.
    EXPECT_FALSE(steps.columns.element(2).keyPressed(juce::KeyPress('q')));
    EXPECT_FALSE(steps.columns.element(2).keyPressed(space)) << "the Standalone's space bar plays";
}

TEST_F(Keyboard, TheArrowsMoveAlongTheRowAndItsPageFollows)
{
    // The second argument is an index, not a count: the row has 16 << index steps, so 1 gives two
    // pages of 16.
    setLength(0, 1); // 32 steps
    ui::View view;
    // Following starts on, so that the check after focus() shows the keyboard switching it off.
    view.follow = true;
    ui::Steps steps(proc, 0, &view);
    steps.setSize(900, 134);
    OnScreen screen(steps);

    // Where the keyboard goes shows as the one step Tab finds (that it is focused, a window test shows).
    steps.columns.focus(14);
    EXPECT_EQ(steps.columns.active(), 14);
    EXPECT_FALSE(view.follow) << "the page stays where the keyboard works";
    struct Move
    {
        juce::KeyPress key;
        int page, column;
    };
    // The moves form one walk: each starts where the one before it ended, so the order of the
    // entries matters. The walk begins at column 14, where focus() put it.
    const Move moves[] = {
        {right, 0, 15},   // step 16
        {right, 1, 0},    // step 17: the next page shows
        {left, 0, 15},    // and back
        {ctrlEnd, 1, 15}, // the row's last step, 32
        {right, 1, 15},   // it stays there
        {ctrlHome, 0, 0}, // the first
        {left, 0, 0},
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE(m.key.getTextDescription());
        // Looked up afresh for each move, because the key has to go to the column that is active
        // now, as it would with real focus.
        auto& from = steps.columns.element(steps.columns.active());
        EXPECT_TRUE(from.keyPressed(m.key));
        EXPECT_EQ(view.page, m.page);
        EXPECT_EQ(steps.columns.active(), m.column);
        // The other fifteen columns must refuse focus, or Tab would have to walk through the whole
        // row to leave it.
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(steps.columns.element(c).getWantsKeyboardFocus(), c == m.column)
                << "Tab finds one step";
    }
    // Each column stands for the step it shows on the page in view.
    EXPECT_EQ(steps.columns.indexOf(15), 15);
    // The walk ended on page 0. Ctrl+End turns to page 1, where the same column 15 stands for
    // index 16 + 15 = 31.
    EXPECT_TRUE(steps.columns.element(0).keyPressed(ctrlEnd));
    EXPECT_EQ(steps.columns.indexOf(15), 31);
}

TEST_F(Keyboard, KeysOnAPadCycleItClearItAndOpenItsGroove)
{
    ui::View view;
    ui::Pads pads(proc, &view);
    pads.setSize(900, 84);
    int menus = 0;
    // Counts the calls and drops the callback, so no groove is chosen and no real menu opens
    // during the test.
    pads.openMenu = [&menus](juce::PopupMenu, std::function<void(int)>) { ++menus; };
    // The fifth pad of the row, which the first page shows as column 4.
    auto& pad = *proc.parameters().trigger().pad[4];
    struct Case
    {
        const char* name;
        int before;
        juce::KeyPress key;
        int after;
    };
    // The states are 0 off, 1 on, 2 fast and 3 cut. Enter and Space go round them, so 3 wraps to
    // 0. Every case ends on a different state than it began with, which lets the loop expect
    // exactly one edit each time.
    const Case cases[] = {
        {"enter cycles off to on", 0, enter, 1},  {"space cycles on to fast", 1, space, 2},
        {"enter cycles cut to off", 3, enter, 0}, {"delete turns it off", 2, deleteKey, 0},
        {"up steps the state", 1, up, 2},         {"down steps it back", 2, down, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        setParam(pad, c.before);
        HostLog log(proc);
        const auto steps0 = proc.history().undoSteps();
        ASSERT_TRUE(pads.columns.element(4).keyPressed(c.key));
        EXPECT_EQ(currentValue(pad), c.after);
        expectOneEdit(proc, log, &pad, steps0);
    }
    EXPECT_TRUE(pads.columns.element(4).keyPressed(shiftF10));
    EXPECT_EQ(menus, 1) << "Shift+F10 opens the pad's groove";
}

TEST_F(Keyboard, ACellTakesKeysAndTypedValuesClampingAndSayingWhatIsOutOfRange)
{
    ui::Cell cell;
    cell.caption = "glide ms";
    cell.lo = 0;
    cell.hi = 1000;
    cell.stepSize = 10;
    cell.textOf = [](int v) { return juce::String(v); };
    auto& glide = *proc.parameters().lane(0).glide;
    cell.attach(glide);
    // The same history that expectOneEdit counts, so the cell's edits show up there as undo steps.
    cell.history = &proc.history();
    cell.setSize(125, 58);
    OnScreen screen(cell);
    juce::String said;
    cell.onNotice = [&said](const juce::String& text) { said = text; };

    // The keys step by the cell's step, ten of them with Shift.
    for (const auto& [key, expected] :
         {std::pair{up, 10}, std::pair{shiftUp, 110}, std::pair{end, 1000}, std::pair{home, 0}})
    {
        // The four keys work on one running value: 0 + 10 is 10, 10 + 10 * 10 is 110, then End and
        // Home jump to hi and lo. Only the log and the step count start over for each key.
        HostLog log(proc);
        const auto steps0 = proc.history().undoSteps();
        ASSERT_TRUE(cell.keyPressed(key));
        EXPECT_EQ(glide.get(), expected);
        expectOneEdit(proc, log, &glide, steps0);
    }

    // Typed: a digit opens the field with it; Enter takes what was typed.
    struct Typed
    {
        const char* text;
        bool take;
        int expected;
        const char* says; // what the status line is told, or nothing
    };
    // Every case starts from 0. That is why "-7" gives a notice but no gesture: it is clamped to
    // 0, which the cell already holds.
    const Typed cases[] = {
        {"250", true, 250, nullptr},
        {"5000", true, 1000, "GLIDE MS GOES FROM 0 TO 1000: 5000 IS SET TO 1000"},
        {"-7", true, 0, "GLIDE MS GOES FROM 0 TO 1000: -7 IS SET TO 0"},
        {"fast", true, 0, "\"FAST\" IS NO VALUE FOR GLIDE MS: IT STAYS AS IT WAS"},
        {"400", false, 0, nullptr}, // Escape leaves it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        setParam(glide, 0);
        said = {};
        HostLog log(proc);
        // The text character is given as well as the key code, as a real keyboard would send it,
        // and it becomes the first character in the field.
        ASSERT_TRUE(cell.keyPressed(juce::KeyPress('4', {}, '4')));
        ASSERT_TRUE(cell.typing());
        // While typing, the text field is the cell's first child. It is looked up again for each
        // case because the field is gone once typing ends.
        auto* field = dynamic_cast<juce::TextEditor*>(cell.getChildComponent(0));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getText(), "4");
        field->setText(c.text);
        field->keyPressed(c.take ? enter : escape);
        // The text field reports Enter and Escape through the message queue, so the queue has to
        // run before the result is checked.
        settleMessages();
        EXPECT_FALSE(cell.typing());
        EXPECT_EQ(glide.get(), c.expected);
        EXPECT_EQ(said, c.says != nullptr ? juce::String(c.says) : juce::String());
        // With a start at 0, an expected value other than 0 means that the parameter changed.
        EXPECT_EQ(log.totalBegins(), c.expected != 0 ? 1 : 0) << "one gesture for a change, none otherwise";
    }

    // A double-click on the number opens the field holding it, all of it chosen to be replaced.
    setParam(glide, 120);
    cell.mouseDoubleClick(mouseAt(cell, {20.0f, 30.0f}, leftButton, 2));
    ASSERT_TRUE(cell.typing());
    auto* field = dynamic_cast<juce::TextEditor*>(cell.getChildComponent(0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getHighlightedText(), "120");
    // False drops the text, as Escape does, and leaves the cell at 120.
    cell.finishTyping(false);
    settleMessages();
}

TEST(KeyboardTempo, TheTempoIsTypedInBeatsPerMinute)
{
    // True gives a face with its own transport, as in the Standalone, so the tempo can be edited
    // here and read back from ownTransport().
    FaceOn own(true);
    auto& tempo = own.face->transport->tempo;
    OnScreen screen(*own.face);
    juce::String said;
    tempo.onNotice = [&said](const juce::String& text) { said = text; };
    // Each tempo differs from the one before it, so each has to add a step. 500 is clamped to 300
    // before it is stored.
    for (const auto& [typed, bpm] :
         {std::pair{"97.5", 97.5}, std::pair{"140", 140.0}, std::pair{"500", 300.0}})
    {
        SCOPED_TRACE(typed);
        const auto steps0 = own.proc.history().undoSteps();
        tempo.startTyping(typed);
        tempo.finishTyping(true);
        settleMessages();
        EXPECT_DOUBLE_EQ(own.proc.ownTransport().bpm(), bpm);
        EXPECT_EQ(own.proc.history().undoSteps(), steps0 + 1) << "a typed tempo is one step";
    }
    // Checked after the loop, so this is the last notice given, the one for 500.
    EXPECT_EQ(said, "TEMPO GOES FROM 20 TO 300: 500 IS SET TO 300");
}

TEST_F(Keyboard, ABaseValueTakesTheKeysAndATypedValue)
{
    ui::MapCell cell(proc, 6);
    cell.setSize(118, 100);
    OnScreen screen(cell);
    auto& base = *proc.parameters().base(6);
    setParam(base, 100);
    HostLog log(proc);
    EXPECT_TRUE(cell.keyPressed(shiftDown));
    EXPECT_EQ(base.get(), 90);
    // Checked before anything is typed, since the same log would also count the gesture of the
    // typed value.
    EXPECT_EQ(log.begins(&base), 1);
    juce::String said;
    cell.onNotice = [&said](const juce::String& text) { said = text; };
    cell.startTyping("200");
    ASSERT_TRUE(cell.typing());
    dynamic_cast<juce::TextEditor*>(cell.getChildComponent(0))->keyPressed(enter);
    settleMessages();
    // 200 is above the range, so the top value is stored and the notice names both numbers.
    EXPECT_EQ(base.get(), 127);
    EXPECT_EQ(said, "BASE VCA BIAS GOES FROM 0 TO 127: 200 IS SET TO 127");
}

TEST_F(Keyboard, DropDownsStepTheirChoicesAndTheSlotsMoveAndChoose)
{
    auto& dir = *proc.parameters().lane(0).dir;
    ui::Drop drop("direction", dir);
    HostLog log(proc);
    // Up moves to the next higher index and Down to the lower one, so the run is 0, 1, then End to
    // the last choice, 3, then back to 2.
    EXPECT_TRUE(drop.keyPressed(up));
    EXPECT_EQ(dir.getIndex(), 1);
    EXPECT_EQ(log.begins(&dir), 1);
    EXPECT_TRUE(drop.keyPressed(end));
    EXPECT_EQ(dir.getIndex(), 3);
    EXPECT_TRUE(drop.keyPressed(down));
    EXPECT_EQ(dir.getIndex(), 2);

    // This face has a processor of its own, apart from the fixture's, so the slot and the undo
    // steps are read from on.proc below.
    FaceOn on(false);
    auto& area = *on.face->patterns;
    OnScreen screen(*on.face);
    area.focusSlot(0);
    EXPECT_TRUE(area.slotElements[0]->keyPressed(right));
    EXPECT_TRUE(area.slotElements[1]->getWantsKeyboardFocus());
    EXPECT_FALSE(area.slotElements[0]->getWantsKeyboardFocus()) << "Tab finds one slot";
    // A line holds eight slots, so Down from index 1 lands on 1 + 8 = 9.
    EXPECT_TRUE(area.slotElements[1]->keyPressed(down));
    EXPECT_TRUE(area.slotElements[9]->getWantsKeyboardFocus()) << "the second line";
    const auto steps0 = on.proc.history().undoSteps();
    // Moving only shifts the focus; Enter is what makes the slot current, and that is the one step
    // to undo.
    EXPECT_TRUE(area.slotElements[9]->keyPressed(enter));
    EXPECT_EQ(on.proc.patterns().currentSlot(), 9);
    EXPECT_EQ(on.proc.history().undoSteps(), steps0 + 1);
}

TEST(KeyboardFace, KeysTheFaceDoesNotUseGoOnToTheHost)
{
    FaceOn host(false);
    // A key that returns false is offered further up by JUCE. Space is in this list because a face
    // inside a host must leave it for the host's own transport.
    for (const auto& key : {juce::KeyPress('q'), juce::KeyPress(juce::KeyPress::F5Key), space})
        EXPECT_FALSE(host.face->keyPressed(key)) << key.getTextDescription();
    FaceOn own(true);
    EXPECT_TRUE(own.face->keyPressed(space)) << "the Standalone plays";
    EXPECT_FALSE(own.face->keyPressed(juce::KeyPress('q')));
}
