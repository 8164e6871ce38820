// Every move of the host is followed, and only its moves. A host that reports its position exactly
// is followed in the block of every move beyond a millionth of a quarter, as a transport that
// says it is exact would be. Hosts that report their position on a coarse grid (Ardour's VST3 host
// on 1/1920 of a quarter, others on 960 ticks) must sound exactly like hosts that report it
// exactly for every move beyond two of their grid steps, and follow smaller ones within a block.

#include "engine/EngineTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace tvqtest;
using Events = std::vector<Event>;

constexpr int kAdsrOnNote = 72 + 6;

/** How a host turns its exact position into the one it reports, and what it tells the engine. */
struct Grid
{
    const char* name;
    std::function<double(double)> report;
    tvq::Position told = tvq::Position::mayBeRounded;
};

const Grid kExact{"exact", [](double ppq) { return ppq; }};
// What following every move means: a transport of ours, which the engine knows to be exact.
const Grid kToldExact{"exact, and says so", [](double ppq) { return ppq; }, tvq::Position::exact};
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
    shift,     // value: beats to move the position by, from where it is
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
    double loopEnd = 0.0; // beats; 0 = no loop
    double loopStart = 0.0;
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

/** Every lane busy, a glide on pitch bend, the trigger row with all pad kinds and ratchets,
    swing, chance and conditions (all keyed to the song position), LFO every bar. */
tvq::Snapshot busy()
{
    auto s = quiet();
    auto& bend = playLane(s, 0, kF1Cutoff, {1, 128, 40, 90, 128, 1, 70, 20}, k16th);
    bend.glide = 30;
    bend.swing = 60;
    auto& reso = playLane(s, 1, kF1Resonance, {10, 0, 60, 0, 100, 30}, k8th);
    reso.chance = 60;
    playLane(s, 2, kF2Cutoff, {5, 50, 100, 20, 128, 64, 3}, k32nd).condition = tvq::Condition::secondOfTwo;
    playLane(s, 3, kF2Resonance, {64, 90, 10}, kQuarter);
    auto& t = playTrig(s, {kOn, kOff, kFast, kCut, kOn, kOff, kOff, kOn}, k16th, kBoth);
    t.swing = 58;
    t.ratchets[0] = 3;
    t.ratchets[3] = 2;
    t.padChance[4] = 50;
    for (auto& lane : s.lanes)
        lane.seed = 17;
    t.seed = 17;
    s.lfo = tvq::LfoRestart::everyBar;
    return s;
}

/** Plays a situation for 8 bars, from 120 bpm, reporting positions through a grid, in blocks of
    the sizes `blockSize` gives for each block in turn. */
Events playThrough(const Situation& sit, const Grid& grid, const std::function<int()>& blockSize,
                   tvq::Snapshot s = busy())
{
    Rig rig;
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
            if (cue.move == Move::shift) ppq += cue.value;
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
        int n = static_cast<int>(std::min<long>(blockSize(), total - done));
        if (sit.loopEnd > 0.0 && ppq < sit.loopEnd && ppq + n / samplesPerBeat > sit.loopEnd)
            n = std::max(1, static_cast<int>(std::lround((sit.loopEnd - ppq) * samplesPerBeat)));

        s.barBeats = barBeats;
        s.barStart = barStart;
        const double start = rig.engine->clock;
        rig.engine->process(s, true, grid.report(ppq), bpm, n, kRate, grid.told);
        const auto events = rig.collect(start);
        all.insert(all.end(), events.begin(), events.end());

        done += n;
        ppq += n / samplesPerBeat;
        if (sit.loopEnd > 0.0 && std::abs(ppq - sit.loopEnd) < 1.0e-9) ppq = sit.loopStart;
    }
    return all;
}

