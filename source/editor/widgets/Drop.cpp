/*
 * Shows a choice parameter and changes it from a menu or the keyboard. The index is not copied:
 * text(), menu() and paint() read it from the parameter, and the link's callback only asks for a
 * repaint and announces the change. Menu results and key steps both go through apply(), which
 * takes menu item IDs, not indices.
 */
#include "editor/widgets/Drop.h"

#include "editor/access/Accessible.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Rows.h"

namespace ui
{
Drop::Drop(juce::String captionText, juce::AudioParameterChoice& choiceParameter)
    : caption(std::move(captionText))
    , choice(choiceParameter)
    , link(
          choiceParameter,
          [this](float)
          {
              // The new value is ignored here because the paint that follows reads the index from
              // the parameter.
              repaint();
              announceValueChanged(*this);
          },
          nullptr)
{
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    link.sendInitialUpdate();
    setOpaque(true); // until a paint finds its picture cannot be kept
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

juce::PopupMenu Drop::menu() const
{
    juce::PopupMenu m;
    m.addSectionHeader(caption);
    const int current = choice.getIndex();
    // IDs start at 1 because a popup menu answers 0 when it is dismissed.
    for (int i = 0; i < choice.choices.size(); ++i)
        m.addItem(i + 1, choice.choices[i], true, i == current);
    return m;
}

void Drop::apply(int result)
{
    // Result 3 sets index 2. Picking the choice that is already current sends nothing, as the
    // attachment skips an unchanged value.
    if (result > 0) link.setValueAsCompleteGesture(static_cast<float>(result - 1));
}

juce::String Drop::text() const
{
    const int index = choice.getIndex();
    return juce::isPositiveAndBelow(index, choice.choices.size()) ? choice.choices[index] : juce::String();
}

void Drop::paint(juce::Graphics& g)
{
    Fingerprint key;
    // The index can stand for the text because a choice parameter's list is fixed once it is
    // built.
    key.add(caption.hashCode64()).add(choice.getIndex());
    picture.paintWidget(*this, g, key.value(), bg, [this](juce::Graphics& c) { paintContent(c); });
}

void Drop::paintContent(juce::Graphics& g) const
{
    const auto w = static_cast<float>(getWidth());

    g.setColour(grey);
    g.setFont(mono(11.0f));
    g.drawSingleLineText(caption, 0, 8);

    const auto t = text();
    const auto font = bold(19.0f);
    g.setColour(ink);
    g.setFont(font);
    g.drawSingleLineText(t, 0, 30);

    // The triangle sits 9 pixels after the text: a text 60 wide puts it from 69 to 79, with its
    // tip at 74.
    const float d = font.getStringWidthFloat(t) + 9.0f;
    juce::Path triangle;
    triangle.addTriangle(d, 19.0f, d + 10.0f, 19.0f, d + 5.0f, 26.0f);
    g.fillPath(triangle);

    g.fillRect(0.0f, 38.0f, w - 10.0f, 1.2f);
}

void Drop::mouseDown(const juce::MouseEvent&)
{
    openMenu();
}

bool Drop::keyPressed(const juce::KeyPress& key)
{
    if (keys::presses(key) || keys::opensMenu(key))
    {
        openMenu();
        return true;
    }
    const int index = choice.getIndex();
    if (const auto to = keys::stepped(key, index, 0, choice.choices.size() - 1))
    {
        // One is added because apply() expects an item ID. At either end of the list nothing is
        // set, but the key still counts as used.
        if (*to != index) apply(*to + 1);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> Drop::createAccessibilityHandler()
{
    AccessibleDescription what;
    what.role = juce::AccessibilityRole::comboBox;
    what.title = [this] { return getTitle().isNotEmpty() ? getTitle() : caption; };
    what.value = [this] { return text(); };
    what.press = [this] { openMenu(); };
    what.showMenu = [this] { openMenu(); };
    return accessibleAs(*this, std::move(what));
}

void Drop::openMenu()
{
    // The menu outlives the press; the drop may be gone when it answers.
    menu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(180),
                         [safe = juce::Component::SafePointer<Drop>(this)](int result)
                         {
                             if (safe != nullptr) safe->apply(result);
                         });
}
} // namespace ui
