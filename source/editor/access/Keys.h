#pragma once

// The keys every control of the face shares: how a key steps a value, presses, or opens a menu.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace ui::keys
{
/** The value a key steps to between lo and hi: Up adds a step and Down takes one away (with Shift
    ten steps), Page Up and Page Down ten steps, Home and End go to the ends. None for other keys. */
std::optional<int> stepped(const juce::KeyPress& key, int value, int lo, int hi, int step = 1);

/** Enter or Space: presses a button, cycles a pad, chooses a slot, opens a drop-down. */
bool presses(const juce::KeyPress& key);

/** Shift+F10, as on Windows, or Alt+Down: opens a control's menu. */
bool opensMenu(const juce::KeyPress& key);

/** Delete or Backspace: turns a step or a pad off. */
bool clears(const juce::KeyPress& key);

/** The row's step a key moves to from `index` (0-based) within `count` steps: Left and Right by
    one, Home and End to the ends (with Ctrl or Cmd; plain Home and End set values); at the row's
    ends it stays. None for other keys. */
std::optional<int> movedTo(const juce::KeyPress& key, int index, int count);
} // namespace ui::keys