Events playThrough(const Situation& sit, const Grid& grid, int blockSize, tvq::Snapshot s = busy())
{
    return playThrough(
        sit, grid, [blockSize] { return blockSize; }, s);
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

/** One move of the host in the middle of a steady play, 250000 samples in (mid-step for every
    rate of the busy pattern's rows). */
Situation moveOf(Move move, double beats)
{
    return {"a move", 0.0, {{250000, move, beats}}};
}

std::string describe(double beats, const Grid& grid, int blockSize)
{
    return std::to_string(beats) + " beats, " + grid.name + ", blocks of " + std::to_string(blockSize);
}

TEST(HostMoves, AnExactHostsMovesOfAnySizeAreFollowedInTheBlockTheyHappen)
{
    // Each as a transport that says it is exact is followed: from where the position happens to
    // be, back and ahead, from a hair over a millionth of a quarter to bars. Blocks of 100 samples
    // start on ticks of the 1/1920 grid (25 samples a tick of 1/960 at 120 bpm), where an exact
    // host is one that has not yet been seen off the grid.
    const double sizes[] = {0.000002, 0.00001, 0.0001, 0.0011, 0.0015, 0.003, 0.01, 0.2, 1.0, 4.0};
    for (double size : sizes)
        for (double beats : {-size, size, size + 0.3})
            for (int blockSize : {32, 100, 512, 4096})
            {
                SCOPED_TRACE(describe(beats, kExact, blockSize));
                const auto sit = moveOf(Move::shift, beats);
                EXPECT_EQ(firstDifference(playThrough(sit, kToldExact, blockSize),
                                          playThrough(sit, kExact, blockSize)),
                          "");
            }
}

TEST(HostMoves, OnBlocksThatStartOnTicksAnExactHostsMovesBeyondATickAreFollowedAtOnce)
{
    // Nothing tells such a host from one that counts ticks until it moves; a move of more than
    // a tick is more than a counting host rounds by. (A move of exactly one tick of the finest
    // grid its reports have kept to looks like a tick counted from a hair below or above the
    // line, and is taken for one.)
    for (double beats : {2.0 / 960.0, -2.0 / 960.0, 3.0 / 1920.0, -3.0 / 1920.0, 5.0 / 960.0})
    {
        SCOPED_TRACE(describe(beats, kExact, 100));
        const auto sit = moveOf(Move::shift, beats);
        EXPECT_EQ(firstDifference(playThrough(sit, kToldExact, 100), playThrough(sit, kExact, 100)), "");
    }
}

TEST(HostMoves, CorrectionsOfAnExactHostOrATransportOfOursArePlayedToTheSample)
{
    // A transport of ours (the Standalone following MIDI clock) corrects its position by less
    // than a coarse host's rounding, and an exact host's small moves look the same: both are
    // played at once. After a move back by 0.0015 of a quarter the next step comes 36 samples
    // later than it would have.
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41}, k16th);
    for (auto report : {tvq::Position::exact, tvq::Position::mayBeRounded})
        for (double move : {0.001, -0.001, -0.0015, 0.00001})
        {
            SCOPED_TRACE(std::to_string(move) + (report == tvq::Position::exact ? ", told exact" : ""));
            Rig rig;
            Events heard;
            for (int b = 0; b < 40; ++b)
            {
                const double ppq = b * 512 / kSamplesPerBeat + (b >= 20 ? move : 0.0);
                const double start = rig.engine->clock;
                rig.engine->process(s, true, ppq, kBpm, 512, kRate, report);
                const auto events = rig.collect(start);
                heard.insert(heard.end(), events.begin(), events.end());
            }
            // Sixteenths every 6000 samples; from block 20 (sample 10240) on, the host's position
            // is `move` beats on from where the samples put it.
            const double shift = -move * kSamplesPerBeat;
            EXPECT_EQ(heard, (Events{cc(0, 1, 10), cc(6000, 1, 20), cc(12000 + shift, 1, 30),
                                     cc(18000 + shift, 1, 40)}));
        }
}

TEST(HostMoves, CoarseHostsPlayAsAnExactOneForEveryMoveBeyondTwoGridSteps)
{
    // Moves to a tick of the 1/960 grid, so that every host can report where it went: back and
    // ahead by just over two steps of 1/960 up to bars; two steps of 1/960 are four of 1/1920.
    struct Case
    {
        double beats;
        bool onlyFiner; // beyond two grid steps of 1/1920 only
    };
    const Case cases[] = {{2.0 / 960.0, true},   {3.0 / 960.0, false}, {5.0 / 960.0, false},
                          {17.0 / 960.0, false}, {0.25, false},        {1.0, false},
                          {4.0, false},          {9.0, false}};
    for (const auto& c : cases)
        for (double beats : {-c.beats, c.beats})
            for (int blockSize : {32, 100, 512, 4096})
            {
                const auto sit = moveOf(Move::locate, beats);
                const auto exact = playThrough(sit, kExact, blockSize);
                for (const auto& grid : kCoarseGrids)
                {
                    if (c.onlyFiner && std::string(grid.name).find("1/1920") == std::string::npos) continue;
                    SCOPED_TRACE(describe(beats, grid, blockSize));
                    EXPECT_EQ(firstDifference(exact, playThrough(sit, grid, blockSize)), "");
                }
            }
}

