/*
 * Shows one control's base value with the lanes that play it, and lets the user change both. The
 * value is not stored here: current() reads it from the parameter, and edits write it back through
 * setAsOneGesture(), except for a drag, which holds one gesture open from press to release. The
 * tag at the top opens a menu whose result apply() turns into lane settings. Changes become
 * visible through update(), which compares contentKey() with the key last shown, so it has to be
 * called regularly.
 */
#include "editor/widgets/MapCell.h"

#include "editor/access/Accessible.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "processor/PluginProcessor.h"

namespace ui
{
namespace
{
// Press zones in the cell's own coordinates, shared by mouseDown() and mouseDoubleClick(). The
// arrow widths count from the right edge: in a cell 100 wide the arrows start at 54 and the up
// arrow at 75.2.
constexpr float kTagBottom = 27.0f;
constexpr float kArrowTop = 60.0f;
constexpr float kArrowWidth = 46.0f;
constexpr float kUpArrowWidth = 24.8f;

juce::String lowerName(int control)
{
    return juce::String(tvq::control(control).name).toLowerCase();
}

} // namespace

MapCell::MapCell(TalvaneSeqProcessor& processor, int controlIndex)
    : proc(processor)
    , control(controlIndex)
{
    setOpaque(true); // until a paint finds its picture cannot be kept
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    field.onTake = [this](const juce::String& typed)
    {
        if (const auto v = takeTyped(
                "base " + lowerName(control), typed, typedWholeNumber(typed), 0, 127,
                [](int x) { return juce::String(x); }, onNotice))
            setAsOneGesture(*v);
    };
}

MapCell::~MapCell()
{
    // Closed mid-drag: the host must not keep the base value touched.
    endDrag();
}

juce::AudioParameterInt& MapCell::baseValue() const
{
    // Clamped so that base() is asked only for an index from 0 to kControls - 1.
    return *proc.parameters().base(juce::jlimit(0, tvq::kControls - 1, control));
}

int MapCell::current() const
{
    return currentValue(baseValue());
}

void MapCell::setAsOneGesture(int v)
{
    // Clamped before the comparison, so a step up from 127 finds nothing to change and opens no
    // gesture.
    v = juce::jlimit(0, 127, v);
    if (v != current()) setAsGesture(baseValue(), v);
}

juce::String MapCell::lanesTag() const
{
    juce::StringArray lanes;
    for (int lane = 0; lane < tvq::kLanes; ++lane)
    {
        const auto& refs = proc.parameters().lane(lane);
        // A lane counts only when it is on and aimed at this control. Lanes 1 and 3 give "1+3";
        // none gives an empty text, which paintContent() takes as the sign to draw the "+ seq"
        // button.
        if (refs.on->get() && currentValue(*refs.target) == control) lanes.add(juce::String(lane + 1));
    }
    return lanes.joinIntoString("+");
}

juce::PopupMenu MapCell::menu() const
{
    juce::PopupMenu m;
    m.addSectionHeader("play " + lowerName(control) + " on");
    for (int lane = 0; lane < tvq::kLanes; ++lane)
    {
        const auto& refs = proc.parameters().lane(lane);
        const int target = currentValue(*refs.target);
        const bool playsIt = target == control;
        const auto suffix = playsIt ? juce::String("  (playing it)")
                                    : "  (now " + lowerName(juce::jlimit(0, 11, target)) + ")";
        // The ID is the lane index plus one, since 0 means the menu was dismissed; apply() takes
        // the one off again.
        m.addItem(lane + 1, "lane " + twoDigits(lane + 1) + suffix, true, playsIt && refs.on->get());
    }
    return m;
}

// Works from its arguments alone and touches no cell, because the menu may answer after the cell
// is gone.
void MapCell::apply(TalvaneSeqProcessor& proc, int control, int result)
{
    if (result < 1 || result > tvq::kLanes) return;
    const int lane = result - 1;
    auto& refs = proc.parameters().lane(lane);
    // Aiming the lane and switching it on can be two gestures; this scope joins them into one undo
    // step.
    const History::ScopedAction action(proc.history());
    // Only what differs is set, so picking a lane that already plays this control just selects its
    // row.
    if (currentValue(*refs.target) != control) setAsGesture(*refs.target, control);
    if (currentValue(*refs.on) != 1) setAsGesture(*refs.on, 1);
    proc.settings().selectRow(lane);
}

void MapCell::paint(juce::Graphics& g)
{
    picture.paintWidget(*this, g, contentKey(), bg, [this](juce::Graphics& c) { paintContent(c); });
}

void MapCell::paintContent(juce::Graphics& g) const
{
    const auto w = static_cast<float>(getWidth());
    const auto& c = tvq::control(control);

    const auto tag = lanesTag();
    if (tag.isNotEmpty())
    {
        detect(g, {2.0f, 4.0f, w - 6.0f, 92.0f}, "seq " + tag, false);
    }
    else
    {
        // No lane plays it: invite the user to put one on it.
        g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x59)));
        // The outline runs from 4.75 to 55.25, so its middle is at 30, where the text below is
        // centred.
        g.drawRoundedRectangle(4.75f, 6.75f, 50.5f, 16.5f, 8.25f, 1.0f);
        g.setColour(grey);
        g.setFont(mono(10.5f));
        g.drawSingleLineText("+ seq", 30, 19, juce::Justification::horizontallyCentred);
    }

    g.setColour(ink);
    g.setFont(mono(12.5f, true));
    g.drawSingleLineText(c.shortName, 8, 44);

    g.setColour(grey);
    g.setFont(mono(11.0f));
    g.drawSingleLineText(c.label, 8, 59);

    g.setColour(ink);
    g.setFont(heavy(30.0f));
    g.drawSingleLineText(twoDigits(current()), 8, 89);

    g.setColour(ink.withAlpha(static_cast<juce::uint8>(0xB2)));
    g.setFont(mono(16.0f));
    g.drawSingleLineText(juce::String::fromUTF8("\xe2\x80\xb9 \xe2\x80\xba"), juce::roundToInt(w - 40.0f),
                         87);
}

