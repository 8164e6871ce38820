/*
 * Lays a temporary text editor over its owner, hands the typed text to onTake and gives the focus
 * back. Every way out, be it a key, loss of focus, reopening or destruction, runs through close,
 * which does its work once per opening. The free functions serve the cells around it: one decides
 * whether a key starts typing, the others parse the text, clamp the value and word the notices.
 */
#include "editor/widgets/ValueField.h"

#include "editor/look/Palette.h"

namespace ui
{
ValueField::~ValueField()
{
    // Drops the text, so onTake is not called while the field is being destroyed.
    close(false);
}

void ValueField::open(juce::Component& ownerComponent, juce::Rectangle<int> where, const juce::Font& font,
                      const juce::String& start, bool selected)
{
    // Must come before owner is replaced, as close detaches the old editor from the old owner. Its
    // text is discarded.
    close(false);
    owner = &ownerComponent;
    editor = std::make_unique<juce::TextEditor>();
    auto& e = *editor;
    e.setFont(font);
    e.setColour(juce::TextEditor::backgroundColourId, bg);
    e.setColour(juce::TextEditor::textColourId, ink);
    e.setColour(juce::TextEditor::outlineColourId, ink);
    e.setColour(juce::TextEditor::focusedOutlineColourId, ink);
    e.setColour(juce::TextEditor::highlightColourId, lime);
    e.setColour(juce::TextEditor::highlightedTextColourId, ink);
    e.setColour(juce::CaretComponent::caretColourId, ink);
    e.setIndents(2, 0);
    e.setJustification(juce::Justification::centredLeft);
    e.setTitle(ownerComponent.getTitle());
    e.setText(start, false);
    if (selected)
        e.selectAll();
    else
        e.moveCaretToEnd();
    e.onReturnKey = [this] { close(true); };
    e.onEscapeKey = [this] { close(false); };
    e.onFocusLost = [this] { close(true); };
    ownerComponent.addAndMakeVisible(e);
    e.setBounds(where);
    // Comes last because a component can take the focus only once it is showing.
    e.grabKeyboardFocus();
}

void ValueField::close(bool take)
{
    // Detaching a focused editor can bring a second close; the pointer is already released by
    // then, so it stops here.
    if (editor == nullptr) return;
    // The field may be closing from inside its own key handling: it goes once that is over.
    auto* closing = editor.release();
    // The handlers capture this field, and the editor lives on until the queued delete, perhaps
    // longer than the field does.
    closing->onReturnKey = nullptr;
    closing->onEscapeKey = nullptr;
    closing->onFocusLost = nullptr;
    const auto text = closing->getText().trim();
    if (auto* o = owner.getComponent()) o->removeChildComponent(closing);
    juce::MessageManager::callAsync([closing] { delete closing; });
    // Text that is empty after trimming counts as leaving the value alone.
    if (take && text.isNotEmpty() && onTake) onTake(text);
    if (auto* o = owner.getComponent(); o != nullptr && o->isShowing()) o->grabKeyboardFocus();
}

std::optional<juce::String> typingStartedBy(const juce::KeyPress& key, const juce::String& shown, bool minus)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::returnKey && !mods.isAnyModifierKeyDown()) return shown;
    const auto c = key.getTextCharacter();
    // With the command key held a digit is a shortcut, not the start of a number.
    if (!mods.isCommandDown() && ((c >= '0' && c <= '9') || (minus && c == '-')))
        return juce::String::charToString(c);
    return std::nullopt;
}

std::optional<int> typedWholeNumber(const juce::String& typed)
{
    const auto digits = typed.startsWithChar('-') ? typed.substring(1) : typed;
    // Nine digits keep the result inside an int. "-" alone, "+5" and "4.5" give none.
    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789")) return std::nullopt;
    return typed.getIntValue();
}

std::optional<int> takeTyped(const juce::String& caption, const juce::String& typed, std::optional<int> value,
                             int lo, int hi, const std::function<juce::String(int)>& shown,
                             const std::function<void(const juce::String&)>& notice)
{
    if (!value.has_value())
    {
        if (notice) notice(noValueNotice(caption, typed));
        return std::nullopt;
    }
    // Out of range is still taken: 200 in 0 to 127 returns 127 along with the notice, while no
    // value returns none. lo must not exceed hi, and notice may be empty.
    const int clamped = juce::jlimit(lo, hi, *value);
    if (clamped != *value && notice)
        notice(clampedNotice(caption, typed, shown(lo), shown(hi), shown(clamped)));
    return clamped;
}

juce::String clampedNotice(const juce::String& caption, const juce::String& typed, const juce::String& lowest,
                           const juce::String& highest, const juce::String& setTo)
{
    return (caption + " goes from " + lowest + " to " + highest + ": " + typed + " is set to " + setTo)
        .toUpperCase();
}

juce::String noValueNotice(const juce::String& caption, const juce::String& typed)
{
    return ("\"" + typed + "\" is no value for " + caption + ": it stays as it was").toUpperCase();
}
} // namespace ui