/** The events from sample `from` on. */
Events after(const Events& events, double from)
{
    Events kept;
    for (const auto& e : events)
        if (e.at >= from) kept.push_back(e);
    return kept;
}

TEST(HostMoves, SmallMovesOnACoarseGridAreFollowedWithinABlock)
{
    // A move of one to two grid steps, to a line of the host's grid: rounding may hide it in the
    // first report after it, never in the next. From the block after next on the host is heard
    // where it is. No glides here: a jump starts a glide afresh, a move that rounding hid does not.
    auto s = busy();
    s.lanes[0].glide = 0;
    struct CoarseGrid
    {
        const Grid& grid;
        double step;
    };
    const CoarseGrid grids[] = {
        {kCoarseGrids[0], 1.0 / 1920.0}, {kCoarseGrids[1], 1.0 / 960.0}, {kCoarseGrids[2], 1.0 / 960.0}};
    constexpr int kBlock = 512;
    for (const auto& g : grids)
        for (long cue : {250000L, 250200L, 331000L, 402000L})
            for (bool back : {true, false})
            {
                const long movedFrom =
                    (cue + kBlock - 1) / kBlock * kBlock; // the block edge the host moves at
                const double at = movedFrom / kSamplesPerBeat;
                // The grid line one to two steps away.
                const double to =
                    back ? (std::floor(at / g.step) - 1.0) * g.step : (std::ceil(at / g.step) + 1.0) * g.step;
                const Situation sit{"a small move", 0.0, {{movedFrom, Move::shift, to - at}}};
                SCOPED_TRACE(describe(to - at, g.grid, kBlock) + ", at sample " + std::to_string(movedFrom));
                const double from = movedFrom + 2.0 * kBlock;
                EXPECT_EQ(firstDifference(after(playThrough(sit, kExact, kBlock, s), from),
                                          after(playThrough(sit, g.grid, kBlock, s), from)),
                          "");
            }
}

TEST(HostMoves, SmallMovesOffTheGridAreFollowedWithinABlockToWithinTheRounding)
{
    // A move of one to two grid steps to anywhere: the host can only report where it went to
    // within its rounding, which may hide the move in the first report after it, never in the
    // next. From the block after next on, every event comes where the exact host plays it, give
    // or take the host's rounding.
    auto s = busy();
    s.lanes[0].glide = 0;
    constexpr int kBlock = 512;
    const double tick = kSamplesPerBeat / 960.0;
    for (const auto* grid : {&kCoarseGrids[1], &kCoarseGrids[2]})
        for (double ticks : {1.1, 1.3, 1.5, 1.7, 1.9})
            for (double sign : {-1.0, 1.0})
                for (long cue : {250000L, 331000L, 402000L, 466000L})
                {
                    const Situation sit{"a small move", 0.0, {{cue, Move::shift, sign * ticks / 960.0}}};
                    SCOPED_TRACE(describe(sign * ticks / 960.0, *grid, kBlock) + ", at sample " +
                                 std::to_string(cue));
                    const double from = (cue + kBlock - 1) / kBlock * kBlock + 2.0 * kBlock;
                    EXPECT_EQ(firstDifference(after(playThrough(sit, kExact, kBlock, s), from),
                                              after(playThrough(sit, *grid, kBlock, s), from), tick),
                              "");
                }
}

