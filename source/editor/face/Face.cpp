#include "editor/face/Face.h"

#include "BinaryData.h"
#include "editor/access/KeyboardButton.h"
#include "editor/face/FaceActions.h"
#include "editor/face/FaceLayout.h"
#include "editor/face/Masthead.h"
#include "editor/face/RowCells.h"
#include "editor/face/TransportControls.h"
#include "editor/look/FocusRing.h"
#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/PagePicture.h"
#include "editor/look/Palette.h"
#include "editor/widgets/MapCell.h"
#include "engine/Controls.h"
#include "processor/PluginProcessor.h"

namespace ui
{
namespace
{
namespace layout = faceLayout;

// The port warning's red: 5 : 1 against the page, readable as the status line's ink is.
const juce::Colour warningColour{0xFFC42E1A};

/** What the output square shows; also one input of the page's fingerprint. */
enum class OutputShown
{
    notChosen = 0,
    ready = 1, // the host track, or a device that is open
    closed = 2,
};

const juce::String kStatusSeparator{"  /  "};
// Large enough to read at the size a new window opens at: letters of 9 pixels at 0.8.
constexpr float kStatusTextSize = 24.0f;

// The route is tested first, so closed means an output that was chosen but cannot be used now, not
// one still to be chosen.
OutputShown outputShown(const TalvaneSeqProcessor& proc)
{
    if (proc.output().route() == tvq::OutputRoute::none) return OutputShown::notChosen;
    if (proc.output().usable()) return OutputShown::ready;
    return OutputShown::closed;
}

/** What the transport follows, for the status line: the host's, or in the Standalone its own
    or the MIDI clock, with the tempo in as few places as it needs. */
juce::String transportFollowed(const TalvaneSeqProcessor& proc)
{
    if (!proc.ownTransport().active()) return "follows live transport";
    const auto tempo = [](double bpm, int places)
    {
        const auto text = juce::String(bpm, places);
        return text.containsChar('.') ? text.trimCharactersAtEnd("0").trimCharactersAtEnd(".") : text;
    };
    // Without an audio device the Standalone keeps time itself, which the user should know.
    const juce::String blocks = proc.ownTransport().blockClock() == BlockClock::ownClock
                                    ? "no audio device: own clock" + kStatusSeparator
                                    : "";
    if (proc.ownTransport().clockSource() == ClockSource::internal)
        return blocks + "own transport " + tempo(proc.ownTransport().bpm(), 2) + " bpm";
    const double clock = proc.ownTransport().clockBpm();
    return blocks +
           (clock > 0.0 ? "midi clock " + tempo(clock, 1) + " bpm" : juce::String("waiting for midi clock"));
}

juce::RangedAudioParameter& onSwitchOf(TalvaneSeqProcessor& proc, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter&>(*proc.parameters().trigger().on)
                                : *proc.parameters().lane(row).on;
}

/** Puts a control where the layout has it on the face, in whichever group holds it. */
void place(juce::Component* c, const layout::Box& box)
{
    if (c == nullptr) return;
    auto bounds = box.rect();
    for (auto* parent = c->getParentComponent(); parent != nullptr && dynamic_cast<Face*>(parent) == nullptr;
         parent = parent->getParentComponent())
        bounds -= parent->getPosition();
    c->setBounds(bounds);
}

/** What a row's controls are called to a screen reader: "lane 2", "trigger row". */
juce::String rowName(int row)
{
    return row == tvq::kTrigRow ? juce::String("trigger row") : "lane " + juce::String(row + 1);
}

void fill(juce::Graphics& g, const layout::Box& box)
{
    g.fillRect(box.rect());
}
} // namespace

// Each turn drops four characters and adds three dots, so the text gets one shorter: "abcdefgh"
// becomes "abcd...", then "abc...", the old dots going with the last letter. It stops below five
// characters, so the result can still be wider than maxWidth when that is very small.
juce::String shortenToWidth(juce::String text, const juce::Font& font, float maxWidth)
{
    while (text.length() >= 5 && font.getStringWidthFloat(text) > maxWidth)
        text = text.dropLastCharacters(4) + "...";
    return text;
}

Face::Face(TalvaneSeqProcessor& processor)
    : proc(processor)
    , statusLine(AccessibleDescription{juce::AccessibilityRole::staticText,
                                       [] { return juce::String("status"); },
                                       [this] { return statusText(); },
                                       {},
                                       {},
                                       {},
                                       {},
                                       {}})
    , settingsPage(processor)
{
    setOpaque(true); // paint fills the whole page
    setTitle("Talvane Seq");
    setFocusContainerType(FocusContainerType::focusContainer);
    addAndMakeVisible(actions);
    addAndMakeVisible(baseValues);
    setCachedComponentImage(new PagePicture(*this));
    banner = juce::ImageCache::getFromMemory(BinaryData::banner_png, BinaryData::banner_pngSize);
    balls = juce::ImageCache::getFromMemory(BinaryData::ball_frames_png, BinaryData::ball_frames_pngSize);
    mark = juce::ImageCache::getFromMemory(BinaryData::mark_png, BinaryData::mark_pngSize);

    buildTopButtons();
    buildStrip();
    for (int row = 0; row < tvq::kRows; ++row)
        buildRow(row);
    buildPatterns();
    addAndMakeVisible(statusLine);

    if (proc.ownTransport().active()) buildTransport();
    setFocusOrder();

    // The opaque widgets go first among the children: the renderer then has no later opaque
    // sibling to cut out of every other child's clip. They keep the order they were built in, so
    // of two neighbours sharing an edge pixel (the strip's cells) the right one paints it, as it
    // does when nothing is opaque.
    const auto built = getChildren();
    for (auto it = built.end(); it != built.begin();)
        if (auto* child = *--it; child->isOpaque()) child->toBack();

    // The face keeps the keyboard, so undo and (in the Standalone) the space bar work whatever
    // was clicked last; keys it does not use go on to the host. A click anywhere on it gives the
    // keyboard back to it; Tab takes it to its controls.
    setWantsKeyboardFocus(true);
    addMouseListener(this, true);
    juce::Desktop::getInstance().addFocusChangeListener(this);

    addChildComponent(settingsPage);
    settingsPage.setExplicitFocusOrder(20);
    settingsPage.onDone = [this]
    {
        settingsPage.setVisible(false);
        if (isShowing()) settingsButton.grabKeyboardFocus();
    };
    // What the page covers is hidden with it, so neither Tab nor a screen reader finds it.
    settingsPage.onShownOrHidden = [this](bool shown) { showCovered(!shown); };

    // A fresh instance has nowhere to send: start where the user picks the port.
    if (proc.output().route() == tvq::OutputRoute::none) showSettings();
}

Face::~Face()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    removeMouseListener(this);
}

