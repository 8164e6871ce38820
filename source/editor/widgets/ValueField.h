#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ui
{
/** The field a number cell opens over itself to type a value into: Enter takes what was typed,
    Escape leaves it, and moving the keyboard elsewhere takes it too. The owner gets the text
    and the keyboard back. */
class ValueField
{
public:
    ValueField() = default;
    ~ValueField();

    /** Opens over `where` in the owner, holding `start`, all of it selected when `selected`. */
    void open(juce::Component& owner, juce::Rectangle<int> where, const juce::Font& font,
              const juce::String& start, bool selected);
    /** Closes it: `take` hands the text on first. */
    void close(bool take);
    bool isOpen() const { return editor != nullptr; }

    /** Told the text when it is taken. */
    std::function<void(const juce::String&)> onTake;

private:
    std::unique_ptr<juce::TextEditor> editor;
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE(ValueField)
};

/** The text a key opens a number cell's field with: the value shown for Enter, the character
    for a digit (or a minus, where `minus`); none for any other key. */
std::optional<juce::String> typingStartedBy(const juce::KeyPress& key, const juce::String& shown, bool minus);

/** A whole number typed and nothing else: an optional minus and digits. */
std::optional<int> typedWholeNumber(const juce::String& typed);

/** What a typed text sets: `value` (what the text stood for) clamped into lo to hi, the notice
    told when it was out of range; none, the notice told, when the text stood for no value. */
std::optional<int> takeTyped(const juce::String& caption, const juce::String& typed, std::optional<int> value,
                             int lo, int hi, const std::function<juce::String(int)>& shown,
                             const std::function<void(const juce::String&)>& notice);

/** What a cell says when a typed value was out of its range: "TEMPO GOES FROM 20 TO 300: 500
    IS SET TO 300". */
juce::String clampedNotice(const juce::String& caption, const juce::String& typed, const juce::String& lowest,
                           const juce::String& highest, const juce::String& setTo);

/** What it says when the text was no value at all. */
juce::String noValueNotice(const juce::String& caption, const juce::String& typed);
} // namespace ui
