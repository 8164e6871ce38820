/*
 * Checks the look, its fonts and the small drawing helpers by painting into images off screen and
 * reading pixels back, or by comparing the sizes and positions that layout calls return. Drawing
 * methods are mostly called directly with chosen state flags, so no window or mouse is needed.
 * Tables of cases pair inputs with expected colours or geometry, and loops run them under
 * SCOPED_TRACE so that a failure names its case. Expected colours come from the palette with a
 * given alpha, which lets fades be compared as numbers. The button tests share a fixture holding a
 * look and a button; the others build what they need themselves.
 */
#include "EditorTestSupport.h"

#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Rows.h"
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using editortest::anyPaint;
using editortest::boundsOf;
using editortest::colourLike;
using editortest::countPixels;
using editortest::mostOpaque;
using editortest::pixelIs;
using editortest::render;

namespace
{
// What a pixel holds where nothing was painted on a clear image.
const juce::Colour none = juce::Colours::transparentBlack;

juce::Colour withAlphaByte(juce::Colour c, int alpha)
{
    // Colour::withAlpha takes either a byte or a float, so the cast picks the byte version: 89
    // means 89 of 255, not a proportion.
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

// Ink text, also where it is blended into a lime fill (lime's red is 0xB4, ink's 0x11).
bool darkPaint(juce::Colour c)
{
    // The alpha test keeps out unpainted pixels, whose red is 0 as well. An even mix of ink and
    // lime has red near 98 and counts as dark, while plain lime at 180 does not.
    return c.getAlpha() > 0 && c.getRed() < 0x90;
}

// ---------------------------------------------------------------------------------------------
// Buttons

constexpr int kButtonW = 120;
constexpr int kButtonH = 32;
// Lies outside ui::Kind and is never cast to it: setUp tests for it first, so the default kind can
// be checked.
constexpr int kNoKind = -1;

// The on and enabled flags are set on the button itself, while highlighted and down are passed as
// arguments to the drawing calls. The three colours are what the drawing must give.
struct ButtonCase
{
    const char* name;
    int kind; // kNoKind: the property is never set
    bool on;
    bool enabled;
    bool highlighted;
    bool down;
    juce::Colour inside;  // at (10, 16), left of the text
    juce::Colour outline; // at (60, 0), on the outline's band
    juce::Colour text;
};

// 15 of 255, about 6 per cent: the tint under the pointer.
const juce::Colour faintInk = withAlphaByte(ui::ink, 0x0F);
// 89 of 255 is 35 per cent. Disabled buttons keep their colours and lose opacity, so the same
// alpha serves the ink, the lime and the page colour.
const juce::Colour fadedInk = withAlphaByte(ui::ink, 89);
const juce::Colour fadedLime = withAlphaByte(ui::lime, 89);
const juce::Colour fadedBg = withAlphaByte(ui::bg, 89);

// Rules the rows spell out: toggling shows on limeOn and inkOn but not on plain; pressing a button
// that is not lit fills it with ink and turns its text to the page colour; a lit limeOn button
// looks the same highlighted or pressed; disabling fades fill, outline and text alike.
const ButtonCase buttonCases[] = {
    {"no kind", kNoKind, false, true, false, false, none, ui::ink, ui::ink},
    {"no kind, toggled on", kNoKind, true, true, false, false, none, ui::ink, ui::ink},
    {"plain", ui::plain, false, true, false, false, none, ui::ink, ui::ink},
    {"plain, toggled on", ui::plain, true, true, false, false, none, ui::ink, ui::ink},
    {"plain, highlighted", ui::plain, false, true, true, false, faintInk, ui::ink, ui::ink},
    {"plain, pressed", ui::plain, false, true, false, true, ui::ink, ui::ink, ui::bg},
    {"plain, disabled", ui::plain, false, false, false, false, none, fadedInk, fadedInk},
    {"limeOn, off", ui::limeOn, false, true, false, false, none, ui::ink, ui::ink},
    {"limeOn, off, pressed", ui::limeOn, false, true, false, true, ui::ink, ui::ink, ui::bg},
    {"limeOn, on", ui::limeOn, true, true, false, false, ui::lime, ui::lime, ui::ink},
    {"limeOn, on, highlighted", ui::limeOn, true, true, true, false, ui::lime, ui::lime, ui::ink},
    {"limeOn, on, pressed", ui::limeOn, true, true, false, true, ui::lime, ui::lime, ui::ink},
    {"limeOn, on, disabled", ui::limeOn, true, false, false, false, fadedLime, fadedLime, fadedInk},
    {"inkOn, off", ui::inkOn, false, true, false, false, none, ui::ink, ui::ink},
    {"inkOn, off, highlighted", ui::inkOn, false, true, true, false, faintInk, ui::ink, ui::ink},
    {"inkOn, on", ui::inkOn, true, true, false, false, ui::ink, ui::ink, ui::bg},
    {"inkOn, on, pressed", ui::inkOn, true, true, false, true, ui::ink, ui::ink, ui::bg},
    {"inkOn, on, disabled", ui::inkOn, true, false, false, false, fadedInk, fadedInk, fadedBg},
};

// googletest builds a new fixture for each test, so a kind or toggle state set in one test does
// not reach the next. Within a test, the button keeps what earlier cases put on it.
class LookButtons : public ::testing::Test
{
protected:
    LookButtons()
    {
        button.setBounds(0, 0, kButtonW, kButtonH);
        button.setClickingTogglesState(false);
    }

    // Called by hand for each case; this is not googletest's SetUp hook. A case without a kind
    // gets its dot written straight into the properties, because setKind would store a kind too.
    // Neither branch removes an old kind, so a loop has to clear the properties first.
    void setUp(const ButtonCase& c, bool dot)
    {
        if (c.kind != kNoKind)
            ui::setKind(button, static_cast<ui::Kind>(c.kind), dot);
        else if (dot)
            button.getProperties().set("dot", true);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
    }

    // Reads just highlighted and down from the case; kind, toggle and enabled state come from the
    // button. Red is passed as the background colour because no expected colour resembles it, so a
    // trace of it would show that it had been used.
    juce::Image background(const ButtonCase& c)
    {
        return render(kButtonW, kButtonH,
                      [&](juce::Graphics& g)
                      { look.drawButtonBackground(g, button, juce::Colours::red, c.highlighted, c.down); });
    }

    // Draws the text without its background, so that the alpha of the glyphs can be read from the
    // image.
    juce::Image text(bool highlighted, bool down)
    {
        return render(kButtonW, kButtonH,
                      [&](juce::Graphics& g) { look.drawButtonText(g, button, highlighted, down); });
    }

    ui::Look look;
    juce::TextButton button{"GO"};
};
} // namespace

TEST(LookKinds, SetKindStoresKindAndDot)
{
    juce::TextButton b;
    // With no property stored, the kind falls back to plain.
    EXPECT_EQ(ui::kindOf(b), ui::plain);
    EXPECT_FALSE(b.getProperties().contains("dot"));

    ui::setKind(b, ui::inkOn, true);
    EXPECT_TRUE(static_cast<bool>(b.getProperties()["dot"]));
    EXPECT_EQ(ui::kindOf(b), ui::inkOn);

    ui::setKind(b, ui::limeOn, false);
    EXPECT_EQ(ui::kindOf(b), ui::limeOn);
    // A property that is absent also reads as false, so this holds whether setKind stores false or
    // removes the entry.
    EXPECT_FALSE(static_cast<bool>(b.getProperties()["dot"]));
}

TEST_F(LookButtons, BackgroundFillOutlineAndTextColourForEveryKindAndState)
{
    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE(c.name);
        // Drops the kind of the previous case. Otherwise the rows without a kind would be drawn
        // with whatever was set last.
        button.getProperties().clear();
        setUp(c, true);

        const auto bgImage = background(c);
        EXPECT_TRUE(pixelIs(bgImage, 10, 16, c.inside));
        EXPECT_TRUE(pixelIs(bgImage, 60, 0, c.outline));
        EXPECT_TRUE(pixelIs(bgImage, 60, kButtonH - 1, c.outline));
        // The passed colour is never used.
        EXPECT_EQ(countPixels(bgImage, colourLike(juce::Colours::red, 1, 40)), 0);

        // The dot square is filled in the text colour, so it shows colour and alpha exactly.
        const auto textImage = text(c.highlighted, c.down);
        // x 103 and y 16 lie inside the dot, which covers x 98 to 107 and y 11 to 20.
        EXPECT_TRUE(pixelIs(textImage, kButtonW - 17, kButtonH / 2, c.text));
        // The glyphs are in the same colour.
        const auto glyphs = mostOpaque(textImage, {0, 0, kButtonW - 24, kButtonH});
        EXPECT_TRUE(editortest::sameRgb(glyphs, c.text, 12)) << editortest::describe(glyphs);
        // Thin strokes may not reach full cover, so alpha has just an upper limit, with 1 for
        // rounding: faded text at 89 may read up to 90.
        EXPECT_LE(glyphs.getAlpha(), c.text.getAlpha() + 1);
    }
}

