/*
 * Tests the settings page widget by widget, on a processor whose MIDI devices are virtual and
 * whose clock moves only when a test sets it. A test describes the devices, builds the processor
 * and then the page, and drives the page through its own handlers with pick, click or press. The
 * effect is then read where it should arrive: in the processor's settings, a freshly read settings
 * file, the host-track queue, a virtual device or the host's parameter log. The page doesn't
 * follow the processor by itself, so a test that changes a setting directly calls refreshButtons
 * or rescan before it looks at the widgets. The held clock is shared by the tests, so those that
 * check times set it first.
 */
#include "helpers/ProcessorProbe.h"
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/face/SettingsPage.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "engine/Controls.h"

#include "editor/EditorTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace editortest;
using namespace widgettest;

namespace
{
using Page = ui::SettingsPage;
using Bytes = std::vector<juce::uint8>;
using Listed = std::vector<std::pair<int, std::string>>;
using ButtonOf = juce::TextButton Page::*;

// The output choice that sends into the host track, as the settings file keeps it.
constexpr const char* track = "<track>";

// A counter that stands still until the test moves it; the sender thread reads it too.
std::atomic<double> heldMs{10000.0};
double heldClock()
{
    return heldMs.load();
}

// Describes a processor with these virtual devices and the held clock. The lambda copies both
// lists because it runs after this function has returned. Only the pointers are copied, so the
// names must outlive the setup, as string literals do.
TestSetup withDevices(std::vector<const char*> outputs, std::vector<const char*> inputs = {})
{
    TestSetup s;
    s.clock = &heldClock;
    s.plugIn = [outputs, inputs](VirtualMidiDevices& d)
    {
        for (const auto* name : outputs)
            d.plugOutput(name);
        for (const auto* name : inputs)
            d.plugInput(name);
    };
    return s;
}

/** A page at its size in the face, on a processor whose ports were chosen before it was built. */
struct PageOn
{
    // The order matters: the page fills its lists while it is constructed, so the ports have to be
    // chosen by then. An empty name leaves the processor's own choice alone, which is how a test
    // gets the state where nothing was chosen.
    explicit PageOn(TestSetup setup, const juce::String& outPort = {}, const juce::String& inPort = {})
        : proc(std::move(setup))
    {
        if (outPort.isNotEmpty()) chooseOutput(proc, outPort);
        if (inPort.isNotEmpty()) proc.output().chooseInput(inPort);
        page = std::make_unique<Page>(proc);
        page->setSize(1450, 1236);
    }

    // Members are destroyed in reverse order, so the page goes before the processor it was built
    // on. Keep proc declared first.
    TestProcessor proc;
    std::unique_ptr<Page> page;
};

// Ids are kept next to the texts because the selection is checked by id, and two devices may have
// the same text.
Listed listed(const juce::ComboBox& list)
{
    Listed items;
    for (int i = 0; i < list.getNumItems(); ++i)
        items.emplace_back(list.getItemId(i), list.getItemText(i).toStdString());
    return items;
}

/** Selects the item shown as text (empty: nothing) the way a pick in the popup does. */
void pick(juce::ComboBox& list, const juce::String& text)
{
    // JUCE uses id 0 for "nothing selected", so an item never has it and it can also mean "not
    // found" here. If a text occurs twice, the last one wins.
    int id = 0;
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemText(i) == text) id = list.getItemId(i);
    ASSERT_TRUE(text.isEmpty() || id != 0) << text;
    // The synchronous notification runs onChange before this returns, so a caller can check the
    // result on its next line. JUCE notifies only when the selection changes: picking the item
    // that is already selected does nothing.
    list.setSelectedId(id, juce::sendNotificationSync);
}

void click(juce::Button& b)
{
    // Calling an empty std::function would throw, so a button without a handler fails the test
    // here instead. The handler is called directly, with no mouse event and no change of toggle
    // state by the button itself.
    ASSERT_TRUE(b.onClick);
    b.onClick();
}

/** The settings file as the next instance would read it. */
std::unique_ptr<juce::PropertiesFile> fileOf(TestProcessor& proc)
{
    // Pending changes must reach the disk first, or the second PropertiesFile would read old
    // values. The call also returns true when there was nothing to save.
    EXPECT_TRUE(proc.settings().saveFileIfNeeded());
    return std::make_unique<juce::PropertiesFile>(proc.settingsFile(), InstanceSettings::fileOptions());
}

// Returns the messages waiting for the host track and empties the queue, so each call shows only
// what came since the last one. The lock covers both the copy and the clear; a message added
// between them would otherwise be lost unseen.
std::vector<Bytes> takeTrackQueue(TalvaneSeqProcessor& proc)
{
    const juce::ScopedLock lock(ProcessorProbe::trackLock(proc));
    std::vector<Bytes> out;
    for (const auto& e : ProcessorProbe::trackQueue(proc))
        out.push_back(Bytes(e.data, e.data + e.size));
    ProcessorProbe::trackQueue(proc).clear();
    return out;
}

