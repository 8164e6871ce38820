#include "engine/PositionFollower.h"

#include <algorithm>
#include <cmath>

namespace tvq
{
namespace
{
// The grids hosts round their position to, in quarters, coarsest first: many hosts count 960
// ticks a quarter, Ardour's VST3 host 1920. Each is a whole number of the next, so a host's
// reports keep to every grid down to its own.
constexpr double kGrids[] = {1.0 / 960.0, 1.0 / 1920.0};
constexpr int kExactHost = 2;
constexpr double kAgrees = 0.000001;    // quarters: a report this close to our position agrees
constexpr double kOnGrid = 0.000000001; // quarters: a position this close to a grid line is on it
constexpr double kJumpAhead = 0.25;     // quarters a host may run ahead without counting as a jump

bool onGrid(double ppq, double grid) noexcept
{
    return std::abs(ppq - std::round(ppq / grid) * grid) <= kOnGrid;
}
} // namespace

double PositionFollower::hostGrid() const noexcept
{
    return grid < kExactHost ? kGrids[grid] : 0.0;
}

void PositionFollower::learnGrid(double ppq) noexcept
{
    while (grid < kExactHost && !onGrid(ppq, kGrids[grid]))
        ++grid;
}

bool PositionFollower::rounding(double drift) const noexcept
{
    if (std::abs(drift) <= kAgrees) return true;
    const double g = hostGrid();
    // A host whose reports fell off every grid reports exactly: they agreed with ours to the last
    // bits until now, so this is a move.
    if (g <= 0.0) return false;
    // Rounding stays within a grid step of our position (a host counting whole ticks from a hair
    // below a line reports the tick before), and over a play it never spreads wider than one grid
    // step; a move shifts every report after it.
    if (std::abs(drift) > g + kAgrees) return false;
    return std::max(highestDrift, drift) - std::min(lowestDrift, drift) <= g + kAgrees;
}

PositionFollower::Verdict PositionFollower::moveTo(double ppq, double samplesPerBeat, int numSamples,
                                                   bool jump) noexcept
{
    own.set(ppq, samplesPerBeat);
    own.advance(numSamples);
    lowestDrift = highestDrift = lastDrift = 0.0;
    return {ppq, jump};
}

PositionFollower::Verdict PositionFollower::start(double ppq, double samplesPerBeat, int numSamples) noexcept
{
    learnGrid(ppq);
    return moveTo(ppq, samplesPerBeat, numSamples, true);
}

PositionFollower::Verdict PositionFollower::next(double ppq, double samplesPerBeat, int numSamples,
                                                 Position report) noexcept
{
    const double at = own.now();
    const double drift = ppq - at;
    // A move back is a jump: the step in force there plays at once. A move ahead is one only
    // beyond a quarter of a beat; nearer, the steps in between are skipped.
    const bool jump = drift > kJumpAhead || drift < -kAgrees;
    if (report == Position::exact) return moveTo(ppq, samplesPerBeat, numSamples, jump);

    learnGrid(ppq);
    if (rounding(drift))
    {
        lowestDrift = std::min(lowestDrift, drift);
        highestDrift = std::max(highestDrift, drift);
        lastDrift = drift;
        if (samplesPerBeat != own.samplesPerBeat) own.set(at, samplesPerBeat);
        own.advance(numSamples);
        return {at, false};
    }

    // A move. One beyond a grid step, or the first disagreement after a report that agreed, is
    // followed as an exact host's is. One that showed only as the reports drifted, within a grid
    // step of our position, may have happened a block ago: the steps played meanwhile stand, and
    // play goes on from the host's position without playing them again.
    const bool fresh = std::abs(drift) > hostGrid() || std::abs(lastDrift) <= kAgrees;
    return moveTo(ppq, samplesPerBeat, numSamples, jump && fresh);
}

} // namespace tvq
