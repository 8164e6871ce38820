// The editor as a screen reader meets it: every control an element with its role, a title that
// says what it is and a value as the face shows it, grouped as the face is; values set and
// buttons pressed through the reader's handlers change the parameters as one gesture each.

#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "editor/EditorTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace editortest;
using namespace widgettest;

namespace
{
using Role = juce::AccessibilityRole;

// An element without a value interface reads as an empty string, so a missing value shows up as a
// failed comparison and not as a null pointer.
juce::String valueOf(const juce::AccessibilityHandler& h)
{
    const auto* v = h.getValueInterface();
    return v != nullptr ? v->getCurrentValueAsString() : juce::String();
}

/** The first element under `from` (depth first, in the reader's order) with this title. */
juce::AccessibilityHandler* findTitled(juce::AccessibilityHandler& from, const juce::String& title)
{
    for (auto* child : from.getChildren())
    {
        // The child is compared before its own children, so a group is found ahead of an element
        // of the same title inside it. The match is on the whole title: "lane 2" does not find
        // "lane 2 on".
        if (child->getTitle() == title) return child;
        if (auto* found = findTitled(*child, title)) return found;
    }
    return nullptr;
}

juce::StringArray titlesOf(const juce::AccessibilityHandler& h)
{
    juce::StringArray titles;
    for (auto* child : h.getChildren())
        titles.add(child->getTitle());
    return titles;
}

/** An editor in a window of its own, as a host shows it, sending into the track. */
class Accessibility : public ::testing::Test
{
protected:
    Accessibility()
    {
        proc.output().chooseHostTrack();
        editor.reset(static_cast<TalvaneSeqEditor*>(proc.createEditor()));
        editor->setSize(1280, 1032);
        editor->setVisible(true);
        // JUCE gives a component no accessibility handler until it has a native window, so the
        // editor goes on the desktop before a test asks for one.
        editor->addToDesktop(0);
        // Called by hand so that the face takes up the processor's state now. The tests do the
        // same after changing parameters, before they read the elements.
        editor->timerCallback();
    }
    ~Accessibility() override { editor->removeFromDesktop(); }

    juce::AccessibilityHandler& face()
    {
        auto* h = editor->face.getAccessibilityHandler();
        EXPECT_NE(h, nullptr);
        return *h;
    }

    // Searches from the face again on each call, so it finds the elements as they stand now. A
    // missing title is recorded as a failure and the face is returned in its place, which gives
    // the caller a valid reference to go on with.
    juce::AccessibilityHandler& element(const juce::String& title)
    {
        auto* h = findTitled(face(), title);
        if (h == nullptr) ADD_FAILURE() << "no element " << title;
        return h != nullptr ? *h : face();
    }

    // Declared before the editor, so it is destroyed after it: the editor belongs to this
    // processor and must go first.
    TestProcessor proc;
    std::unique_ptr<TalvaneSeqEditor> editor;
};
} // namespace

TEST_F(Accessibility, TheFaceReadsAsItsGroupsInOrder)
{
    // Compares the joined titles, so a group that is missing, added or out of order fails here,
    // with the whole list in the message.
    EXPECT_EQ(titlesOf(face()).joinIntoString(" | "),
              "actions | base values | lane 1 | lane 2 | lane 3 | lane 4 | trigger row | patterns | status");
    for (auto* group : face().getChildren())
        EXPECT_EQ(group->getRole(), group->getTitle() == "status" ? Role::staticText : Role::group)
            << group->getTitle();
    EXPECT_EQ(titlesOf(element("base values")).size(), tvq::kControls);
    // The children stand in the order of the control indices: this one is the control that
    // params.base(6) sets in the gesture test, and index 4 is the FM depth that a lane's target
    // value 4 selects.
    EXPECT_EQ(element("base values").getChildren()[6]->getTitle(), "base vca bias");
    EXPECT_EQ(element("base values").getChildren()[4]->getTitle(), "base fm depth, played by lane 3");
}