Bytes bytesOf(const juce::MidiMessage& m)
{
    return Bytes(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

// The buttons that show a setting by being lit.
const std::pair<const char*, ButtonOf> settingButtons[] = {
    {"c4 = 72", &Page::cubaseButton},   {"c4 = 60", &Page::rolandButton},
    {"off", &Page::lfoOffButton},       {"on play", &Page::lfoPlayButton},
    {"every bar", &Page::lfoBarButton}, {"back to base", &Page::backToBaseButton},
    {"hold", &Page::holdButton},
};

// The names come out in the order of settingButtons, so expected lists must be written in that
// order too: the octave first, then the LFO restart, then the return to base.
std::vector<std::string> litButtons(Page& page)
{
    std::vector<std::string> lit;
    for (const auto& [name, button] : settingButtons)
        if ((page.*button).getToggleState()) lit.emplace_back(name);
    return lit;
}
} // namespace

// Each case runs the same checks twice, after construction and after a rescan, because both have
// to fill the lists alike.
TEST(SettingsPageLists, ListTheDevicesAndSelectTheRememberedPorts)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> outputs;
        std::vector<const char*> inputs;
        juce::String outPort;
        juce::String inPort;
        Listed outItems;
        // 0 means that no item is selected, the state until an output is chosen. The input list
        // has no such state: without a chosen input it selects "None", id 1.
        int outSelected;
        Listed inItems;
        int inSelected;
    };
    // Ids count up from 1, with the fixed item first and the devices after it in plug order. A
    // chosen port that isn't among them is added last: with only "Port A" plugged in and "USB
    // MIDI" chosen, "Port A" gets 2 and "USB MIDI (not found)" gets 3, which is selected.
    const Case cases[] = {
        {"no devices, nothing chosen", {}, {}, {}, {}, {{1, "Live track (MIDI out)"}}, 0, {{1, "None"}}, 1},
        {"devices present, nothing chosen",
         {"Port A"},
         {"In A"},
         {},
         {},
         {{1, "Live track (MIDI out)"}, {2, "Port A"}},
         0,
         {{1, "None"}, {2, "In A"}},
         1},
        {"host track chosen",
         {"Port A", "Port B"},
         {},
         track,
         {},
         {{1, "Live track (MIDI out)"}, {2, "Port A"}, {3, "Port B"}},
         1,
         {{1, "None"}},
         1},
        {"chosen devices present",
         {"Port A", "USB MIDI"},
         {"In A", "In B"},
         "USB MIDI",
         "In B",
         {{1, "Live track (MIDI out)"}, {2, "Port A"}, {3, "USB MIDI"}},
         3,
         {{1, "None"}, {2, "In A"}, {3, "In B"}},
         3},
        {"chosen devices absent",
         {"Port A"},
         {},
         "USB MIDI",
         "Talvane Out",
         {{1, "Live track (MIDI out)"}, {2, "Port A"}, {3, "USB MIDI (not found)"}},
         3,
         {{1, "None"}, {2, "Talvane Out (not found)"}},
         2},
        {"a name in other letter case is another device",
         {"usb midi"},
         {"talvane out"},
         "USB MIDI",
         "Talvane Out",
         {{1, "Live track (MIDI out)"}, {2, "usb midi"}, {3, "USB MIDI (not found)"}},
         3,
         {{1, "None"}, {2, "talvane out"}, {3, "Talvane Out (not found)"}},
         3},
        {"a repeated name selects the last",
         {"Twin", "Twin"},
         {"Twin", "Twin"},
         "Twin",
         "Twin",
         {{1, "Live track (MIDI out)"}, {2, "Twin"}, {3, "Twin"}},
         3,
         {{1, "None"}, {2, "Twin"}, {3, "Twin"}},
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PageOn on(withDevices(c.outputs, c.inputs), c.outPort, c.inPort);
        auto& page = *on.page;

        EXPECT_EQ(listed(page.outList), c.outItems);
        EXPECT_EQ(page.outList.getSelectedId(), c.outSelected);
        // The placeholder text is only visible while nothing is selected, so it is checked in
        // those cases alone.
        if (c.outSelected == 0)
        {
            EXPECT_EQ(page.outList.getTextWhenNothingSelected(), "pick a port");
        }
        EXPECT_EQ(listed(page.inList), c.inItems);
        EXPECT_EQ(page.inList.getSelectedId(), c.inSelected);

        // Filling again gives the same lists, not a second "(not found)" item.
        page.rescan();
        EXPECT_EQ(listed(page.outList), c.outItems);
        EXPECT_EQ(page.outList.getSelectedId(), c.outSelected);
        EXPECT_EQ(listed(page.inList), c.inItems);
        EXPECT_EQ(page.inList.getSelectedId(), c.inSelected);
    }
}

