#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
/** Makes one of the face's buttons a control of the keyboard: reached by Tab (a click leaves the
    keyboard with the face, so the face's own keys stay where they were), pressed by Enter or
    Space, and named to screen readers by `title` where its text alone does not say what it does. */
void keyboardButton(juce::Button& button, const juce::String& title = {});
} // namespace ui
