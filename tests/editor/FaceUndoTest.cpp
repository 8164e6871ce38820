// Undo and redo from the face: every kind of edit made with the mouse is one step that the
// undo button and the keys take back and bring again, the buttons show when there is something
// to undo or redo, and keys the face does not use go on to the host.

#include "FaceTestSupport.h"

#include "helpers/InstanceView.h"
#include "patterns/FactoryPatterns.h"

#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace editortest;
using namespace widgettest;

namespace
{
// The command modifier is Cmd on macOS and Ctrl elsewhere. Tests hand these presses straight to
// the face's keyPressed, so they need neither a window nor keyboard focus.
const juce::KeyPress undoKey('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

/** A host's face with lane 1 holding steps, slots 1 and 3 filled, and the slot menu and file
    chooser answered by the test. */
struct UndoFace : FaceOn
{
    // Slots and lanes count from 0 in code and from 1 in parameter IDs and menus: lane(0).step[0]
    // is "l1_s1", and choose(2) picks slot 3. The edits below rely on the values written here, so
    // changing them means changing the expectations too.
    UndoFace()
        : FaceOn(false)
    {
        // Steps 1 to 8 get 5, 15, 25 up to 75: all different and none zero, so a paste in the
        // wrong order or a clear that did nothing shows up.
        for (int k = 0; k < 8; ++k)
            setAsGesture(*proc.parameters().lane(0).step[static_cast<size_t>(k)], 10 * k + 5);
        proc.patterns().choose(2);
        // Written while slot 3 is current, so 99 marks that slot's pattern. Going back to slot 1
        // afterwards leaves both slots filled.
        setAsGesture(*proc.parameters().lane(0).step[0], 99);
        proc.patterns().choose(0);
        // Must come after the edits above, so that every test starts with nothing to undo and can
        // count its own steps from zero.
        proc.history().clear();
        // Keeps the menu and its callback instead of showing anything; pickFromSlotMenu then
        // answers. The lambda holds `this`, which stays valid because FaceOn can be neither copied
        // nor moved.
        face->patterns->openMenu = [this](juce::PopupMenu m, std::function<void(int)> a)
        {
            menu = std::move(m);
            answer = std::move(a);
        };
        // Answers at once with the same file, whatever the arguments, so an import is finished by
        // the time the menu pick returns.
        face->patterns->chooseFile = [this](bool, const juce::String&, const juce::String&,
                                            std::function<void(const juce::File&)> use) { use(file); };
        face->refresh(0.0);
    }

    /** Right-clicks a slot and picks the item with this text from the menu that opens. */
    void pickFromSlotMenu(int slot, const juce::String& text)
    {
        auto& area = *face->patterns;
        // The right-click has to reach openMenu before the search below, as that is what fills
        // `menu` and `answer`. If no menu opens on a new fixture, the search finds nothing and the
        // helper fails without calling an empty `answer`.
        area.mouseDown(mouseAt(area, ui::Patterns::slotBox(slot).getCentre(), rightButton));
        // The true makes the iterator go into submenus as well. Entries that only open a submenu
        // are passed over, so a heading with the same text is not picked.
        juce::PopupMenu::MenuItemIterator it(menu, true);
        while (it.next())
            if (it.getItem().subMenu == nullptr && it.getItem().text == text)
            {
                answer(it.getItem().itemID);
                return;
            }
        // FAIL returns from this helper only; the calling test carries on with its own checks.
        FAIL() << "no " << text << " in the slot menu";
    }

    /** A drag across the widget, from near its top left to the right. */
    static void dragAcross(juce::Component& c)
    {
        // The points are fractions of the widget's size, so the drag fits any width. On a 400 by
        // 100 widget it goes through (12, 20), (40, 30) and (80, 10).
        const auto w = static_cast<float>(c.getWidth());
        const auto h = static_cast<float>(c.getHeight());
        pressDragRelease(c, {{w * 0.03f, h * 0.2f}, {w * 0.1f, h * 0.3f}, {w * 0.2f, h * 0.1f}});
    }

    // Has to stay above `file`, which is initialised from it; members are built in the order they
    // are declared.
    TemporaryFolder folder;
    juce::File file = folder.folder.getChildFile("pattern.talvane.xml");
    juce::PopupMenu menu;
    std::function<void(int)> answer;
};

/** What an edit must have changed, and nothing else, seen from the user's side. */
using Expect = std::function<void(const InstanceView& before, const InstanceView& after)>;

// One row of the table of edits: `make` does the edit on a new fixture, `changed` compares the
// views taken before and after it, and `name` labels any failure.
struct FaceEdit
{
    const char* name;
    std::function<void(UndoFace&)> make;
    Expect changed;
};

/** A row's steps or pads by their IDs: `prefix` and 1 to `count` ("l2_s1" ... "l2_s16"). */
std::set<juce::String> numbered(const juce::String& prefix, int count)
{
    std::set<juce::String> ids;
    for (int k = 1; k <= count; ++k)
        ids.insert(prefix + juce::String(k));
    return ids;
}

/** Some parameters changed, all of them among `allowed`, and the slots stand as they were but
    for the current one's pattern. */
Expect onlyParameters(const std::set<juce::String>& allowed)
{
    // The set is captured by copy because the returned function outlives the argument, which is
    // usually a temporary.
    return [allowed](const InstanceView& before, const InstanceView& after)
    {
        const auto ids = after.differingFrom(before);
        // Without this an edit that did nothing would pass, since the loop below would have no IDs
        // to check.
        EXPECT_FALSE(ids.empty());
        for (const auto& [id, n] : ids)
            EXPECT_EQ(allowed.count(id), 1u) << id << " changed too";
        EXPECT_EQ(after.states, before.states);
    };
}

/** Exactly one parameter changed, to `value`. */
Expect onlyParameter(const juce::String& id, int value)
{
    // Adds an exact value to the check on which IDs changed. The drop-down edit, for example,
    // calls apply(3) and expects "l1_dir" to be 2.
    return [id, value](const InstanceView& before, const InstanceView& after)
    {
        onlyParameters({id})(before, after);
        EXPECT_EQ(after.values.at(id), value) << id;
    };
}

// The index of the current slot, counted from 0, so slot 3 gives 2. With no current slot it gives
// the number of slots, which matches no real index.
int currentOf(const InstanceView& view)
{
    return static_cast<int>(std::find(view.states.begin(), view.states.end(), SlotState::current) -
                            view.states.begin());
}
} // namespace

TEST(FaceUndo, EachKindOfEditIsOneStepTakenBackByTheButtonAndBroughtBackByTheKeys)
{
    const FaceEdit edits[] = {
        {"a drag across the steps", [](UndoFace& f) { UndoFace::dragAcross(*f.face->rows[1].steps); },
         onlyParameters(numbered("l2_s", 16))},
        {"a drag across the pads",
         [](UndoFace& f)
         {
             const auto centre = [](int col) { return juce::Point<float>(ui::columnX(col) + 23.5f, 51.5f); };
             // One point in each of the first three columns, so a single press and release has to
             // paint "t_p1" to "t_p3" and still count as one step.
             pressDragRelease(*f.face->pads, {centre(0), centre(1), centre(2)});
         },
         [](const InstanceView& before, const InstanceView& after)
         {
             onlyParameters(numbered("t_p", 3))(before, after);
             for (int k = 1; k <= 3; ++k)
                 EXPECT_EQ(after.values.at("t_p" + juce::String(k)), 1) << "off to on, painted across";
         }},
        {"a cell dragged",
         [](UndoFace& f)
         {
             auto& cell = *f.face->rows[0].cells[0];
             // A negative distance drags upwards. The check asks only for a higher value, so it
             // does not depend on how far one pixel moves the cell.
             pressDragRelease(cell, cell.getWidth() / 2.0f, cell.getHeight() / 2.0f, -60.0f);
         },
         [](const InstanceView& before, const InstanceView& after)
         {
             onlyParameters({"l1_first"})(before, after);
             EXPECT_GT(after.values.at("l1_first"), before.values.at("l1_first")) << "dragged up";
         }},
        {"a drop-down choice", [](UndoFace& f) { f.face->rows[0].dropA->apply(3); },
         onlyParameter("l1_dir", 2)},
        {"copy then paste",
         [](UndoFace& f)
         {
             mouseClick(f.face->copyButton);
             // Selects lane 2 as the target after lane 1 was copied. Selecting must not enter the
             // history, as the test expects one step for the whole copy and paste.
             f.proc.settings().selectRow(1);
             f.face->refresh(0.0); // paste comes on with something to paste
             mouseClick(f.face->pasteButton);
         },
         [](const InstanceView& before, const InstanceView& after)
         {
             // These are the IDs a paste may touch, not ones that must all change: a setting that
             // is already the same in both lanes simply does not differ.
             auto lane2 = numbered("l2_s", 64);
             for (const auto* id : {"l2_dir", "l2_off", "l2_len", "l2_first", "l2_last", "l2_rate",
                                    "l2_glide", "l2_hits", "l2_rot", "l2_chance", "l2_cond", "l2_swing"})
                 lane2.insert(id);
             onlyParameters(lane2)(before, after);
             // Compares with lane 1 as it was before the edit, so lane 2 should now hold 5 in step
             // 1 up to 75 in step 8.
             for (int k = 1; k <= 8; ++k)
                 EXPECT_EQ(after.values.at("l2_s" + juce::String(k)),
                           before.values.at("l1_s" + juce::String(k)));
         }},
        {"random", [](UndoFace& f) { mouseClick(f.face->randomButton); },
         onlyParameters(numbered("l1_s", 64))},
        {"clear", [](UndoFace& f) { mouseClick(*f.face->rows[0].clearButton); },
         [](const InstanceView& before, const InstanceView& after)
         {
             onlyParameters(numbered("l1_s", 64))(before, after);
             for (int k = 1; k <= 64; ++k)
                 EXPECT_EQ(after.values.at("l1_s" + juce::String(k)), 0);
         }},
        {"a slot chosen",
         [](UndoFace& f)
         {
             auto& area = *f.face->patterns;
             area.mouseDown(mouseAt(area, ui::Patterns::slotBox(2).getCentre()));
         },
         [](const InstanceView& before, const InstanceView& after)
         {
             EXPECT_EQ(currentOf(after), 2);
             // Slot 1 is no longer current but still holds its pattern, so its state goes from
             // current to filled.
             EXPECT_EQ(after.states[0], SlotState::filled);
             EXPECT_EQ(after.values.at("l1_s1"), 99) << "slot 3's pattern";
             EXPECT_EQ(after.slots[0], before.slots[0]);
         }},
        {"the current slot cleared", [](UndoFace& f) { f.pickFromSlotMenu(0, "clear"); },
         [](const InstanceView& before, const InstanceView& after)
         {
             onlyParameters(numbered("l1_s", 64))(before, after);
             // Step 2 held 15 from the fixture, so a zero here proves the clear took effect.
             EXPECT_EQ(after.values.at("l1_s2"), 0);
         }},
        {"a slot copied onto another", [](UndoFace& f) { f.pickFromSlotMenu(2, "8"); },
         [](const InstanceView& before, const InstanceView& after)
         {
             EXPECT_EQ(before.states[7], SlotState::empty);
             EXPECT_EQ(after.states[7], SlotState::filled);
             // Menu item "8" is index 7. The copy goes into a slot that is not current, so the
             // pattern being played from, and with it every parameter, stays the same.
             EXPECT_EQ(after.slots[7], before.slots[2]);
             EXPECT_TRUE(after.differingFrom(before).empty());
         }},
        {"a factory pattern", [](UndoFace& f) { f.pickFromSlotMenu(0, factory::name(2)); },
         [](const InstanceView& before, const InstanceView& after)
         {
             EXPECT_EQ(after.states, before.states);
             EXPECT_NE(after.slots[0], before.slots[0]);
             // A factory pattern may change many parameters, so this names those it must leave
             // alone instead of listing the ones allowed.
             for (const auto& [id, n] : after.differingFrom(before))
                 EXPECT_FALSE(id.startsWith("base_") || id == "autosend" || id == "t_audio") << id;
         }},
        {"an import",
         [](UndoFace& f)
         {
             // The file must be written before the pick, because the chooser stub hands it over
             // immediately. A failed ASSERT leaves only this lambda, not the test.
             ASSERT_TRUE(f.file.replaceWithText(f.proc.patternFiles().exportText(2)));
             f.pickFromSlotMenu(0, "import from a file...");
         },
         [](const InstanceView& before, const InstanceView& after)
         {
             EXPECT_EQ(after.slots[0], before.slots[2]) << "slot 3's pattern, now in slot 1";
             EXPECT_EQ(after.states, before.states);
         }},
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        // A new fixture for each edit, so no edit sees the slots or history left by another.
        UndoFace f;
        EXPECT_FALSE(f.face->undoButton.isEnabled());
        EXPECT_FALSE(f.face->redoButton.isEnabled());
        const InstanceView before(f.proc);

        edit.make(f);
        const InstanceView after(f.proc);
        edit.changed(before, after);
        // A drag touches several parameters and a paste many more; a count above one would mean
        // the user has to undo the same action repeatedly.
        EXPECT_EQ(f.proc.history().undoSteps(), 1u) << "one user action, one step";
        f.face->refresh(0.0);
        EXPECT_TRUE(f.face->undoButton.isEnabled());
        EXPECT_FALSE(f.face->redoButton.isEnabled());

        // From here the state goes back, forward, back and forward again, so both directions are
        // tried by button and by keys. Each stop compares the whole view, not just the parameters
        // the edit touched.
        mouseClick(f.face->undoButton);
        EXPECT_EQ(InstanceView(f.proc), before);
        f.face->refresh(0.0);
        EXPECT_FALSE(f.face->undoButton.isEnabled());
        EXPECT_TRUE(f.face->redoButton.isEnabled());

        EXPECT_TRUE(f.face->keyPressed(redoKey));
        EXPECT_EQ(InstanceView(f.proc), after);
        EXPECT_TRUE(f.face->keyPressed(undoKey));
        EXPECT_EQ(InstanceView(f.proc), before);
        mouseClick(f.face->redoButton);
        EXPECT_EQ(InstanceView(f.proc), after);
    }
}

TEST(FaceUndo, TheHistoryOutlivesTheFace)
{
    UndoFace f;
    mouseClick(f.face->randomButton);
    const InstanceView randomised(f.proc);
    // Destroys the old face before the new one is built; assigning directly would have both alive
    // on the processor for a moment. A face must be in place again by the end, as FaceOn's
    // destructor uses it.
    f.face.reset();
    f.face = std::make_unique<ui::Face>(f.proc);
    f.face->setSize(ui::faceLayout::kWidth, ui::faceLayout::kHeight);
    f.face->refresh(0.0);
    EXPECT_TRUE(f.face->undoButton.isEnabled());
    EXPECT_TRUE(f.face->keyPressed(undoKey));
    EXPECT_NE(InstanceView(f.proc), randomised);
}

TEST(FaceUndo, KeysTheFaceDoesNotUseGoOnToTheHost)
{
    UndoFace f;
    // Puts one step in the history, so a key wrongly taken for undo would visibly change the
    // state.
    mouseClick(f.face->randomButton);
    const InstanceView randomised(f.proc);
    // The first three are near misses of the undo and redo keys: no modifier, shift alone, and
    // command with alt added.
    const juce::KeyPress notOurs[] = {
        juce::KeyPress('z'),
        juce::KeyPress('z', juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0),
        juce::KeyPress('s', juce::ModifierKeys::commandModifier, 0),
        juce::KeyPress(juce::KeyPress::spaceKey),
    };
    for (const auto& key : notOurs)
    {
        SCOPED_TRACE(key.getTextDescription());
        EXPECT_FALSE(f.face->keyPressed(key));
        EXPECT_EQ(InstanceView(f.proc), randomised);
    }
    EXPECT_TRUE(f.face->getWantsKeyboardFocus()) << "the keys reach a host's face once it is clicked";
}

TEST(FaceUndo, TheButtonsCoverNothingAndSitInsideTheFace)
{
    UndoFace f;
    // Starts at 0, 0 because the buttons' bounds are measured from the face's own top left corner.
    const juce::Rectangle<int> face{0, 0, ui::faceLayout::kWidth, ui::faceLayout::kHeight};
    for (auto* button : {&f.face->undoButton, &f.face->redoButton})
    {
        SCOPED_TRACE(button->getButtonText());
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(face.contains(button->getBounds()));
        for (auto* other : f.face->getChildren())
        {
            // Hidden children may share the space. Undo and redo are also checked against each
            // other, since only the button itself is skipped.
            if (other != button && other->isVisible())
            {
                EXPECT_FALSE(button->getBounds().intersects(other->getBounds())) << other->getName();
            }
        }
        EXPECT_FALSE(button->getTooltip().isEmpty());
    }
}

TEST(FaceUndo, ATurnOfTheWheelTheTempoAndTheClockSourceAreStepsOfTheirOwn)
{
    FaceOn f(true); // the Standalone's face, with its transport
    f.proc.history().clear();

    // Two notches in quick succession on one cell: one turn, one step.
    auto& cell = *f.face->rows[0].cells[1];
    const int before = cell.value;
    wheel(cell, -0.2f);
    wheel(cell, -0.2f);
    // An ASSERT, because if the wheel moved nothing the last check of this test would pass without
    // proving anything.
    ASSERT_NE(cell.value, before);
    EXPECT_EQ(f.proc.history().undoSteps(), 1u);

    // A drag on the tempo, and the clock source switched.
    auto& tempo = f.face->transport->tempo;
    pressDragRelease(tempo, 30.0f, 40.0f, -40.0f);
    const double dragged = f.proc.ownTransport().bpm();
    ASSERT_NE(dragged, 120.0);
    mouseClick(f.face->transport->clock);
    ASSERT_EQ(f.proc.ownTransport().clockSource(), ClockSource::midiIn);
    // One step each for the wheel turn, the tempo drag and the clock switch. The undos below take
    // them back newest first: clock, tempo, cell.
    EXPECT_EQ(f.proc.history().undoSteps(), 3u);

    ASSERT_TRUE(f.face->keyPressed(undoKey));
    EXPECT_EQ(f.proc.ownTransport().clockSource(), ClockSource::internal);
    ASSERT_TRUE(f.face->keyPressed(undoKey));
    EXPECT_EQ(f.proc.ownTransport().bpm(), 120.0) << "the tempo drag, not an older action";
    ASSERT_TRUE(f.face->keyPressed(undoKey));
    // The cell keeps its own value for display, so it needs a refresh before it is read; the tempo
    // and clock source above are read from the processor directly.
    f.face->refresh(0.0);
    EXPECT_EQ(cell.value, before);
}
