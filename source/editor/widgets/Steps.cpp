/*
 * Draws one lane's bars and turns mouse, wheel and key input into parameter writes. Mouse and
 * wheel go through set, which opens a gesture per step and leaves it open until endGestures runs;
 * keys and screen readers go through edit, which is complete in itself. Steps are numbered from 1
 * while columns and array slots count from 0, so conversions add or take off 1. A stored value v
 * shows as v - 1, with 0 meaning off. Repaints are driven by update, which compares a key of the
 * drawn parameters with the last one shown.
 */
#include "editor/widgets/Steps.h"

#include "editing/History.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "engine/Engine.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace ui
{
namespace
{
constexpr float kOffZone = 93.0f; // at and below: off
constexpr float kBarSpan = 65.0f; // value 128 reaches y = 28
constexpr int kFirstColumns = 15; // columns 0 to 14 end at columnX + 50; the rest is column 15

// Centred on a fractional x: the columns' centres fall on half pixels.
void drawCentred(juce::Graphics& g, const juce::String& text, float centreX, float baseline)
{
    // A glyph arrangement takes a fractional x, where drawSingleLineText takes whole pixels and
    // would shift the text off the column's centre.
    juce::GlyphArrangement glyphs;
    const auto font = g.getCurrentFont();
    glyphs.addLineOfText(font, text, centreX - font.getStringWidthFloat(text) * 0.5f, baseline);
    glyphs.draw(g);
}
} // namespace

// The view must not be null: it is dereferenced here for the columns and read again at each page
// lookup. The row is clamped, so it can index a lane directly afterwards.
Steps::Steps(TalvaneSeqProcessor& p, int r, View* v)
    : proc(p)
    , row(juce::jlimit(0, tvq::kLanes - 1, r))
    , view(v)
    , columns(
          *this, *v, [this] { return rowLength(proc, row); },
          [this](int column) { return describeColumn(column); },
          [this](int index, const juce::KeyPress& key) { return stepKey(index, key); })
{
    setOpaque(true); // paint fills the whole box: a playing step's repaint leaves the face alone
    // What a double click brings back on a step that has had no value above 0 written from here:
    // 65, which shows as 64.
    remembered.fill(65);
    setTitle("lane " + juce::String(row + 1) + " steps");
}

void Steps::resized()
{
    columns.place();
}

std::unique_ptr<juce::AccessibilityHandler> Steps::createAccessibilityHandler()
{
    // The box is only a group; the sliders are its columns, described by describeColumn.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

juce::String Steps::stepText(int n) const
{
    const int v = currentStep(n);
    return v <= 0 ? juce::String("off") : juce::String(v - 1);
}

// n must be 1 to 64: stepParam clamps it, but remembered is indexed with it directly. Unlike set,
// this needs no later mouseUp.
void Steps::edit(int n, int v)
{
    v = juce::jlimit(0, 128, v);
    // An unchanged value returns before any gesture, so holding a key at the end of the range
    // writes nothing.
    if (v == currentStep(n)) return;
    setAsGesture(stepParam(n), v);
    if (v > 0) remembered[static_cast<size_t>(n - 1)] = v;
    repaint();
    // Takes a step number to its column on the page: step 18 gives (18 - 1) % 16 = 1, the second
    // column.
    announceValueChanged(columns.element((n - 1) % 16));
}

// The title and value look up the step each time they are asked, so the same column reads as
// another step after a page change.
AccessibleDescription Steps::describeColumn(int column)
{
    AccessibleDescription what;
    what.role = juce::AccessibilityRole::slider;
    what.title = [this, column]
    { return "lane " + juce::String(row + 1) + " step " + juce::String(columns.indexOf(column) + 1); };
    what.value = [this, column] { return stepText(columns.indexOf(column) + 1); };
    what.range = [this, column]
    {
        // The step is fixed when the range is asked for, so reading and writing through one range
        // stay on the same step. The range uses stored values, 0 to 128, while the spoken value is
        // one lower: 65 reads as "64".
        const int n = columns.indexOf(column) + 1;
        return AccessibleRange{[this, n] { return static_cast<double>(currentStep(n)); },
                               [this, n](double v) { edit(n, juce::roundToInt(v)); }, [] { return 0.0; },
                               [] { return 128.0; }, 1.0};
    };
    return what;
}

// Takes a step index from 0. A key that is handled returns true even when edit finds nothing to
// change, so it is not passed on.
bool Steps::stepKey(int index, const juce::KeyPress& key)
{
    const int n = index + 1;
    if (keys::clears(key))
    {
        edit(n, 0);
        return true;
    }
    // Home goes to the lowest value, 0; off is Delete's.
    if (key.isKeyCode(juce::KeyPress::homeKey) && !key.getModifiers().isAnyModifierKeyDown())
    {
        // Stored 1 is the lowest sounding value and shows as "0"; stored 0 would turn the step
        // off.
        edit(n, 1);
        return true;
    }
    if (const auto v = keys::stepped(key, currentStep(n), 0, 128))
    {
        edit(n, *v);
        return true;
    }
    return false;
}

Steps::~Steps()
{
    // Closed mid-drag: the host must not keep the steps touched.
    endGestures();
}

// Any x left of the first column gives 0 and any x past the last gives 15, so a drag that leaves
// the widget still lands on a column.
int Steps::columnAt(float x)
{
    for (int col = 0; col < kFirstColumns; ++col)
        if (x < static_cast<float>(columnX(col) + 50)) return col;
    return 15;
}

// Height maps to 1 to 128 above the off zone: y = 67 gives 26 / 65 * 127 = 50.8, rounded to 51, so
// 52. Just above the zone gives 1, and anything higher than y = 28 stays at 128. paintRow's bar
// height is the inverse and must change with it.
int Steps::valueAt(float y)
{
    if (y >= kOffZone) return 0;
    const int m = juce::roundToInt((kOffZone - y) / kBarSpan * 127.0f);
    return std::min(m, 127) + 1;
}

juce::AudioParameterInt& Steps::stepParam(int n) const
{
    // A step number out of range lands on the first or last step instead of indexing past the
    // array.
    return *proc.parameters().lane(row).step[static_cast<size_t>(juce::jlimit(1, tvq::kSteps, n) - 1)];
}

int Steps::currentStep(int n) const
{
    return currentValue(stepParam(n));
}

// The page as stored, kept inside the 64 steps so a stale page never indexes past them.
int Steps::shownPage() const
{
    return juce::jlimit(0, tvq::kSteps / 16 - 1, view->page);
}

// Whoever calls this must see that endGestures follows, or the host goes on treating the step as
// held.
void Steps::set(int n, int v)
{
    auto& param = stepParam(n);
    // The insert succeeds only the first time a step is met, so a drag crossing it again writes
    // inside the gesture already open.
    if (touched.insert(n).second) param.beginChangeGesture();
    param.setValueNotifyingHost(param.convertTo0to1(static_cast<float>(v)));
    // Off is not remembered, so the last value above 0 survives for a double click.
    if (v > 0) remembered[static_cast<size_t>(n - 1)] = v;
}

void Steps::mouseDown(const juce::MouseEvent& e)
{
    proc.settings().selectRow(row);
    const int n = shownPage() * 16 + columnAt(e.position.x) + 1;
    int v = 0;
    if (e.mods.isShiftDown())
    {
        // A fineStep above 0 puts the whole drag in fine mode, tied to this step wherever the
        // pointer goes.
        fineStep = n;
        // A Shift press on an off step turns it on at 1, as fine dragging works from 1 to 128 and
        // never reaches off.
        fineFrom = std::max(1, currentStep(n));
        fineY = e.position.y;
        v = fineFrom;
    }
    else
    {
        fineStep = 0;
        v = valueAt(e.position.y);
    }
    set(n, v);
    lastPos = e.position;
}

void Steps::mouseDrag(const juce::MouseEvent& e)
{
    if (fineStep > 0)
    {
        // Three pixels make one value, measured from the press and not from the last event, so
        // rounding does not add up: from 40, 30 pixels up gives 50.
        const int v = juce::roundToInt((fineY - e.position.y) / 3.0f) + fineFrom;
        set(fineStep, juce::jlimit(1, 128, v));
        return;
    }

    const int a = columnAt(lastPos.x);
    const int b = columnAt(e.position.x);
    // One page serves both ends, so nb - na equals b - a and the fraction below runs from 0 to 1
    // in either direction.
    const int page = shownPage();
    const int na = page * 16 + a + 1;
    const int nb = page * 16 + b + 1;
    if (a == b)
    {
        set(nb, valueAt(e.position.y));
    }
    else
    {
        // Fill every column between the last point and this one along a straight line.
        for (int n = std::min(na, nb); n <= std::max(na, nb); ++n)
        {
            // From column 2 to column 5, t takes 0, 1/3, 2/3 and 1; dragging left, both
            // differences are negative and t is still 0 at the old point. The branch for a == b
            // keeps the divisor from being 0.
            const float t = juce::jlimit(0.0f, 1.0f, static_cast<float>(n - na) / static_cast<float>(b - a));
            set(n, valueAt(lastPos.y + t * (e.position.y - lastPos.y)));
        }
    }
    lastPos = e.position;
}

void Steps::mouseUp(const juce::MouseEvent&)
{
    endGestures();
}

// Clearing the set makes a second call harmless, as when the widget is destroyed after a normal
// release.
void Steps::endGestures()
{
    for (const int n : touched)
        stepParam(n).endChangeGesture();
    touched.clear();
}

void Steps::mouseDoubleClick(const juce::MouseEvent& e)
{
    // JUCE calls this after the second click's release, so the step already holds what that click
    // wrote. Clicking twice in the off zone on a step at 80 wrote 0 and left 80 remembered, so 80
    // returns; clicking in the bar turns the step off.
    const int n = shownPage() * 16 + columnAt(e.position.x) + 1;
    set(n, currentStep(n) > 0 ? 0 : remembered[static_cast<size_t>(n - 1)]);
    // The clicks' own gestures have ended by now; this closes the one set has just opened.
    mouseUp(e);
}

void Steps::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A press holds its steps' gestures until the release; the wheel would end them early.
    if (!touched.empty()) return;
    const int n = shownPage() * 16 + columnAt(e.position.x) + 1;
    // Only the direction is used, so a large delta still moves the step by 1.
    const float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    const int v = currentStep(n) + (d > 0.0f ? 1 : -1);
    // Notches on one step close together are one step to undo.
    const History::ScopedAction notch(proc.history(), &stepParam(n));
    set(n, juce::jlimit(0, 128, v));
    // Ends the gesture while the undo action is still in scope.
    mouseUp(e);
}

void Steps::update()
{
    // The page is read before and after following the host, so the columns are announced only when
    // it really moved. The key and playing column below then belong to the new page.
    const int page = view->page;
    followPlayingPage(proc, row, *view, *this);
    if (page != view->page) columns.announce();
    columns.keepInRow();
    repaintRowIfChanged(*this, shown, contentKey(), playingColumn(proc, row, shownPage()),
                        [this] { return tag(); });
}

// A parameter that paintRow or tag starts to read must be added here, or a change to it leaves the
// key equal and the old picture in place. Only the shown page's 16 steps count, so an edit on
// another page causes no repaint.
std::uint64_t Steps::contentKey() const
{
    const auto& lane = proc.parameters().lane(row);
    const int page = shownPage();
    Fingerprint f;
    for (int col = 0; col < 16; ++col)
        f.addValue(*lane.step[static_cast<size_t>(page * 16 + col)]);
    f.add(view->page + 1000);
    f.addValue(*lane.len).addValue(*lane.first).addValue(*lane.last);
    f.addValue(*lane.hits).addValue(*lane.rot).addValue(*lane.target);
    f.addSwitch(*lane.on);
    return f.value();
}

juce::String Steps::tag() const
{
    const auto target = currentValue(*proc.parameters().lane(row).target);
    return "seq " + twoDigits(row + 1) + " -> " + tvq::control(juce::jlimit(0, 11, target)).label +
           pageTag(proc, row, *view);
}

void Steps::paint(juce::Graphics& g)
{
    paintRowOverIdle(g, idle, *this, contentKey(), tag(), playingColumn(proc, row, shownPage()),
                     [this](juce::Graphics& c, int column) { paintRow(c, column); });
}

void Steps::paintRow(juce::Graphics& g, int column) const
{
    g.fillAll(bg);

    const auto& lane = proc.parameters().lane(row);
    const int length = rowLength(proc, row);
    const int first = currentValue(*lane.first);
    const int last = currentValue(*lane.last);
    // The frame's ends may be stored in either order and past the row's length: first 12, last 5
    // in a row of 8 become lo 5, hi 8 and n 4.
    const auto intoRow = [length](int s) { return s <= 0 ? 1 : std::min(s, length); };
    const int lo = intoRow(std::min(first, last));
    const int hi = intoRow(std::max(first, last));
    const int n = hi - lo + 1;
    const int hits = currentValue(*lane.hits);
    const int rot = currentValue(*lane.rot);
    const bool on = rowOn(proc, row);
    const int page = shownPage();
    // 0 stands for no playing step, as s is never below 1.
    const int playing = column >= 0 ? page * 16 + column + 1 : 0;
    const float laneAlpha = on ? 1.0f : 0.45f;

    for (int col = 0; col < 16; ++col)
    {
        const float x = static_cast<float>(columnX(col));
        // A repaint of one playing column leaves the others alone.
        if (!g.clipRegionIntersects({juce::roundToInt(x) - 5, 0, kColumnWidth + 10, getHeight()})) continue;
        const int s = page * 16 + col + 1;
        const bool inFrame = s >= lo && s <= hi;
        const float S = inFrame ? 1.0f : 0.3f;
        // The engine's own rule, so a faint rest is exactly a step the engine leaves silent.
        const bool rest = inFrame && !tvq::euclidHit(s - lo, hits, rot, n);
        // The two dimmings multiply: a step outside the frame in a lane that is off gets 0.3 *
        // 0.45 = 0.135.
        const float a = S * laneAlpha;

        g.setColour(ink.withAlpha(a * 0.22f));
        g.drawRect(juce::Rectangle<float>(x + 0.5f, 28.5f, 46.0f, 77.0f), 1.0f);

        g.setColour(ink.withAlpha(a * 0.35f));
        for (float dx = x + 2.0f; dx < x + 45.0f; dx += 5.0f)
            g.fillRect(juce::Rectangle<float>(dx, 92.5f, std::min(2.0f, x + 45.0f - dx), 1.0f));

        const int v = currentStep(s);
        if (v > 0)
        {
            // Value 1 would have no height at all, so a bar is at least 2 pixels tall and stays
            // distinct from off; values 1 to 4 therefore look alike.
            const float top = std::min(91.0f, kOffZone - kBarSpan * static_cast<float>(v - 1) / 127.0f);
            const juce::Rectangle<float> bar(x, top, 47.0f, kOffZone - top);
            if (rest)
            {
                g.setColour(ink.withAlpha(a * 0.12f));
                g.fillRect(bar);
            }
            else
            {
                g.setColour((s == playing ? lime : ink).withAlpha(a));
                g.fillRect(bar);
                if (s == playing)
                {
                    g.setColour(ink);
                    g.fillRect(juce::Rectangle<float>(x, top, 47.0f, 3.0f));
                }
            }
        }

        g.setColour(ink.withAlpha(a * 0.75f));
        g.setFont(mono(9.5f));
        g.drawSingleLineText(twoDigits(s), juce::roundToInt(x + 4.0f), 104);

        if (!rest && v > 0)
        {
            g.setColour(ink.withAlpha(a));
            g.setFont(mono(12.0f, true));
            drawCentred(g, juce::String(v - 1), x + 23.5f, 124.0f);
        }
        else
        {
            // Reached by an off step and by a rest alike: a rest reads "off" though its value is
            // kept and shows as the faint bar.
            g.setColour(grey.withAlpha(a));
            g.setFont(mono(12.0f));
            drawCentred(g, "off", x + 23.5f, 124.0f);
        }
    }

    paintRowMarks(g, rowFrame(static_cast<float>(getWidth()), static_cast<float>(getHeight())), tag(),
                  column);
}
} // namespace ui