void Face::setFocusOrder()
{
    // Tab reads the face as it shows: the actions, the base values, each row, the slots.
    int order = 0;
    for (juce::Component* c : std::initializer_list<juce::Component*>{&actions, &baseValues})
        c->setExplicitFocusOrder(++order);
    for (auto& row : rows)
        row.group->setExplicitFocusOrder(++order);
    patterns->setExplicitFocusOrder(++order);
    statusLine.setExplicitFocusOrder(++order);

    order = 3; // after the Standalone's play, tempo and clock
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &settingsButton, &fitButton, &undoButton, &redoButton, &copyButton, &pasteButton, &randomButton,
             &sendBaseButton, &autoSendButton})
        c->setExplicitFocusOrder(++order);
    for (int i = 0; i < strip.size(); ++i)
        strip[i]->setExplicitFocusOrder(i + 1);

    for (int r = 0; r < tvq::kRows; ++r)
    {
        auto& row = rows[static_cast<size_t>(r)];
        order = 0;
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 row.pill.get(), row.onButton.get(), row.clearButton.get(), row.title.get(),
                 row.lengthDrop.get(), row.dropA.get(), row.dropB.get(), row.conditionDrop.get(),
                 row.pages.get(),
                 r == tvq::kTrigRow ? static_cast<juce::Component*>(pads.get()) : row.steps.get()})
            c->setExplicitFocusOrder(++order);
        // The cells as they read, line by line: a lane's start, end, rate and chance over its
        // glide, euclid, rotate and swing; the trigger row's chance and swing over the rest.
        const std::vector<int> reading = r == tvq::kTrigRow ? std::vector<int>{4, 5, 0, 1, 2, 3}
                                                            : std::vector<int>{0, 1, 2, 6, 3, 4, 5, 7};
        for (const int j : reading)
            if (j < row.cells.size()) row.cells[j]->setExplicitFocusOrder(++order);
    }
}