TEST_F(LookButtons, PillShapeLeavesCornersEmpty)
{
    ui::setKind(button, ui::limeOn, false);
    button.setToggleState(true, juce::dontSendNotification);
    // The first case supplies nothing but its two false flags. The lime comes from the kind and
    // toggle state set on the button above.
    const auto image = background(buttonCases[0]);
    EXPECT_TRUE(pixelIs(image, 0, 0, none));
    EXPECT_TRUE(pixelIs(image, kButtonW - 1, kButtonH - 1, none));
    // The wide tolerance allows for a curved edge that covers its outermost pixels in part.
    EXPECT_TRUE(pixelIs(image, 1, kButtonH / 2, ui::lime, 40)); // the round end reaches the edge
    EXPECT_TRUE(pixelIs(image, kButtonW / 2, kButtonH / 2, ui::lime));
}

TEST_F(LookButtons, DisabledParentFadesTheButton)
{
    // Being local, the parent is destroyed before the fixture's button, and a JUCE component lets
    // go of its children without deleting them.
    juce::Component parent;
    parent.addAndMakeVisible(button);
    ui::setKind(button, ui::limeOn, true);
    button.setToggleState(true, juce::dontSendNotification);
    // The button's own enabled flag stays true. isEnabled also asks the parents, so a look that
    // uses it fades the button here.
    parent.setEnabled(false);

    const auto bgImage = background(buttonCases[0]);
    EXPECT_TRUE(pixelIs(bgImage, 10, 16, fadedLime));
    EXPECT_TRUE(pixelIs(text(false, false), kButtonW - 17, kButtonH / 2, fadedInk));
}

