#pragma once

#include "editor/look/PaintCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
/** A choice parameter shown as a caption, the current choice and a triangle; a press (or Enter,
    Space, Shift+F10) opens the menu of choices, Up and Down step through them. */
class Drop : public juce::Component, public juce::SettableTooltipClient
{
public:
    Drop(juce::String caption, juce::AudioParameterChoice& choice);
    ~Drop() override = default;

    /** The choices under a header, the current one ticked; item ID = choice index + 1. */
    juce::PopupMenu menu() const;

    /** What a menu result does: a choice sets the parameter, 0 (dismissed) nothing. */
    void apply(int result);

    /** The current choice's text, empty when the index is outside the list. */
    juce::String text() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Opens the menu of choices beside the drop. */
    void openMenu();

    juce::String caption;
    juce::AudioParameterChoice& choice;
    juce::ParameterAttachment link;

private:
    void paintContent(juce::Graphics& g) const;

    PaintCache picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Drop)
};
} // namespace ui
