/*
 * Builds the settings page and ties its controls to the processor, which holds the real state; the
 * page keeps only the last device scan and the route and ports its lists were filled for. A user's
 * choice goes through a callback set in the constructor to the processor's settings, output or
 * parameters. The way back is refreshButtons() and fillLists(), which change the controls without
 * notifying, so a refresh doesn't return as a choice. Controls and painted text share fixed
 * coordinates, so moving a control means moving its heading and help line too.
 */
#include "editor/face/SettingsPage.h"

#include "editor/access/KeyboardButton.h"

#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "engine/Controls.h"
#include "engine/Out.h"
#include "processor/PluginProcessor.h"

#include <utility>

namespace ui
{
namespace
{
// Ids start at 1 because a ComboBox reports 0 when nothing is selected.
constexpr int kFirstItemId = 1; // the host track in the output list, no input in the input list
const juce::String kNotFound{" (not found)"};

constexpr double kNoteOffAfterMs = 20.0;
constexpr double kTriggerNoticeMs = 4000.0;

/** Fills a list with its first item and the devices, selecting the remembered one. A remembered
    device that is gone stays listed, and chosen, as "name (not found)". Never notifies. */
void fill(juce::ComboBox& list, const juce::StringArray& devices, const juce::String& remembered,
          const juce::String& firstItem, bool firstIsChoice)
{
    // With a notification, a refill could run the list's onChange and write a choice back to the
    // processor.
    list.clear(juce::dontSendNotification);
    list.addItem(firstItem, kFirstItemId);

    int selected = 0;
    // Devices take ids 2, 3 and so on in scan order, and nextId ends as the first free id. With
    // two devices, a remembered one that is gone gets 4. If two share the remembered name, the
    // later one is selected.
    int nextId = kFirstItemId + 1;
    for (const auto& name : devices)
    {
        list.addItem(name, nextId);
        // An empty remembered name means nothing was chosen, whatever a device is called.
        if (remembered.isNotEmpty() && name == remembered) selected = nextId;
        ++nextId;
    }
    // Comes after the loop so that it wins over a device that matched: with the host track chosen,
    // a port still remembered stays unselected, and no "not found" item is added for it.
    if (firstIsChoice) selected = kFirstItemId;

    if (selected == 0)
    {
        // Only the output list gets here, as the input list passes firstIsChoice as true when
        // nothing is remembered.
        if (remembered.isEmpty())
        {
            list.setTextWhenNothingSelected("pick a port");
        }
        else
        {
            list.addItem(remembered + kNotFound, nextId);
            selected = nextId;
        }
    }
    // If selected is still 0, this leaves the list without a selection and the "pick a port" text
    // shows.
    list.setSelectedId(selected, juce::dontSendNotification);
}

/** The device name behind a list item: its text without the " (not found)" mark. */
juce::String plainName(const juce::String& shown)
{
    // "Port A (not found)" gives 6 and so "Port A"; a name without the mark gives -1 and is
    // returned whole.
    const int mark = shown.lastIndexOf(kNotFound);
    return mark < 0 ? shown : shown.substring(0, mark);
}

// Writes the cell's field directly, so onChange isn't called and the value doesn't go back to the
// processor. An unchanged value costs no repaint, which matters as follow() gets here on every
// refresh.
void show(Cell& cell, int v)
{
    if (cell.value == v) return;
    cell.value = v;
    cell.repaint();
}

// The fraction is lost only on screen: the setting keeps it until the user changes the cell, which
// then writes whole milliseconds.
int offsetShown(const TalvaneSeqProcessor& proc)
{
    return static_cast<int>(proc.settings().offsetMs()); // toward zero: 12.7 ms shows as 12
}

// 5 gives "+5" and 0 stays "0"; a negative number brings its own sign.
juce::String signedNumber(int v)
{
    return v > 0 ? "+" + juce::String(v) : juce::String(v);
}

using ButtonOf = juce::TextButton SettingsPage::*;

// Pointers to members let one constant table serve any page: the constructor applies each entry to
// its own button with this->*.
struct ButtonLook
{
    ButtonOf button;
    Kind kind;
};

// Also the order the buttons become children in.
const ButtonLook buttonLooks[] = {
    {&SettingsPage::rescanButton, plain}, {&SettingsPage::testButton, plain},
    {&SettingsPage::cubaseButton, inkOn}, {&SettingsPage::rolandButton, inkOn},
    {&SettingsPage::lfoOffButton, inkOn}, {&SettingsPage::lfoPlayButton, inkOn},
    {&SettingsPage::lfoBarButton, inkOn}, {&SettingsPage::backToBaseButton, inkOn},
    {&SettingsPage::holdButton, inkOn},   {&SettingsPage::powerUpButton, plain},
    {&SettingsPage::doneButton, limeOn},
};

// A button without an entry, such as rescan or hold, gets no tooltip from this page.
struct Tooltip
{
    ButtonOf button;
    const char* text;
};

const Tooltip tooltips[] = {
    {&SettingsPage::cubaseButton,
     "The manual names its notes with middle C (60) as C3, like Cubase: F#4 = note 78."},
    {&SettingsPage::rolandButton,
     "Middle C (60) as C4, like Roland: F#4 = note 66. Use this if TEST TRIGGER doesn't flash the Talvane."},
    {&SettingsPage::testButton,
     "Fires the trigger row's envelope once. The Talvane's trigger light should flash."},
    {&SettingsPage::lfoOffButton,
     "Units from serial number 1041 restart their LFO when they get C4 then C#4."},
    {&SettingsPage::powerUpButton, "Sets every base value to what the Talvane uses when it powers up."},
};

// Decides a painted line's font, in fontFor(), and its colour, in paint(): help is grey, the
// others ink.
enum class TextKind
{
    title,
    heading,
    help,
};

juce::Font fontFor(TextKind kind)
{
    // There is no default label, so a compiler can warn when a new kind has no case here.
    switch (kind)
    {
    case TextKind::title:
        return heavy(82.0f);
    case TextKind::heading:
        return mono(12.0f);
    case TextKind::help:
        break;
    }
    return mono(11.0f);
}

// The position is the left end of the text's baseline, not its top, so the letters stand above the
// given y.
struct PaintedText
{
    int x;
    int baseline;
    TextKind kind;
    const char* text;
};

// The lines are placed round the boxes in resized(): the first heading has its baseline at 190,
// the output list fills 206 to 246, and its help line follows at 272.
const PaintedText texts[] = {
    {20, 104, TextKind::title, "Settings"},
    {20, 190, TextKind::heading, "send to the talvane's midi in"},
    {20, 272, TextKind::help, "a midi port, or live track: route this track's midi to the talvane in live"},
    {20, 310, TextKind::heading, "listen to the talvane's midi out (optional)"},
    {20, 392, TextKind::help, "only listens for its trigger notes, to set the octave on the right by itself"},
    {20, 510, TextKind::help, "send base moves a freshly powered-up talvane (channel 16) to this channel"},
    {20, 630, TextKind::help, "the talvane's notes sound late or early against live: negative = earlier"},
    {760, 190, TextKind::heading, "trigger notes (the manual's c4)"},
    {760, 268, TextKind::help, "press test trigger. no flash on the talvane? pick the other one"},
    {760, 310, TextKind::heading, "lfo restart (units from serial 1041)"},
    {760, 388, TextKind::help, "sends c4 then c#4, the manual's restart. the audio trigger stays as set"},
    {760, 430, TextKind::heading, "when live stops"},
    {760, 508, TextKind::help, "back to base: lanes put their control back where the strip on top says"},
    {760, 550, TextKind::heading, "base values"},
};

// Eight lines from 750 in steps of 26 put the last baseline at 932, inside notesBox, which ends at
// 958. A ninth would have its baseline right on that edge, so the box has to grow with the list.
const char* const notes[] = {
    "each lane plays one of the talvane's 12 midi controls. click its title to change it.",
    "drag the bars up and down, across to draw. all the way down (the dashed zone) is off.",
    "off steps: hold keeps the last value. base goes back to the value in the strip on top.",
    "euclid spreads that many hits over the lane. the other steps act as off. rotate slides them.",
    "midi adds to the talvane's knobs. envelope times multiply the knob: 63 = as set, 0 = fastest.",
    "f2 cutoff is the mod wheel: in sync mode 127 jumps the whole unit up an octave.",
    "trigger row: on fires the envelope, fast = quick attack, cut = forced gate-off.",
    "copy / paste / random act on the selected lane (the black lane-0x pill).",
};

constexpr int kNoteDashX = 20;
constexpr int kNoteTextX = 40;
constexpr int kFirstNoteBaseline = 750;
constexpr int kNoteLineStep = 26;
const juce::Rectangle<int> titleRule{20, 132, 1414, 2};
const juce::Rectangle<float> notesBox{12.0f, 712.0f, 1000.0f, 246.0f};
} // namespace

// The callbacks only capture `this`, and the starting values are put in without notifying, so
// building the page sends none of them back through a callback.
SettingsPage::SettingsPage(TalvaneSeqProcessor& p)
    : proc(p)
{
    setOpaque(true); // its paint fills the whole page
    // Tab goes round the page's own controls while it shows; Escape leaves it as done does.
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    setTitle("settings");
    // Lets the page itself hold the focus, so keyPressed() can get Escape even when no control has
    // it.
    setWantsKeyboardFocus(true);
    for (const auto& look : buttonLooks)
    {
        auto& button = this->*look.button;
        setKind(button, look.kind, false);
        keyboardButton(button);
        addAndMakeVisible(button);
    }
    // Buttons that only make sense beside their heading say it.
    cubaseButton.setTitle("trigger notes: c4 = 72 (cubase)");
    rolandButton.setTitle("trigger notes: c4 = 60 (roland)");
    lfoOffButton.setTitle("lfo restart: off");
    lfoPlayButton.setTitle("lfo restart: on play");
    lfoBarButton.setTitle("lfo restart: every bar");
    backToBaseButton.setTitle("when live stops: back to base");
    holdButton.setTitle("when live stops: hold");
    outList.setTitle("output port");
    inList.setTitle("input port (from the talvane)");
    channelCell.setTitle("midi channel");
    offsetCell.setTitle("timing offset ms");
    channelCell.onNotice = [this](const juce::String& text) { proc.notices().post(text, kTriggerNoticeMs); };
    offsetCell.onNotice = channelCell.onNotice;
    // A limeOn button is filled only while toggled on, so done is switched on once here;
    // refreshButtons() leaves it alone.
    doneButton.setToggleState(true, juce::dontSendNotification);
    addAndMakeVisible(outList);
    addAndMakeVisible(inList);
    addAndMakeVisible(channelCell);
    addAndMakeVisible(offsetCell);

    channelCell.caption = "midi channel";
    channelCell.lo = 1;
    channelCell.hi = 16;
    channelCell.stepSize = 1;
    offsetCell.caption = "timing offset ms";
    offsetCell.lo = -50;
    offsetCell.hi = 100;
    offsetCell.stepSize = 1;

    outList.onChange = [this]
    {
        // An id of 0, no selection, matches neither branch and chooses nothing. A "not found" item
        // counts as a device, and plainName() takes its mark off before the name is passed on.
        const int id = outList.getSelectedId();
        if (id == kFirstItemId)
            proc.output().chooseHostTrack();
        else if (id > kFirstItemId)
            proc.output().chooseDevice(plainName(outList.getText()));
    };
    inList.onChange = [this]
    {
        // "None" and no selection both pass an empty name, and fillLists() shows an empty input
        // port as "None".
        const int id = inList.getSelectedId();
        proc.output().chooseInput(id > kFirstItemId ? plainName(inList.getText()) : juce::String());
    };
    rescanButton.onClick = [this] { rescan(); };
    doneButton.onClick = [this]
    {
        // Calling an empty std::function throws, so the page also works before anyone has set
        // onDone.
        if (onDone) onDone();
    };
    testButton.onClick = [this]
    {
        const int c4 = proc.settings().c4();
        // firesNote() is added to c4, so the note moves with the chosen octave: F#4, six above, is
        // 78 with c4 at 72 and 66 with c4 at 60.
        const int unclamped = c4 + tvq::firesNote(proc.parameters().trigger().firedEnvelopes());
        const int note = juce::jlimit(0, 127, unclamped);
        const int ch = juce::jlimit(1, 16, proc.settings().channel());
        proc.output().send(tvq::noteOn(note, ch), 0.0);
        // The note-off is handed over at once with a time 20 ms ahead, so the click doesn't wait
        // for it.
        proc.output().send(tvq::noteOff(note, ch), proc.nowMs() + kNoteOffAfterMs);
        proc.notices().post("TRIGGER SENT: NOTE " + juce::String(unclamped) +
                                ". NO FLASH ON THE TALVANE? SWITCH THE OCTAVE.",
                            kTriggerNoticeMs);
    };

    // The click only changes the setting; refreshButtons() then reads it back, so the buttons show
    // what is stored rather than what was pressed. The two lambdas below work the same way.
    const auto octave = [this](int c4)
    {
        proc.settings().chooseC4(c4);
        refreshButtons();
    };
    // The helper is captured by copy because it is a local of the constructor and is gone by the
    // time of a click.
    cubaseButton.onClick = [octave] { octave(72); };
    rolandButton.onClick = [octave] { octave(60); };

    const auto lfoMode = [this](tvq::LfoRestart restart)
    {
        proc.settings().setLfoRestart(restart);
        refreshButtons();
    };
    lfoOffButton.onClick = [lfoMode] { lfoMode(tvq::LfoRestart::off); };
    lfoPlayButton.onClick = [lfoMode] { lfoMode(tvq::LfoRestart::onPlay); };
    lfoBarButton.onClick = [lfoMode] { lfoMode(tvq::LfoRestart::everyBar); };

    const auto whenStopped = [this](bool back)
    {
        proc.settings().setReturnToBase(back);
        refreshButtons();
    };
    backToBaseButton.onClick = [whenStopped] { whenStopped(true); };
    holdButton.onClick = [whenStopped] { whenStopped(false); };

    powerUpButton.onClick = [this]
    {
        // Lives until the loop has ended, so all the base values change within one action.
        const History::ScopedAction action(proc.history());
        for (int i = 0; i < tvq::kControls; ++i)
        {
            auto& base = *proc.parameters().base(i);
            const int powerUp = tvq::control(i).powerUp;
            // A value already at its power-up setting is skipped, so it gets no gesture that
            // changes nothing.
            if (currentValue(base) != powerUp) setAsGesture(base, powerUp);
        }
    };

    channelCell.onChange = [this](int v) { proc.settings().chooseChannel(v); };
    offsetCell.onChange = [this](int v) { proc.settings().setOffsetMs(static_cast<float>(v)); };

    show(channelCell, proc.settings().channel());
    offsetCell.textOf = signedNumber;
    show(offsetCell, offsetShown(proc));

    for (const auto& tip : tooltips)
        (this->*tip.button).setTooltip(tip.text);

    rescan();
    refreshButtons();
}

SettingsPage::~SettingsPage() = default;

// JUCE calls this for the page's own visible flag, so hiding a parent doesn't arrive here.
void SettingsPage::visibilityChanged()
{
    if (onShownOrHidden) onShownOrHidden(isVisible());
}

bool SettingsPage::keyPressed(const juce::KeyPress& key)
{
    // Compares the key code alone, so Escape with a modifier counts too. It is reported as used
    // even without an onDone; other keys return false and go on to the parent.
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        if (onDone) onDone();
        return true;
    }
    return false;
}