TEST(SettingsPageLists, FillingNeverCallsTheChangeHandlers)
{
    // Neither port chosen below is plugged in, so filling has to add and select a "(not found)"
    // item in both lists. That is a change of selection, which could set off a handler.
    TestProcessor proc(withDevices({"Port A"}, {"In A"}));
    chooseOutput(proc, "USB MIDI");
    proc.output().chooseInput("Gone");
    // A handler that ran would write the ports it was filled with over these.
    proc.settings().rememberOutput("untouched");
    proc.settings().rememberInput("untouched");

    // The page is built here by hand because PageOn leaves no gap between choosing the ports and
    // building the page, and the "untouched" marks have to be written in that gap.
    Page page(proc);
    EXPECT_EQ(proc.settings().rememberedOutput(), "untouched");
    EXPECT_EQ(proc.settings().rememberedInput(), "untouched");
    EXPECT_EQ(chosenOutput(proc), "USB MIDI");
    EXPECT_EQ(proc.output().inputPort(), "Gone");

    int outCalls = 0;
    int inCalls = 0;
    // These counters replace the page's own handlers, so from here on a pick would no longer reach
    // the processor. The checks on the remembered names above have to come first.
    page.outList.onChange = [&outCalls] { ++outCalls; };
    page.inList.onChange = [&inCalls] { ++inCalls; };

    // The remembered devices come back: the lists change their selection, silently.
    proc.midiDevices().plugOutput("USB MIDI");
    proc.midiDevices().plugInput("Gone");
    click(page.rescanButton);
    // The selected id stays 3, but it now belongs to the real device: the "(not found)" item is
    // gone and the returned "USB MIDI" has taken its place after "Port A".
    EXPECT_EQ(listed(page.outList), (Listed{{1, "Live track (MIDI out)"}, {2, "Port A"}, {3, "USB MIDI"}}));
    EXPECT_EQ(page.outList.getSelectedId(), 3);
    EXPECT_EQ(listed(page.inList), (Listed{{1, "None"}, {2, "In A"}, {3, "Gone"}}));
    EXPECT_EQ(page.inList.getSelectedId(), 3);

    // This time the selected id does change, from 3 to 1 in both lists, and that must be silent as
    // well. An empty input name stands for "None".
    chooseOutput(proc, track);
    proc.output().chooseInput({});
    page.rescan();
    EXPECT_EQ(page.outList.getSelectedId(), 1);
    EXPECT_EQ(page.inList.getSelectedId(), 1);

    EXPECT_EQ(outCalls, 0);
    EXPECT_EQ(inCalls, 0);
}

