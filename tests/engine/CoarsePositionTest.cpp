// Hosts that report their position on a coarse grid (Ardour's VST3 host on 1/1920 of a quarter,
// others on 960 ticks) must sound exactly like hosts that report it exactly, while real moves
// of the transport are still followed at once.

#include "engine/EngineTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace tvqtest;
using Events = std::vector<Event>;

/** How a host turns its exact position into the one it reports. */
struct Grid
{
    const char* name;
    std::function<double(double)> report;
};

const Grid kExact{"exact", [](double ppq) { return ppq; }};
const Grid kCoarseGrids[] = {
    {"1/1920 rounded", [](double ppq) { return std::round(ppq * 1920.0) / 1920.0; }},
    {"1/960 rounded", [](double ppq) { return std::round(ppq * 960.0) / 960.0; }},
    // A host counting whole ticks: a position on a tick is that tick, whatever the last bit says.
    {"1/960 truncated", [](double ppq) { return std::floor(ppq * 960.0 + 1.0e-9) / 960.0; }},
};

/** What the host does at a moment of its timeline. Moves land on a block edge, as a host
    reports them; a loop splits the block at its end, as hosts split their cycles there. */
enum class Move
{
    tempo,     // value: the new tempo
    signature, // value: beats of a quarter in the new bar, counted from the next bar line
    locate,    // value: beats to move the position by, from the nearest 1/960 grid point
};

struct Cue
{
    long atSample;
    Move move;
    double value;
};

struct Situation
{
    const char* name;
    double startPpq;
    std::vector<Cue> cues;
    double loopEnd = 0.0; // beats; 0 = no loop. The loop goes back to its start, 0.
};

// Just over the tolerance either way: 1/320 of a quarter.
constexpr double kJustOver = 3.0 / 960.0;

const Situation kSituations[] = {
    {"steady play", 0.0, {}},
    {"tempo changes", 0.0, {{100000, Move::tempo, 93.7}, {300000, Move::tempo, 171.0}}},
    {"signature changes", 0.0, {{130000, Move::signature, 3.0}, {420000, Move::signature, 3.5}}},
    {"loop of two bars", 0.0, {}, 8.0},
    {"pre-roll", -2.0, {}},
    {"relocation back just over the tolerance", 0.0, {{200000, Move::locate, -kJustOver}}},
    {"relocation ahead just over the tolerance", 0.0, {{200000, Move::locate, kJustOver}}},
    {"relocation back a bar", 0.0, {{250000, Move::locate, -4.0}}},
};

/** Every lane busy, a glide on pitch bend, the trigger row with all pad kinds, LFO every bar. */
tvq::Snapshot busy()
{
    auto s = quiet();
    auto& bend = playLane(s, 0, kF1Cutoff, {1, 128, 40, 90, 128, 1, 70, 20}, k16th);
    bend.glide = 30;
    playLane(s, 1, kF1Resonance, {10, 0, 60, 0, 100, 30}, k8th);
    playLane(s, 2, kF2Cutoff, {5, 50, 100, 20, 128, 64, 3}, k32nd);
    playLane(s, 3, kF2Resonance, {64, 90, 10}, kQuarter);
    playTrig(s, {kOn, kOff, kFast, kCut, kOn, kOff, kOff, kOn}, k16th, kBoth);
    s.lfo = tvq::LfoRestart::everyBar;
    return s;
}