// The names are kept so that follow() can refill the lists without another scan; a device
// connected later appears after the next rescan.
void SettingsPage::rescan()
{
    outputsSeen = proc.output().outputNames();
    inputsSeen = proc.output().inputNames();
    fillLists();
}

void SettingsPage::fillLists()
{
    // follow() compares these three with the processor to tell whether the lists are out of date,
    // so they must be taken at every fill.
    outRouteFilled = proc.output().route();
    outFilled = proc.output().devicePort();
    inFilled = proc.output().inputPort();
    // The route decides, not the port name, since a device can stay remembered while the host
    // track is chosen.
    const bool toTrack = outRouteFilled == tvq::OutputRoute::hostTrack;
    fill(outList, outputsSeen, outFilled, "Live track (MIDI out)", toTrack);
    fill(inList, inputsSeen, inFilled, "None", inFilled.isEmpty());
}

// A choice made in a list changes the processor too, so the next call refills both lists once,
// after which the values match again.
void SettingsPage::follow()
{
    refreshButtons();
    // Asking the system for its devices is slow; a changed choice only needs the lists refilled.
    if (proc.output().route() != outRouteFilled || proc.output().devicePort() != outFilled ||
        proc.output().inputPort() != inFilled)
        fillLists();
}

void SettingsPage::refreshButtons()
{
    const int c4 = proc.settings().c4();
    const auto lfo = proc.settings().lfoRestart();
    const bool back = proc.settings().returnToBase();

    // Each group is lit from a single value, so no two of its buttons are on together. With c4 at
    // neither 72 nor 60, both octave buttons stay unlit.
    const std::pair<juce::TextButton*, bool> lit[] = {
        {&cubaseButton, c4 == 72},
        {&rolandButton, c4 == 60},
        {&lfoOffButton, lfo == tvq::LfoRestart::off},
        {&lfoPlayButton, lfo == tvq::LfoRestart::onPlay},
        {&lfoBarButton, lfo == tvq::LfoRestart::everyBar},
        {&backToBaseButton, back},
        {&holdButton, !back},
    };
    // A notification would run the button's onClick, which changes a setting and calls
    // refreshButtons() again.
    for (const auto& [button, on] : lit)
        button->setToggleState(on, juce::dontSendNotification);

    // A cell the user is dragging shows the drag, which the setting follows anyway.
    if (!channelCell.dragging) show(channelCell, proc.settings().channel());
    if (!offsetCell.dragging) show(offsetCell, offsetShown(proc));
}