TEST(SettingsPageLists, PickingAnItemChoosesThePortAndRemembersIt)
{
    struct Case
    {
        const char* name;
        bool output;
        // Picked one after the other. To pick the absent device again the list must first leave
        // it, since it starts out selected and picking it then would notify nobody.
        std::vector<juce::String> picks;
        juce::String port;   // the processor's choice afterwards
        juce::String stored; // the settings file's key afterwards
        // Whether a device is open afterwards. It stays false for the host track, for no input and
        // for an absent device, which is remembered although it can't be opened.
        bool opened;
    };
    // The "nothing selected" case moves the list from id 3 to id 0, so the change handler does
    // run. It must then leave both the choice and the file at "USB MIDI".
    const Case cases[] = {
        {"the host track", true, {"Live track (MIDI out)"}, track, track, false},
        {"a present output", true, {"Port A"}, "Port A", "Port A", true},
        {"the absent output again, by its plain name",
         true,
         {"Live track (MIDI out)", "USB MIDI (not found)"},
         "USB MIDI",
         "USB MIDI",
         false},
        {"nothing selected changes nothing", true, {""}, "USB MIDI", "USB MIDI", false},
        {"no input", false, {"None"}, "", "", false},
        {"a present input", false, {"In A"}, "In A", "In A", true},
        {"the absent input again, by its plain name",
         false,
         {"None", "Gone (not found)"},
         "Gone",
         "Gone",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both chosen ports are absent, so no device is open before the picks, and an open one
        // afterwards is the work of the pick.
        PageOn on(withDevices({"Port A"}, {"In A"}), "USB MIDI", "Gone");
        auto& proc = on.proc;
        auto& list = c.output ? on.page->outList : on.page->inList;

        for (const auto& text : c.picks)
            pick(list, text);

        const char* key = c.output ? "outPort" : "inPort";
        EXPECT_EQ(c.output ? chosenOutput(proc) : proc.output().inputPort(), c.port);
        // The fallback is returned only when the key is missing. The "no input" case expects an
        // empty string, so choosing "None" has to write the key with an empty value and not leave
        // it out.
        EXPECT_EQ(fileOf(proc)->getValue(key, "(absent)"), c.stored);
        if (c.output)
        {
            EXPECT_EQ((proc.output().route() == tvq::OutputRoute::hostTrack), c.port == track);
            EXPECT_EQ(proc.output().midi().outOpen.load(), c.opened);
        }
        else
        {
            EXPECT_EQ(proc.output().midi().inOpen.load(), c.opened);
        }
    }
}

TEST(SettingsPageTestTrigger, SendsTheFiresNoteOnTheChannelAndPostsTheNotice)
{
    struct Case
    {
        const char* name;
        int c4;
        int fires;
        int channel;
        Bytes on;
        Bytes off;
        int noticeNote;
    };
    // The note lies a fixed distance above the C4 setting: 6 for ADSR, 10 for AR, 8 for both. With
    // C4 at 72 that gives 78, 82 and 80; with 60, ADSR gives 66. The status byte holds the channel
    // less one, so channel 16 sends 0x9F and 0x8F. In the last case 125 + 10 = 135 is sent as 127,
    // while the notice still says 135.
    const Case cases[] = {
        {"cubase, ADSR on 16: F#4", 72, 0, 16, {0x9F, 78, 127}, {0x8F, 78, 0}, 78},
        {"roland, ADSR on 16", 60, 0, 16, {0x9F, 66, 127}, {0x8F, 66, 0}, 66},
        {"AR: A#4", 72, 1, 16, {0x9F, 82, 127}, {0x8F, 82, 0}, 82},
        {"both: G#4", 72, 2, 16, {0x9F, 80, 127}, {0x8F, 80, 0}, 80},
        {"roland, AR on 1", 60, 1, 1, {0x90, 70, 127}, {0x80, 70, 0}, 70},
        {"channel above 16 sends on 16", 72, 0, 99, {0x9F, 78, 127}, {0x8F, 78, 0}, 78},
        {"channel below 1 sends on 1", 72, 0, 0, {0x90, 78, 127}, {0x80, 78, 0}, 78},
        {"note clamped, notice unclamped", 125, 1, 16, {0x9F, 127, 127}, {0x8F, 127, 0}, 135},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        heldMs = 20000.0;
        PageOn on(withDevices({}), track);
        auto& proc = on.proc;
        proc.settings().setC4(c.c4);
        proc.settings().setChannel(c.channel);
        setParam(*proc.parameters().trigger().fires, c.fires);
        // Throws away whatever the setup queued, so that the check below sees the messages of the
        // click alone.
        takeTrackQueue(proc);

        click(on.page->testButton);

        // On the host track both messages are in the queue as soon as the click returns, the
        // note-on before the note-off. The device route in the next test holds the note-off back
        // instead.
        EXPECT_EQ(takeTrackQueue(proc), (std::vector<Bytes>{c.on, c.off}));
        EXPECT_EQ(proc.notices().latest(), "TRIGGER SENT: NOTE " + juce::String(c.noticeNote) +
                                               ". NO FLASH ON THE TALVANE? SWITCH THE OCTAVE.");
        // The notice stays for 4000 ms: the clock stands at 20000, so it is shown until 24000.
        EXPECT_DOUBLE_EQ(proc.notices().shownUntil(), 24000.0);
    }
}

// Covers the route through a device, where a sender thread waits for each message's due time. The
// settings are left at their defaults, C4 at 72, ADSR and channel 16, hence note 78 and the status
// bytes 0x9F and 0x8F.
TEST(SettingsPageTestTrigger, OnADeviceTheNoteOffFallsDue20MsLater)
{
    heldMs = 30000.0;
    PageOn on(withDevices({"Talvane"}));
    auto& proc = on.proc;
    auto& devices = proc.midiDevices();
    pick(on.page->outList, "Talvane");
    ASSERT_TRUE(proc.output().midi().outOpen.load());

    click(on.page->testButton);

    // The message leaves on the sender thread, so the test has to wait for it. The clock it is
    // stamped with stands still meanwhile, which keeps the times below exact.
    ASSERT_TRUE(devices.waitForSent(0, 1, 5000));
    EXPECT_EQ(bytesOf(devices.sent(0)[0].message), (Bytes{0x9F, 78, 127}));
    EXPECT_DOUBLE_EQ(devices.sent(0)[0].ms, 30000.0) << "the note-on leaves at once";

    // The note-off is due at 30000 + 20 = 30020. Half a millisecond earlier it must still be held
    // back, and a wait that finds nothing is the expected result here.
    heldMs = 30019.5;
    EXPECT_FALSE(devices.waitForSent(0, 2, 100)) << "the note-off waits for its due time";

    heldMs = 30020.0;
    ASSERT_TRUE(devices.waitForSent(0, 2, 5000));
    const auto sent = devices.sent(0);
    EXPECT_EQ(bytesOf(sent[1].message), (Bytes{0x8F, 78, 0}));
    EXPECT_DOUBLE_EQ(sent[1].message.getTimeStamp(), 30020.0);
    // Counted from the click, 30000 + 4000. Had the notice started with the note-off, this would
    // be 34020.
    EXPECT_DOUBLE_EQ(proc.notices().shownUntil(), 34000.0);
}

TEST(SettingsPageButtons, LightTheProcessorsSettingsWhenRefreshed)
{
    struct Case
    {
        const char* name;
        int c4;
        int lfo;
        bool returnToBase;
        std::vector<std::string> lit;
    };
    const Case cases[] = {
        {"power-up defaults", 72, 0, true, {"c4 = 72", "off", "back to base"}},
        {"roland, on play, hold", 60, 1, false, {"c4 = 60", "on play", "hold"}},
        {"another octave lights neither", 66, 2, true, {"every bar", "back to base"}},
    };
    // One page serves all the cases, so each refresh also has to put out the buttons the case
    // before had lit.
    PageOn on(withDevices({}));
    auto& proc = on.proc;
    auto& page = *on.page;
    // Checked before any refresh: the page lights its buttons when it is built.
    EXPECT_EQ(litButtons(page), cases[0].lit);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        proc.settings().setC4(c.c4);
        proc.settings().setLfoRestart(tvq::fromChoice<tvq::LfoRestart>(c.lfo));
        proc.settings().setReturnToBase(c.returnToBase);
        page.refreshButtons();
        EXPECT_EQ(litButtons(page), c.lit);
        EXPECT_TRUE(page.doneButton.getToggleState());
    }

    // Nothing refreshes the page by itself.
    proc.settings().setC4(72);
    // The octave is back at 72, yet neither octave button is lit, as the last refresh left them
    // for 66. Code that changes settings from outside has to call refreshButtons.
    EXPECT_EQ(litButtons(page), cases[2].lit);
}

