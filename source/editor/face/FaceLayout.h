#pragma once

// Where everything on the face sits, in its own 1600 x 1290 design space. The editor scales the
// face as a whole, so these numbers never change with the window.

#include "engine/Controls.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

namespace ui::faceLayout
{
struct Box
{
    int x, y, w, h;
    juce::Rectangle<int> rect() const { return {x, y, w, h}; }
};

constexpr int kWidth = 1600;
constexpr int kHeight = 1290;

// The top line and the strip of base values.
constexpr Box settingsButton{1236, 34, 104, 30};
constexpr Box fitButton{1346, 34, 58, 30};
// Undo and redo sit left of copy, under the Standalone's transport, clear of the title.
constexpr Box undoButton{898, 84, 70, 30};
constexpr Box redoButton{974, 84, 70, 30};
constexpr Box copyButton{1050, 84, 74, 30};
constexpr Box pasteButton{1130, 84, 82, 30};
constexpr Box randomButton{1218, 84, 96, 30};
constexpr Box sendBaseButton{1336, 84, 116, 30};
constexpr Box autoSendButton{1458, 84, 128, 30};
constexpr std::array<int, 12> stripX{170, 288, 406, 524, 641, 759, 877, 995, 1113, 1230, 1348, 1466};
constexpr Box stripCell(int i)
{
    return {stripX[static_cast<size_t>(i)], 140, 118, 100};
}
// Down to the bottom rule: the status line and the output square stay in sight under it.
constexpr Box settingsPage{150, 0, 1450, 1236};

// The Standalone's transport, in the top band's free space after the title; hosts have none.
constexpr Box transportArea{900, 16, 330, 62};
constexpr Box playButton{906, 34, 76, 30};
constexpr Box tempoCell{990, 16, 124, 58};
constexpr Box clockButton{1122, 34, 104, 30};

// The pattern slots and the chain: under the strip's rule, right of the first lane's choices,
// where neither the Standalone's transport nor any lane reaches.
constexpr Box patternArea{1210, 250, 374, 76};

// The groups the face's controls read in, each round what it holds: the actions of the top band,
// the base values, each row. A group draws nothing and takes no clicks of its own.
constexpr Box actionsGroup{890, 10, 700, 110};
constexpr Box stripGroup{160, 136, 1432, 108};

// The rows: four lanes, then the trigger row (tvq::kTrigRow), 204 apart.
using tvq::kTrigRow;
constexpr int rowTop(int row)
{
    return 262 + 204 * row;
}

struct RowBoxes
{
    Box pill, onButton, clearButton, title, lengthDrop, dropA, dropB, conditionDrop, pages;
    Box bars; // the step bars of a lane, the pads of the trigger row
};

// The title is as wide as the longest control's name with its arrow, and the drop-downs follow
// it, so the condition fits before the cells' column.
constexpr RowBoxes rowBoxes(int row)
{
    const int a = rowTop(row);
    const bool trig = row == kTrigRow;
    return {
        {170, a + 14, 104, 30},
        {170, a + 66, 104, 30},
        {170, a + 102, 104, 30},
        {290, a, 310, 56},
        {610, a + 14, 100, 42},
        {730, a + 14, 150, 42},
        {900, a + 14, 130, 42},
        {1050, a + 14, 150, 42},
        trig ? Box{170, a + 137, 110, 20} : Box{170, a + 142, 110, 22},
        trig ? Box{282, a + 58, 900, 84} : Box{282, a + 58, 900, 134},
    };
}

// Cell columns divide the space evenly and round half-way columns to even, as the design does.
inline int evenColumn(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

// Every row's cells share four columns.
inline int cellColumn(int column)
{
    return evenColumn(1210.0 + column * 93.5);
}

/** Row r's group: its band, down to the bottom rule for the trigger row. */
constexpr Box rowGroup(int row)
{
    return {160, rowTop(row), 1432, row == kTrigRow ? 158 : 200};
}

/** Lane cell j (0 to 7): start, end and rate over glide, euclid and rotate, then the groove's
    chance over its swing in a fourth column. */
inline Box laneCell(int row, int j)
{
    const int column = j < 6 ? j % 3 : 3;
    const int line = j < 6 ? j / 3 : j - 6;
    return {cellColumn(column), rowTop(row) + 64 + 64 * line, 94, 58};
}

/** Trigger cell j (0 to 5): euclid, rotate, end and rate on the row's line, then the groove's
    chance and swing at the right of the line above it, where the trigger row has room. */
inline Box trigCell(int j)
{
    return j < 4 ? Box{cellColumn(j), rowTop(kTrigRow) + 64, 94, 58}
                 : Box{cellColumn(j - 2), rowTop(kTrigRow), 94, 58};
}

// What paint draws outside the widgets.
constexpr Box badge{1488, 28, 96, 40};
constexpr int badgeCentreX = 1536, badgeBaseline = 56;
constexpr int lanesOnRight = 1474, lanesOnBaseline = 54;
constexpr Box topRule{170, 132, 1414, 2};
constexpr Box bottomRule{170, 1236, 1414, 2};
constexpr int stripRuleY = 246;
constexpr int laneRuleY(int lane)
{
    return 462 + 204 * lane;
}
inline juce::Rectangle<float> laneEuclidFrame(int lane)
{
    return {1300.0f, static_cast<float>(386 + 204 * lane), 191.0f, 66.0f};
}
inline juce::Rectangle<float> trigEuclidFrame()
{
    return {1206.0f, 1138.0f, 191.0f, 66.0f};
}
constexpr int statusX = 170, statusBaseline = 1264, statusMaxWidth = 1240;
constexpr Box statusBand{150, 1240, 1450, 50}; // the status line, the output square and the mark
constexpr Box statusText{170, 1242, 1240, 32}; // what a screen reader finds the status line at
constexpr Box outputSquare{1430, 1254, 12, 12};
constexpr int toTalvaneX = 1450;
constexpr int markX = 1560, markY = 1248, markHeight = 22;

// The masthead: a band up the page's left edge, drawn sideways. Along the band is up the page
// from its foot; across it is to the right from its left edge.
constexpr int bandLeft = 44, bandFoot = 1250, bandHeight = 66;
constexpr Box mastheadBand{40, 100, 110, 1160}; // all the band draws
constexpr int tagsX = 118;                      // the tags' left edge, beside the band
constexpr int linesStart = 470;                 // where the small lines start, along the band
constexpr int linesX[] = {64, 82, 104};         // the lines' baselines, left to right
constexpr int titleLeft = 170, titleBaseline = 104, titleWordGap = 24;
constexpr Box ballAlongBand{87, 0, 63, 66}; // a frame of the ball: along the band, then across it

/** Where a box measured along and across the band lies on the page. */
constexpr Box onPage(const Box& alongBand)
{
    return {bandLeft + alongBand.y, bandFoot - alongBand.x - alongBand.w, alongBand.h, alongBand.w};
}

/** Repainted for each frame of the ball: the frame with room for its smoothed edges. */
constexpr Box ball{onPage(ballAlongBand).x - 4, onPage(ballAlongBand).y - 4, onPage(ballAlongBand).w + 8,
                   onPage(ballAlongBand).h + 8};
} // namespace ui::faceLayout
