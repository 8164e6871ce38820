#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
/** A drop-down list that a screen reader names by its title ("output port") and reads its choice
    as the value, where JUCE's own list reads its choice as its name. */
class TitledList : public juce::ComboBox
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
} // namespace ui