// Unlike the test above, this one never refreshes the page itself: a click has to store the value
// and update the lights in one go.
TEST(SettingsPageButtons, EachSettingButtonStoresItsValueAndLightsItself)
{
    struct Step
    {
        const char* name;
        ButtonOf button;
        int c4;
        int lfo;
        bool returnToBase;
        std::vector<std::string> lit;
    };
    // The steps build on each other, so each row lists the whole state and not just the setting it
    // touches. Rolling C4 to 60 comes first because 72 is the default, and clicking that first
    // would show no change.
    const Step steps[] = {
        {"c4 = 60", &Page::rolandButton, 60, 0, true, {"c4 = 60", "off", "back to base"}},
        {"c4 = 72", &Page::cubaseButton, 72, 0, true, {"c4 = 72", "off", "back to base"}},
        {"every bar", &Page::lfoBarButton, 72, 2, true, {"c4 = 72", "every bar", "back to base"}},
        {"on play", &Page::lfoPlayButton, 72, 1, true, {"c4 = 72", "on play", "back to base"}},
        {"off", &Page::lfoOffButton, 72, 0, true, {"c4 = 72", "off", "back to base"}},
        {"hold", &Page::holdButton, 72, 0, false, {"c4 = 72", "off", "hold"}},
        {"back to base", &Page::backToBaseButton, 72, 0, true, {"c4 = 72", "off", "back to base"}},
    };
    PageOn on(withDevices({}));
    auto& proc = on.proc;
    auto& page = *on.page;
    // Taken before the first click, so that the comparison at the end shows which keys the clicks
    // added.
    auto keysBefore = savedSettings(proc)->getAllProperties().getAllKeys();

    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        click(page.*s.button);
        EXPECT_EQ(proc.settings().c4(), s.c4);
        EXPECT_EQ(tvq::choiceOf(proc.settings().lfoRestart()), s.lfo);
        EXPECT_EQ(proc.settings().returnToBase(), s.returnToBase);
        EXPECT_EQ(litButtons(page), s.lit);
        EXPECT_EQ(savedSettings(proc)->getIntValue("c4"), s.c4);
    }

    // Only the octave convention is global; the rest belongs to the project.
    keysBefore.addIfNotAlreadyThere("c4");
    auto keysAfter = fileOf(proc)->getAllProperties().getAllKeys();
    keysBefore.sort(false);
    keysAfter.sort(false);
    EXPECT_EQ(keysAfter, keysBefore);
    EXPECT_EQ(fileOf(proc)->getIntValue("c4"), 72);
}

TEST(SettingsPageButtons, DoneIsAlwaysLitAndCallsOnDone)
{
    PageOn on(withDevices({}));
    auto& page = *on.page;
    // The kind decides how a lit button is drawn; the toggle state makes it count as lit. Done
    // needs both, since it shows no setting and refreshButtons must not put it out.
    EXPECT_EQ(ui::kindOf(page.doneButton), ui::limeOn);
    EXPECT_TRUE(page.doneButton.getToggleState());

    click(page.doneButton); // no handler yet: nothing happens
    int calls = 0;
    page.onDone = [&calls] { ++calls; };
    click(page.doneButton);
    click(page.doneButton);
    EXPECT_EQ(calls, 2);

    page.refreshButtons();
    EXPECT_TRUE(page.doneButton.getToggleState());
}

// The step, text size and arrow zone are the same for both cells, so only the caption and the
// range differ between the cases.
TEST(SettingsPageCells, AreSetUpAsTheirSettings)
{
    struct Case
    {
        const char* name;
        ui::Cell Page::*cell;
        const char* caption;
        int lo;
        int hi;
    };
    const Case cases[] = {
        {"channel", &Page::channelCell, "midi channel", 1, 16},
        {"offset", &Page::offsetCell, "timing offset ms", -50, 100},
    };
    PageOn on(withDevices({}));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto& cell = (*on.page).*c.cell;
        EXPECT_EQ(cell.caption, c.caption);
        EXPECT_EQ(cell.lo, c.lo);
        EXPECT_EQ(cell.hi, c.hi);
        EXPECT_EQ(cell.stepSize, 1);
        EXPECT_EQ(cell.textSize, 30.0f);
        EXPECT_EQ(cell.arrowZone, 40.0f);
        // With no link the cell can't write a value by itself, so the page has to pass its changes
        // on to the settings.
        EXPECT_TRUE(cell.link == nullptr) << "not bound to a parameter";
    }
}

TEST(SettingsPageCells, ShowTheChannelAndTheOffsetTruncated)
{
    struct Case
    {
        const char* name;
        float offset;
        int value;
        const char* text;
    };
    // The fraction is dropped, not rounded or floored: 12.7 shows 12 where rounding gives 13, and
    // -12.7 shows -12 where flooring gives -13. The sign follows the whole number, so 0.9 becomes
    // a plain "0" without a plus.
    const Case cases[] = {
        {"positive gets a plus", 25.0f, 25, "+25"}, {"zero is plain", 0.0f, 0, "0"},
        {"the minimum", -50.0f, -50, "-50"},        {"the maximum", 100.0f, 100, "+100"},
        {"truncated down", 12.7f, 12, "+12"},       {"truncated toward zero", -12.7f, -12, "-12"},
        {"below one shows zero", 0.9f, 0, "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // The offset can reach the cell in two ways. Here it is set before the page is built,
            // so the constructor has to read it.
            TestProcessor proc(withDevices({}));
            proc.settings().setOffsetMs(c.offset);
            proc.settings().setChannel(5);
            Page page(proc);
            EXPECT_EQ(page.offsetCell.value, c.value);
            EXPECT_EQ(page.offsetCell.text(), c.text);
            EXPECT_EQ(page.channelCell.value, 5);
        }
        {
            // Here the page exists first and learns the offset from refreshButtons.
            PageOn on(withDevices({}));
            on.proc.settings().setOffsetMs(c.offset);
            on.page->refreshButtons();
            EXPECT_EQ(on.page->offsetCell.text(), c.text);
        }
    }
}

