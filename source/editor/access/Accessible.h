#pragma once

// What a control is to a screen reader: its role, its title, its value as the face shows it, the
// range it can be set and stepped in, and what pressing it does. Widgets describe themselves
// with one of these and hand it to accessibleAs().

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui
{
/** A value that can be set and stepped: a cell, a step bar, a pad. */
struct AccessibleRange
{
    std::function<double()> get;
    std::function<void(double)> set; // as one gesture, one undo step
    std::function<double()> lowest;
    std::function<double()> highest;
    double step = 1.0;
};

struct AccessibleDescription
{
    juce::AccessibilityRole role = juce::AccessibilityRole::button;
    std::function<juce::String()> title;
    /** The value as the face shows it ("64", "off", "1/16", "current"); null: the element has none. */
    std::function<juce::String()> value;
    /** Set for a value that can be set and stepped; otherwise the value is only read. */
    std::function<AccessibleRange()> range;
    std::function<void()> press;
    std::function<void()> showMenu;
    /** A toggle's state; null for elements that are not toggles. */
    std::function<bool()> checked;
    /** Whether the element is ignored (a part of the face that shows nothing just now). */
    std::function<bool()> ignored;
};

/** The handler a widget returns from createAccessibilityHandler. */
std::unique_ptr<juce::AccessibilityHandler> accessibleAs(juce::Component& component,
                                                         AccessibleDescription what);

/** Tells a screen reader that the element's value (or its title) changed. */
void announceValueChanged(juce::Component& component);
void announceTitleChanged(juce::Component& component);

/** An invisible stand-in for one part of a widget that draws many (a step bar, a pad, a slot):
    focusable, described to screen readers, its keys handled by its owner. It draws nothing and
    leaves the mouse to its owner. */
class Element : public juce::Component
{
public:
    explicit Element(AccessibleDescription what);

    std::function<bool(const juce::KeyPress&)> onKey;
    std::function<void()> onFocus;

    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    AccessibleDescription description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Element)
};

/** A titled group of the face's controls (a lane, the base values, the slots): it reads as one
    group (or list), draws nothing and leaves the mouse to what is in it. */
class Group : public juce::Component
{
public:
    explicit Group(const juce::String& title, juce::AccessibilityRole role = juce::AccessibilityRole::group);
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::AccessibilityRole role;
};
} // namespace ui