TEST_F(LookButtons, TextIsCentredOnTheButtonAndSitsOnItsBaseline)
{
    const auto ink = anyPaint();
    // With no kind, toggle or dot set, the image holds nothing but the glyphs, so their bounds are
    // the bounds of the text.
    const auto plainText = boundsOf(text(false, false), ink);
    ASSERT_FALSE(plainText.isEmpty());
    EXPECT_NEAR(plainText.toFloat().getCentreX(), kButtonW * 0.5f, 1.5f);
    // Baseline round(16 + 4.68) = 21: capitals end just above it.
    EXPECT_GE(plainText.getBottom(), 20);
    // getBottom is one past the last painted row, so a baseline at 21 gives 21, with one pixel
    // either way for the shape and smoothing of the glyphs.
    EXPECT_LE(plainText.getBottom(), 22);
    EXPECT_GE(plainText.getY(), 5);

    // With the dot the text moves 6 to the left and the 10 x 10 square sits at the right end.
    button.getProperties().set("dot", true);
    const auto image = text(false, false);
    // The two searches split the image at x 96. The text must centre on 54 instead of 60, and the
    // square must fill x 98 to 107 in the part to the right.
    const auto dotted = boundsOf(image, ink, {0, 0, kButtonW - 24, kButtonH});
    EXPECT_NEAR(dotted.toFloat().getCentreX(), kButtonW * 0.5f - 6.0f, 1.5f);
    EXPECT_EQ(boundsOf(image, ink, {kButtonW - 24, 0, 24, kButtonH}),
              juce::Rectangle<int>(kButtonW - 22, kButtonH / 2 - 5, 10, 10));
}

TEST_F(LookButtons, TextButtonPaintsThroughTheLook)
{
    // Here the component paints itself, so it needs the look attached; the other button tests call
    // the look directly.
    editortest::LookScope scope(button, look);
    ui::setKind(button, ui::limeOn, false);
    button.setToggleState(true, juce::dontSendNotification);
    const auto image = editortest::renderComponent(button, ui::bg);
    EXPECT_TRUE(pixelIs(image, 10, 16, ui::lime));
    // The area is the middle third of the button, where the text lies on lime. Dark pixels there
    // show that the text was drawn as well as the fill.
    EXPECT_GT(countPixels(image, darkPaint, {40, 4, 40, 24}), 5);
}

// ---------------------------------------------------------------------------------------------
// Colours, combo box

TEST(LookColours, ConstructorSetsTheMenuComboAndTooltipColours)
{
    ui::Look look;
    // The combo box has a clear background and outline, which leaves its visible parts to
    // drawComboBox.
    const std::pair<int, juce::Colour> expected[] = {
        {juce::PopupMenu::backgroundColourId, ui::bg},
        {juce::PopupMenu::textColourId, ui::ink},
        {juce::ComboBox::textColourId, ui::ink},
        {juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack},
        {juce::ComboBox::outlineColourId, juce::Colours::transparentBlack},
        {juce::TooltipWindow::backgroundColourId, ui::ink},
        {juce::TooltipWindow::textColourId, ui::bg},
    };
    for (const auto& [id, colour] : expected)
        EXPECT_EQ(look.findColour(id), colour) << "colour id 0x" << juce::String::toHexString(id);
}

TEST(LookComboBox, DrawsOnlyTheUnderlineAndTheArrow)
{
    ui::Look look;
    juce::ComboBox box;
    box.setBounds(0, 0, 200, 30);
    // The button is passed as held down and its area as the whole box, yet the arrow is still
    // expected at the right end and in plain ink.
    const auto image =
        render(200, 30, [&](juce::Graphics& g) { look.drawComboBox(g, 200, 30, true, 0, 0, 200, 30, box); });

    // Underline from y 28 to 29.2, full width.
    EXPECT_TRUE(pixelIs(image, 0, 28, ui::ink));
    EXPECT_TRUE(pixelIs(image, 100, 28, ui::ink));
    EXPECT_TRUE(pixelIs(image, 199, 28, ui::ink));
    EXPECT_TRUE(pixelIs(image, 100, 27, none));
    // The line covers 0.2 of row 29, and 0.2 of 255 is 51.
    EXPECT_NEAR(editortest::pixel(image, 100, 29).getAlpha(), 51, 3);

    // Arrow between x 184 and 194, y 11 to 18, pointing down.
    EXPECT_TRUE(pixelIs(image, 189, 13, ui::ink));
    // The triangle narrows downwards, so its lower left corner stays empty; pointing up, it would
    // be filled.
    EXPECT_TRUE(pixelIs(image, 185, 17, none));
    // The search ends at row 27, above the underline, which would otherwise stretch the bounds to
    // the full width.
    const auto arrow = boundsOf(image, anyPaint(), {0, 0, 200, 27});
    EXPECT_EQ(arrow, juce::Rectangle<int>(184, 11, 10, 7));
}