TEST(SettingsPageCells, RefreshRepaintsACellOnlyWhenItsValueChanged)
{
    PageOn on(withDevices({}));
    auto& proc = on.proc;
    auto& page = *on.page;
    RepaintWatch channelWatch(page.channelCell);
    RepaintWatch offsetWatch(page.offsetCell);

    struct Step
    {
        const char* name;
        int channel;
        float offset;
        int channelRepaints;
        int offsetRepaints;
    };
    // Each step starts from the values the last one left. The first repeats the defaults, channel
    // 16 and offset 0, so nothing may repaint. In the last, 12.2 and 12.9 both show as 12, so the
    // stored offset changes but the cell doesn't.
    const Step steps[] = {
        {"nothing new", 16, 0.0f, 0, 0},
        {"channel", 3, 0.0f, 1, 0},
        {"offset", 3, 12.2f, 0, 1},
        {"offset moves within the same whole ms", 3, 12.9f, 0, 0},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        // Requests add up until they are reset, so the counts start from zero in each step.
        channelWatch.reset();
        offsetWatch.reset();
        proc.settings().setChannel(s.channel);
        proc.settings().setOffsetMs(s.offset);
        page.refreshButtons();
        EXPECT_EQ(channelWatch.requests(), s.channelRepaints);
        EXPECT_EQ(offsetWatch.requests(), s.offsetRepaints);
    }
}

TEST(SettingsPageCells, ChannelGoesToTheFileAndTheOffsetOnlyToTheProcessor)
{
    PageOn on(withDevices({}));
    auto& proc = on.proc;
    auto& page = *on.page;
    HostLog log(proc);
    // Places along the width of a cell: a press at 160 lowers the value by one step and a press at
    // 190 raises it.
    const float leftArrow = 160.0f;
    const float rightArrow = 190.0f;

    press(page.channelCell, leftArrow, 30.0f);
    EXPECT_EQ(proc.settings().channel(), 15);
    EXPECT_EQ(fileOf(proc)->getIntValue("channel"), 15);

    // The channel is at 15, so the first press reaches 16 and the second has to leave it there.
    press(page.channelCell, rightArrow, 30.0f);
    press(page.channelCell, rightArrow, 30.0f);
    EXPECT_EQ(proc.settings().channel(), 16) << "stops at 16";
    EXPECT_EQ(fileOf(proc)->getIntValue("channel"), 16);

    for (int i = 0; i < 3; ++i)
        press(page.offsetCell, rightArrow, 30.0f);
    EXPECT_FLOAT_EQ(proc.settings().offsetMs(), 3.0f);
    EXPECT_EQ(page.offsetCell.text(), "+3");
    // One step above the minimum: the first press reaches -50 and the second must not go past it.
    // The refresh brings the cell to -49 before it is pressed.
    proc.settings().setOffsetMs(-49.0f);
    page.refreshButtons();
    press(page.offsetCell, leftArrow, 30.0f);
    press(page.offsetCell, leftArrow, 30.0f);
    EXPECT_FLOAT_EQ(proc.settings().offsetMs(), -50.0f) << "stops at -50";

    // Checked after all the offset presses, so none of them may have written the key.
    EXPECT_FALSE(fileOf(proc)->containsKey("offset"));
    EXPECT_EQ(log.totalBegins(), 0) << "settings are not parameters";
    EXPECT_EQ(log.totalWrites(), 0);
}

TEST(SettingsPagePowerUp, ValuesAreTheUnitsOwn)
{
    // Indexed by control number. The values are written out here because the next test takes its
    // expected values from tvq::control and would follow a wrong table without failing. If
    // kControls grows, extend this list: C++ fills missing entries with 0.
    const int powerUp[tvq::kControls] = {32, 0, 0, 0, 0, 0, 127, 63, 63, 63, 63, 63};
    for (int i = 0; i < tvq::kControls; ++i)
        EXPECT_EQ(tvq::control(i).powerUp, powerUp[i]) << tvq::control(i).name;
}

TEST(SettingsPagePowerUp, OneGesturePerMovedBaseValueAndNothingSent)
{
    struct Case
    {
        const char* name;
        std::map<int, int> moved; // control -> value before the click
    };
    std::map<int, int> everyOne;
    // Picks a value sure to differ from the power-up value, so that every control really has to
    // move: 0 for control 6, which powers up at 127, and 127 for the rest.
    for (int i = 0; i < tvq::kControls; ++i)
        everyOne[i] = tvq::control(i).powerUp == 127 ? 0 : 127;
    const Case cases[] = {
        {"all at power-up already", {}},
        {"three moved", {{0, 64}, {6, 0}, {11, 100}}},
        {"every one moved", everyOne},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PageOn on(withDevices({}), track);
        auto& proc = on.proc;
        for (const auto& [control, value] : c.moved)
            setParam(*proc.parameters().base(control), value);
        // Moving the base values may itself queue messages and reach the host. The queue is
        // emptied and the log attached only now, so both show just the click.
        takeTrackQueue(proc);
        HostLog log(proc);

        click(on.page->powerUpButton);

        for (int i = 0; i < tvq::kControls; ++i)
        {
            SCOPED_TRACE(i);
            const auto* base = proc.parameters().base(i);
            // A control that already has its power-up value must get no gesture at all, not one
            // that writes the same value again.
            const int expected = c.moved.count(i) != 0 ? 1 : 0;
            EXPECT_EQ(base->get(), tvq::control(i).powerUp);
            EXPECT_EQ(log.begins(base), expected);
            EXPECT_EQ(log.writes(base), expected);
            EXPECT_EQ(log.ends(base), expected);
        }
        // Covers the other parameters too: a gesture on anything but a moved base value would
        // raise this total.
        EXPECT_EQ(log.totalBegins(), static_cast<int>(c.moved.size()));
        EXPECT_EQ(log.writesOutsideGesture(), 0);
        EXPECT_TRUE(takeTrackQueue(proc).empty()) << "the base values go out with the next send";
    }
}