void Face::buildTopButtons()
{
    for (auto* b : {&undoButton, &redoButton, &copyButton, &pasteButton, &randomButton, &sendBaseButton,
                    &settingsButton, &fitButton})
    {
        setKind(*b, plain, false);
        keyboardButton(*b);
        actions.addAndMakeVisible(*b);
    }
    copyButton.setTitle("copy the selected row");
    pasteButton.setTitle("paste into the selected row");
    randomButton.setTitle("random steps for the selected row");
    setKind(autoSendButton, limeOn, true);
    autoSendButton.setClickingTogglesState(true);
    keyboardButton(autoSendButton);
    autoSendLink =
        std::make_unique<juce::ButtonParameterAttachment>(*proc.parameters().autosend(), autoSendButton);
    actions.addAndMakeVisible(autoSendButton);

    undoButton.onClick = [this] { proc.history().undo(); };
    redoButton.onClick = [this] { proc.history().redo(); };
    copyButton.onClick = [this] { copyRow(proc); };
    pasteButton.onClick = [this] { pasteRow(proc); };
    randomButton.onClick = [this]
    {
        juce::Random random; // a fresh generator every click
        random.setSeedRandomly();
        randomiseRow(proc, random);
    };
    sendBaseButton.onClick = [this] { proc.sendBase(); };
    settingsButton.onClick = [this] { showSettings(); };
    fitButton.onClick = [this]
    {
        if (onFit) onFit();
    };

    undoButton.setTooltip("Take back the last edit. Ctrl+Z (Cmd+Z on a Mac).");
    redoButton.setTooltip("Do again what undo took back. Ctrl+Shift+Z (Cmd+Shift+Z on a Mac).");
    copyButton.setTooltip("Copy the selected lane (the black lane pill).");
    pasteButton.setTooltip("Paste into the selected lane. Steps go to step lanes, pads to the trigger row.");
    randomButton.setTooltip("New random steps for the selected lane.");
    sendBaseButton.setTooltip("Sends all 12 base values and the audio-trigger setting to the Talvane.");
    autoSendButton.setTooltip(
        "Sends the base values when the project opens and when the MIDI port comes back.");
    fitButton.setTooltip("Fill the screen. Click again to go back.");
}

void Face::buildTransport()
{
    transport = std::make_unique<TransportControls>(proc);
    transport->addTo(actions);
    transport->tempo.onNotice = [this](const juce::String& text) { postNotice(proc, text); };
}

void Face::buildPatterns()
{
    patterns = std::make_unique<Patterns>(proc.patterns(), proc.patternFiles(), proc.history());
    patterns->onNotice = [this](const juce::String& text) { postNotice(proc, text); };
    patterns->confirm = [this](const juce::String& title, const juce::String& text,
                               std::function<void(bool)> reply) {
        ask(title, text, {"replace", "cancel"}, [reply](int answer) { reply(answer == 0); });
    };
    addAndMakeVisible(*patterns);
    // Switches made at a bar line on the audio thread show at the next refresh.
    live.push_back(patterns.get());
}

void Face::togglePlay()
{
    if (transport != nullptr) transport->togglePlay();
}

bool Face::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // The command modifier is Ctrl on Windows and Linux and Cmd on a Mac. Alt is ruled out because
    // AltGr arrives as Ctrl+Alt on Windows, and typing a character with it must not undo. The key
    // code is lowered first, as it can come as a capital Z.
    if (mods.isCommandDown() && !mods.isAltDown() &&
        juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode())) == 'z')
    {
        if (mods.isShiftDown())
            proc.history().redo();
        else
            proc.history().undo();
        // The key counts as used even when there was nothing to undo or redo, so it does not go on
        // to the host.
        return true;
    }
    // With no transport of its own the face leaves the space bar unused, and the host can start or
    // stop with it.
    if (transport != nullptr && key == juce::KeyPress::spaceKey)
    {
        togglePlay();
        return true;
    }
    return false;
}

void Face::visibilityChanged()
{
    // Takes the focus only where the space bar has a use here, so that it works before the first
    // click. The isShowing() test is needed because a component that is not on screen cannot take
    // the focus.
    if (transport != nullptr && isShowing()) grabKeyboardFocus();
}

void Face::buildStrip()
{
    for (int i = 0; i < tvq::kControls; ++i)
    {
        auto* cell = new MapCell(proc, i);
        cell->setTooltip(juce::String(tvq::control(i).name) +
                         ": the value it rests on. Click the arrows, drag the number or scroll on it. Sent "
                         "straight away, by SEND BASE, and on off steps set to Base. Click the tag on top to "
                         "play it from a lane.");
        cell->onNotice = [this](const juce::String& text) { postNotice(proc, text); };
        strip.add(cell);
        baseValues.addAndMakeVisible(cell);
        live.push_back(cell);
    }
}

