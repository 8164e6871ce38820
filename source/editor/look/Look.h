#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
/** How the look draws a button, stored on the button as the component property "kind". */
enum Kind
{
    plain = 0,  // ink outline pill; pressed: ink fill
    limeOn = 1, // lime fill while toggled on
    inkOn = 2,  // ink fill while toggled on
};

/** Sets the "kind" and "dot" properties of a button. */
void setKind(juce::Button& b, Kind k, bool dot);

/** The "kind" property of a component; plain when absent. */
Kind kindOf(const juce::Component& c);

/** A lime frame around r with an optional lime label tab at its top edge. */
void detect(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool rightAligned);

/** Where detect() puts the label's tab on r's top edge. */
juce::Rectangle<float> detectTab(juce::Rectangle<float> r, const juce::String& label, bool rightAligned);

/** The editor's look: flat pills, an off-white page, near-black ink and one lime accent. */
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
};
} // namespace ui
