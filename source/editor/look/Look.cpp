/*
 * Draws the editor's buttons, popup menus, combo boxes and tooltips in the palette's colours. A
 * button's style travels as properties on the component: setKind() writes them, and the two button
 * methods read them back while painting, so that fill and text colour agree. Popup items and
 * tooltips are measured in one method and drawn in another, so fonts and margins must be changed
 * in both together.
 */
#include "editor/look/Look.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

namespace ui
{
namespace
{
const juce::Identifier kindKey{"kind"};
const juce::Identifier dotKey{"dot"};

// Disabled buttons (or buttons inside a disabled parent) fade to this alpha.
float alphaFactor(const juce::Component& c)
{
    return c.isEnabled() ? 1.0f : 0.35f;
}

bool limeLit(const juce::Button& b)
{
    return kindOf(b) == limeOn && b.getToggleState();
}

bool inkLit(const juce::Button& b)
{
    return kindOf(b) == inkOn && b.getToggleState();
}
} // namespace

void setKind(juce::Button& b, Kind k, bool dot)
{
    // Storing the properties does not repaint the button; they are read at its next paint.
    b.getProperties().set(kindKey, static_cast<int>(k));
    b.getProperties().set(dotKey, dot);
}

Kind kindOf(const juce::Component& c)
{
    // A missing property reads as 0, which is plain. The clamp keeps the cast inside the enum: a
    // stored 7 becomes inkOn, a stored -1 plain.
    const int k = c.getProperties().getWithDefault(kindKey, 0);
    return static_cast<Kind>(juce::jlimit(0, 2, k));
}

Look::Look()
{
    // The drawing methods below take the palette directly; these entries serve code that looks its
    // colours up by ID.
    setColour(juce::PopupMenu::backgroundColourId, bg);
    setColour(juce::PopupMenu::textColourId, ink);
    setColour(juce::ComboBox::textColourId, ink);
    setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TooltipWindow::backgroundColourId, ink);
    setColour(juce::TooltipWindow::textColourId, bg);
}

Look::~Look() = default;

void Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                bool highlighted, bool down)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const float r = h * 0.5f;
    const float factor = alphaFactor(button);

    // The order matters: a lit limeOn button stays lime even while pressed, whereas a press fills
    // the others with ink. drawButtonText() repeats this choice for its colour.
    if (limeLit(button))
    {
        g.setColour(lime.withMultipliedAlpha(factor));
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);
    }
    else if (down || inkLit(button))
    {
        g.setColour(ink.withMultipliedAlpha(factor));
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);
    }
    else
    {
        if (highlighted)
        {
            g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x0F)));
            g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);
        }
        g.setColour(ink.withMultipliedAlpha(factor));
        // A stroke is centred on its path, so insetting by half of 1.5 keeps the outline inside
        // the button: 100 x 30 gives a 98.5 x 28.5 path with radius 14.25. The max() calls stop
        // tiny buttons from giving negative sizes.
        g.drawRoundedRectangle(0.75f, 0.75f, std::max(0.0f, w - 1.5f), std::max(0.0f, h - 1.5f), r - 0.75f,
                               1.5f);
    }
}

void Look::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    // Light text belongs on exactly the ink fills of drawButtonBackground(). A lit limeOn button
    // keeps ink text while pressed, because its fill stays lime.
    const bool light = inkLit(button) || (down && !limeLit(button));
    const auto colour = (light ? bg : ink).withMultipliedAlpha(alphaFactor(button));
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const bool dot = button.getProperties().getWithDefault(dotKey, false);

    g.setColour(colour);
    g.setFont(mono(13.0f));
    // The y given here is the text's baseline, so it lies below the middle: height 30 gives 19.68,
    // rounded to 20. With a dot the text moves 6 left to make room.
    g.drawSingleLineText(button.getButtonText(), juce::roundToInt(w * 0.5f + (dot ? -6.0f : 0.0f)),
                         juce::roundToInt(h * 0.5f + 4.68f), juce::Justification::horizontallyCentred);
    // The square ends 12 short of the right edge and uses the text's colour, so it inverts and
    // fades with it.
    if (dot) g.fillRect(w - 22.0f, h * 0.5f - 5.0f, 10.0f, 10.0f);
}

void Look::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(bg);
    g.setColour(ink);
    g.drawRect(0, 0, width, height, 1);
    // Drawn after the outline, so the stripe covers the outline's top edge.
    g.setColour(lime);
    g.fillRect(0, 0, width, 4);
}