void Face::buildRow(int row)
{
    auto& parts = rows[static_cast<size_t>(row)];
    const bool trig = row == tvq::kTrigRow;
    parts.group = std::make_unique<Group>(rowName(row));
    addAndMakeVisible(*parts.group);

    parts.pill =
        std::make_unique<juce::TextButton>(trig ? juce::String("trig-05") : "lane-" + twoDigits(row + 1));
    setKind(*parts.pill, inkOn, true);
    parts.pill->onClick = [this, row] { proc.settings().selectRow(row); };
    parts.pill->setTooltip("Select for copy, paste and random.");

    parts.onButton = std::make_unique<juce::TextButton>("on");
    setKind(*parts.onButton, limeOn, false);
    parts.onButton->setClickingTogglesState(true);
    parts.onLink = std::make_unique<juce::ButtonParameterAttachment>(onSwitchOf(proc, row), *parts.onButton);

    parts.clearButton = std::make_unique<juce::TextButton>("clear");
    setKind(*parts.clearButton, plain, false);
    parts.clearButton->onClick = [this, row] { clearRow(proc, row); };

    parts.title = std::make_unique<Title>(proc, row);
    live.push_back(parts.title.get());
    if (!trig)
    {
        parts.title->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        parts.title->setTooltip("What this lane plays. Click to pick one of the Talvane's 12 MIDI controls.");
    }

    if (trig)
    {
        parts.dropA = std::make_unique<Drop>("fires", *proc.parameters().trigger().fires);
        parts.dropB = std::make_unique<Drop>("audio trig", *proc.parameters().trigger().audio);
        parts.dropB->setTooltip(
            "Free: the Talvane also triggers from its audio input. Block: only these pads "
            "trigger it.");
        pads = std::make_unique<Pads>(proc, &views[static_cast<size_t>(row)]);
        pads->setTooltip(
            "Click a pad: off > on > fast (quick attack) > cut (forced gate-off) > off. Drag across "
            "to paint the same. Shift-click = off. Right-click: the pad's chance and its hits (a roll "
            "within its step).");
        parts.group->addAndMakeVisible(*pads);
        live.push_back(pads.get());
        buildCells(row);
    }
    else
    {
        auto& lane = proc.parameters().lane(row);
        parts.dropA = std::make_unique<Drop>("direction", *lane.dir);
        parts.dropB = std::make_unique<Drop>("off steps", *lane.off);
        parts.dropB->setTooltip(
            "Hold: an off step leaves the control where it is. Base: it goes back to the base "
            "value in the strip on top.");
        parts.steps = std::make_unique<Steps>(proc, row, &views[static_cast<size_t>(row)]);
        parts.steps->setTooltip(
            "Drag a bar up or down. Drag across to draw. All the way down (the dashed zone) = "
            "off. Shift-drag for fine steps, double-click to switch a step off and back on.");
        parts.group->addAndMakeVisible(*parts.steps);
        live.push_back(parts.steps.get());
        buildCells(row);
    }

    parts.lengthDrop = std::make_unique<Drop>("length", trig ? *proc.parameters().trigger().len
                                                             : *proc.parameters().lane(row).len);
    parts.lengthDrop->setTooltip(
        "Steps in this lane: 16, 32 or 64. Longer lanes show 16 at a time; the squares "
        "under CLEAR pick the page.");

    parts.conditionDrop = std::make_unique<Drop>("condition", *proc.parameters().row(row).condition);
    parts.conditionDrop->setTooltip(
        "On which passes the row plays its steps. A pass runs once from its start step to its end "
        "step, counted from the song's start; on the other passes its steps act as off.");

    parts.pages = std::make_unique<Pages>(proc, row, &views[static_cast<size_t>(row)]);
    parts.pages->setTooltip(
        "Pages of 16 steps. Click one to see it. While Live plays, the view follows the playing "
        "page (lime) until you pick one; click the lime page to follow again.");
    live.push_back(parts.pages.get());

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             parts.lengthDrop.get(), parts.pages.get(), parts.pill.get(), parts.onButton.get(),
             parts.clearButton.get(), parts.title.get(), parts.dropA.get(), parts.dropB.get(),
             parts.conditionDrop.get()})
        parts.group->addAndMakeVisible(c);
    for (auto* cell : parts.cells)
        parts.group->addAndMakeVisible(cell);

    // What each control is called to a screen reader.
    const auto name = rowName(row);
    keyboardButton(*parts.pill, "select " + name);
    keyboardButton(*parts.onButton, name + " on");
    keyboardButton(*parts.clearButton, "clear " + name);
    parts.lengthDrop->setTitle(name + " length");
    parts.dropA->setTitle(name + " " + parts.dropA->caption);
    parts.dropB->setTitle(name + " " + (trig ? juce::String("audio trigger") : parts.dropB->caption));
    parts.conditionDrop->setTitle(name + " condition");
    for (auto* cell : parts.cells)
    {
        cell->setTitle(name + " " + cell->caption.upToFirstOccurrenceOf(" %", false, false));
        cell->onNotice = [this](const juce::String& text) { postNotice(proc, text); };
    }
}

