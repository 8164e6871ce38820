#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/look/PaintCache.h"
#include "editor/widgets/Rows.h"
#include "editor/widgets/ValueField.h"

#include <functional>
#include <memory>
#include <optional>

class History;

namespace ui
{
/** A captioned integer: two arrows, a draggable number and the wheel; from the keyboard Up and
    Down (Shift: ten), Page Up and Down, Home and End, and a value typed after a double-click,
    Enter or a digit (Enter takes it, Escape leaves it, a value out of range is clamped and said).
    Bound to a parameter with attach(), or driven by its owner through value and onChange. Asked
    to by its owner, it keeps its picture between paints where it can, laying the page's
    background under it. */
class Cell : public juce::Component, public juce::SettableTooltipClient, public Live
{
public:
    Cell();
    ~Cell() override;

    /** Binds the cell to p, dropping any earlier binding; value shows p at once. */
    void attach(juce::RangedAudioParameter& p);

    /** The highest value right now: limit() when given (never below lo), else hi. */
    int highest() const;

    /** Clamps v and, when it differs from value, takes it, passes it on and repaints. */
    void change(int v);

    /** The value as drawn. */
    juce::String text() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    // The attachment keeps the cell current.
    void update() override {}

    /** Sets the value as one edit: one gesture on the parameter, one undo step. */
    void changeAsOneEdit(int v);

    /** Opens the field to type a value into, holding `start` (the value shown: all of it
        selected, so typing replaces it). */
    void startTyping(const juce::String& start);
    /** Takes the typed value (Enter), or leaves it (Escape); the field closes either way. */
    void finishTyping(bool take);
    bool typing() const { return field.isOpen(); }
    /** The value typed text stands for: a value's text as shown ("off", "1/16") or a number;
        none when it is neither. Replaceable (the tempo takes decimals). */
    std::function<std::optional<int>(const juce::String&)> parse;
    /** Where the cell says that a typed value was out of range or no value. */
    std::function<void(const juce::String&)> onNotice;

    std::function<void(int)> onChange;
    std::function<juce::String(int)> textOf;
    std::function<bool(int)> highlight;
    std::function<int()> limit;
    juce::String caption;
    int lo = 0;
    int hi = 16;
    int stepSize = 1;
    int value = 0;
    int dragFrom = 0;
    bool dragging = false;
    float wheelRest = 0.0f;
    float textSize = 30.0f;
    float arrowZone = 40.0f;
    bool keepsPicture = false; // set before the first paint
    std::unique_ptr<juce::ParameterAttachment> link;
    /** Where each change is one undo step (a press, a drag; notches of the wheel close
        together); null for a cell whose value is no edit to undo. */
    History* history = nullptr;

private:
    /** A press, a drag or a wheel notch starts and ends: one gesture on the parameter, one action. */
    void beginChange(bool byWheel);
    void endChange();
    /** Ends a running drag and its gesture. */
    void endDrag();
    /** Everything the cell is drawn from. */
    std::uint64_t contentKey() const;
    void paintContent(juce::Graphics& g) const;
    std::optional<int> parsed(const juce::String& text) const;
    /** A value as the cell shows it. */
    juce::String textAt(int v) const;
    /** Takes a typed text: a value in range, a value clamped into it (and said), or no value (said). */
    void take(const juce::String& typed);

    PaintCache picture;
    ValueField field; // open while a value is typed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cell)
};
} // namespace ui
