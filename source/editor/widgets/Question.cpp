/*
 * Covers its bounds with a veil and a centred box, and reports the chosen answer once. The
 * constructor makes a button for each answer, and both clicks and Escape end in answer(), which
 * hides the component and runs the callback. Painting and button layout both start from box(), so
 * they stay aligned. The order of the answers matters: the last one gets the first focus and
 * Escape.
 */
#include "editor/widgets/Question.h"

#include "editor/access/KeyboardButton.h"

#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"

namespace ui
{
namespace
{
// The box, centred on the question's bounds; its text and buttons inside it.
constexpr int kBoxWidth = 760, kBoxHeight = 300;
constexpr int kMargin = 36;
constexpr int kTitleHeight = 40;
constexpr int kButtonWidth = 140, kButtonHeight = 36, kButtonGap = 16;
constexpr float kTitleSize = 34.0f, kTextSize = 22.0f;

juce::Colour veil()
{
    // The cast selects the 8-bit overload, where 0xC8 is 200 of 255, about 78% opaque; a plain int
    // would be ambiguous with the float one.
    return bg.withAlpha(static_cast<juce::uint8>(0xC8));
}
} // namespace

Question::Question(const juce::String& title, const juce::String& message, const juce::StringArray& answers,
                   std::function<void(int)> answered)
    : text(message)
    , onAnswer(std::move(answered))
{
    setTitle(title);
    setDescription(message);
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // Everything under it waits for the answer.
    setInterceptsMouseClicks(true, true);
    for (int i = 0; i < answers.size(); ++i)
    {
        auto* button = buttons.add(new juce::TextButton(answers[i]));
        setKind(*button, plain, false);
        keyboardButton(*button, answers[i]);
        button->onClick = [this, i] { answer(i); };
        addAndMakeVisible(button);
    }
}

Question::~Question() = default;

juce::Rectangle<int> Question::box() const
{
    return getLocalBounds().withSizeKeepingCentre(kBoxWidth, kBoxHeight);
}

void Question::resized()
{
    const auto b = box().reduced(kMargin);
    int x = b.getRight();
    // Placed from the last answer leftwards: with two answers, their left edges lie 140 and 296
    // (140 + 16 + 140) from the inner right edge.
    for (int i = buttons.size(); --i >= 0;)
    {
        x -= kButtonWidth;
        buttons[i]->setBounds(x, b.getBottom() - kButtonHeight, kButtonWidth, kButtonHeight);
        x -= kButtonGap;
    }
}

void Question::paint(juce::Graphics& g)
{
    g.fillAll(veil());
    const auto outer = box();
    g.setColour(bg);
    g.fillRect(outer);
    g.setColour(ink);
    g.drawRect(outer, 2);

    auto b = outer.reduced(kMargin);
    g.setFont(heavy(kTitleSize));
    g.drawText(getTitle(), b.removeFromTop(kTitleHeight), juce::Justification::topLeft, true);
    b.removeFromTop(12);
    // Keeps the text clear of the buttons: 228 inside the margins, less 40, 12 and 48, leaves 128.
    b.removeFromBottom(kButtonHeight + 12);
    g.setFont(bold(kTextSize));
    g.drawFittedText(text, b, juce::Justification::topLeft, 5, 1.0f);
}

void Question::parentHierarchyChanged()
{
    // The keyboard goes to the answers as soon as it shows: the one that changes nothing first.
    if (isShowing() && !buttons.isEmpty()) buttons.getLast()->grabKeyboardFocus();
}

bool Question::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // Without any answers this passes -1, which answer() ignores.
        answer(buttons.size() - 1);
        return true;
    }
    // The face's own keys wait while it asks.
    return true;
}

void Question::answer(int index)
{
    if (done || index < 0 || index >= buttons.size()) return;
    // Set before the callback runs, so a further answer given from inside it is dropped.
    done = true;
    setVisible(false);
    if (onAnswer) onAnswer(index);
}

std::unique_ptr<juce::AccessibilityHandler> Question::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::dialogWindow);
}
} // namespace ui