TEST(LookComboBox, FontAndTextPlacement)
{
    ui::Look look;
    juce::ComboBox box;
    box.setBounds(0, 0, 180, 40);
    juce::Label label;
    look.positionComboBoxText(box, label);

    // Ends at x 154, which is 26 short of the box's right edge and keeps the text clear of the
    // arrow. The height is 4 less than the box's 40, so text aligned to the bottom stays above the
    // underline.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(-2, 0, 156, 36));
    EXPECT_EQ(label.getJustificationType(), juce::Justification(juce::Justification::bottomLeft));
    EXPECT_EQ(label.findColour(juce::Label::textColourId), ui::ink);
    EXPECT_EQ(label.getFont(), ui::bold(19.0f));
    EXPECT_EQ(look.getComboBoxFont(box), ui::bold(19.0f));
}

// ---------------------------------------------------------------------------------------------
// Popup menus

TEST(LookPopupMenu, BackgroundIsPageWithInkOutlineAndLimeTopBar)
{
    ui::Look look;
    const auto image =
        render(200, 100, [&](juce::Graphics& g) { look.drawPopupMenuBackground(g, 200, 100); });
    EXPECT_TRUE(pixelIs(image, 100, 50, ui::bg));
    EXPECT_TRUE(pixelIs(image, 0, 50, ui::ink));
    EXPECT_TRUE(pixelIs(image, 199, 50, ui::ink));
    EXPECT_TRUE(pixelIs(image, 100, 99, ui::ink));
    // Already page colour one pixel in, so the outline is one pixel thick.
    EXPECT_TRUE(pixelIs(image, 1, 50, ui::bg));
    // Rows 0 to 3 are lime and row 4 is page again: the bar is 4 pixels high and covers the
    // outline at the top.
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(pixelIs(image, 100, y, ui::lime));
    EXPECT_TRUE(pixelIs(image, 100, 4, ui::bg));
}

namespace
{
// The first three flags are passed to the drawing call; the two after them and textAlpha are what
// the image must show.
struct ItemCase
{
    const char* name;
    bool active, highlighted, ticked;
    bool limeFill, square;
    int textAlpha;
};

// The highlight fills active items and no others, while a tick shows on active and inactive items
// alike. 0x59 is 89, the same 35 per cent as on a disabled button.
const ItemCase itemCases[] = {
    {"plain", true, false, false, false, false, 255},
    {"highlighted", true, true, false, true, false, 255},
    {"ticked", true, false, true, false, true, 255},
    {"ticked and highlighted", true, true, true, true, true, 255},
    {"inactive", false, false, false, false, false, 0x59},
    {"inactive and highlighted", false, true, false, false, false, 0x59},
    {"inactive and ticked", false, false, true, false, true, 0x59},
};

// The item's area is offset inside the image to show that it is drawn relative to the area.
const juce::Rectangle<int> itemArea{5, 10, 220, 34};
} // namespace

TEST(LookPopupMenu, ItemStates)
{
    ui::Look look;
    // Passed as the item's own text colour, which the look is expected to ignore.
    const juce::Colour red = juce::Colours::red;
    for (const auto& c : itemCases)
    {
        SCOPED_TRACE(c.name);
        const auto image =
            render(240, 60,
                   [&](juce::Graphics& g)
                   {
                       // The flags in order are separator, active, highlighted, ticked and has
                       // submenu. The shortcut text is passed to show that it is left out.
                       look.drawPopupMenuItem(g, itemArea, false, c.active, c.highlighted, c.ticked, true,
                                              "Cutoff", "Ctrl+K", nullptr, &red);
                   });

        // Two pixels in from opposite corners: the area covers x 5 to 224 and y 10 to 43, which
        // gives (7, 12) and (222, 41). Together they show that the fill spans the whole item.
        EXPECT_TRUE(pixelIs(image, 7, 12, c.limeFill ? ui::lime : none));
        EXPECT_TRUE(pixelIs(image, 222, 41, c.limeFill ? ui::lime : none));
        if (!c.limeFill)
        {
            EXPECT_EQ(countPixels(image, colourLike(ui::lime, 1, 20)), 0);
        }
        EXPECT_TRUE(pixelIs(image, 2, 2, none)); // outside the area
        EXPECT_EQ(countPixels(image, colourLike(red, 1, 60)), 0);

        // The tick: an 8 x 8 ink square at (x + 12, y + height / 2 - 4).
        const auto square = boundsOf(image, colourLike(ui::ink, 250, 3), {itemArea.getX(), 0, 30, 60});
        EXPECT_EQ(square, c.square ? juce::Rectangle<int>(17, 23, 8, 8) : juce::Rectangle<int>());

        // The text: from x + 32, never over the shortcut's place, in ink or faded ink.
        const juce::Rectangle<int> textArea{itemArea.getX() + 30, itemArea.getY(), 190, itemArea.getHeight()};
        // Starts at x 35, to the right of the tick, which ends at 24.
        const auto textBounds = boundsOf(image, darkPaint, textArea);
        ASSERT_FALSE(textBounds.isEmpty());
        EXPECT_GE(textBounds.getX(), itemArea.getX() + 32);
        EXPECT_LT(textBounds.getX(), itemArea.getX() + 36);
        EXPECT_NEAR(textBounds.toFloat().getCentreY(), itemArea.toFloat().getCentreY(), 3.0f);
        // The shortcut would belong at the right end of the 220-pixel item, so text that ends
        // before x 125 shows that it is absent.
        EXPECT_LT(textBounds.getRight(), itemArea.getX() + 120); // "Ctrl+K" is not drawn
        // On a lime fill every pixel is opaque whatever the text's alpha, so opacity can be judged
        // only where the ground is clear.
        if (!c.limeFill)
        {
            const auto glyph = mostOpaque(image, textArea);
            EXPECT_LE(glyph.getAlpha(), c.textAlpha);
            // Smoothing can keep thin strokes below their full alpha, so 60 per cent is enough:
            // above 153 for normal text and above 53 for faded text. The ranges do not overlap, so
            // the two cannot be confused.
            EXPECT_GT(glyph.getAlpha(), c.textAlpha * 6 / 10);
        }
    }
}