// The order of the cells matters, because resized() places them by index with laneCell(row, j) or
// trigCell(j).
void Face::buildCells(int row)
{
    for (auto& cell : makeRowCells(proc, row))
        rows[static_cast<size_t>(row)].cells.add(cell.release());
}

void Face::showSettings()
{
    settingsPage.rescan();
    settingsPage.refreshButtons();
    settingsPage.setVisible(true);
    settingsPage.toFront(false);
    if (isShowing()) settingsPage.grabKeyboardFocus();
}

void Face::showCovered(bool shown)
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{&actions, &baseValues, patterns.get()})
        c->setVisible(shown);
    for (auto& row : rows)
        row.group->setVisible(shown);
}

void Face::mouseDown(const juce::MouseEvent& e)
{
    // A click gives the keyboard back to the face, so a focus ring never trails the mouse and
    // the face's keys act; a control that takes the keyboard on a click (a list, a typed value)
    // keeps it.
    auto* clicked = e.eventComponent;
    if (clicked != nullptr && clicked != this && clicked->getWantsKeyboardFocus() &&
        clicked->getMouseClickGrabsKeyboardFocus())
        return;
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && dynamic_cast<juce::TextEditor*>(focused) != nullptr && isParentOf(focused))
        return;
    if (isShowing()) grabKeyboardFocus();
}

juce::Component* Face::focusedControl() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == this || !isParentOf(focused) || !focused->isShowing())
        return nullptr;
    return focused;
}

juce::Rectangle<int> Face::focusRingArea() const
{
    const auto* focused = focusedControl();
    if (focused == nullptr) return {};
    return getLocalArea(focused, focused->getLocalBounds()).expanded(kFocusRingReach);
}

void Face::globalFocusChanged(juce::Component*)
{
    const auto now = focusRingArea();
    if (now == ringShown) return;
    if (!ringShown.isEmpty()) repaint(ringShown);
    if (!now.isEmpty()) repaint(now);
    ringShown = now;
}

void Face::paintFocusRing(juce::Graphics& g) const
{
    if (const auto* focused = focusedControl())
        drawFocusRing(g, getLocalArea(focused, focused->getLocalBounds()));
}

void Face::resized()
{
    place(&actions, layout::actionsGroup);
    place(&baseValues, layout::stripGroup);
    for (int row = 0; row < tvq::kRows; ++row)
        place(rows[static_cast<size_t>(row)].group.get(), layout::rowGroup(row));
    place(&statusLine, layout::statusText);
    place(&settingsButton, layout::settingsButton);
    place(&fitButton, layout::fitButton);
    place(&undoButton, layout::undoButton);
    place(&redoButton, layout::redoButton);
    place(&copyButton, layout::copyButton);
    place(&pasteButton, layout::pasteButton);
    place(&randomButton, layout::randomButton);
    place(&sendBaseButton, layout::sendBaseButton);
    place(&autoSendButton, layout::autoSendButton);
    for (int i = 0; i < strip.size(); ++i)
        place(strip[i], layout::stripCell(i));
    place(&settingsPage, layout::settingsPage);
    if (transport != nullptr) transport->place(layout::actionsGroup.rect().getPosition());

    for (int row = 0; row < tvq::kRows; ++row)
    {
        const auto& parts = rows[static_cast<size_t>(row)];
        const auto boxes = layout::rowBoxes(row);
        place(parts.pill.get(), boxes.pill);
        place(parts.onButton.get(), boxes.onButton);
        place(parts.clearButton.get(), boxes.clearButton);
        place(parts.title.get(), boxes.title);
        place(parts.lengthDrop.get(), boxes.lengthDrop);
        place(parts.dropA.get(), boxes.dropA);
        place(parts.dropB.get(), boxes.dropB);
        place(parts.conditionDrop.get(), boxes.conditionDrop);
        place(parts.pages.get(), boxes.pages);
        place(parts.steps.get(), boxes.bars);
        for (int j = 0; j < parts.cells.size(); ++j)
            place(parts.cells[j], row == tvq::kTrigRow ? layout::trigCell(j) : layout::laneCell(row, j));
    }
    place(pads.get(), layout::rowBoxes(tvq::kTrigRow).bars);
    place(patterns.get(), layout::patternArea);
}