/** Plays a situation for 8 bars at 120 bpm, reporting positions through a grid. */
Events playThrough(const Situation& sit, const Grid& grid, int blockSize)
{
    Rig rig;
    auto s = busy();
    double ppq = sit.startPpq; // the host's exact position
    double bpm = kBpm;
    double barBeats = 4.0;
    double barStart = 0.0;
    double pendingBar = 0.0; // a signature waiting for the next bar line; 0 = none
    size_t nextCue = 0;
    const long total = 8 * 4 * static_cast<long>(kSamplesPerBeat);
    Events all;
    for (long done = 0; done < total;)
    {
        while (nextCue < sit.cues.size() && sit.cues[nextCue].atSample <= done)
        {
            const auto& cue = sit.cues[nextCue++];
            if (cue.move == Move::tempo) bpm = cue.value;
            if (cue.move == Move::signature) pendingBar = cue.value;
            if (cue.move == Move::locate) ppq = (std::round(ppq * 960.0) + cue.value * 960.0) / 960.0;
        }
        if (pendingBar > 0.0 && ppq >= barStart + barBeats)
        {
            barStart += barBeats * std::floor((ppq - barStart) / barBeats);
            barBeats = pendingBar;
            pendingBar = 0.0;
        }
        while (ppq >= barStart + barBeats)
            barStart += barBeats;
        while (ppq < barStart)
            barStart -= barBeats;

        const double samplesPerBeat = kRate * 60.0 / bpm;
        int n = static_cast<int>(std::min<long>(blockSize, total - done));
        if (sit.loopEnd > 0.0 && ppq < sit.loopEnd && ppq + n / samplesPerBeat > sit.loopEnd)
            n = static_cast<int>(std::lround((sit.loopEnd - ppq) * samplesPerBeat));

        s.barBeats = barBeats;
        s.barStart = barStart;
        rig.bpm = bpm;
        const auto events = rig.block(s, grid.report(ppq), n);
        all.insert(all.end(), events.begin(), events.end());

        done += n;
        ppq += n / samplesPerBeat;
        if (sit.loopEnd > 0.0 && std::abs(ppq - sit.loopEnd) < 1.0e-9) ppq = 0.0;
    }
    return all;
}

TEST(CoarseHostPosition, PlaysAsAnExactHostAtEveryBlockSize)
{
    for (const auto& sit : kSituations)
        for (int blockSize : {32, 64, 100, 512, 1000, 4096})
        {
            const auto exact = playThrough(sit, kExact, blockSize);
            ASSERT_GT(exact.size(), 500u) << sit.name;
            for (const auto& grid : kCoarseGrids)
            {
                SCOPED_TRACE(std::string(sit.name) + ", " + grid.name + ", blocks of " +
                             std::to_string(blockSize));
                EXPECT_EQ(firstDifference(exact, playThrough(sit, grid, blockSize)), "");
            }
        }
}

TEST(CoarseHostPosition, MovesJustOverTheToleranceAreFollowedAtOnce)
{
    // Without the move the output would be a clean shift away: the moved run must not match it.
    const Situation still{"no move", 0.0, {}};
    for (const auto& sit : {kSituations[5], kSituations[6]})
        for (const auto& grid : kCoarseGrids)
        {
            SCOPED_TRACE(std::string(sit.name) + ", " + grid.name);
            const auto moved = playThrough(sit, grid, 512);
            EXPECT_NE(firstDifference(playThrough(still, grid, 512), moved), "");
            EXPECT_EQ(firstDifference(playThrough(sit, kExact, 512), moved), "");
        }
}

} // namespace

namespace
{
TEST(CoarseHostPosition, ATransportOfOursIsFollowedToTheSample)
{
    // A transport of ours (the Standalone following MIDI clock) corrects its position by less
    // than a host's rounding: those corrections must be played, not taken for rounding.
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41}, k16th);
    for (double correction : {0.001, -0.001})
    {
        SCOPED_TRACE(correction);
        Events heard[2];
        for (int exact = 0; exact < 2; ++exact)
        {
            Rig rig;
            const auto report = exact == 1 ? tvq::Position::exact : tvq::Position::mayBeRounded;
            for (int b = 0; b < 40; ++b)
            {
                const double ppq = b * 512 / kSamplesPerBeat + (b >= 20 ? correction : 0.0);
                const double start = rig.engine->clock;
                rig.engine->process(s, true, ppq, kBpm, 512, kRate, report);
                const auto events = rig.collect(start);
                heard[exact].insert(heard[exact].end(), events.begin(), events.end());
            }
        }
        // Steps at 6000-sample spacing; the correction moves those after block 20 by 24 samples.
        ASSERT_EQ(heard[0].size(), heard[1].size());
        for (size_t i = 0; i < heard[0].size(); ++i)
        {
            const double shift = heard[0][i].at >= 20 * 512 ? -correction * kSamplesPerBeat : 0.0;
            EXPECT_NEAR(heard[1][i].at, heard[0][i].at + shift, 1.0) << i;
        }
    }
}
} // namespace