TEST(LookPopupMenu, SeparatorIsAFaintLineInsetTenPixels)
{
    ui::Look look;
    // Area, flags and text describe an item that would otherwise be lit and ticked; the separator
    // flag, passed first, has to override all of that.
    const juce::Rectangle<int> area{5, 10, 200, 10};
    const auto image = render(
        220, 30,
        [&](juce::Graphics& g)
        { look.drawPopupMenuItem(g, area, true, true, true, true, false, "ignored", {}, nullptr, nullptr); });
    const auto line = withAlphaByte(ui::ink, 0x33);
    // Bounds over the whole image show that the line is the sole thing painted: x from 5 + 10,
    // width 200 - 20, and one row at y 14.
    EXPECT_EQ(boundsOf(image, anyPaint()), juce::Rectangle<int>(15, 14, 180, 1));
    EXPECT_TRUE(pixelIs(image, 15, 14, line));
    EXPECT_TRUE(pixelIs(image, 194, 14, line));
}

TEST(LookPopupMenu, SectionHeaderIsSmallGreyTextAtTheBottomLeft)
{
    ui::Look look;
    const auto image = render(220, 40,
                              [&](juce::Graphics& g) {
                                  look.drawPopupMenuSectionHeader(g, {5, 0, 200, 30}, "DESTINATIONS");
                              });
    const auto text = boundsOf(image, anyPaint());
    ASSERT_FALSE(text.isEmpty());
    // The area starts at x 5, so the text is inset by about 12, with up to 2 pixels for the space
    // in front of the first glyph.
    EXPECT_GE(text.getX(), 17);
    EXPECT_LE(text.getX(), 19);
    // The area ends at y 30, and the capitals must end within its last 4 pixels.
    EXPECT_GE(text.getBottom(), 26);
    EXPECT_LE(text.getBottom(), 30);
    EXPECT_LE(text.getHeight(), 12); // mono 12 capitals
    const auto glyph = mostOpaque(image);
    EXPECT_TRUE(editortest::sameRgb(glyph, ui::grey, 12)) << editortest::describe(glyph);
}

TEST(LookPopupMenu, ItemsFitTheirTextAndAreOneComfortableHeightSeparatorsThin)
{
    ui::Look look;
    const auto font = look.getPopupMenuFont();
    EXPECT_GE(font.getHeight(), 13.0f) << "readable";

    // -1 stands for no height seen yet, so the first pass skips the comparison and later passes
    // compare with the one before.
    int w = 0, h = 0, itemHeight = -1;
    // The standard height is the caller's wish; 0, 20 and 60 must all lead to the same item
    // height.
    for (const int standardHeight : {0, 20, 60})
    {
        look.getIdealPopupMenuItemSize("F1 Cutoff", false, standardHeight, w, h);
        EXPECT_GE(w, font.getStringWidthFloat("F1 Cutoff") + 30) << "the text with room for the tick";
        EXPECT_GE(h, 24) << "a comfortable target";
        if (itemHeight >= 0)
        {
            EXPECT_EQ(h, itemHeight) << "whatever the host asks";
        }
        itemHeight = h;
    }
    int longer = 0;
    look.getIdealPopupMenuItemSize("F1 Cutoff and more", false, 20, longer, h);
    // w still holds the width of the shorter text from the loop, so this checks that the width
    // follows the text instead of being fixed.
    EXPECT_GT(longer, w + 50);

    int separatorWidth = 0, separatorHeight = 0;
    // The flag marks a separator, which has a height of its own: above zero so that the line has
    // room, and at most half an item.
    look.getIdealPopupMenuItemSize("-", true, 24, separatorWidth, separatorHeight);
    EXPECT_LE(separatorHeight, itemHeight / 2);
    EXPECT_GT(separatorHeight, 0);
}

