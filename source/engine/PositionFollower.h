#pragma once

#include "engine/SampleAnchor.h"

namespace tvq
{

/** How far a block's position can be trusted: a host may report its position rounded to a grid
    of its own; a transport of ours reports it to the sample, corrections included. */
enum class Position
{
    mayBeRounded,
    exact,
};

/** Follows the host's position block by block, telling the host's moves from its rounding. A host
    that reports its position exactly is followed at every move beyond a millionth of a quarter.
    A host that rounds to a grid (Ardour's VST3 host to 1/1920 of a quarter, many hosts to 960
    ticks) is played from our own sample-exact position while it agrees within its rounding, and
    followed once it does not. */
class PositionFollower
{
public:
    /** Where a block plays from, and whether the host moved so that the step in force at that
        position plays again (a loop, a relocation back or far ahead). */
    struct Verdict
    {
        double ppq = 0.0;
        bool jump = false;
    };

    /** The first block of a play: from the host's position. */
    Verdict start(double ppq, double samplesPerBeat, int numSamples) noexcept;

    /** A later block of the same play. */
    Verdict next(double ppq, double samplesPerBeat, int numSamples, Position report) noexcept;

    /** The grid the host's reports have kept to so far, in quarters; 0 once one fell off every
        grid a host rounds to. */
    double hostGrid() const noexcept;

private:
    SampleAnchor own;         // our position, counted in samples from the last move
    int grid = 0;             // index into the grids the host may round to; past the last: exact
    double lowestDrift = 0.0; // the host's reports less our position since the last move
    double highestDrift = 0.0;
    double lastDrift = 0.0; // the last report's, when it was taken for rounding; 0 after a move

    void learnGrid(double ppq) noexcept;
    bool rounding(double drift) const noexcept;
    Verdict moveTo(double ppq, double samplesPerBeat, int numSamples, bool jump) noexcept;
};

} // namespace tvq