TEST_F(Accessibility, EachControlOfALaneIsNamedWithItsRoleAndItsValueAsTheFaceShowsIt)
{
    // Lanes and steps count from 0 in the parameters and from 1 in the titles: lane(1) is "lane 2"
    // and its step[4] is "lane 2 step 5".
    const auto& lane = proc.parameters().lane(1);
    // A step's parameter stands one above the value shown, as its lowest value means off: 65 reads
    // as "64" in the table below, while step 6, left alone, reads as "off".
    setParam(*lane.step[4], 65);
    setParam(*lane.rate, 2);
    setParam(*lane.hits, 0);
    setParam(*lane.chance, 35);
    setParam(*lane.dir, 2);
    setParam(*lane.target, 4);
    setParam(*lane.on, 0);
    editor->timerCallback();

    struct Case
    {
        const char* title;
        Role role;
        const char* value;
    };
    // A null value means that only the title and role are checked. The parameters set above
    // account for "64", "FM Depth", "Bounce", "1/16" and "35"; hits at 0 make the euclid cell read
    // "off".
    const Case cases[] = {
        {"select lane 2", Role::button, nullptr},
        {"lane 2 on", Role::button, nullptr},
        {"clear lane 2", Role::button, nullptr},
        {"lane 2 control", Role::comboBox, "FM Depth"},
        {"lane 2 length", Role::comboBox, "16"},
        {"lane 2 direction", Role::comboBox, "Bounce"},
        {"lane 2 off steps", Role::comboBox, "Hold"},
        {"lane 2 condition", Role::comboBox, "Every pass"},
        {"lane 2 page", Role::staticText, "16 st / 1/16"},
        {"lane 2 steps", Role::group, nullptr},
        {"lane 2 step 5", Role::slider, "64"},
        {"lane 2 step 6", Role::slider, "off"},
        {"lane 2 start", Role::slider, "01"},
        {"lane 2 rate", Role::slider, "1/16"},
        {"lane 2 euclid", Role::slider, "off"},
        {"lane 2 chance", Role::slider, "35"},
        {"lane 2 swing", Role::slider, "50"},
    };
    auto& group = element("lane 2");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        auto* h = findTitled(group, c.title);
        // Leaves the test at a missing element, because the handler is used directly below.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getRole(), c.role);
        if (c.value != nullptr)
        {
            EXPECT_EQ(valueOf(*h), c.value);
        }
    }
    EXPECT_TRUE(findTitled(group, "lane 2 on")->getCurrentState().isCheckable()) << "a switch";
    EXPECT_FALSE(findTitled(group, "lane 2 on")->getCurrentState().isChecked()) << "the lane is off";
    // The steps read in order, sixteen of them for a page of sixteen.
    const auto steps = titlesOf(*findTitled(group, "lane 2 steps"));
    ASSERT_EQ(steps.size(), 16);
    EXPECT_EQ(steps[0], "lane 2 step 1");
    EXPECT_EQ(steps[15], "lane 2 step 16");

    // A longer lane has pages to turn: the page squares become a control.
    setParam(*lane.len, 1);
    editor->timerCallback();
    // Looked up again because a JUCE handler keeps the role it was made with: the change from
    // static text to slider comes with another handler.
    auto* page = findTitled(element("lane 2"), "lane 2 page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getRole(), Role::slider);
    EXPECT_EQ(valueOf(*page), "1 of 2, following the play");
    // The reader's value counts pages from 1 and the view's from 0, so 2.0 becomes page 1.
    // Choosing a page also ends the following of the play, and the text loses that remark.
    page->getValueInterface()->setValue(2.0);
    EXPECT_EQ(editor->face.views[1].page, 1);
    EXPECT_EQ(valueOf(*page), "2 of 2");

    // What the face shows is what is read: the cells' and drop-downs' own texts.
    auto& parts = editor->face.rows[1];
    // Ties the spoken value to the widget's own text, so the two cannot drift apart even if the
    // wording changes.
    EXPECT_EQ(valueOf(*findTitled(group, "lane 2 rate")), parts.cells[2]->text());
    EXPECT_EQ(valueOf(*findTitled(group, "lane 2 direction")), parts.dropA->text());
}