// ---------------------------------------------------------------------------------------------
// Tooltips

namespace
{
// A text of words of the given number of characters; the mono font makes width grow evenly with it.
juce::String textOfLength(int characters)
{
    // One repeat more than the division gives is always enough to cut from. For 100 characters, 21
    // repeats make 105, the cut leaves 99 and the x makes 100. Ending in a letter keeps a trailing
    // space from being lost in measuring or wrapping.
    return juce::String::repeatedString("step ", characters / 5 + 1).substring(0, characters - 1) + "x";
}

// The number of characters whose mono 13 width comes closest to the wanted width.
juce::String textOfWidth(float wanted)
{
    // Measuring 100 characters averages the advance with the kerning included. The result is
    // rounded to whole characters, so the width can miss by about half of one; at 8 pixels each,
    // 600 would give 75.
    const float perCharacter = ui::mono(13.0f).getStringWidthFloat(textOfLength(100)) / 100.0f;
    return textOfLength(juce::roundToInt(wanted / perCharacter));
}

// Its centre is at x 800, the value at which the placement cases change sides.
const juce::Rectangle<int> parentArea{0, 0, 1600, 1290};
} // namespace

TEST(LookTooltip, AShortTipIsOneLineALongOneWrapsIntoABoxOfBoundedWidth)
{
    ui::Look look;
    const juce::Point<int> pointer{100, 200};
    const auto shortTip = textOfWidth(100.0f);
    // The limits below use the measured width, because the text is only near the 100 asked for.
    const float t = ui::mono(13.0f).getStringWidthFloat(shortTip);
    // Fails early if the font or the helper is off, before the box sizes are blamed.
    ASSERT_NEAR(t, 100.0f, 6.0f);
    const auto one = look.getTooltipBounds(shortTip, pointer, parentArea);
    const auto two = look.getTooltipBounds(textOfWidth(600.0f), pointer, parentArea);
    const auto three = look.getTooltipBounds(textOfWidth(1000.0f), pointer, parentArea);

    // One line: as wide as its text with a margin at each side, no wider than it needs.
    EXPECT_GE(one.getWidth(), t + 20);
    EXPECT_LE(one.getWidth(), t + 60);
    EXPECT_LT(one.getHeight(), 45) << "one line";

    // Longer texts wrap at one width, a readable column, and grow a line at a time.
    EXPECT_EQ(two.getWidth(), three.getWidth());
    EXPECT_GE(two.getWidth(), 300);
    EXPECT_LE(two.getWidth(), 500);
    // The margins are the same in both boxes and cancel out, which leaves the height of one line.
    // The step from the first box to the second must equal it, so 600 pixels of text make two
    // lines and 1000 make three.
    const int line = three.getHeight() - two.getHeight();
    EXPECT_GE(line, 13) << "a line of 13-point text";
    EXPECT_LE(line, 24);
    EXPECT_EQ(two.getHeight() - one.getHeight(), line) << "two lines";
}

TEST(LookTooltip, PlacementBesideThePointerAndInsideTheParent)
{
    ui::Look look;
    const auto shortTip = textOfWidth(100.0f);
    const auto longTip = textOfWidth(1000.0f);
    enum class Side
    {
        right,
        left,
        // Skips both side checks, for boxes too wide to fit beside the pointer.
        either,
    };
    struct Case
    {
        const char* name;
        juce::String tip;
        juce::Point<int> pointer;
        juce::Rectangle<int> parent;
        Side side;
    };
    // The change of side falls between 800 and 801 in the large parent. The offset parent runs
    // from x 1000 to 1600, so its centre is 1300; a look that took half the width alone, 300,
    // would put both of those pointers in the right half. The long tips are at least 300 wide,
    // more than the 260 free beside the pointer in the 500-wide parent, so they have to be pushed.
    const Case cases[] = {
        {"left half: right of the pointer", shortTip, {100, 200}, parentArea, Side::right},
        {"at the centre: still right", shortTip, {800, 200}, parentArea, Side::right},
        {"right half: left of the pointer", shortTip, {801, 200}, parentArea, Side::left},
        {"offset parent, right half", shortTip, {1400, 300}, {1000, 100, 600, 500}, Side::left},
        {"offset parent, left half", shortTip, {1250, 300}, {1000, 100, 600, 500}, Side::right},
        {"bottom edge: pushed up", shortTip, {200, 1280}, parentArea, Side::right},
        {"right edge: pushed left", longTip, {240, 100}, {0, 0, 500, 300}, Side::either},
        {"left edge: pushed right", longTip, {260, 100}, {0, 0, 500, 300}, Side::either},
    };
    // The reference for the width of the short tip and for judging the room below the pointer.
    const auto plain = look.getTooltipBounds(shortTip, {100, 200}, parentArea);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto box = look.getTooltipBounds(c.tip, c.pointer, c.parent);
        EXPECT_TRUE(c.parent.contains(box)) << box.toString();
        // Checked for pushed boxes too, so moving a box back inside the parent must not put it
        // over the pointer.
        EXPECT_FALSE(box.contains(c.pointer)) << "the pointer stays in sight";
        if (c.side == Side::right)
        {
            EXPECT_GT(box.getX(), c.pointer.x);
        }
        if (c.side == Side::left)
        {
            EXPECT_LT(box.getRight(), c.pointer.x);
        }
        if (c.tip == shortTip)
        {
            EXPECT_EQ(box.getWidth(), plain.getWidth()) << "its size wherever it goes";
        }
        // Room means two heights of a short tip below the pointer. At y 1280 in a parent that ends
        // at 1290 there is none, so that case may go above.
        if (c.pointer.y + plain.getHeight() * 2 < c.parent.getBottom())
        {
            EXPECT_GT(box.getY(), c.pointer.y) << "below the pointer where there is room";
        }
    }
}

