/*
 * Turns presses, drags, wheel notches, keys and typed text into changes of one clamped integer.
 * They all end in change(), which stores the value and hands it to the bound parameter and to
 * onChange. change() opens no gesture itself, so callers wrap it in beginChange() and endChange()
 * or go through changeAsOneEdit(). Only a drag keeps its gesture open between mouse events;
 * dragging marks that, and endDrag() closes it on whichever path comes first. Painting uses the
 * kept picture only when keepsPicture is set, under the key from contentKey().
 */
#include "editor/widgets/Cell.h"

#include "editing/History.h"
#include "editor/access/Accessible.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

namespace ui
{
Cell::Cell()
{
    // Reached by Tab; a click leaves the keyboard with the face, whose keys stay as they were.
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    field.onTake = [this](const juce::String& typed) { take(typed); };
}

Cell::~Cell()
{
    // Closed mid-drag: the host must not keep the parameter touched.
    endDrag();
}

void Cell::attach(juce::RangedAudioParameter& p)
{
    // A running gesture was begun on the old link, so it must end there before that link is
    // replaced.
    endDrag();
    link = std::make_unique<juce::ParameterAttachment>(
        p,
        [this](float v)
        {
            // Changes from the parameter's side arrive here; they refresh the display without
            // calling onChange or opening an undo step.
            value = juce::roundToInt(v);
            repaint();
        },
        nullptr);
    link->sendInitialUpdate();
}

int Cell::highest() const
{
    return limit ? juce::jmax(lo, limit()) : hi;
}

void Cell::change(int v)
{
    // jlimit needs an ordered range, so a hi below lo is raised to lo, which leaves lo as the one
    // possible value.
    v = juce::jlimit(lo, juce::jmax(lo, highest()), v);
    if (v == value) return;
    // Stored before the parameter and onChange hear of it, so a listener that reads the cell sees
    // the new value.
    value = v;
    if (link != nullptr) link->setValueAsPartOfGesture(static_cast<float>(v));
    if (onChange) onChange(v);
    repaint();
    announceValueChanged(*this);
}

void Cell::changeAsOneEdit(int v)
{
    // The same clamp as in change(): with hi 16 and value 16, a request for 17 stops here and
    // makes no empty gesture or undo step.
    if (juce::jlimit(lo, juce::jmax(lo, highest()), v) == value) return;
    beginChange(false);
    change(v);
    endChange();
}

std::optional<int> Cell::parsed(const juce::String& typed) const
{
    if (parse) return parse(typed);
    // A value as the cell shows it ("off", "1/16", "05"), else a number where it shows numbers.
    const int top = juce::jmax(lo, highest());
    // Shown texts are tried first, from lo upwards, so where two values share a text the lower one
    // is taken.
    for (int v = lo; v <= top; ++v)
        if (typed.equalsIgnoreCase(textAt(v))) return v;
    // The top value's text decides whether plain numbers count: "16" lets them in, "1/16" does not
    // because of its slash.
    if (!textAt(top).containsOnly("-0123456789")) return std::nullopt;
    return typedWholeNumber(typed);
}

juce::String Cell::textAt(int v) const
{
    return textOf ? textOf(v) : twoDigits(v);
}

void Cell::take(const juce::String& typed)
{
    if (const auto v = takeTyped(
            caption, typed, parsed(typed), lo, juce::jmax(lo, highest()), [this](int x) { return textAt(x); },
            onNotice))
        changeAsOneEdit(*v);
}

void Cell::startTyping(const juce::String& start)
{
    if (!isEnabled()) return;
    // Closes the drag's gesture first, since the typed value will open one of its own.
    endDrag();
    field.open(*this, {2, 16, juce::jmax(20, getWidth() - juce::roundToInt(arrowZone) - 6), 36},
               heavy(textSize * 0.8f), start, start == text());
}

void Cell::finishTyping(bool takeIt)
{
    field.close(takeIt);
}

void Cell::resized()
{
    // The field was laid out for the old width, so it is closed and its value taken rather than
    // left out of place.
    if (typing()) finishTyping(true);
}

void Cell::mouseDoubleClick(const juce::MouseEvent& e)
{
    // The arrows take double clicks as two clicks; the number opens for typing.
    if (e.position.x > static_cast<float>(getWidth()) - arrowZone - 6.0f) return;
    startTyping(text());
}

bool Cell::keyPressed(const juce::KeyPress& key)
{
    if (!isEnabled()) return false;
    if (const auto to = keys::stepped(key, value, lo, highest(), stepSize))
    {
        // The key counts as used even when the value is already at its end and nothing changes.
        changeAsOneEdit(*to);
        return true;
    }
    // Enter types over the value shown, a digit starts a new one with it.
    if (const auto start = typingStartedBy(key, text(), true))
    {
        startTyping(*start);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> Cell::createAccessibilityHandler()
{
    AccessibleDescription what;
    what.role = juce::AccessibilityRole::slider;
    what.title = [this] { return getTitle().isNotEmpty() ? getTitle() : caption; };
    what.value = [this] { return text(); };
    // The bounds are read on every call because limit() may move them; stepSize is fixed when the
    // range is built.
    what.range = [this]
    {
        return AccessibleRange{[this] { return static_cast<double>(value); },
                               [this](double v) { changeAsOneEdit(juce::roundToInt(v)); },
                               [this] { return static_cast<double>(lo); },
                               [this] { return static_cast<double>(juce::jmax(lo, highest())); },
                               static_cast<double>(stepSize)};
    };
    return accessibleAs(*this, std::move(what));
}

juce::String Cell::text() const
{
    return textAt(value);
}

std::uint64_t Cell::contentKey() const
{
    Fingerprint f;
    // Whatever paintContent() draws from must be in this key, or a kept picture would go on
    // showing the old state. The width is left out because PaintCache compares the size itself.
    f.add(caption.hashCode64()).add(text().hashCode64()).add(highlight && highlight(value) ? 1 : 0);
    f.add(juce::roundToInt(textSize * 1000.0f)).add(juce::roundToInt(arrowZone * 1000.0f));
    return f.value();
}

void Cell::paint(juce::Graphics& g)
{
    if (keepsPicture)
        picture.paintWidget(*this, g, contentKey(), bg, [this](juce::Graphics& c) { paintContent(c); });
    else
        paintContent(g);
}

void Cell::paintContent(juce::Graphics& g) const
{
    const auto w = static_cast<float>(getWidth());

    g.setColour(grey);
    g.setFont(mono(11.0f));
    g.drawSingleLineText(caption, 4, 12);

    const auto t = text();
    const auto font = heavy(textSize);
    if (highlight && highlight(value))
    {
        g.setColour(lime);
        // The band follows the text size: at 30 it runs from 18.1 down to 52, just clear of the
        // rule at 54.
        g.fillRect(2.0f, 46.0f - 0.93f * textSize, font.getStringWidthFloat(t) + 8.0f, 1.13f * textSize);
    }
    g.setColour(ink);
    g.setFont(font);
    g.drawSingleLineText(t, 4, 46);

    g.setColour(ink.withAlpha(static_cast<juce::uint8>(0xB2)));
    g.setFont(mono(arrowZone < 40.0f ? 13.0f : 16.0f));
    g.drawSingleLineText(juce::String::fromUTF8("\xe2\x80\xb9 \xe2\x80\xba"), juce::roundToInt(w - arrowZone),
                         44);

    g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillRect(4.0f, 54.0f, w - 14.0f, 1.0f);
}

void Cell::mouseDown(const juce::MouseEvent& e)
{
    // Comes before value is read below, so that a step or a drag starts from the number just
    // typed.
    if (typing()) finishTyping(true);
    const auto w = static_cast<float>(getWidth());
    // The face may be drawn scaled: the rounded e.x would move the zones by half a pixel.
    const auto x = e.position.x;
    if (x > w - arrowZone - 6.0f)
    {
        beginChange(false);
        // With a width of 100 and an arrowZone of 40, presses right of 54 reach this line; those
        // left of 75.2 step down, the rest up.
        change(x < w - 0.62f * arrowZone ? value - stepSize : value + stepSize);
        endChange();
        return;
    }
    dragging = true;
    dragFrom = value;
    beginChange(false);
}

void Cell::beginChange(bool byWheel)
{
    // The action opens before the gesture and closes after it in endChange(), so the parameter's
    // whole gesture lies inside one action.
    if (history != nullptr) history->beginAction(byWheel ? this : nullptr);
    if (link != nullptr) link->beginGesture();
}

void Cell::endChange()
{
    if (link != nullptr) link->endGesture();
    if (history != nullptr) history->endAction();
}

void Cell::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging) return;
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    // Counted from the value at the press, so rounding does not add up. 12 pixels up gives -12 /
    // -5 = 2 steps up; fewer than 5 either way give none.
    change(dragFrom + (dy / -5) * stepSize);
}

void Cell::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void Cell::endDrag()
{
    // Makes repeated calls harmless: the gesture is ended once, whether the release, a new
    // binding, typing or the destructor gets here first.
    if (!dragging) return;
    dragging = false;
    endChange();
}

void Cell::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Its own gesture would nest inside the drag's.
    if (dragging) return;
    const int n = takeWheelSteps(wheelRest, wheel);
    // Less than a whole step opens no gesture; wheelRest is handed to takeWheelSteps() again with
    // the next event.
    if (n == 0) return;
    beginChange(true);
    change(value + n * stepSize);
    endChange();
}
} // namespace ui
