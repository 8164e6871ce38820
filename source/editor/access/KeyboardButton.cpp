/*
 * Makes a juce::Button focusable and attaches one shared listener, which turns the keys accepted
 * by keys::presses into a click.
 */
#include "editor/access/KeyboardButton.h"

#include "editor/access/Keys.h"

namespace ui
{
namespace
{
/** Space presses a focused button as Enter does. */
class PressKeys : public juce::KeyListener
{
public:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* button = dynamic_cast<juce::Button*>(origin);
        // False passes the key on, so a disabled button does not swallow it.
        if (button == nullptr || !button->isEnabled() || !keys::presses(key)) return false;
        // The click is posted as a message, so it runs after this handler has returned.
        button->triggerClick();
        return true;
    }
};

PressKeys& pressKeys()
{
    static PressKeys keys;
    return keys;
}
} // namespace

void keyboardButton(juce::Button& button, const juce::String& title)
{
    button.setWantsKeyboardFocus(true);
    button.setMouseClickGrabsKeyboardFocus(false);
    button.removeKeyListener(&pressKeys());
    button.addKeyListener(&pressKeys());
    if (title.isNotEmpty()) button.setTitle(title);
}
} // namespace ui
