#pragma once

// What the lane widgets share: the row vocabulary, the step columns, the page-follow rule
// and the repaint fingerprint.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class TalvaneSeqProcessor;

namespace ui
{
class PaintCache;

/** A widget the face refreshes about 30 times a second. */
class Live
{
public:
    virtual ~Live() = default;
    virtual void update() = 0;
};

/** The view of one row (lanes 0 to 3, trigger row 4): which page shows, and whether it
    follows the playing page. Owned by the face. */
struct View
{
    int page = 0;
    bool follow = true;
};

/** 16, 32 or 64: the row's length choice. */
int rowLength(TalvaneSeqProcessor& proc, int row);

/** The row's on switch. */
bool rowOn(TalvaneSeqProcessor& proc, int row);

/** Left edge of step column col (0 to 15); every column is 47 wide, beats are grouped by 4. */
int columnX(int col);
constexpr int kColumnWidth = 47;

/** Moves the view to the playing page while the host plays and the view follows (not while
    a mouse button is held on the widget), then keeps the page inside the row. */
void followPlayingPage(TalvaneSeqProcessor& proc, int row, View& view, const juce::Component& widget);

/** The page the host plays in this row, or -1 when it does not play there. */
int playingPage(TalvaneSeqProcessor& proc, int row);

/** "  /  17-32" for a row longer than one page, else empty. */
juce::String pageTag(TalvaneSeqProcessor& proc, int row, const View& view);

/** A number with at least two digits: 01, 16, 100 (step numbers, lanes, values). */
juce::String twoDigits(int v);

/** Folds what a widget shows into one number, so it repaints only when that changes. */
class Fingerprint
{
public:
    Fingerprint& add(std::int64_t v);
    /** A parameter's value enters as round(value) + 1000. */
    Fingerprint& addValue(const juce::RangedAudioParameter& p);
    /** A switch enters as 1000 or 1001. */
    Fingerprint& addSwitch(const juce::RangedAudioParameter& p);
    std::uint64_t value() const { return h; }

private:
    std::uint64_t h = 0xcbf29ce484222325ULL;
};

/** Stores the new fingerprint and repaints the whole widget when it changed. */
void repaintIfChanged(juce::Component& widget, std::uint64_t& shown, std::uint64_t now);

/** The column (0 to 15) of the row's playing step on the shown page; -1 while the host stops,
    the row is off or it plays on another page. */
int playingColumn(TalvaneSeqProcessor& proc, int row, int page);

/** The frame around a step bar or pad widget of this height, which carries the row's tag. */
juce::Rectangle<float> rowFrame(float width, float height);

/** The "now" frame around a playing column of a widget of this height. */
juce::Rectangle<float> nowFrame(int column, float height);

/** The row's tag sits at the right end of the top edge, and moves to its left end only while the
    "now" tab would meet it there: neither covers the other. */
bool tagOnLeft(juce::Rectangle<float> frame, const juce::String& tag, int column);

/** The row's frame with its tag, and the "now" frame around the playing column (-1: none). */
void paintRowMarks(juce::Graphics& g, juce::Rectangle<float> frame, const juce::String& tag, int column);

/** What a step bar or pad widget last drew from: everything but where it plays, and where. */
struct RowShown
{
    std::uint64_t fingerprint = 0;
    int column = -1;
};

/** Repaints the whole widget when anything but the playing column changed; when only that
    moved, just the two columns, and the top edge when the tag changes sides. */
template <typename TagText>
void repaintRowIfChanged(juce::Component& widget, RowShown& shown, std::uint64_t fingerprint, int column,
                         TagText tagText)
{
    if (fingerprint != shown.fingerprint)
    {
        shown = {fingerprint, column};
        widget.repaint();
        return;
    }
    if (column == shown.column) return;

    const auto height = static_cast<float>(widget.getHeight());
    for (const int c : {shown.column, column})
        if (c >= 0) widget.repaint(nowFrame(c, height).getSmallestIntegerContainer());

    const auto tag = tagText();
    const auto frame = rowFrame(static_cast<float>(widget.getWidth()), height);
    if (tagOnLeft(frame, tag, shown.column) != tagOnLeft(frame, tag, column))
        widget.repaint(frame.withHeight(22.0f).getSmallestIntegerContainer());
    shown.column = column;
}

/** What differs from the row's picture with nothing playing while column plays: the "now" frame
    around the column, and the top edge while the tag sits on the left. Empty for column -1. */
juce::RectangleList<int> playingArea(const juce::Component& widget, const juce::String& tag, int column);

/** Paints a step bar or pad widget: its picture with nothing playing (paintRow with column -1,
    for key) copied from idle, and the playing area painted directly over it. Where no copy is
    kept the whole row is painted directly. */
void paintRowOverIdle(juce::Graphics& g, PaintCache& idle, const juce::Component& widget, std::uint64_t key,
                      const juce::String& tag, int column,
                      const std::function<void(juce::Graphics&, int column)>& paintRow);

/** Adds a wheel event to rest at 12 steps per unit of deltaY (negated when reversed) and takes
    the whole steps out; the fraction stays in rest, so slow trackpad scrolling adds up. */
int takeWheelSteps(float& rest, const juce::MouseWheelDetails& wheel);
} // namespace ui