TEST_F(Accessibility, TheTriggerRowsPadsReadTheirStateChanceAndHits)
{
    const auto& trig = proc.parameters().trigger();
    setParam(*trig.pad[2], 2);
    // One parameter holds both chance and hits, so padGrooveIndex turns the pair 50 and 3 into its
    // index. With the pad's state at 2 it reads "fast, 3 hits, 50 %"; pad 4 keeps its groove as it
    // was and reads just "on".
    setParam(*trig.padGroove[2], static_cast<float>(tvq::padGrooveIndex({50, 3})));
    setParam(*trig.pad[3], 1);
    editor->timerCallback();
    auto& row = element("trigger row");
    struct Case
    {
        const char* title;
        Role role;
        const char* value;
    };
    const Case cases[] = {
        {"trigger row length", Role::comboBox, "16"},
        {"trigger row fires", Role::comboBox, "ADSR"},
        {"trigger row audio trigger", Role::comboBox, "Free"},
        {"trigger pad 1", Role::slider, "off"},
        {"trigger pad 3", Role::slider, "fast, 3 hits, 50 %"},
        {"trigger pad 4", Role::slider, "on"},
        {"trigger row rate", Role::slider, "1/8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        auto* h = findTitled(row, c.title);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getRole(), c.role);
        EXPECT_EQ(valueOf(*h), c.value);
    }
}

TEST_F(Accessibility, TheSlotsAreAListOfSixteenWithTheirStates)
{
    // Slots count from 0 here and from 1 in the titles: the copy makes "pattern slot 5" read
    // "saved", while slot 0 stays the current one.
    proc.patterns().copy(0, 4);
    editor->timerCallback();
    auto* list = findTitled(element("patterns"), "pattern slots");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getRole(), Role::list);
    // These handlers are kept and read again after the host has played, so an item must follow its
    // slot's state and not only show the one it started with.
    const auto items = list->getChildren();
    ASSERT_EQ(items.size(), 16u);
    for (size_t slot = 0; slot < items.size(); ++slot)
    {
        EXPECT_EQ(items[slot]->getRole(), Role::listItem);
        EXPECT_EQ(items[slot]->getTitle(), "pattern slot " + juce::String(int(slot) + 1));
        const juce::String expected = slot == 0 ? "current" : slot == 4 ? "saved" : "empty";
        EXPECT_EQ(valueOf(*items[slot]), expected) << "slot " << slot + 1;
    }

    // Chosen while the host plays, a slot waits for the bar line, and says so.
    OfflineRun run(proc);
    run.play(4800, 480);
    proc.patterns().choose(4);
    run.play(480, 480, 120.0, 0.2); // the audio thread takes the choice in its next block, mid-bar
    editor->timerCallback();
    EXPECT_EQ(valueOf(*items[4]), "queued for the next bar");

    auto& chain = element("chain");
    EXPECT_EQ(chain.getRole(), Role::toggleButton);
    EXPECT_FALSE(chain.getCurrentState().isChecked());
    chain.getActions().invoke(juce::AccessibilityActionType::press);
    EXPECT_TRUE(proc.patterns().chainOn());
    // Read from the same handler that was pressed: its state must follow the switch without a new
    // lookup.
    EXPECT_TRUE(chain.getCurrentState().isChecked());
    EXPECT_EQ(valueOf(element("chain bars")), "4 bars");
}