TEST(SettingsPageLook, ChildrenKindsAndTooltips)
{
    PageOn on(withDevices({}));
    auto& page = *on.page;

    struct ButtonCase
    {
        ButtonOf button;
        const char* text;
        ui::Kind kind;
        const char* tooltip;
    };
    // Also serves as the full list of the page's buttons: a new one has to be entered here, or the
    // comparison of the children below fails.
    const ButtonCase buttons[] = {
        {&Page::rescanButton, "rescan", ui::plain, ""},
        {&Page::testButton, "test trigger", ui::plain,
         "Fires the trigger row's envelope once. The Talvane's trigger light should flash."},
        {&Page::cubaseButton, "c4 = 72 (cubase)", ui::inkOn,
         "The manual names its notes with middle C (60) as C3, like Cubase: F#4 = note 78."},
        {&Page::rolandButton, "c4 = 60 (roland)", ui::inkOn,
         "Middle C (60) as C4, like Roland: F#4 = note 66. Use this if TEST TRIGGER doesn't flash the "
         "Talvane."},
        {&Page::lfoOffButton, "off", ui::inkOn,
         "Units from serial number 1041 restart their LFO when they get C4 then C#4."},
        {&Page::lfoPlayButton, "on play", ui::inkOn, ""},
        {&Page::lfoBarButton, "every bar", ui::inkOn, ""},
        {&Page::backToBaseButton, "back to base", ui::inkOn, ""},
        {&Page::holdButton, "hold", ui::inkOn, ""},
        {&Page::powerUpButton, "base to power-up", ui::plain,
         "Sets every base value to what the Talvane uses when it powers up."},
        {&Page::doneButton, "done", ui::limeOn, ""},
    };

    std::vector<juce::Component*> expectedChildren;
    for (const auto& b : buttons)
    {
        auto& button = page.*b.button;
        SCOPED_TRACE(b.text);
        EXPECT_EQ(button.getButtonText(), b.text);
        EXPECT_EQ(ui::kindOf(button), b.kind);
        // A property that was never set reads as an empty var, which converts to false, so this
        // holds for buttons that don't have it.
        EXPECT_FALSE(static_cast<bool>(button.getProperties()["dot"]));
        EXPECT_EQ(button.getTooltip(), b.tooltip);
        EXPECT_FALSE(button.getClickingTogglesState()) << "the page, not the click, lights it";
        expectedChildren.push_back(&button);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*>{&page.outList, &page.inList,
                                                                      &page.channelCell, &page.offsetCell})
        expectedChildren.push_back(c);

    std::vector<juce::Component*> children;
    for (auto* child : page.getChildren())
    {
        children.push_back(child);
        EXPECT_TRUE(child->isVisible());
    }
    // These and nothing else, in whatever order they were added.
    std::sort(children.begin(), children.end());
    std::sort(expectedChildren.begin(), expectedChildren.end());
    EXPECT_EQ(children, expectedChildren);
    EXPECT_TRUE(page.outList.getTooltip().isEmpty());
    EXPECT_TRUE(page.inList.getTooltip().isEmpty());
}

TEST(SettingsPageLook, ChildrenLieInsideThePageApartOnTheLinesOfTheirSettings)
{
    PageOn on(withDevices({}));
    auto& page = *on.page;
    std::vector<juce::Component*> children;
    for (auto* child : page.getChildren())
        children.push_back(child);

    // All inside the page, and none on another.
    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto box = children[i]->getBounds();
        EXPECT_TRUE(page.getLocalBounds().contains(box)) << box.toString();
        // Starting at i + 1 compares each pair once and never a child with itself.
        for (size_t j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE(box.intersects(children[j]->getBounds()))
                << box.toString() << " and " << children[j]->getBounds().toString();
    }

    // The choices of one setting sit on one line, in the order they read; each list has its
    // rescan beside it; the ports and their cells run down the left, the choices down the right.
    const auto centreY = [](const juce::Component& c) { return c.getBounds().getCentreY(); };
    // Checks neighbours from left to right. Their centres may differ by up to 5 pixels, so widgets
    // of different heights still count as one line. JUCE's getRight is the first column past the
    // widget, so the strict comparison asks for a gap of at least one pixel.
    const auto onOneLine = [&](std::initializer_list<juce::Component*> line)
    {
        const juce::Component* before = nullptr;
        for (auto* c : line)
        {
            if (before != nullptr)
            {
                EXPECT_NEAR(centreY(*c), centreY(*before), 5) << c->getName();
                EXPECT_GT(c->getX(), before->getRight()) << c->getName();
            }
            before = c;
        }
    };
    onOneLine({&page.outList, &page.rescanButton});
    onOneLine({&page.cubaseButton, &page.rolandButton, &page.testButton});
    onOneLine({&page.lfoOffButton, &page.lfoPlayButton, &page.lfoBarButton});
    onOneLine({&page.backToBaseButton, &page.holdButton});

    // The two columns are walked with one index, so both arrays need the same number of entries.
    const juce::Component* left[] = {&page.outList, &page.inList, &page.channelCell, &page.offsetCell};
    const juce::Component* right[] = {&page.cubaseButton, &page.lfoOffButton, &page.backToBaseButton,
                                      &page.powerUpButton};
    for (size_t i = 0; i < std::size(left); ++i)
    {
        EXPECT_EQ(left[i]->getX(), left[0]->getX()) << "one column";
        EXPECT_EQ(right[i]->getX(), right[0]->getX()) << "one column";
        EXPECT_GT(right[i]->getX(), page.rescanButton.getRight()) << "right of the left column";
        if (i > 0)
        {
            EXPECT_GT(left[i]->getY(), left[i - 1]->getBottom()) << "top to bottom";
            EXPECT_GT(right[i]->getY(), right[i - 1]->getBottom()) << "top to bottom";
        }
    }

    // Done sits at the top right, above everything else.
    for (auto* c : children)
        if (c != &page.doneButton)
        {
            // Done is skipped in this loop because it can't lie above itself. Others may share its
            // right edge but not reach past it.
            EXPECT_LT(page.doneButton.getBottom(), c->getY());
            EXPECT_GE(page.doneButton.getRight(), c->getRight());
        }
}

