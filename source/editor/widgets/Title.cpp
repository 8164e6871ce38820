/*
 * Draws a row's heading and, for rows 0 to 3, lets the user choose which control the lane plays.
 * Mouse, keys and screen readers open the same menu, and both its result and a key step end in
 * apply, which writes the target and selects the row. Nothing is redrawn at that point: update
 * notices the changed parameter, so a change from the host shows in the same way. Any other row
 * reads the trigger's setting and ignores input.
 */
#include "editor/widgets/Title.h"

#include "editor/access/Accessible.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "processor/PluginProcessor.h"

namespace ui
{
namespace
{
// Clamping means the trigger row would silently get a lane's target, so callers check isLane first
// where it matters.
juce::AudioParameterChoice& targetOf(TalvaneSeqProcessor& proc, int row)
{
    return *proc.parameters().lane(juce::jlimit(0, 3, row)).target;
}
} // namespace

Title::Title(TalvaneSeqProcessor& processor, int rowIndex)
    : proc(processor)
    , row(rowIndex)
{
    setOpaque(true); // until a paint finds its picture cannot be kept
    // Only a lane's title is a control; the trigger row's is its heading.
    setWantsKeyboardFocus(isLane());
    // A click opens the menu without bringing the keyboard focus here; tabbing still does.
    setMouseClickGrabsKeyboardFocus(false);
}

int Title::shownChoice() const
{
    return currentValue(isLane() ? static_cast<juce::RangedAudioParameter&>(targetOf(proc, row))
                                 : *proc.parameters().trigger().fires);
}

juce::String Title::text() const
{
    if (isLane()) return tvq::control(juce::jlimit(0, 11, shownChoice())).name;
    // The heading reads "ADSR Trigger", "AR Trigger" or "ADSR + AR Trigger".
    const auto fires = tvq::fromChoice<tvq::Fires>(shownChoice());
    // Both envelopes are named, not "Both": the heading says what fires.
    return (fires == tvq::Fires::both ? juce::String("ADSR + AR") : juce::String(tvq::firesName(fires))) +
           " Trigger";
}

juce::PopupMenu Title::menu() const
{
    juce::PopupMenu m;
    m.addSectionHeader("lane " + twoDigits(row + 1) + " plays");
    const int current = shownChoice();
    // IDs start at 1 because JUCE reports 0 for a menu closed without a choice.
    for (int i = 0; i < tvq::kControls; ++i)
    {
        // Filters, then modulation and level, then the envelopes.
        if (i == 2 || i == 7) m.addSeparator();
        const auto& c = tvq::control(i);
        m.addItem(i + 1, juce::String(c.name) + "   " + c.label, true, i == current);
    }
    return m;
}

// Static, so the menu's callback can run it with no title left. Result 3 means control index 2, F2
// Cutoff.
void Title::apply(TalvaneSeqProcessor& proc, int row, int result)
{
    if (result < 1) return;
    auto& target = targetOf(proc, row);
    // Choosing the control already ticked opens no gesture, but still selects the row.
    if (result - 1 != currentValue(target)) setAsGesture(target, result - 1);
    proc.settings().selectRow(row);
}

void Title::paint(juce::Graphics& g)
{
    // The choice is the picture's key, as the text depends on nothing else that changes; anything
    // new that paintContent draws from must join it.
    picture.paintWidget(*this, g, static_cast<std::uint64_t>(shownChoice() + 1000), bg,
                        [this](juce::Graphics& c) { paintContent(c); });
}

void Title::paintContent(juce::Graphics& g) const
{
    const auto t = text();
    const auto font = heavy(44.0f);
    g.setColour(ink);
    g.setFont(font);
    g.drawSingleLineText(t, 0, 44);

    if (!isLane()) return;
    // The triangle follows the measured text, so it moves with the length of the control's name.
    const float x0 = font.getStringWidthFloat(t) + 12.0f;
    juce::Path triangle;
    triangle.addTriangle(x0, 26.0f, x0 + 13.0f, 26.0f, x0 + 6.5f, 35.1f);
    g.fillPath(triangle);
}

void Title::mouseDown(const juce::MouseEvent&)
{
    openMenu();
}

void Title::openMenu()
{
    if (!isLane()) return;
    // The callback leaves the title alone: it may be gone by then.
    menu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                         [&processor = proc, lane = row](int result) { apply(processor, lane, result); });
}

bool Title::keyPressed(const juce::KeyPress& key)
{
    if (!isLane()) return false;
    if (keys::presses(key) || keys::opensMenu(key))
    {
        openMenu();
        return true;
    }
    const int current = shownChoice();
    if (const auto to = keys::stepped(key, current, 0, tvq::kControls - 1))
    {
        // At either end of the list the key is used up but nothing is applied, so the row is not
        // selected either.
        if (*to != current) apply(proc, row, *to + 1);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> Title::createAccessibilityHandler()
{
    AccessibleDescription what;
    if (isLane())
    {
        what.role = juce::AccessibilityRole::comboBox;
        what.title = [this] { return "lane " + juce::String(row + 1) + " control"; };
        what.value = [this] { return text(); };
        what.press = [this] { openMenu(); };
        what.showMenu = [this] { openMenu(); };
    }
    else
    {
        // Without press or showMenu a screen reader is offered no action on the trigger's heading.
        what.role = juce::AccessibilityRole::staticText;
        what.title = [this] { return text(); };
    }
    return accessibleAs(*this, std::move(what));
}

void Title::update()
{
    const int v = shownChoice();
    // shownValue starts at -1, which no choice equals, so the first call always repaints.
    if (v == shownValue) return;
    shownValue = v;
    repaint();
    announceValueChanged(*this);
}
} // namespace ui
