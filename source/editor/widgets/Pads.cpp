/*
 * Shows sixteen trigger pads, one page of the row, and turns presses, drags, keys and menu results
 * into changes of the pad and groove parameters. The state lives in those parameters, so mouse,
 * keyboard and screen reader write to the same place and drawing reads it back from there. A mouse
 * stroke runs over three calls: mouseDown picks the state to paint, mouseDrag opens a gesture for
 * a pad when it first reaches it, and mouseUp closes the gestures. update() first lets the page
 * follow the play, then compares what would be drawn with what was. Pad numbers are 1-based,
 * columns and parameter arrays 0-based.
 */
#include "editor/widgets/Pads.h"

#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "engine/Engine.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace ui
{
namespace
{
constexpr int kRow = tvq::kTrigRow;
constexpr float kPadTop = 28.0f;
constexpr float kPadSize = 47.0f;
// The groove menu's item IDs: a chance, then a number of hits.
constexpr int kChanceItem = 1; // + 0 to 3: always, 75 %, 50 %, 25 %
constexpr int kHitsItem = 101; // + 0 to 3: 1 to 4 hits
// The item ID less kChanceItem is the index here, so the order must stay that of the menu: result
// 3 picks entry 2, a chance of 50 %.
constexpr int kPadChanceChoices[tvq::kPadChances] = {tvq::kAlways, 75, 50, 25};

/** A pad's groove as it shows in a corner of the pad: "x3", "50%"; empty at the defaults. */
juce::String hitsText(const tvq::PadGroove& groove)
{
    return groove.hits > 1 ? "x" + juce::String(groove.hits) : juce::String();
}
juce::String chanceText(const tvq::PadGroove& groove)
{
    return groove.chance < tvq::kAlways ? juce::String(groove.chance) + "%" : juce::String();
}

// Fixed texts: the trigger notes' names do not follow the octave setting.
juce::String firedNotes(tvq::Fires fires)
{
    return juce::String(tvq::firesName(fires)).toLowerCase() + " " + tvq::noteName(tvq::firesNote(fires));
}
} // namespace

// The view is dereferenced here and its pointer is used again by later updates and paints, so it
// must not be null and must outlive the pads. The row length is handed over as a function because
// it can change while the pads live.
Pads::Pads(TalvaneSeqProcessor& p, View* v)
    : proc(p)
    , view(v)
    , columns(
          *this, *v, [this] { return rowLength(proc, kRow); },
          [this](int column) { return describeColumn(column); },
          [this](int index, const juce::KeyPress& key) { return padKey(index, key); })
{
    setTitle("trigger pads");
    setOpaque(true); // paint fills the whole box: a playing pad's repaint leaves the face alone
    openMenu = [this](juce::PopupMenu menu, std::function<void(int)> apply)
    {
        // The menu outlives the click; the pads may be gone when it answers.
        menu.showMenuAsync(juce::PopupMenu::Options().withMinimumWidth(140),
                           [safe = juce::Component::SafePointer<Pads>(this), apply](int result)
                           {
                               if (safe != nullptr) apply(result);
                           });
    };
}

Pads::~Pads()
{
    // Closed mid-drag: the host must not keep the pads touched.
    endGestures();
}

// The area that takes a press is larger than the drawn square: the pad spans 28 to 75 in y but
// answers from 24 to 79, and it reaches 3 pixels further on either side in x. Painting by drag so
// has less of a gap to fall into between neighbours.
int Pads::padAt(juce::Point<float> p)
{
    if (p.y < 24.0f || p.y > 79.0f) return -1;
    for (int col = 0; col < 16; ++col)
    {
        const auto x = static_cast<float>(columnX(col));
        if (p.x >= x - 3.0f && p.x < x + 50.0f) return col;
    }
    return -1;
}

// Clamping keeps the array index valid whatever n is: 0 gives pad 1's parameter and 65 gives pad
// 64's.
juce::AudioParameterChoice& Pads::padParam(int n) const
{
    return *proc.parameters().trigger().pad[static_cast<size_t>(juce::jlimit(1, tvq::kSteps, n) - 1)];
}

juce::AudioParameterChoice& Pads::grooveParam(int n) const
{
    return *proc.parameters().trigger().padGroove[static_cast<size_t>(juce::jlimit(1, tvq::kSteps, n) - 1)];
}

void Pads::resized()
{
    columns.place();
}

std::unique_ptr<juce::AccessibilityHandler> Pads::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

// The state is clamped before it is compared, so a value out of range counts as the one that would
// be stored. A state the pad already has returns before a gesture opens, which leaves the host
// nothing to record.
void Pads::edit(int n, int state)
{
    state = juce::jlimit(0, 3, state);
    if (state == currentValue(padParam(n))) return;
    setAsGesture(padParam(n), state);
    repaint();
    // The elements stand for columns, not pads, so the pad number is folded back onto its page:
    // pad 18 is announced by column 1.
    announceValueChanged(columns.element((n - 1) % 16));
}

// A pad that is off is described by its state alone, even if it has a groove stored, just as
// paintRow leaves the groove out.
juce::String Pads::shownPad(int n) const
{
    const int state = currentValue(padParam(n));
    auto text = juce::String(tvq::padNames()[juce::jlimit(0, 3, state)]);
    const auto groove = tvq::padGroove(currentValue(grooveParam(n)));
    if (state != 0 && groove.hits > 1) text << ", " << groove.hits << " hits";
    if (state != 0 && groove.chance < tvq::kAlways) text << ", " << groove.chance << " %";
    return text;
}

void Pads::openGrooveMenu(int n)
{
    openMenu(grooveMenu(n), [this, n](int result) { applyGrooveMenu(n, result); });
}

AccessibleDescription Pads::describeColumn(int column)
{
    AccessibleDescription what;
    what.role = juce::AccessibilityRole::slider;
    what.title = [this, column] { return "trigger pad " + juce::String(columns.indexOf(column) + 1); };
    what.value = [this, column] { return shownPad(columns.indexOf(column) + 1); };
    // The pad number is fixed when the range is asked for, so its getter and setter keep to the
    // same pad even if the page turns while the range is held.
    what.range = [this, column]
    {
        const int n = columns.indexOf(column) + 1;
        return AccessibleRange{[this, n] { return static_cast<double>(currentValue(padParam(n))); },
                               [this, n](double v) { edit(n, juce::roundToInt(v)); }, [] { return 0.0; },
                               [] { return 3.0; }, 1.0};
    };
    what.press = [this, column]
    {
        const int n = columns.indexOf(column) + 1;
        edit(n, (currentValue(padParam(n)) + 1) % 4);
    };
    what.showMenu = [this, column] { openGrooveMenu(columns.indexOf(column) + 1); };
    return what;
}

// The index counts from 0 over the row, the pad number is one more. The tests run in order and the
// first match takes the key; false hands an unused key back to the caller.
bool Pads::padKey(int index, const juce::KeyPress& key)
{
    const int n = index + 1;
    if (keys::opensMenu(key))
    {
        openGrooveMenu(n);
        return true;
    }
    if (keys::presses(key))
    {
        edit(n, (currentValue(padParam(n)) + 1) % 4);
        return true;
    }
    if (keys::clears(key))
    {
        edit(n, 0);
        return true;
    }
    // A step that ends on the present state still counts as a used key, though edit() then changes
    // nothing.
    if (const auto state = keys::stepped(key, currentValue(padParam(n)), 0, 3))
    {
        edit(n, *state);
        return true;
    }
    return false;
}

juce::PopupMenu Pads::grooveMenu(int n) const
{
    const auto groove = tvq::padGroove(currentValue(grooveParam(n)));
    juce::PopupMenu menu;
    menu.addSectionHeader("pad " + juce::String(n) + " fires");
    for (int i = 0; i < tvq::kPadChances; ++i)
    {
        const int chance = kPadChanceChoices[i];
        menu.addItem(kChanceItem + i,
                     chance == tvq::kAlways ? juce::String("always") : juce::String(chance) + " %", true,
                     groove.chance == chance);
    }
    menu.addSectionHeader("hits in its step");
    // IDs rise with the hits: 3 hits is item 103, which applyGrooveMenu turns back with 103 - 101
    // + 1.
    for (int hits = 1; hits <= tvq::kMaxRatchets; ++hits)
        menu.addItem(kHitsItem + hits - 1, hits == 1 ? juce::String("1 hit") : juce::String(hits) + " hits",
                     true, groove.hits == hits);
    return menu;
}

// Chance and hits share one choice parameter, so the present pair is read, one half is replaced
// and the combined index is written back. Reading happens when the menu answers, not when it
// opens, so a change made to the other half meanwhile is kept.
void Pads::applyGrooveMenu(int n, int result)
{
    auto groove = tvq::padGroove(currentValue(grooveParam(n)));
    if (result >= kChanceItem && result < kChanceItem + tvq::kPadChances)
        groove.chance = kPadChanceChoices[result - kChanceItem];
    else if (result >= kHitsItem && result < kHitsItem + tvq::kMaxRatchets)
        groove.hits = result - kHitsItem + 1;
    else
        return;
    const int index = tvq::padGrooveIndex(groove);
    // Picking the item that is already ticked gives the same index and opens no gesture.
    if (index != currentValue(grooveParam(n))) setAsGesture(grooveParam(n), index);
    repaint();
    announceValueChanged(columns.element((n - 1) % 16));
}

// Clamped because the page goes straight into array indices: with 64 steps the pages run from 0 to
// 3, and page 3, column 15 is the last entry, 63.
int Pads::shownPage() const
{
    return juce::jlimit(0, tvq::kSteps / 16 - 1, view->page);
}

void Pads::mouseDown(const juce::MouseEvent& e)
{
    // Comes before the hit test, so a press between the pads or a right-click selects the row too.
    proc.settings().selectRow(kRow);
    const int col = padAt(e.position);
    if (col < 0)
    {
        // -1 disarms the stroke: mouseDrag then does nothing, even if the pointer moves onto a pad
        // before the button is released.
        paintState = -1;
        return;
    }
    const int n = shownPage() * 16 + col + 1;
    if (e.mods.isPopupMenu())
    {
        paintState = -1;
        openMenu(grooveMenu(n), [this, n](int result) { applyGrooveMenu(n, result); });
        return;
    }
    // Shift or Ctrl makes the stroke an eraser. The menu test above has to come first, since on
    // macOS JUCE counts a Ctrl-click as a popup click.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown())
        paintState = 0;
    else
        paintState = (currentValue(padParam(n)) + 1) % 4;
    // The pressed pad goes through the drag code as well, so a plain click is a stroke over one
    // pad and its gesture is opened and closed in the same way.
    mouseDrag(e);
}

void Pads::mouseDrag(const juce::MouseEvent& e)
{
    const int col = padAt(e.position);
    if (col < 0 || paintState < 0) return;
    const int n = shownPage() * 16 + col + 1;
    auto& param = padParam(n);
    // insert() tells whether the pad is new to this stroke. A pad crossed twice thus begins its
    // gesture once, matching the one end it gets in endGestures().
    if (touched.insert(n).second) param.beginChangeGesture();
    // The parameter takes its value scaled to 0 to 1: with the four states 0 to 3, state 2 goes
    // out as 2/3.
    param.setValueNotifyingHost(param.convertTo0to1(static_cast<float>(paintState)));
}

void Pads::mouseUp(const juce::MouseEvent&)
{
    endGestures();
    paintState = -1;
}

// Emptying the set makes a second call do nothing, so the destructor ends no gesture that mouseUp
// has already ended.
void Pads::endGestures()
{
    for (const int n : touched)
        padParam(n).endChangeGesture();
    touched.clear();
}

void Pads::update()
{
    // The page is remembered because the next call may turn it. The columns then stand for other
    // pads without a pad's value having changed, so they are announced separately.
    const int page = view->page;
    followPlayingPage(proc, kRow, *view, *this);
    if (page != view->page) columns.announce();
    columns.keepInRow();
    repaintRowIfChanged(*this, shown, contentKey(), playingColumn(proc, kRow, shownPage()),
                        [this] { return tag(); });
}

// Whatever paintRow reads from the parameters has to be added here too: update() and paint() both
// go by this key, and a value left out could change without the picture following.
std::uint64_t Pads::contentKey() const
{
    const auto& trig = proc.parameters().trigger();
    const int page = shownPage();
    Fingerprint f;
    for (int col = 0; col < 16; ++col)
        f.addValue(*trig.pad[static_cast<size_t>(page * 16 + col)])
            .addValue(*trig.padGroove[static_cast<size_t>(page * 16 + col)]);
    // The page counts on its own, since two pages with equal pads still show different step
    // numbers.
    f.add(view->page + 1000);
    f.addValue(*trig.len).addValue(*trig.last).addValue(*trig.hits).addValue(*trig.rot);
    f.addValue(*trig.fires);
    f.addSwitch(*trig.on);
    return f.value();
}

juce::String Pads::tag() const
{
    return juce::String("trig -> ") + firedNotes(proc.parameters().trigger().firedEnvelopes()) +
           pageTag(proc, kRow, *view) + "  /  click: on > fast > cut > off";
}

void Pads::paint(juce::Graphics& g)
{
    paintRowOverIdle(g, idle, *this, contentKey(), tag(), playingColumn(proc, kRow, shownPage()),
                     [this](juce::Graphics& c, int column) { paintRow(c, column); });
}

void Pads::paintRow(juce::Graphics& g, int column) const
{
    g.fillAll(bg);

    const auto& trig = proc.parameters().trigger();
    const int length = rowLength(proc, kRow);
    int end = currentValue(*trig.last);
    // An end of 0 or less counts as step 1, and one past the row's length as that length: with 32
    // steps, a last step of 48 ends at 32.
    end = end <= 0 ? 1 : std::min(end, length);
    const int n = end; // the trigger row always starts at step 1
    const int hits = currentValue(*trig.hits);
    const int rot = currentValue(*trig.rot);
    const bool on = rowOn(proc, kRow);
    const int page = shownPage();
    // Steps start at 1, so 0 matches none of them. Column 2 on page 1 is step 19.
    const int playing = column >= 0 ? page * 16 + column + 1 : 0;
    const float rowAlpha = on ? 1.0f : 0.45f;

    for (int col = 0; col < 16; ++col)
    {
        const auto x = static_cast<float>(columnX(col));
        // A repaint of one playing column leaves the others alone.
        if (!g.clipRegionIntersects({juce::roundToInt(x) - 5, 0, kColumnWidth + 10, getHeight()})) continue;
        const int s = page * 16 + col + 1;
        const int v = currentValue(*trig.pad[static_cast<size_t>(s - 1)]);
        // Pads past the end keep their full look, only fainter.
        const float S = s > end ? 0.3f : 1.0f;
        // The engine's own rule: a set pad drawn as a hit is one the engine fires.
        const bool hit = s > end || tvq::euclidHit(s - 1, hits, rot, n);
        // The two fades multiply: a pad past the end of a row that is off is drawn at 0.3 * 0.45 =
        // 0.135.
        const float a = S * rowAlpha;
        const bool isPlaying = s == playing;
        const juce::Rectangle<float> square(x, kPadTop, kPadSize, kPadSize);
        const int textX = juce::roundToInt(x + 5.0f);
        const int textRight = juce::roundToInt(x + kPadSize - 5.0f);
        const auto groove = tvq::padGroove(currentValue(*trig.padGroove[static_cast<size_t>(s - 1)]));
        // A set pad's groove: its hits at the top right, its chance under its number.
        const auto paintGroove = [&](juce::Colour colour)
        {
            if (v == 0) return;
            g.setColour(colour);
            g.setFont(mono(10.0f, true));
            g.drawSingleLineText(hitsText(groove), textRight, 43, juce::Justification::right);
            g.drawSingleLineText(chanceText(groove), textX, 56);
        };

        if (v != 0 && hit)
        {
            g.setColour((isPlaying ? lime : ink).withAlpha(a));
            g.fillRect(square);
            g.setColour((isPlaying ? ink : bg).withAlpha(a));
            g.setFont(mono(11.0f, true));
            g.drawSingleLineText(twoDigits(s), textX, 43);
            paintGroove((isPlaying ? ink : bg).withAlpha(a));
            if (v == 2 || v == 3)
            {
                g.setColour((isPlaying ? ink : lime).withAlpha(a));
                g.setFont(mono(10.0f, true));
                g.drawSingleLineText(v == 2 ? "fast" : "cut", textX, 69);
            }
        }
        else
        {
            // A set pad that the rhythm skips lands here as well. It gets the outline of an off
            // pad, but a faint fill and its groove show that it is still set.
            if (v != 0)
            {
                g.setColour(ink.withAlpha(a * 0.1f));
                g.fillRect(square);
            }
            g.setColour(ink.withAlpha(isPlaying ? a : a * 0.3f));
            g.drawRect(juce::Rectangle<float>(x + 0.75f, 28.75f, 45.5f, 45.5f), isPlaying ? 1.5f : 1.0f);
            g.setColour(ink.withAlpha(isPlaying ? a : a * 0.6f));
            g.setFont(mono(11.0f));
            g.drawSingleLineText(twoDigits(s), textX, 43);
            paintGroove(ink.withAlpha(isPlaying ? a : a * 0.6f));
        }
    }

    // Drawn last so that the marks lie on top of the pads.
    paintRowMarks(g, rowFrame(static_cast<float>(getWidth()), static_cast<float>(getHeight())), tag(),
                  column);
}
} // namespace ui