void SettingsPage::resized()
{
    struct Place
    {
        juce::Component& child;
        juce::Rectangle<int> bounds;
    };
    // The places don't depend on the page's size. The done button ends at 1300 + 134 = 1434, in
    // line with the right end of titleRule at 20 + 1414.
    const Place places[] = {
        {doneButton, {1300, 84, 134, 34}},       {outList, {20, 206, 520, 40}},
        {rescanButton, {560, 214, 100, 30}},     {inList, {20, 326, 520, 40}},
        {channelCell, {20, 430, 200, 58}},       {offsetCell, {20, 550, 200, 58}},
        {cubaseButton, {760, 214, 190, 30}},     {rolandButton, {956, 214, 190, 30}},
        {testButton, {1152, 214, 150, 30}},      {lfoOffButton, {760, 334, 80, 30}},
        {lfoPlayButton, {846, 334, 110, 30}},    {lfoBarButton, {962, 334, 124, 30}},
        {backToBaseButton, {760, 454, 150, 30}}, {holdButton, {916, 454, 90, 30}},
        {powerUpButton, {760, 574, 190, 30}},
    };
    for (const auto& p : places)
        p.child.setBounds(p.bounds);
}

void SettingsPage::paint(juce::Graphics& g)
{
    // The page is declared opaque, so JUCE doesn't draw what lies behind it; this fill has to
    // cover all of it.
    g.fillAll(bg);

    g.setColour(ink);
    g.fillRect(titleRule);

    for (const auto& t : texts)
    {
        g.setColour(t.kind == TextKind::help ? grey : ink);
        g.setFont(fontFor(t.kind));
        g.drawSingleLineText(t.text, t.x, t.baseline);
    }

    g.setColour(ink);
    g.setFont(mono(12.5f));
    int baseline = kFirstNoteBaseline;
    for (const auto* line : notes)
    {
        g.drawSingleLineText("-", kNoteDashX, baseline);
        g.drawSingleLineText(line, kNoteTextX, baseline);
        baseline += kNoteLineStep;
    }
    // Drawn last, so the frame and its label lie over whatever they touch.
    detect(g, notesBox, "how it works", false);
}
} // namespace ui