TEST(SettingsPageLook, PaintsAnOpaquePageWithItsHeadingAndNotesBox)
{
    PageOn on(withDevices({}));
    auto& page = *on.page;
    // Declared before the scope that uses it, so it is destroyed after that scope has ended.
    ui::Look look;
    LookScope scope(page, look);
    const auto image = renderComponent(page);

    // Opaque background where nothing else is drawn.
    for (const auto& p : {juce::Point<int>{0, 0}, {1449, 1235}, {1200, 660}, {1100, 850}})
        EXPECT_TRUE(pixelIs(image, p.x, p.y, ui::bg, 0));

    // The title: ink, starting at x 20, standing on its baseline.
    const auto title = boundsOf(image, darkerThan(0.2f), {0, 0, 1290, 130});
    EXPECT_GE(title.getX(), 20);
    EXPECT_LE(title.getX(), 28);
    EXPECT_GT(countPixels(image, colourLike(ui::ink, 250), {20, 90, 400, 14}), 100)
        << "thick strokes at y 90..104";
    EXPECT_LT(title.getY(), 60);

    // The rule under it, x 20..1434, y 132..134.
    for (const auto& p : {juce::Point<int>{20, 132}, {700, 133}, {1433, 132}})
        EXPECT_TRUE(pixelIs(image, p.x, p.y, ui::ink));
    // The points just outside the rule on each side. Its far edges are exclusive: column 1433 and
    // row 133 still belong to it, column 1434 and row 134 don't.
    for (const auto& p : {juce::Point<int>{19, 132}, {1434, 133}, {700, 131}, {700, 134}})
        EXPECT_TRUE(pixelIs(image, p.x, p.y, ui::bg));

    // Headings are ink, help lines grey: their thin strokes never get as dark as ink.
    for (const auto& line : {juce::Rectangle<int>{20, 176, 400, 16}, {760, 296, 400, 16}})
        EXPECT_GT(countPixels(image, darkerThan(0.3f), line), 0) << line.toString();
    for (const auto& line : {juce::Rectangle<int>{20, 258, 600, 16}, {760, 374, 600, 16}})
    {
        // Two limits enclose the grey: some pixels must be darker than 0.7, so that the line is
        // there, and none darker than 0.4, so that it isn't drawn in ink.
        EXPECT_GT(countPixels(image, darkerThan(0.7f), line), 0) << line.toString();
        EXPECT_EQ(countPixels(image, darkerThan(0.4f), line), 0) << line.toString();
    }

    // The notes box: a lime frame x 12..1012, y 712..958, with its label tab at the top left.
    for (const auto& p : {juce::Point<int>{12, 850}, {1011, 850}, {500, 712}, {500, 957}, {14, 730}})
        EXPECT_TRUE(pixelIs(image, p.x, p.y, ui::lime));
    // One pixel outside each side of the frame. Its last column is 1011 and its last row 957.
    for (const auto& p : {juce::Point<int>{11, 850}, {1012, 850}, {500, 711}, {500, 958}})
        EXPECT_TRUE(pixelIs(image, p.x, p.y, ui::bg));

    // Its eight lines, a dash at x 20 and the text at x 40, 26 apart from baseline 750.
    for (int line = 0; line < 8; ++line)
    {
        SCOPED_TRACE(line);
        // The last line, number 7, stands on 750 + 26 * 7 = 932, still inside the box, which ends
        // at 958.
        const int baseline = 750 + 26 * line;
        // The dash is searched for from x 14 up to 38 and the text from 38 on, so neither search
        // can pick up the other's pixels.
        const auto dash = boundsOf(image, darkerThan(0.7f), {14, baseline - 14, 24, 16});
        EXPECT_FALSE(dash.isEmpty());
        EXPECT_GE(dash.getX(), 20);
        const auto text = boundsOf(image, darkerThan(0.4f), {38, baseline - 14, 900, 16});
        EXPECT_GE(text.getX(), 40);
        EXPECT_LE(text.getX(), 44);
        EXPECT_LE(text.getBottom(), baseline + 5);
    }
}