void Face::ask(const juce::String& title, const juce::String& text, const juce::StringArray& answers,
               std::function<void(int)> answered)
{
    if (question != nullptr) question->answer(question->buttons.size() - 1);
    question = std::make_unique<Question>(title, text, answers, std::move(answered));
    question->setBounds(getLocalBounds());
    addAndMakeVisible(*question);
}

void Face::refresh(double nowMs)
{
    // A question answered goes at the next refresh, not inside its own button's click.
    if (question != nullptr && question->answered()) question.reset();

    // The Standalone's face takes the keyboard once its window shows, and whenever the window
    // system hands the keyboard to the window itself, so its keys work at once.
    if (transport != nullptr && isShowing() && !settingsPage.isVisible())
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == getTopLevelComponent() || (focused == nullptr && !keyboardTaken)) grabKeyboardFocus();
        keyboardTaken = keyboardTaken || hasKeyboardFocus(true);
    }

    const bool playing = proc.playState().playing();
    if (playing && !wasPlaying)
        for (auto& v : views)
            v.follow = true;
    wasPlaying = playing;

    for (auto* widget : live)
        widget->update();
    if (transport != nullptr) transport->refresh();
    if (settingsPage.isVisible()) settingsPage.follow();

    const int selected = proc.settings().selectedRow();
    for (int row = 0; row < tvq::kRows; ++row)
        rows[static_cast<size_t>(row)].pill->setToggleState(row == selected, juce::dontSendNotification);

    pasteButton.setEnabled(proc.clipboard().fits(selected));
    undoButton.setEnabled(proc.history().canUndo());
    redoButton.setEnabled(proc.history().canRedo());

    // A notice or a port coming and going redraws only its own band, not the whole page.
    const auto now = pageFingerprint();
    const auto status = statusLineFingerprint();
    if (now != fingerprint)
        repaint();
    else if (status != statusFingerprint)
        repaint(layout::statusBand.rect());
    fingerprint = now;
    statusFingerprint = status;

    // A screen reader says a notice when it comes, as a sighted user sees it.
    const auto notice = proc.notices().current();
    if (notice != noticeAnnounced)
    {
        noticeAnnounced = notice;
        announceValueChanged(statusLine);
        if (notice.isNotEmpty())
            juce::AccessibilityHandler::postAnnouncement(
                notice.toLowerCase(), juce::AccessibilityHandler::AnnouncementPriority::medium);
    }

    if (nowMs >= nextFrameAt)
    {
        nextFrameAt = nowMs + 50.0;
        frame = (frame + 1) % juce::jmax(1, frameCount);
        const auto area = layout::ball.rect().getIntersection(getLocalBounds());
        if (!area.isEmpty()) repaint(area);
    }
}

std::uint64_t Face::statusLineFingerprint() const
{
    Fingerprint f;
    f.add(statusText().hashCode64());
    // The output's state is added besides the text because the square beside the line draws from
    // it and could change while the words stay the same.
    f.add(static_cast<std::int64_t>(outputShown(proc)));
    return f.value();
}

// Everything the page itself draws from, besides the widgets that repaint themselves and the
// status line.
std::uint64_t Face::pageFingerprint() const
{
    Fingerprint f;
    for (int k = 0; k < tvq::kLanes; ++k)
    {
        const auto& lane = proc.parameters().lane(k);
        // The on switch counts because the badge shows the number of lanes that are on, and hits
        // counts because it decides whether a euclid frame is drawn.
        f.add(rowOn(proc, k) ? 1 : 0);
        for (const auto* p : {static_cast<const juce::RangedAudioParameter*>(lane.first),
                              static_cast<const juce::RangedAudioParameter*>(lane.last),
                              static_cast<const juce::RangedAudioParameter*>(lane.rate),
                              static_cast<const juce::RangedAudioParameter*>(lane.hits),
                              static_cast<const juce::RangedAudioParameter*>(lane.rot)})
            f.add(currentValue(*p));
    }
    // The trigger row's own switch is left out, as the badge and the status line look only at the
    // lanes.
    for (const auto* p : {static_cast<const juce::RangedAudioParameter*>(proc.parameters().trigger().last),
                          static_cast<const juce::RangedAudioParameter*>(proc.parameters().trigger().rate),
                          static_cast<const juce::RangedAudioParameter*>(proc.parameters().trigger().hits),
                          static_cast<const juce::RangedAudioParameter*>(proc.parameters().trigger().rot)})
        f.add(currentValue(*p));
    return f.value();
}

