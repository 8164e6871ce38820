/*
 * Translates key presses into a new value, a new position or a yes/no answer, keeping no state. An
 * empty optional or false means the key has no meaning for that function.
 */
#include "editor/access/Keys.h"

namespace ui::keys
{
std::optional<int> stepped(const juce::KeyPress& key, int value, int lo, int hi, int step)
{
    const auto mods = key.getModifiers();
    // Command is Ctrl outside macOS, so Ctrl+Home and Ctrl+End are left to movedTo.
    if (mods.isCommandDown() || mods.isAltDown()) return std::nullopt;
    // Shift scales only the arrows: with step 5, Shift+Up takes 20 to 70, as Page Up does with or
    // without it.
    const int by = mods.isShiftDown() ? 10 * step : step;
    const int code = key.getKeyCode();
    std::optional<int> to;
    if (code == juce::KeyPress::upKey)
        to = value + by;
    else if (code == juce::KeyPress::downKey)
        to = value - by;
    else if (code == juce::KeyPress::pageUpKey)
        to = value + 10 * step;
    else if (code == juce::KeyPress::pageDownKey)
        to = value - 10 * step;
    else if (code == juce::KeyPress::homeKey)
        to = lo;
    else if (code == juce::KeyPress::endKey)
        to = hi;
    if (!to.has_value()) return std::nullopt;
    // At an end the unchanged value is returned, not nullopt, so the key still counts as used. If
    // hi is below lo, the result is lo.
    return juce::jlimit(lo, juce::jmax(lo, hi), *to);
}

bool presses(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // On macOS Ctrl and Cmd are separate keys, so both are tested.
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown()) return false;
    return key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey;
}

bool opensMenu(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return (key.getKeyCode() == juce::KeyPress::F10Key && mods.isShiftDown()) ||
           (key.getKeyCode() == juce::KeyPress::downKey && mods.isAltDown());
}

bool clears(const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
}

std::optional<int> movedTo(const juce::KeyPress& key, int index, int count)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    int to = index;
    if (code == juce::KeyPress::leftKey && !mods.isAltDown())
        to = index - 1;
    else if (code == juce::KeyPress::rightKey && !mods.isAltDown())
        to = index + 1;
    else if (code == juce::KeyPress::homeKey && mods.isCommandDown())
        to = 0;
    else if (code == juce::KeyPress::endKey && mods.isCommandDown())
        to = count - 1;
    else
        return std::nullopt;
    // With 16 steps, Right at index 15 gives 16 and is held at 15; a count of 0 gives 0.
    return juce::jlimit(0, juce::jmax(0, count - 1), to);
}
} // namespace ui::keys