TEST(HostMoves, AMoveThatRoundingHidesPlaysNothingAgain)
{
    // Swung sixteenths on a host counting 960 ticks (25 samples): the odd step at 246960 is 10
    // samples past tick 9878. A block starts 5 samples after that step played, and the host has
    // moved back 15 samples, onto the tick: it reports the tick, 0.6 of a tick behind us, which
    // rounding alone never is once the reports have shown it round up by half a tick. An exact
    // host that moves back so plays the step again, as a real move back does; this one does not,
    // since it cannot say when in the last block it moved.
    auto s = quiet();
    playTrig(s, {kOn, kOn, kOn, kOn}).swing = 58;
    constexpr long kStep = 246960, kMoved = kStep + 5;
    const auto blocks = [](long edge)
    {
        return [edge, done = 0L]() mutable
        {
            const long n = done < edge && done + 32 > edge ? edge - done : 32;
            done += n;
            return static_cast<int>(n);
        };
    };
    const Situation moved{"a hidden move", 0.0, {{kMoved, Move::shift, -15.0 / kSamplesPerBeat}}};
    const Situation still{"no move", 0.0, {}};
    const auto ons = [&](const Situation& sit, const Grid& grid)
    { return only(playThrough(sit, grid, blocks(kMoved), s), 0x90); };

    const Events steady = ons(still, kCoarseGrids[1]);
    const Events exactHost = ons(moved, kExact);
    ASSERT_EQ(exactHost.size(), steady.size() + 1) << "the exact host plays the step at 246960 again";
    EXPECT_EQ(exactHost[static_cast<size_t>(std::find(steady.begin(), steady.end(), on(kStep, kAdsrOnNote)) -
                                            steady.begin() + 1)],
              on(kMoved + 10, kAdsrOnNote));
    // Every step once, those after the move 15 samples later.
    EXPECT_EQ(firstDifference(steady, ons(moved, kCoarseGrids[1]), 15.0), "");
    EXPECT_EQ(ons(moved, kCoarseGrids[1]).size(), steady.size());
}

/** A seeded random story of a play: blocks of any size from 32 to 4096, tempo changes, a loop,
    and moves back and ahead. Moves go to ticks of the 1/960 grid by at least three ticks, so that
    every host can report where it went and each is beyond two steps of every grid, or, for an
    exact host, anywhere by anything over a millionth of a quarter. */
struct Story
{
    Situation situation;
    std::vector<int> blocks;
};

Story story(std::uint32_t seed, bool anywhere)
{
    std::uint32_t state = seed * 2654435761u + 1;
    const auto roll = [&state](int lo, int hi)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return lo + static_cast<int>(state % static_cast<std::uint32_t>(hi - lo + 1));
    };
    Story st;
    st.situation = {"a story", roll(0, 1) == 0 ? 0.0 : -1.0, {}};
    if (roll(0, 3) == 0)
    {
        st.situation.loopStart = roll(0, 8);
        st.situation.loopEnd = st.situation.loopStart + roll(1, 8);
    }
    for (int i = 0; i < 600; ++i)
        st.blocks.push_back(roll(32, 4096));
    for (long at = roll(0, 40000); at < 768000; at += roll(10000, 120000))
    {
        const int kind = roll(0, 9);
        if (kind < 3)
            st.situation.cues.push_back({at, Move::tempo, roll(60, 200) + roll(0, 99) / 100.0});
        else if (anywhere)
        {
            const double size = std::pow(10.0, roll(-57, 6) / 10.0); // 2e-6 to 4 beats
            st.situation.cues.push_back({at, Move::shift, roll(0, 1) == 0 ? size : -size});
        }
        else
        {
            const int ticks = roll(3, 4000);
            st.situation.cues.push_back({at, Move::locate, (roll(0, 1) == 0 ? ticks : -ticks) / 960.0});
        }
    }
    return st;
}

TEST(HostMoves, RandomStoriesPlayAsAnExactHostDoes)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (bool anywhere : {true, false})
        {
            const auto st = story(seed, anywhere);
            const auto blocks = [&st]
            { return [&st, i = size_t{0}]() mutable { return st.blocks[i++ % st.blocks.size()]; }; };
            const auto exact = playThrough(st.situation, kExact, blocks());
            if (anywhere)
            {
                EXPECT_EQ(firstDifference(playThrough(st.situation, kToldExact, blocks()), exact), "")
                    << "exact";
                continue;
            }
            for (const auto& grid : kCoarseGrids)
                EXPECT_EQ(firstDifference(exact, playThrough(st.situation, grid, blocks())), "") << grid.name;
        }
    }
}

} // namespace