juce::String Face::statusText() const
{
    // A notice says what just happened, so it wins the line for its time; the standing warning
    // comes back after it.
    const auto notice = proc.notices().current();
    if (notice.isNotEmpty()) return notice.toLowerCase();
    const auto warning = proc.output().warning();
    if (warning.isNotEmpty()) return warning.toLowerCase();

    const auto port = proc.output().route() == tvq::OutputRoute::hostTrack
                          ? juce::String("live track")
                          : proc.output().devicePort().toLowerCase();
    juce::StringArray lanes;
    for (int k = 0; k < tvq::kLanes; ++k)
    {
        if (!rowOn(proc, k)) continue;
        const auto& target = *proc.parameters().lane(k).target;
        lanes.add(juce::String(k + 1) + " " +
                  tvq::control(juce::jlimit(0, tvq::kControls - 1, currentValue(target))).shortName);
    }
    juce::StringArray parts{"out " + port, "ch " + juce::String(proc.settings().channel()),
                            "c4 = " + juce::String(proc.settings().c4()), transportFollowed(proc)};
    if (!lanes.isEmpty()) parts.add(lanes.joinIntoString(" "));
    return parts.joinIntoString(kStatusSeparator);
}

bool Face::showsWarning() const
{
    return proc.notices().current().isEmpty() && proc.output().warning().isNotEmpty();
}

MastheadArt Face::art() const
{
    return {banner, balls, frame, frameWidth, frameHeight, frameColumns};
}

// Draws a part of the page by way of its cached copy, and returns false if the copy could not be
// used, in which case the caller draws the part itself. The key stands for everything the picture
// depends on: the band uses 0 because it does not change, the ball its frame and the badge its
// count. A key that leaves something out would keep an old picture on screen.
bool Face::copyPart(juce::Graphics& g, PaintCache& copy, juce::Rectangle<int> box, std::uint64_t key,
                    const std::function<void(juce::Graphics&)>& draw)
{
    return copy.draw(g, box, key,
                     [box, &draw](juce::Graphics& c)
                     {
                         c.fillAll(bg);
                         // The copy's origin is the box's corner, while draw() works in page
                         // coordinates. For a box at (40, 20) everything shifts by (-40, -20), so
                         // the page point (40, 20) lands on (0, 0).
                         c.addTransform(
                             juce::AffineTransform::translation(box.getPosition().toFloat() * -1.0f));
                         draw(c);
                     });
}

// The way to draw the band when its copy cannot be used. The band is rendered once at the screen's
// physical pixel scale and kept until that scale changes, so later paints only draw the image.
void Face::drawBandImage(juce::Graphics& g)
{
    const auto area = mastheadBandArea();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!bandImage.isValid() || !juce::approximatelyEqual(scale, bandScale))
    {
        bandScale = scale;
        // Sizes round up so that a part pixel at the edge is not cut off: 301 units at a scale of
        // 1.25 make 376.25, hence 377 pixels. The image starts out transparent, so the background
        // must be laid before it is drawn.
        bandImage = juce::Image(
            juce::Image::ARGB, juce::roundToInt(std::ceil(static_cast<float>(area.getWidth()) * scale)),
            juce::roundToInt(std::ceil(static_cast<float>(area.getHeight()) * scale)), true);
        juce::Graphics band(bandImage);
        band.addTransform(
            juce::AffineTransform::translation(area.getPosition().toFloat() * -1.0f).scaled(scale));
        paintMastheadBand(band, art());
    }
    g.setColour(ink);
    // Undoes the scale the image was rendered with, so it covers the band's area in page units
    // again.
    g.drawImageTransformed(
        bandImage, juce::AffineTransform::scale(1.0f / bandScale).translated(area.getPosition().toFloat()));
}

int Face::lanesOn() const
{
    int n = 0;
    for (int k = 0; k < tvq::kLanes; ++k)
        n += rowOn(proc, k) ? 1 : 0;
    return n;
}

