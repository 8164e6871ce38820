/*
 * Turns an AccessibleDescription into the handler JUCE asks a component for. accessibleAs fixes
 * the role and the set of actions once, while title, value, range and state are callbacks run
 * again at each query, so nothing here caches what the face shows. Whatever those callbacks
 * capture must therefore outlive the handler. Element sends its stored description down the same
 * path; Group needs only a role.
 */
#include "editor/access/Accessible.h"

namespace ui
{
namespace
{
/** The element's value as the face shows it, and, for a range, as a number to set and step. */
class DescribedValue : public juce::AccessibilityValueInterface
{
public:
    explicit DescribedValue(const AccessibleDescription& what)
        : text(what.value)
        , range(what.range)
    {
    }

    bool isReadOnly() const override { return range == nullptr; }
    double getCurrentValue() const override { return range != nullptr ? range().get() : 0.0; }
    juce::String getCurrentValueAsString() const override { return text(); }
    void setValue(double v) override
    {
        if (range == nullptr) return;
        // The limits are read at the time of the request, not when the handler was made; with
        // limits 0 and 127, a request for 200 sets 127.
        const auto r = range();
        r.set(juce::jlimit(r.lowest(), r.highest(), v));
    }
    void setValueAsString(const juce::String& v) override
    {
        // Shown texts such as "off" or "1/16" are refused here; parsed as numbers they would
        // silently become 0 and 1.
        if (v.trim().containsOnly("-0123456789.") && v.trim().isNotEmpty()) setValue(v.getDoubleValue());
    }
    AccessibleValueRange getRange() const override
    {
        if (range == nullptr) return {};
        const auto r = range();
        const double lo = r.lowest(), hi = r.highest();
        if (!(lo < hi)) return {};
        return {{lo, hi}, r.step};
    }

private:
    std::function<juce::String()> text;
    std::function<AccessibleRange()> range;
};

// Layers the description's live title and state over JUCE's own handler; a null callback leaves
// the base behaviour in place.
class DescribedHandler : public juce::AccessibilityHandler
{
public:
    DescribedHandler(juce::Component& c, const AccessibleDescription& what,
                     juce::AccessibilityActions offered, Interfaces given)
        : juce::AccessibilityHandler(c, what.role, std::move(offered), std::move(given))
        , title(what.title)
        , checked(what.checked)
        , ignored(what.ignored)
    {
    }

    juce::String getTitle() const override { return title ? title() : getComponent().getTitle(); }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        if (ignored && ignored()) state = state.withIgnored();
        if (checked)
        {
            // Checkable is set even while off, so a reader can tell an unchecked toggle from a
            // plain button.
            state = state.withCheckable();
            if (checked()) state = state.withChecked();
        }
        return state;
    }

private:
    std::function<juce::String()> title;
    std::function<bool()> checked;
    std::function<bool()> ignored;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> accessibleAs(juce::Component& component,
                                                         AccessibleDescription what)
{
    juce::AccessibilityActions actions;
    if (what.press) actions.addAction(juce::AccessibilityActionType::press, what.press);
    // Toggle runs the same callback as press, so press has to flip the state itself; checked
    // without press gives a state that can only be read.
    if (what.checked && what.press) actions.addAction(juce::AccessibilityActionType::toggle, what.press);
    if (what.showMenu) actions.addAction(juce::AccessibilityActionType::showMenu, what.showMenu);
    // Focus moves the keyboard there too, so the face's keys act where the reader is.
    actions.addAction(juce::AccessibilityActionType::focus,
                      [safe = juce::Component::SafePointer<juce::Component>(&component)]
                      {
                          // The pointer turns null when the component is deleted, so a late
                          // request does nothing.
                          if (safe != nullptr && safe->getWantsKeyboardFocus()) safe->grabKeyboardFocus();
                      });
    juce::AccessibilityHandler::Interfaces interfaces;
    if (what.value) interfaces.value = std::make_unique<DescribedValue>(what);
    return std::make_unique<DescribedHandler>(component, what, std::move(actions), std::move(interfaces));
}

void announceValueChanged(juce::Component& component)
{
    // The event carries no value: the reader asks again, so the change must be made before it is
    // announced.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
}

void announceTitleChanged(juce::Component& component)
{
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

Element::Element(AccessibleDescription what)
    : description(std::move(what))
{
    setInterceptsMouseClicks(false, false);
    setMouseClickGrabsKeyboardFocus(false);
}

bool Element::keyPressed(const juce::KeyPress& key)
{
    // False, also the answer when no onKey is set, lets JUCE offer the key to the parent
    // component.
    return onKey && onKey(key);
}

void Element::focusGained(FocusChangeType)
{
    if (onFocus) onFocus();
}

std::unique_ptr<juce::AccessibilityHandler> Element::createAccessibilityHandler()
{
    return accessibleAs(*this, description);
}

Group::Group(const juce::String& title, juce::AccessibilityRole groupRole)
    : role(groupRole)
{
    setTitle(title);
    setFocusContainerType(FocusContainerType::focusContainer);
    // Unlike an Element, a group lets its children take clicks; only clicks on its own empty area
    // pass through.
    setInterceptsMouseClicks(false, true);
}

std::unique_ptr<juce::AccessibilityHandler> Group::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, role);
}
} // namespace ui