TEST(LookTooltip, DrawsInkBoxWithLimeEdgeAndPageText)
{
    ui::Look look;
    const auto image = render(
        440, 75, [&](juce::Graphics& g) { look.drawTooltip(g, textOfWidth(1000.0f), 440, 75); }, ui::bg);
    // The first, middle and last rows: the edge is 4 pixels wide over the full height, and the
    // corners are square.
    for (const int y : {0, 37, 74})
    {
        EXPECT_TRUE(pixelIs(image, 0, y, ui::lime));
        EXPECT_TRUE(pixelIs(image, 3, y, ui::lime));
        EXPECT_TRUE(pixelIs(image, 4, y, ui::ink));
        EXPECT_TRUE(pixelIs(image, 439, y, ui::ink));
    }
    // Light text only inside (16, 8, width - 26, height - 16), on three lines.
    const auto isText = [](juce::Colour c) { return c.getRed() > 0x40; };
    // The search starts at x 5 because lime's red of 0xB4 would also pass as text. The allowed
    // area is 440 - 26 = 414 wide and 75 - 16 = 59 high.
    const auto text = boundsOf(image, isText, {5, 0, 435, 75});
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(juce::Rectangle<int>(16, 8, 414, 59).contains(text)) << text.toString();
    EXPECT_GT(text.getHeight(), 13 * 2); // three lines of height 13
    EXPECT_GT(countPixels(image, isText, {5, 0, 435, 75}), 100);
}

// ---------------------------------------------------------------------------------------------
// Detection frame

TEST(LookDetect, EmptyLabelDrawsOnlyTheFrame)
{
    const juce::Rectangle<float> r{20.0f, 30.0f, 150.0f, 50.0f};
    const auto image = render(200, 100, [&](juce::Graphics& g) { ui::detect(g, r, {}, false); });

    // The rectangle covers x 20 to 169 and y 30 to 79, so these are the middles of its outermost
    // columns and rows.
    EXPECT_TRUE(pixelIs(image, 20, 55, ui::lime));
    EXPECT_TRUE(pixelIs(image, 169, 55, ui::lime));
    EXPECT_TRUE(pixelIs(image, 95, 30, ui::lime));
    EXPECT_TRUE(pixelIs(image, 95, 79, ui::lime));
    // Nothing falls outside the rectangle, so the line is drawn inward from its edge and not
    // centred on it.
    EXPECT_EQ(boundsOf(image, anyPaint()), juce::Rectangle<int>(20, 30, 150, 50));
    // Empty from 2 pixels in on every side, so the line is no thicker than that.
    EXPECT_EQ(countPixels(image, anyPaint(), {22, 32, 146, 46}), 0); // hollow
    EXPECT_EQ(countPixels(image, colourLike(ui::ink, 1, 30)), 0);
}

TEST(LookDetect, LabelTabAtTheLeftOrRightOfTheTopEdge)
{
    const juce::Rectangle<float> r{20.0f, 30.0f, 150.0f, 50.0f};
    const juce::String label = "LANE 1";
    // The text starts 6 pixels into the tab, which leaves 7 of the 13 after it.
    const float tab = ui::mono(11.5f).getStringWidthFloat(label) + 13.0f;

    for (const bool right : {false, true})
    {
        SCOPED_TRACE(right ? "right-aligned" : "left-aligned");
        const auto image = render(200, 100, [&](juce::Graphics& g) { ui::detect(g, r, label, right); });
        // Right-aligned, the tab ends at the frame's right edge, x 170, and grows leftwards with
        // its text.
        const float tabX = right ? r.getRight() - tab : r.getX();

        // Covers the frame's top 20 rows, tab included. The bounds must match the frame's own
        // width, so the tab does not stick out at either side.
        const auto limeArea = boundsOf(image, colourLike(ui::lime, 128, 4), {0, 30, 200, 20});
        EXPECT_EQ(limeArea, juce::Rectangle<int>(20, 30, 150, 20));
        // Two pixels in from each end of the tab, at row 48, near its bottom, which shows both its
        // width and its height.
        EXPECT_TRUE(pixelIs(image, juce::roundToInt(tabX) + 2, 48, ui::lime));
        EXPECT_TRUE(pixelIs(image, juce::roundToInt(tabX + tab) - 2, 48, ui::lime));
        // Beside the tab, just below the top line, the frame is hollow.
        const int outside = right ? juce::roundToInt(tabX) - 4 : juce::roundToInt(tabX + tab) + 3;
        EXPECT_TRUE(pixelIs(image, outside, 40, none));

        // Ink text from round(tab x + 6), capitals resting on round(30 + 14.5) = 45.
        const auto text = boundsOf(image, darkPaint);
        ASSERT_FALSE(text.isEmpty());
        // One pixel either way, because the first glyph may not start exactly at its origin.
        EXPECT_NEAR(text.getX(), juce::roundToInt(tabX + 6.0f), 1);
        EXPECT_GE(text.getBottom(), 44);
        EXPECT_LE(text.getBottom(), 46);
        EXPECT_TRUE(
            juce::Rectangle<int>(juce::roundToInt(tabX), 30, juce::roundToInt(tab), 20).contains(text));
    }
}

