/*
 * Free helpers behind the lane widgets: they read a row's length, switch and playing step from the
 * processor, turn steps into pages and columns, and decide how much of a widget is redrawn. Steps
 * count from 1, pages and columns from 0, and -1 stands for nothing playing. Painting copies the
 * idle picture and draws the playing part over it, so the repaint and paint sides must agree on
 * where that part lies.
 */
#include "editor/widgets/Rows.h"

#include "editor/look/Look.h"
#include "editor/look/PaintCache.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace ui
{
namespace
{
juce::RangedAudioParameter& lengthOf(TalvaneSeqProcessor& proc, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter&>(*proc.parameters().trigger().len)
                                : *proc.parameters().lane(juce::jlimit(0, 3, row)).len;
}
} // namespace

int rowLength(TalvaneSeqProcessor& proc, int row)
{
    return tvq::lengthSteps(currentValue(lengthOf(proc, row)));
}

bool rowOn(TalvaneSeqProcessor& proc, int row)
{
    const auto* on = row == tvq::kTrigRow ? proc.parameters().trigger().on
                                          : proc.parameters().lane(juce::jlimit(0, 3, row)).on;
    return on->get();
}

int columnX(int col)
{
    // Bars of 47 leave gaps of 6, and 12 more after each fourth: column 3 starts at 167 and ends
    // at 214, column 4 starts at 232.
    return 8 + 53 * col + 12 * (col / 4);
}

void followPlayingPage(TalvaneSeqProcessor& proc, int row, View& view, const juce::Component& widget)
{
    const int step = proc.playState().playingStep(row);
    // Steps count from 1, so step 17 gives page 1; step 0 leaves the page alone.
    if (proc.playState().playing() && !widget.isMouseButtonDown() && view.follow && step > 0)
        view.page = (step - 1) / 16;
    // Runs even when the view does not follow: a row cut from 64 steps to 16 pulls a view on page
    // 3 back to 0.
    view.page = juce::jlimit(0, rowLength(proc, row) / 16 - 1, view.page);
}

int playingPage(TalvaneSeqProcessor& proc, int row)
{
    const int step = proc.playState().playingStep(row);
    if (proc.playState().playing() && rowOn(proc, row) && step > 0) return (step - 1) / 16;
    return -1;
}

juce::String pageTag(TalvaneSeqProcessor& proc, int row, const View& view)
{
    if (rowLength(proc, row) == 16) return {};
    return "  /  " + juce::String(view.page * 16 + 1) + "-" + juce::String(view.page * 16 + 16);
}

juce::String twoDigits(int v)
{
    return juce::String(v).paddedLeft('0', 2);
}

Fingerprint& Fingerprint::add(std::int64_t v)
{
    // Xor then multiply, wrapping in 64 bits, makes the order count, so a widget must add its
    // values in a fixed order.
    h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ULL;
    return *this;
}

Fingerprint& Fingerprint::addValue(const juce::RangedAudioParameter& p)
{
    return add(currentValue(p) + 1000);
}

Fingerprint& Fingerprint::addSwitch(const juce::RangedAudioParameter& p)
{
    return add(1000 | (p.getValue() >= 0.5f ? 1 : 0));
}

void repaintIfChanged(juce::Component& widget, std::uint64_t& shown, std::uint64_t now)
{
    if (now == shown) return;
    shown = now;
    widget.repaint();
}

int playingColumn(TalvaneSeqProcessor& proc, int row, int page)
{
    if (!proc.playState().playing() || !rowOn(proc, row)) return -1;
    const int step = proc.playState().playingStep(row);
    // Step 20 on page 1 gives column 3; on page 0 it gives 19, out of range, and so -1.
    const int column = step - 1 - page * 16;
    return column >= 0 && column < 16 ? column : -1;
}

juce::Rectangle<float> rowFrame(float width, float height)
{
    return {0.8f, 0.8f, std::max(0.0f, width - 1.6f), std::max(0.0f, height - 1.6f)};
}

juce::Rectangle<float> nowFrame(int column, float height)
{
    return {static_cast<float>(columnX(column) - 4), 0.8f, 55.0f, height - 1.6f};
}

namespace
{
const juce::String kNow{"now"};
constexpr float kTabGap = 4.0f; // what keeps the two tabs apart, so they never read as one
} // namespace

bool tagOnLeft(juce::Rectangle<float> frame, const juce::String& tag, int column)
{
    if (column < 0) return false;
    // The frame ends 0.8 above the widget's bottom, so adding that back recovers the height
    // nowFrame expects.
    const auto nowTab = detectTab(nowFrame(column, frame.getBottom() + 0.8f), kNow, false);
    const auto rightTab = detectTab(frame, tag, true);
    if (!nowTab.expanded(kTabGap, 0.0f).intersects(rightTab)) return false;
    // A tag too long to fit left of the "now" tab either stays where it always is.
    return !nowTab.expanded(kTabGap, 0.0f).intersects(detectTab(frame, tag, false));
}

void paintRowMarks(juce::Graphics& g, juce::Rectangle<float> frame, const juce::String& tag, int column)
{
    detect(g, frame, tag, !tagOnLeft(frame, tag, column));
    if (column >= 0) detect(g, nowFrame(column, frame.getBottom() + 0.8f), kNow, false);
}

juce::RectangleList<int> playingArea(const juce::Component& widget, const juce::String& tag, int column)
{
    juce::RectangleList<int> area;
    if (column < 0) return area;
    const auto height = static_cast<float>(widget.getHeight());
    area.add(nowFrame(column, height).getSmallestIntegerContainer());
    const auto frame = rowFrame(static_cast<float>(widget.getWidth()), height);
    // The same 22 high strip that repaintRowIfChanged marks when the tag changes sides; keep the
    // two alike, or part of the old tag can remain.
    if (tagOnLeft(frame, tag, column)) area.add(frame.withHeight(22.0f).getSmallestIntegerContainer());
    return area;
}

void paintRowOverIdle(juce::Graphics& g, PaintCache& idle, const juce::Component& widget, std::uint64_t key,
                      const juce::String& tag, int column,
                      const std::function<void(juce::Graphics&, int column)>& paintRow)
{
    const auto playing = playingArea(widget, tag, column);
    bool copied = false;
    {
        juce::Graphics::ScopedSaveState state(g);
        for (const auto& r : playing)
            g.excludeClipRegion(r);
        // The playing area is cut out, leaving it to the direct paint below. An empty clip means
        // the repaint lies wholly inside that area, so there is nothing to copy.
        copied = g.isClipEmpty() || idle.draw(g, widget.getLocalBounds(), key,
                                              [&paintRow](juce::Graphics& c) { paintRow(c, -1); });
    }
    if (!copied)
    {
        paintRow(g, column);
        return;
    }
    if (playing.isEmpty()) return;
    juce::Graphics::ScopedSaveState state(g);
    if (g.reduceClipRegion(playing)) paintRow(g, column);
}

int takeWheelSteps(float& rest, const juce::MouseWheelDetails& wheel)
{
    const float acc = rest + 12.0f * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
    // The cast cuts towards zero, so both directions behave alike: rest 0.3 and deltaY 0.1 make
    // 1.5, which gives 1 step and leaves 0.5; -1.5 gives -1 and leaves -0.5.
    const int n = static_cast<int>(acc);
    rest = acc - static_cast<float>(n);
    return n;
}
} // namespace ui
