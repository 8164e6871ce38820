#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui
{
/** A question asked over the face before something that cannot be seen coming (a file that
    replaces every slot): the face stays behind a veil, the box says what will happen, and its
    buttons answer. Inside the editor's own window, so it never hides behind the host's. Escape
    gives the last answer (the one that changes nothing); Tab moves between the answers, Enter
    or Space presses one. Screen readers hear it as a dialog, its title and its text. */
class Question : public juce::Component
{
public:
    /** `answered` gets the index of the answer chosen, once. */
    Question(const juce::String& title, const juce::String& text, const juce::StringArray& answers,
             std::function<void(int)> answered);
    ~Question() override;

    /** Where the box sits inside the question's bounds, in their design units. */
    juce::Rectangle<int> box() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Gives the answer as if its button were pressed; ignored once answered. */
    void answer(int index);
    bool answered() const noexcept { return done; }

    const juce::String text;
    juce::OwnedArray<juce::TextButton> buttons;

private:
    std::function<void(int)> onAnswer;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Question)
};
} // namespace ui