void Face::paint(juce::Graphics& g)
{
    // The still parts are copied where the pixel scale allows: drawing them (the band's sideways
    // text and scaled images, the ball, the badge and the mark) is the dearest part of a full paint.
    // The band's copy is opaque: the background is laid only around it.
    const auto band = mastheadBandArea();
    const auto drawBand = [this](juce::Graphics& c) { paintMastheadBand(c, art()); };
    if (copyPart(g, bandCopy, band, 0, drawBand))
    {
        juce::Graphics::ScopedSaveState state(g);
        g.excludeClipRegion(band);
        g.fillAll(bg);
    }
    else
    {
        g.fillAll(bg);
        drawBandImage(g);
    }
    // A new frame of the ball takes what lies under it from the band's copy.
    const auto drawBall = [this, band, &drawBand](juce::Graphics& c)
    {
        if (!copyPart(c, bandCopy, band, 0, drawBand)) drawBand(c);
        paintMastheadBall(c, art());
    };
    if (!copyPart(g, ballCopy, layout::ball.rect(), static_cast<std::uint64_t>(frame), drawBall))
        paintMastheadBall(g, art());
    paintMastheadTitle(g);

    if (!copyPart(g, badgeCopy, layout::badge.rect(), static_cast<std::uint64_t>(lanesOn()),
                  [this](juce::Graphics& c) { paintBadge(c); }))
        paintBadge(g);
    g.setColour(grey);
    g.setFont(mono(12.0f));
    g.drawSingleLineText("lanes on", layout::lanesOnRight, layout::lanesOnBaseline,
                         juce::Justification::right);

    g.setColour(ink);
    fill(g, layout::topRule);
    g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x40)));
    g.fillRect(layout::topRule.x, layout::stripRuleY, layout::topRule.w, 1);
    for (int k = 0; k < tvq::kLanes; ++k)
        g.fillRect(layout::topRule.x, layout::laneRuleY(k), layout::topRule.w, 1);

    g.setColour(ink);
    fill(g, layout::bottomRule);

    const auto font = mono(kStatusTextSize);
    g.setFont(font);
    g.setColour(showsWarning() ? warningColour : ink);
    g.drawSingleLineText(shortenToWidth(statusText(), font, static_cast<float>(layout::statusMaxWidth)),
                         layout::statusX, layout::statusBaseline);

    const auto square = layout::outputSquare.rect().toFloat();
    switch (outputShown(proc))
    {
    case OutputShown::notChosen:
        g.setColour(ink);
        g.drawRect(square, 1.2f);
        break;
    case OutputShown::ready:
        g.setColour(lime);
        g.fillRect(square);
        break;
    case OutputShown::closed:
        g.setColour(grey);
        g.fillRect(square);
        break;
    }

    g.setColour(ink);
    g.setFont(mono(12.0f, true));
    g.drawSingleLineText("to talvane", layout::toTalvaneX, layout::statusBaseline);

    if (mark.isValid() && !copyPart(g, markCopy, markBox(), 0, [this](juce::Graphics& c) { paintMark(c); }))
        paintMark(g);
}

// The euclid frames run through the opaque cells' edges, where the cells draw nothing: drawn over
// them, they look as if the cells lay over the frames. The settings page covers them.
void Face::paintOverChildren(juce::Graphics& g)
{
    if (settingsPage.isVisible())
    {
        paintFocusRing(g);
        return;
    }
    for (int k = 0; k < tvq::kLanes; ++k)
        if (currentValue(*proc.parameters().lane(k).hits) > 0)
            detect(g, layout::laneEuclidFrame(k), {}, false);
    if (currentValue(*proc.parameters().trigger().hits) > 0) detect(g, layout::trigEuclidFrame(), {}, false);
    paintFocusRing(g);
}

juce::Rectangle<int> Face::markBox() const
{
    // The width follows from the fixed height and the image's own proportions: at a height of 30,
    // a 200 x 100 image would be 60 wide.
    const int w =
        juce::roundToInt(static_cast<float>(layout::markHeight) * static_cast<float>(mark.getWidth()) /
                         static_cast<float>(mark.getHeight()));
    return {layout::markX, layout::markY, w, layout::markHeight};
}

void Face::paintBadge(juce::Graphics& g) const
{
    g.setColour(grey);
    g.fillRoundedRectangle(layout::badge.rect().toFloat(), 20.0f);
    g.setColour(bg);
    g.setFont(bold(22.0f));
    // The total of 4 is written out and not taken from kLanes, so a change in the number of lanes
    // has to be made here as well.
    g.drawSingleLineText(juce::String(lanesOn()) + "/4", layout::badgeCentreX, layout::badgeBaseline,
                         juce::Justification::horizontallyCentred);
}

void Face::paintMark(juce::Graphics& g) const
{
    const auto box = markBox();
    g.setColour(ink); // an image takes only the opacity of the colour
    g.drawImage(mark, box.getX(), box.getY(), box.getWidth(), box.getHeight(), 0, 0, mark.getWidth(),
                mark.getHeight());
}
} // namespace ui