// ---------------------------------------------------------------------------------------------
// Page tag

TEST(LookPageTag, EmptyForOnePageElseTheShownStepRange)
{
    // One processor and one view serve all cases. Each case writes its row's length and the page
    // before asking, so nothing is carried over.
    TestProcessor proc;
    ui::View view;

    struct Case
    {
        int row;
        int lengthIndex;
        int page;
        const char* expected;
    };
    // Pages count from 0 and show 16 steps, so page p runs from 16p + 1 to 16p + 16: page 2 gives
    // 33-48. Length index 0 gives an empty tag even when the view stands on page 1.
    const Case cases[] = {
        {0, 0, 0, ""},
        {2, 0, 1, ""},
        {0, 1, 0, "  /  1-16"},
        {1, 1, 1, "  /  17-32"},
        {3, 2, 2, "  /  33-48"},
        {tvq::kTrigRow, 2, 3, "  /  49-64"},
        {tvq::kTrigRow, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.row) + " " + juce::String(c.lengthIndex) + " " + juce::String(c.page));
        // The trigger row keeps its length outside the lanes, so its row number must not be used
        // as a lane index.
        auto* len =
            c.row == tvq::kTrigRow ? proc.parameters().trigger().len : proc.parameters().lane(c.row).len;
        *len = c.lengthIndex;
        view.page = c.page;
        EXPECT_EQ(ui::pageTag(proc, c.row, view), juce::String(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------
// Fonts

TEST(LookFonts, EmbeddedTypefacesMadeOnce)
{
    // The style is compared as well as the family, since heavy and bold share one family and
    // differ by style alone.
    struct Case
    {
        const char* name;
        std::function<juce::Font(float)> make;
        const char* family;
        const char* style;
    };
    // Lambdas give every maker the same one-argument form; the default argument of mono would be
    // lost through a plain function pointer.
    const Case cases[] = {
        {"heavy", [](float h) { return ui::heavy(h); }, "Inter Display", "Black"},
        {"bold", [](float h) { return ui::bold(h); }, "Inter Display", "Bold"},
        {"mono", [](float h) { return ui::mono(h); }, "Space Mono", "Regular"},
        {"mono bold", [](float h) { return ui::mono(h, true); }, "Space Mono", "Bold"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto small = c.make(11.0f);
        const auto large = c.make(82.0f);
        EXPECT_FLOAT_EQ(small.getHeight(), 11.0f);
        EXPECT_FLOAT_EQ(large.getHeight(), 82.0f);
        // Fatal, because the lines below read through this pointer.
        ASSERT_NE(small.getTypefacePtr(), nullptr);
        // Cached: every font shares one typeface object.
        EXPECT_EQ(small.getTypefacePtr().get(), large.getTypefacePtr().get());
        EXPECT_EQ(small.getTypefacePtr()->getName(), juce::String(c.family));
        EXPECT_EQ(small.getTypefacePtr()->getStyle(), juce::String(c.style));
    }
    // Guards against a cache that hands out one typeface for several weights.
    EXPECT_NE(ui::mono(12.0f).getTypefacePtr().get(), ui::mono(12.0f, true).getTypefacePtr().get());
    EXPECT_NE(ui::heavy(12.0f).getTypefacePtr().get(), ui::bold(12.0f).getTypefacePtr().get());
}

TEST(LookFonts, Kerning)
{
    // JUCE gives extra kerning as a proportion of the font height, so a negative value draws the
    // large heavy letters closer together.
    EXPECT_FLOAT_EQ(ui::heavy(82.0f).getExtraKerningFactor(), -0.027f);
    EXPECT_FLOAT_EQ(ui::bold(19.0f).getExtraKerningFactor(), 0.0f);
    EXPECT_NEAR(ui::mono(11.0f).getExtraKerningFactor(), 0.028f, 0.0005f);
    // 0.4 / 16.9 is about 0.0237. The same formula at height 11 gives 0.4 / 14.3, the 0.028
    // expected above: the divisor grows with the height, so the factor falls.
    EXPECT_FLOAT_EQ(ui::mono(13.0f, true).getExtraKerningFactor(), 0.4f / (13.0f * 1.3f));
    // Small mono text is opened up more than large.
    EXPECT_GT(ui::mono(11.0f).getExtraKerningFactor(), ui::mono(20.0f).getExtraKerningFactor());
}
