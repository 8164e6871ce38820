// The cells at the right of each row: what each shows, its range and arrow step, the parameter it
// edits, when it is drawn on lime and what caps it, as one table per kind of row.

#include "editor/face/RowCells.h"

#include "editor/widgets/Rows.h"
#include "engine/Controls.h"
#include "processor/PluginProcessor.h"

namespace ui
{
namespace
{
// How a row's cell shows its value, when it is drawn on lime, and what caps it.
enum class CellText
{
    twoDigits,
    number,
    // The value is an index into tvq::rateNames(), not a number to show.
    rateName,
    hits,
};
enum class CellHighlight
{
    none,
    above0,
    // The one highlight that depends on a second parameter besides the cell's own.
    rotating,   // above 0 while the row's euclid has hits
    notDefault, // groove that is on: a chance under 100 %, a swing over straight
};
enum class CellLimit
{
    none,
    // The cap is the row's current length, so it moves while lo and hi stay fixed.
    rowLength,
};

/** One cell of a row: its caption, range, arrow step, parameter and behaviour. */
struct CellSpec
{
    const char* caption;
    int lo, hi, stepSize;
    // Takes the row as an argument, so one table serves all the lanes; a plain function pointer is
    // enough because the lookups capture nothing.
    juce::RangedAudioParameter* (*parameter)(TalvaneSeqProcessor&, int row);
    CellText text;
    CellHighlight highlight;
    CellLimit limit;
    // Null where the cell gets no tooltip.
    const char* tooltip;
};

juce::RangedAudioParameter* hitsOf(TalvaneSeqProcessor& p, int row)
{
    // The trigger row isn't one of the lanes, so its number must not reach lane(). The cast gives
    // both branches the base pointer type.
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter*>(p.parameters().trigger().hits)
                                : p.parameters().lane(row).hits;
}
juce::RangedAudioParameter* rotateOf(TalvaneSeqProcessor& p, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter*>(p.parameters().trigger().rot)
                                : p.parameters().lane(row).rot;
}
juce::RangedAudioParameter* lastOf(TalvaneSeqProcessor& p, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter*>(p.parameters().trigger().last)
                                : p.parameters().lane(row).last;
}
juce::RangedAudioParameter* rateOf(TalvaneSeqProcessor& p, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter*>(p.parameters().trigger().rate)
                                : p.parameters().lane(row).rate;
}
juce::RangedAudioParameter* chanceOf(TalvaneSeqProcessor& p, int row)
{
    // row() serves lanes and the trigger row alike, so chance and swing need no branch.
    return p.parameters().row(row).chance;
}
juce::RangedAudioParameter* swingOf(TalvaneSeqProcessor& p, int row)
{
    return p.parameters().row(row).swing;
}
juce::RangedAudioParameter* firstOf(TalvaneSeqProcessor& p, int row)
{
    // Lanes only: this has no branch for the trigger row, so a spec using it belongs in laneCells
    // and not in trigCells. The same holds for glideOf.
    return p.parameters().lane(row).first;
}
juce::RangedAudioParameter* glideOf(TalvaneSeqProcessor& p, int row)
{
    return p.parameters().lane(row).glide;
}

constexpr const char* kChanceTip =
    "The chance that each step plays; one that does not acts as off. Drawn for each step of the song, "
    "so the same bar always plays the same. NEW GROOVE SEED on a slot rolls another.";
constexpr const char* kSwingTip = "Delays every second step: 50 is straight, 66 a triplet feel, 75 the most.";

const CellSpec laneCells[] = {
    {"start", 1, 64, 1, firstOf, CellText::twoDigits, CellHighlight::none, CellLimit::rowLength, nullptr},
    {"end", 1, 64, 1, lastOf, CellText::twoDigits, CellHighlight::none, CellLimit::rowLength, nullptr},
    {"rate", 0, 5, 1, rateOf, CellText::rateName, CellHighlight::none, CellLimit::none, nullptr},
    {"glide ms", 0, 1000, 10, glideOf, CellText::number, CellHighlight::none, CellLimit::none,
     "Slides from one step's value to the next over this time. 0 = jumps."},
    {"euclid", 0, 16, 1, hitsOf, CellText::hits, CellHighlight::above0, CellLimit::none,
     "Spreads this many hits evenly over the lane. The other steps act as off. Your bars are kept."},
    {"rotate", 0, 15, 1, rotateOf, CellText::twoDigits, CellHighlight::rotating, CellLimit::none, nullptr},
    {"chance %", 0, 100, 5, chanceOf, CellText::number, CellHighlight::notDefault, CellLimit::none,
     kChanceTip},
    {"swing %", tvq::kStraight, tvq::kMaxSwing, 1, swingOf, CellText::number, CellHighlight::notDefault,
     CellLimit::none, kSwingTip},
};

// Ordered as faceLayout::trigCell counts: indices 0 to 3 fill the row's line, and chance and
// swing, 4 and 5, go to columns 2 and 3 of the line above.
const CellSpec trigCells[] = {
    {"euclid", 0, 16, 1, hitsOf, CellText::hits, CellHighlight::above0, CellLimit::none, nullptr},
    {"rotate", 0, 15, 1, rotateOf, CellText::twoDigits, CellHighlight::rotating, CellLimit::none, nullptr},
    {"end", 1, 64, 1, lastOf, CellText::twoDigits, CellHighlight::none, CellLimit::rowLength, nullptr},
    {"rate", 0, 5, 1, rateOf, CellText::rateName, CellHighlight::none, CellLimit::none, nullptr},
    {"chance %", 0, 100, 5, chanceOf, CellText::number, CellHighlight::notDefault, CellLimit::none,
     kChanceTip},
    {"swing %", tvq::kStraight, tvq::kMaxSwing, 1, swingOf, CellText::number, CellHighlight::notDefault,
     CellLimit::none, kSwingTip},
};

// Builds one cell from its spec. The callbacks and the history pointer refer to the processor or
// its parameters without owning them, so the processor must outlive the cell.
std::unique_ptr<Cell> makeCell(TalvaneSeqProcessor& proc, int row, const CellSpec& spec)
{
    auto cell = std::make_unique<Cell>();
    // Its picture is kept; the face draws the euclid frames over the cells.
    cell->keepsPicture = true;
    // JUCE doesn't paint what lies behind an opaque component, so the cell has to fill its whole
    // area itself.
    cell->setOpaque(true);
    cell->caption = spec.caption;
    cell->lo = spec.lo;
    cell->hi = spec.hi;
    cell->stepSize = spec.stepSize;

    switch (spec.text)
    {
    case CellText::twoDigits:
        break; // the cell's own default
    case CellText::number:
        cell->textOf = [](int v) { return juce::String(v); };
        break;
    case CellText::rateName:
        // The clamp keeps the index inside the table of names: a value of -1 shows the first name,
        // one past the end the last.
        cell->textOf = [](int v)
        { return juce::String(tvq::rateNames()[juce::jlimit(0, tvq::kRates - 1, v)]); };
        break;
    case CellText::hits:
        cell->textOf = [](int v) { return v == 0 ? juce::String("off") : twoDigits(v); };
        break;
    }

    switch (spec.highlight)
    {
    case CellHighlight::none:
        break;
    case CellHighlight::above0:
        cell->highlight = [](int v) { return v > 0; };
        break;
    case CellHighlight::rotating:
        // The parameter is looked up once but its value is read at each call. A rotate of 3 is
        // plain while hits is 0 and turns lime once hits is 4, though rotate itself hasn't moved.
        cell->highlight = [hits = hitsOf(proc, row)](int v) { return v > 0 && currentValue(*hits) > 0; };
        break;
    case CellHighlight::notDefault:
        // The default is read once, here, and belongs to whichever parameter the spec names: for
        // chance it is 100, so 95 is lit and 100 is not.
        cell->highlight = [straight = defaultValue(*spec.parameter(proc, row))](int v)
        { return v != straight; };
        break;
    }

    // Asked for at each call rather than stored, so a changed row length counts without rebuilding
    // the cell. With a length of 16, end is capped at 16 although its hi is 64.
    if (spec.limit == CellLimit::rowLength) cell->limit = [&proc, row] { return rowLength(proc, row); };
    if (spec.tooltip != nullptr) cell->setTooltip(spec.tooltip);
    cell->attach(*spec.parameter(proc, row));
    cell->history = &proc.history();
    return cell;
}

} // namespace

// Returns the cells in table order and hands their ownership to the caller. Any row other than
// kTrigRow is taken for a lane without a range check, so the caller must pass a valid one.
std::vector<std::unique_ptr<Cell>> makeRowCells(TalvaneSeqProcessor& proc, int row)
{
    std::vector<std::unique_ptr<Cell>> cells;
    const auto add = [&](const CellSpec& spec)
    {
        // The cell is built first and its sizes set after, so these two apply to both kinds of row
        // and stay out of the tables.
        cells.push_back(makeCell(proc, row, spec));
        // Four columns to a row: the figures of the narrower cells.
        cells.back()->textSize = 25.0f;
        cells.back()->arrowZone = 32.0f;
    };
    if (row != tvq::kTrigRow)
        for (const auto& spec : laneCells)
            add(spec);
    else
        for (const auto& spec : trigCells)
            add(spec);
    return cells;
}

} // namespace ui