TEST_F(Accessibility, TheStatusLineReadsWhatItShowsAndTheSettingsPageStandsAlone)
{
    auto& status = element("status");
    EXPECT_EQ(valueOf(status), editor->face.statusText());
    proc.notices().post("LANE 1 COPIED", 4000.0);
    editor->timerCallback();
    // The notice is posted in capitals and read in lower case.
    EXPECT_EQ(valueOf(status), "lane 1 copied");

    // While the settings page shows, it is all a reader finds beside the status line.
    editor->face.settingsButton.triggerClick();
    // triggerClick only posts a message, so the page opens once the queue has run.
    settleMessages();
    ASSERT_TRUE(editor->face.settingsPage.isVisible());
    EXPECT_EQ(titlesOf(face()).joinIntoString(" | "), "status | settings");
    auto& page = element("settings");
    for (const auto* title : {"output port", "input port (from the talvane)", "rescan", "midi channel",
                              "timing offset ms", "test trigger", "lfo restart: every bar", "done"})
        EXPECT_NE(findTitled(page, title), nullptr)
            << title << " among " << titlesOf(page).joinIntoString(" | ");
    EXPECT_EQ(valueOf(*findTitled(page, "midi channel")), "16");
    EXPECT_TRUE(editor->face.settingsPage.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(editor->face.settingsPage.isVisible()) << "Escape leaves it";
    // All nine elements of the first test are back: the eight groups and the status line.
    EXPECT_EQ(titlesOf(face()).size(), 9);
}

TEST_F(Accessibility, ValuesSetAndButtonsPressedThroughTheReaderAreOneGestureAndOneUndoStepEach)
{
    struct Case
    {
        const char* title;
        std::function<void(juce::AccessibilityHandler&)> act;
        juce::RangedAudioParameter* parameter;
        int expected;
    };
    const auto& params = proc.parameters();
    const auto setTo = [](double v)
    { return [v](juce::AccessibilityHandler& h) { h.getValueInterface()->setValue(v); }; };
    const auto press = [](juce::AccessibilityHandler& h)
    {
        h.getActions().invoke(juce::AccessibilityActionType::press);
        // A press may reach its parameter through a posted message, so the queue is run before the
        // checks.
        settleMessages();
    };
    // The value 999 lies beyond a step's range and must land on its top, 128, still as a single
    // gesture. Cases run in order on one processor: "trigger pad 2" is pressed from off to 1, then
    // set from 1 to 3.
    const Case cases[] = {
        {"lane 2 step 5", setTo(65), params.lane(1).step[4], 65},
        {"lane 2 step 5", setTo(999), params.lane(1).step[4], 128},
        {"lane 1 rate", setTo(2), params.lane(0).rate, 2},
        {"lane 3 chance", setTo(40), params.lane(2).chance, 40},
        {"base vca bias", setTo(12), params.base(6), 12},
        {"trigger pad 2", press, params.trigger().pad[1], 1},
        {"trigger pad 2", setTo(3), params.trigger().pad[1], 3},
        {"lane 1 on", press, params.lane(0).on, 0},
        {"trigger row on", press, params.trigger().on, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A new log for each case, made before the action, so its counts hold this action's
        // gestures alone.
        HostLog log(proc);
        const auto steps = proc.history().undoSteps();
        const int before = currentValue(*c.parameter);
        c.act(element(c.title));
        EXPECT_EQ(currentValue(*c.parameter), c.expected);
        EXPECT_EQ(log.begins(c.parameter), 1);
        EXPECT_EQ(log.ends(c.parameter), 1);
        EXPECT_EQ(log.totalBegins(), 1) << "nothing else is touched";
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        EXPECT_EQ(proc.history().undoSteps(), steps + 1);
        proc.history().undo();
        EXPECT_EQ(currentValue(*c.parameter), before) << "one undo takes it back";
        // Leaves the change in place for the next case. The second "lane 2 step 5" case therefore
        // starts at 65, and its undo must return to 65 and not to off.
        proc.history().redo();
    }

    // A slot pressed is chosen, as a click chooses it.
    element("pattern slot 3").getActions().invoke(juce::AccessibilityActionType::press);
    // No host plays in this test, so the slot is current at once and does not wait for a bar line.
    EXPECT_EQ(proc.patterns().currentSlot(), 2);
}