void Look::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                             bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                             const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x33)));
        g.fillRect(area.getX() + 10, area.getY() + (area.getHeight() - 1) / 2, area.getWidth() - 20, 1);
        return;
    }

    // The fill comes before tick and text, which lie on top of it. An inactive item gets no
    // highlight.
    if (isHighlighted && isActive)
    {
        g.setColour(lime);
        g.fillRect(area);
    }
    if (isTicked)
    {
        g.setColour(ink);
        // In a row 34 high the tick spans y 13 to 21. It ends at x 20, leaving 12 before the text
        // at 32.
        g.fillRect(area.getX() + 12, area.getY() + area.getHeight() / 2 - 4, 8, 8);
    }
    // 0x59 is 89 of 255, about the 0.35 that disabled buttons fade to.
    g.setColour(isActive ? ink : ink.withAlpha(static_cast<juce::uint8>(0x59)));
    g.setFont(getPopupMenuFont());
    g.drawFittedText(text, area.getX() + 32, area.getY(), std::max(0, area.getWidth() - 44), area.getHeight(),
                     juce::Justification::centredLeft, 1);
}

void Look::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                      const juce::String& sectionName)
{
    g.setColour(grey);
    g.setFont(mono(12.0f));
    g.drawFittedText(sectionName, area.getX() + 12, area.getY(), std::max(0, area.getWidth() - 12),
                     area.getHeight(), juce::Justification::bottomLeft, 1);
}

juce::Font Look::getPopupMenuFont()
{
    return mono(15.0f);
}

void Look::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                     int& idealHeight)
{
    if (isSeparator)
    {
        // Text items ask for at least 60, so a separator never widens a menu that has one.
        idealWidth = 50;
        idealHeight = 10;
        return;
    }
    // drawPopupMenuItem() takes 44 of these 60 for its margins, 32 left and 12 right, which leaves
    // 16 spare. With less than 44 the text would no longer fit at its natural width.
    idealWidth = juce::roundToInt(getPopupMenuFont().getStringWidthFloat(text)) + 60;
    idealHeight = 34;
}

void Look::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    g.setColour(ink);
    g.fillRect(0.0f, h - 2.0f, w, 1.2f);

    juce::Path arrow;
    arrow.addTriangle(w - 16.0f, h / 2 - 4.0f, w - 6.0f, h / 2 - 4.0f, w - 11.0f, h / 2 + 3.0f);
    g.fillPath(arrow);
}

juce::Font Look::getComboBoxFont(juce::ComboBox&)
{
    return bold(19.0f);
}

void Look::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 26, 10 before the arrow drawn by drawComboBox(), and its bottom
    // stays 2 above the underline.
    label.setBounds(-2, 0, box.getWidth() - 24, box.getHeight() - 4);
    label.setFont(getComboBoxFont(box));
    label.setJustificationType(juce::Justification::bottomLeft);
    label.setColour(juce::Label::textColourId, ink);
}

juce::Rectangle<int> Look::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                            juce::Rectangle<int> parentArea)
{
    const float textWidth = mono(13.0f).getStringWidthFloat(tipText);
    const int w = std::min(400, juce::roundToInt(textWidth));
    // Adding 0.5 before rounding works as rounding up. Text 1000 wide gives w = 400 and 1000 / 414
    // + 0.5 = 2.92, so 3 lines and a box of 440 x 75. The 14 is the extra width drawTooltip()
    // leaves the text: 40 added here less its margins of 26.
    const int lines = std::max(1, juce::roundToInt(textWidth / static_cast<float>(w + 14) + 0.5f));
    const int boxWidth = w + 40;
    const bool rightHalf = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2;
    // In the right half of the parent the tip opens to the left of the pointer;
    // constrainedWithin() then moves it inside whatever still sticks out.
    const int x = rightHalf ? screenPos.x - boxWidth - 12 : screenPos.x + 16;

    return juce::Rectangle<int>(x, screenPos.y + 20, boxWidth, 19 * lines + 18).constrainedWithin(parentArea);
}

void Look::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(ink);
    g.setColour(lime);
    g.fillRect(0, 0, 4, height);
    g.setColour(bg);
    g.setFont(mono(13.0f));
    g.drawFittedText(text, 16, 8, width - 26, height - 16, juce::Justification::centredLeft, 6);
}
} // namespace ui