void MapCell::mouseDown(const juce::MouseEvent& e)
{
    const auto w = static_cast<float>(getWidth());
    const auto p = e.position;
    // Typed text is taken before anything below reads current(), so a step or a drag starts from
    // it.
    if (typing()) field.close(true);
    if (p.y < kTagBottom)
    {
        openMenu();
        return;
    }
    if (p.y > kArrowTop && p.x > w - kArrowWidth)
    {
        // The press is complete here: dragging stays false, so the moves and the release that
        // follow do nothing.
        setAsOneGesture(current() + (p.x >= w - kUpArrowWidth ? 1 : -1));
        return;
    }
    dragging = true;
    dragFrom = current();
    // Stays open until endDrag(), so the whole drag reaches the host as one gesture.
    baseValue().beginChangeGesture();
}

void MapCell::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging) return;
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    // Counted from the value at the press, two pixels to a step: 7 pixels up gives -7 / 2 = -3, so
    // three more than dragFrom.
    const int v = juce::jlimit(0, 127, dragFrom - dy / 2);
    auto& p = baseValue();
    // Written straight to the parameter because the drag's gesture is already open;
    // setAsOneGesture() would nest another inside it. The host takes values from 0 to 1, hence the
    // conversion.
    p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(v)));
}

void MapCell::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void MapCell::endDrag()
{
    // Lets the release, typing and the destructor all call this while the gesture is ended only
    // once.
    if (!dragging) return;
    baseValue().endChangeGesture();
    dragging = false;
}

void MapCell::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Its own gesture would nest inside the drag's.
    if (dragging) return;
    const int n = takeWheelSteps(wheelRest, wheel);
    if (n == 0) return;
    // Notches close together are one step to undo.
    const History::ScopedAction notch(proc.history(), &baseValue());
    setAsOneGesture(current() + n);
}

void MapCell::openMenu()
{
    // The callback leaves the cell alone: it may be gone by then.
    menu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                         [&processor = proc, index = control](int result)
                         { apply(processor, index, result); });
}

void MapCell::startTyping(const juce::String& start)
{
    // A drag still open would otherwise enclose the gesture that the typed value makes.
    endDrag();
    // In a cell 100 wide the field is 48 wide and ends at 54, exactly where the arrows begin.
    field.open(*this, {6, 62, juce::jmax(20, getWidth() - 52), 32}, heavy(24.0f), start,
               start == twoDigits(current()));
}

void MapCell::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Presses in these zones have already opened the menu or stepped the value, so a double click
    // there must not open the field as well.
    if (e.position.y < kTagBottom || (e.position.y > kArrowTop && e.position.x > getWidth() - kArrowWidth))
        return;
    startTyping(twoDigits(current()));
}

bool MapCell::keyPressed(const juce::KeyPress& key)
{
    if (keys::opensMenu(key))
    {
        openMenu();
        return true;
    }
    if (const auto to = keys::stepped(key, current(), 0, 127))
    {
        // At 0 or 127 this may change nothing, yet the key is still reported as used.
        setAsOneGesture(*to);
        return true;
    }
    if (const auto start = typingStartedBy(key, twoDigits(current()), false))
    {
        startTyping(*start);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> MapCell::createAccessibilityHandler()
{
    AccessibleDescription what;
    what.role = juce::AccessibilityRole::slider;
    // Built on each request, so the title follows the lanes: "base", the control's name, then for
    // example ", played by lane 1+3".
    what.title = [this]
    {
        const auto lanes = lanesTag();
        return "base " + lowerName(control) +
               (lanes.isEmpty() ? juce::String() : ", played by lane " + lanes);
    };
    what.value = [this] { return twoDigits(current()); };
    what.range = [this]
    {
        return AccessibleRange{[this] { return static_cast<double>(current()); },
                               [this](double v) { setAsOneGesture(juce::roundToInt(v)); }, [] { return 0.0; },
                               [] { return 127.0; }, 1.0};
    };
    what.showMenu = [this] { openMenu(); };
    return accessibleAs(*this, std::move(what));
}

std::uint64_t MapCell::contentKey() const
{
    // Both the kept picture and update() go by this key, so anything else that paintContent()
    // comes to draw from changing state must be added here. The size is left out because
    // PaintCache compares it itself.
    return static_cast<std::uint64_t>(lanesTag().hashCode64()) +
           31u * static_cast<std::uint64_t>(juce::jmax(0, current()));
}

void MapCell::update()
{
    // The old key is saved first because the next call brings shown up to date; comparing the two
    // afterwards announces real changes only. A lane joining or leaving counts as one too, since
    // the tag is part of the key.
    const auto before = shown;
    repaintIfChanged(*this, shown, contentKey());
    if (shown != before) announceValueChanged(*this);
}
} // namespace ui
