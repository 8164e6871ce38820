/*
 * Draws a row's pages as numbered squares and lets mouse, keys and screen readers turn them, or
 * shows a step count and rate when the row has one page. The shown page and whether it follows the
 * play live in the shared View, so a turn here is seen by the other widgets that use the same
 * View. User input that picks a page goes through show(), which keeps it in range; repainting is
 * left to update(), which notices the changed View. update() also switches the widget between
 * control and plain text as the row's length changes.
 */
#include "editor/widgets/Pages.h"

#include "editor/access/Accessible.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "engine/Controls.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace ui
{
namespace
{
// paint and mouseDown both work from this pitch, which keeps a press on the square that is drawn
// there.
constexpr int kPitch = 27; // squares are this far apart, whatever the height
} // namespace

Pages::Pages(TalvaneSeqProcessor& p, int r, View* v)
    : proc(p)
    , row(juce::jlimit(0, tvq::kTrigRow, r))
    , view(v)
{
    setOpaque(true); // paint fills the whole box: a page turn's repaint leaves the face alone
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(pageCount() > 1);
}

int Pages::pageCount() const
{
    // Whole pages of 16 steps: lengths of 16, 32 and 64 give 1, 2 and 4.
    return rowLength(proc, row) / 16;
}

// Following is decided from the clamped page: picking the playing page turns it on, picking
// another turns it off, so that the view stays where the user put it. Out-of-range pages need no
// check by the caller; -1 shows page 0.
void Pages::show(int p)
{
    p = juce::jlimit(0, pageCount() - 1, p);
    view->follow = p == playingPage(proc, row);
    view->page = p;
    announceValueChanged(*this);
}

bool Pages::keyPressed(const juce::KeyPress& key)
{
    // With one page there is nothing to turn, so the key is left for others to use.
    if (pageCount() <= 1) return false;
    if (keys::presses(key))
    {
        // The page itself is not changed here; it moves once the following is next carried out.
        view->follow = true;
        return true;
    }
    const int code = key.getKeyCode();
    // At the first or last page show() clamps the step away, but the key still counts as used.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
    {
        show(view->page - 1);
        return true;
    }
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
    {
        show(view->page + 1);
        return true;
    }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> Pages::createAccessibilityHandler()
{
    AccessibleDescription what;
    // Role and range are settled when the handler is made, which is why update() discards the
    // handler when the row gains or loses its extra pages.
    what.role = pageCount() > 1 ? juce::AccessibilityRole::slider : juce::AccessibilityRole::staticText;
    what.title = [this] {
        return (row == tvq::kTrigRow ? juce::String("trigger row") : "lane " + juce::String(row + 1)) +
               " page";
    };
    what.value = [this]
    {
        if (pageCount() <= 1) return countAndRate();
        return juce::String(view->page + 1) + " of " + juce::String(pageCount()) +
               (view->follow ? ", following the play" : "");
    };
    if (pageCount() > 1)
        what.range = [this]
        {
            // Readers hear pages from 1 while the View counts from 0, hence the + 1 on the way out
            // and the - 1 on the way in.
            return AccessibleRange{[this] { return static_cast<double>(view->page + 1); },
                                   [this](double v) { show(juce::roundToInt(v) - 1); }, [] { return 1.0; },
                                   [this] { return static_cast<double>(pageCount()); }, 1.0};
        };
    what.press = [this] { view->follow = true; };
    return accessibleAs(*this, std::move(what));
}

void Pages::update()
{
    const bool isTrig = row == tvq::kTrigRow;
    Fingerprint f;
    f.add(rowLength(proc, row) + 1000);
    f.add(view->page + 1000);
    f.add(view->follow ? 1001 : 1000);
    f.add(playingPage(proc, row) + 1000);
    if (isTrig)
    {
        f.addValue(*proc.parameters().trigger().last);
        f.addValue(*proc.parameters().trigger().rate);
    }
    else
    {
        const auto& lane = proc.parameters().lane(row);
        f.addValue(*lane.first).addValue(*lane.last);
        f.addValue(*lane.rate);
    }
    repaintIfChanged(*this, shown, f.value());
    // Pages to turn make it a control; a single page is only what it says.
    const bool turns = pageCount() > 1;
    // Compared first, so the handler is rebuilt at the change and not on each update.
    if (turns != getWantsKeyboardFocus())
    {
        setWantsKeyboardFocus(turns);
        invalidateAccessibilityHandler();
    }
}

// A lane's first and last step may stand in either order: first 12 and last 5 give 12 - 5 + 1 = 8
// steps. The end is capped at 16, so first 3 and last 20 count as 14. The trigger row starts at
// step 1, so its capped last step is the count.
juce::String Pages::countAndRate() const
{
    int count = 0;
    int rate = 0;
    if (row == tvq::kTrigRow)
    {
        count = std::min(currentValue(*proc.parameters().trigger().last), 16);
        rate = currentValue(*proc.parameters().trigger().rate);
    }
    else
    {
        const auto& lane = proc.parameters().lane(row);
        const int first = currentValue(*lane.first);
        const int last = currentValue(*lane.last);
        count = std::min(std::max(first, last), 16) - std::min(first, last) + 1;
        rate = currentValue(*lane.rate);
    }
    return juce::String(count) + " st / " + tvq::rateNames()[juce::jlimit(0, tvq::kRates - 1, rate)];
}

void Pages::paint(juce::Graphics& g)
{
    g.fillAll(bg);

    const int length = rowLength(proc, row);
    const int h = getHeight();
    const auto side = static_cast<float>(h);

    if (length == 16)
    {
        g.setColour(grey);
        g.setFont(mono(11.0f));
        g.drawSingleLineText(countAndRate(), 2, juce::roundToInt(side - 6.0f));
        return;
    }

    const int playing = playingPage(proc, row);
    for (int p = 0; p < length / 16; ++p)
    {
        const auto x = static_cast<float>(kPitch * p);
        const juce::Rectangle<float> square(x, 0.0f, side, side);
        const bool isShown = p == view->page;
        // Playing outranks shown: a square that is both keeps the lime fill and gets an ink
        // border, so the two facts can be read apart.
        if (p == playing)
        {
            g.setColour(lime);
            g.fillRect(square);
            if (isShown)
            {
                g.setColour(ink);
                g.drawRect(square, 2.0f);
            }
        }
        else if (isShown)
        {
            g.setColour(ink);
            g.fillRect(square);
        }
        else
        {
            const float inner = std::max(0.0f, side - 1.0f);
            g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x66)));
            g.drawRect(juce::Rectangle<float>(x + 0.5f, 0.5f, inner, inner), 1.0f);
        }

        // The light number is for the ink-filled square alone; on lime or on the bare face it has
        // to be ink.
        g.setColour(isShown && p != playing ? bg : ink);
        g.setFont(mono(11.0f, true));
        g.drawSingleLineText(juce::String(p + 1), juce::roundToInt(x + side * 0.5f),
                             juce::roundToInt(side * 0.5f + 4.0f), juce::Justification::horizontallyCentred);
    }
}

void Pages::mouseDown(const juce::MouseEvent& e)
{
    const int length = rowLength(proc, row);
    if (length == 16) return;
    // The exact x, as the face may be drawn scaled. Truncates toward zero: a press just left of
    // the first square picks it.
    const int p = static_cast<int>(e.position.x / static_cast<float>(kPitch));
    // The space between two squares belongs to the one on its left, as only the pitch is used: x =
    // 26.5 still picks page 0, and x = 54 picks page 2.
    if (p < 0 || p >= length / 16) return;
    show(p);
}
} // namespace ui
