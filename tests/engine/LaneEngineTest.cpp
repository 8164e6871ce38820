// The four control lanes: step clock, jumps, directions, euclid, off steps, de-duplication,
// glide, switching and retargeting, and rate changes while playing.

#include "engine/EngineTestSupport.h"

#include <functional>
#include <set>
#include <vector>

namespace
{
using namespace tvqtest;
using Events = std::vector<Event>;

/** Step m of a lane holds m + 1, so the value sent names the step played. */
tvq::LaneSnap& numberedLane(tvq::Snapshot& s, int index, int rate)
{
    auto& lane = playLane(s, index, kF2Cutoff, {}, rate);
    for (int m = 1; m <= tvq::kSteps; ++m)
        lane.steps[static_cast<size_t>(m - 1)] = m + 1;
    lane.length = 16;
    lane.first = 1;
    lane.last = 16;
    return lane;
}

/** The values of a run of control changes, in order. */
std::vector<int> values(const Events& events)
{
    std::vector<int> v;
    for (const auto& e : events)
        v.push_back(e.bytes[2]);
    return v;
}

std::vector<int> withoutRepeats(const std::vector<int>& v)
{
    std::vector<int> r;
    for (int x : v)
        if (r.empty() || r.back() != x) r.push_back(x);
    return r;
}

// --- Step clock --------------------------------------------------------------------------------

TEST(StepClock, AStepOnABlocksFirstSampleIsPlayedThereAndNotAgain)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41});
    Rig rig;
    for (int b = 0; b < 8; ++b)
    {
        const double start = 6000.0 * b;
        EXPECT_EQ(rig.block(s, 0.25 * b, 6000), (Events{cc(start, 1, 10 * (b % 4 + 1))})) << "block " << b;
        EXPECT_EQ(rig.engine->stepNow[0], b % 4 + 1);
    }
}

TEST(StepClock, SixteenthsAtOneTwentyBpmLandEverySixThousandSamplesWhateverTheBlocks)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41});
    Events expected;
    for (int k = 0; k < 8; ++k)
        expected.push_back(cc(6000.0 * k, 1, 10 * (k % 4 + 1)));
    for (int blockSize : {6000, 4000, 5999, 6001, 512, 1})
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 48000, blockSize), expected) << "blocks of " << blockSize;
    }
}

// --- Jumps -------------------------------------------------------------------------------------

struct WrapCase
{
    int lastStepValue; // value of step 8, the last one before the loop returns to step 1
    Events expected;   // in the block that starts back at position 0
};

class LoopWrap : public ::testing::TestWithParam<WrapCase>
{
};

TEST_P(LoopWrap, StepZeroIsHandledAtOnceAndStillDeduplicated)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41, 51, 61, 71, GetParam().lastStepValue}, kQuarter);
    Rig rig;
    rig.play(s, 0.0, 8 * 24000, 12000); // positions 0 to 8 in half beats
    EXPECT_EQ(rig.engine->stepNow[0], 8);

    // The host's loop brings it back to 0; relative to the wrap block's start.
    const double wrap = rig.engine->clock;
    Events expected;
    for (const auto& e : GetParam().expected)
        expected.push_back(event(wrap + e.at, e.bytes[0], e.bytes[1], e.bytes[2]));
    EXPECT_EQ(rig.block(s, 0.0, 12000), expected);
    EXPECT_EQ(rig.engine->stepNow[0], 1);
    EXPECT_EQ(rig.block(s, 0.5, 12000), Events{});
    EXPECT_EQ(rig.block(s, 1.0, 12000), (Events{cc(wrap + 24000, 1, 20)}));
}

INSTANTIATE_TEST_SUITE_P(Jumps, LoopWrap,
                         ::testing::Values(WrapCase{81, {cc(0, 1, 10)}}, // differs from step 1: sent
                                           WrapCase{11, {}}));           // same as step 1: not re-sent

TEST(Jumps, ARelocationPlaysTheStepInForceAtTheBlocksFirstSample)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41});
    Rig rig;
    rig.play(s, 0.0, 18000, 6000); // steps 1 to 3
    EXPECT_EQ(rig.engine->stepNow[0], 3);

    EXPECT_EQ(rig.block(s, 0.2, 512), (Events{cc(18000, 1, 10)}));
    EXPECT_EQ(rig.engine->stepNow[0], 1);
    // Playback goes on from there: step 2 starts at 0.25, 688 samples into the next block.
    EXPECT_EQ(rig.block(s, 0.2 + 512.0 / 24000.0, 6000), (Events{cc(18512 + 688, 1, 20)}));
}

struct AheadCase
{
    double ppq; // where the host says the second block starts; 0.25 was expected
    Events expected;
};

class HostAhead : public ::testing::TestWithParam<AheadCase>
{
};

TEST_P(HostAhead, UpToAQuarterBeatIsNoJump)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41, 51, 61, 71, 81}, k32nd);
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 6000), (Events{cc(0, 1, 10), cc(3000, 1, 20)}));
    EXPECT_EQ(rig.block(s, GetParam().ppq, 6000), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, HostAhead,
    ::testing::Values(
        // 0.2 ahead: steps 3 and 4 (0.25, 0.375) fell into the skipped stretch and are not played.
        AheadCase{0.45, {cc(6000 + 1200, 1, 50), cc(6000 + 4200, 1, 60)}},
        // 0.3 ahead is a jump: the step in force (0.5) plays at the block's start.
        AheadCase{0.55, {cc(6000, 1, 50), cc(6000 + 1800, 1, 60), cc(6000 + 4800, 1, 70)}},
        // Exactly where expected: both steps.
        AheadCase{0.25, {cc(6000, 1, 30), cc(9000, 1, 40)}}));

struct PreRollCase
{
    int lane;
    int dir;
    int stepAtZero; // the step every index before 0 plays
    int stepAtOne;
};

class PreRoll : public ::testing::TestWithParam<PreRollCase>
{
};

TEST_P(PreRoll, NegativePositionsRepeatTheStepOfIndexZero)
{
    const auto& c = GetParam();
    auto s = quiet();
    auto& lane = numberedLane(s, c.lane, kQuarter);
    lane.first = 3;
    lane.last = 6;
    lane.dir = static_cast<tvq::Direction>(c.dir);
    const auto shown = static_cast<size_t>(c.lane);
    Rig rig;
    const Events preRoll = rig.play(s, -2.0, 2 * 24000, 12000);
    EXPECT_EQ(preRoll, (Events{cc(0, 1, c.stepAtZero)}));
    EXPECT_EQ(rig.engine->stepNow[shown], c.stepAtZero);

    EXPECT_EQ(rig.block(s, 0.0, 24000), Events{}); // index 0 again: same value, nothing sent
    EXPECT_EQ(rig.engine->stepNow[shown], c.stepAtZero);
    const Events one = rig.block(s, 1.0, 24000);
    EXPECT_EQ(rig.engine->stepNow[shown], c.stepAtOne);
    if (c.stepAtOne != c.stepAtZero)
    {
        EXPECT_EQ(one, (Events{cc(72000, 1, c.stepAtOne)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Jumps, PreRoll,
                         ::testing::Values(PreRollCase{0, 0, 3, 4}, PreRollCase{0, 1, 6, 5},
                                           PreRollCase{0, 2, 3, 4},
                                           // Random: the second lane's own step for index 0, then index 1's.
                                           PreRollCase{1, 3, 5, 4}));

// --- Directions --------------------------------------------------------------------------------

struct DirCase
{
    const char* what;
    int dir, first, last;
    std::vector<int> steps;
};

class Directions : public ::testing::TestWithParam<DirCase>
{
};

TEST_P(Directions, PlayTheirOrderOverTheRange)
{
    const auto& c = GetParam();
    auto s = quiet();
    auto& lane = numberedLane(s, 0, kQuarter);
    lane.dir = static_cast<tvq::Direction>(c.dir);
    lane.first = c.first;
    lane.last = c.last;
    Rig rig;
    std::vector<int> shown;
    Events events;
    for (size_t b = 0; b < c.steps.size(); ++b)
    {
        const Events e = rig.block(s, static_cast<double>(b), 24000);
        events.insert(events.end(), e.begin(), e.end());
        shown.push_back(rig.engine->stepNow[0]);
    }
    EXPECT_EQ(shown, c.steps);
    EXPECT_EQ(values(events), withoutRepeats(c.steps)); // step m sends value m
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, Directions,
    ::testing::Values(
        DirCase{"Forward", 0, 3, 6, {3, 4, 5, 6, 3, 4, 5, 6, 3}},
        DirCase{"Backward", 1, 3, 6, {6, 5, 4, 3, 6, 5, 4, 3, 6}},
        DirCase{"Bounce", 2, 3, 6, {3, 4, 5, 6, 5, 4, 3, 4, 5, 6, 5}},
        DirCase{"ForwardStartAboveEnd", 0, 10, 4, {4, 5, 6, 7, 8, 9, 10, 4, 5}},
        DirCase{"BackwardStartAboveEnd", 1, 10, 4, {10, 9, 8, 7, 6, 5, 4, 10}},
        DirCase{"BounceOverTwo", 2, 1, 2, {1, 2, 1, 2, 1}}, DirCase{"SingleStep", 2, 7, 7, {7, 7, 7}},
        DirCase{"UnknownDirectionIsForward", 9, 1, 3, {1, 2, 3, 1}},
        DirCase{
            "RangeClampedToLength", 0, 0, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1}}),
    [](const ::testing::TestParamInfo<DirCase>& p) { return std::string(p.param.what); });

TEST(Directions, StepForIndexCoversEveryDirection)
{
    // Index n from 0 over range 3..6.
    const int forward[] = {3, 4, 5, 6, 3, 4};
    const int backward[] = {6, 5, 4, 3, 6, 5};
    const int bounce[] = {3, 4, 5, 6, 5, 4, 3, 4};
    for (int n = 0; n < 6; ++n)
    {
        EXPECT_EQ(tvq::stepForIndex(0, tvq::Direction::forward, n, 3, 6), forward[n]);
        EXPECT_EQ(tvq::stepForIndex(0, tvq::Direction::backward, n, 3, 6), backward[n]);
    }
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(tvq::stepForIndex(2, tvq::Direction::bounce, n, 3, 6), bounce[n]);
    // Far along the timeline the cycles still hold.
    EXPECT_EQ(tvq::stepForIndex(0, tvq::Direction::forward, 4000000001LL, 1, 16), 2);
    EXPECT_EQ(tvq::stepForIndex(0, tvq::Direction::bounce, 6 * 1000000000LL + 3, 3, 6), 6);
}

TEST(Directions, RandomStaysInItsRangeReachesEveryStepAndDiffersBetweenLanes)
{
    const int ranges[][2] = {{1, 16}, {3, 6}, {5, 64}, {7, 7}};
    for (const auto& range : ranges)
    {
        SCOPED_TRACE(std::to_string(range[0]) + ".." + std::to_string(range[1]));
        std::vector<std::vector<int>> lanes;
        for (int lane = 0; lane < tvq::kLanes; ++lane)
        {
            std::vector<int> played;
            std::set<int> reached;
            for (std::int64_t n = 0; n < 2000; ++n)
            {
                const int m = tvq::stepForIndex(lane, tvq::Direction::random, n, range[0], range[1]);
                ASSERT_GE(m, range[0]) << "lane " << lane << " index " << n;
                ASSERT_LE(m, range[1]) << "lane " << lane << " index " << n;
                ASSERT_EQ(tvq::stepForIndex(lane, tvq::Direction::random, n, range[0], range[1]), m)
                    << "the same index again";
                played.push_back(m);
                reached.insert(m);
            }
            EXPECT_EQ(reached.size(), static_cast<size_t>(range[1] - range[0] + 1)) << "lane " << lane;
            lanes.push_back(played);
        }
        if (range[0] == range[1]) continue;
        for (size_t a = 0; a < lanes.size(); ++a)
            for (size_t b = a + 1; b < lanes.size(); ++b)
                EXPECT_NE(lanes[a], lanes[b]) << "lanes " << a << " and " << b;
    }
}

TEST(Directions, RandomLanesOfSavedProjectsPlayTheStepsTheyAlwaysPlayed)
{
    // The first sixteen steps each lane plays over steps 1 to 16, as earlier builds played them:
    // a project saved with a random lane sounds the same after an update.
    const std::vector<int> played[tvq::kLanes] = {
        {13, 6, 4, 9, 3, 1, 15, 5, 2, 10, 5, 1, 4, 8, 6, 6},
        {7, 6, 9, 6, 9, 3, 15, 15, 10, 5, 8, 9, 16, 2, 6, 5},
        {16, 10, 6, 16, 14, 2, 9, 15, 1, 4, 3, 7, 4, 11, 8, 2},
        {11, 9, 9, 1, 7, 15, 8, 8, 9, 12, 15, 3, 3, 1, 1, 7},
    };
    for (int lane = 0; lane < tvq::kLanes; ++lane)
    {
        std::vector<int> steps;
        for (std::int64_t n = 0; n < 16; ++n)
            steps.push_back(tvq::stepForIndex(lane, tvq::Direction::random, n, 1, 16));
        EXPECT_EQ(steps, played[static_cast<size_t>(lane)]) << "lane " << lane;
    }
    EXPECT_EQ(tvq::stepForIndex(2, tvq::Direction::random, 4000000001LL, 1, 16), 14)
        << "far along the timeline";
}

TEST(Directions, RandomRepeatsWhenTheHostLoopsAndDiffersBetweenLanes)
{
    auto s = quiet();
    numberedLane(s, 0, kQuarter).dir = tvq::Direction::random;
    numberedLane(s, 1, kQuarter).dir = tvq::Direction::random;
    Rig rig;
    std::vector<int> lane0[2];
    std::vector<int> lane1;
    for (int pass = 0; pass < 2; ++pass)
        for (int b = 0; b < 16; ++b) // the second pass starts with a jump back to 0
        {
            rig.block(s, b, 24000);
            lane0[pass].push_back(rig.engine->stepNow[0]);
            if (pass == 0) lane1.push_back(rig.engine->stepNow[1]);
        }
    EXPECT_EQ(lane0[0], lane0[1]);
    EXPECT_NE(lane0[0], lane1);
    for (int m : lane0[0])
    {
        EXPECT_GE(m, 1);
        EXPECT_LE(m, 16);
    }
}

// --- Euclid ------------------------------------------------------------------------------------

struct EuclidCase
{
    int span, hits, rot;
    std::vector<int> positions;
};

class Euclid : public ::testing::TestWithParam<EuclidCase>
{
};

TEST_P(Euclid, SpreadsHitsEvenlyFromPositionZero)
{
    const auto& c = GetParam();
    std::vector<int> hit;
    for (int p = 0; p < c.span; ++p)
        if (tvq::euclidHit(p, c.hits, c.rot, c.span)) hit.push_back(p);
    EXPECT_EQ(hit, c.positions) << c.hits << " over " << c.span << " rotated " << c.rot;
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, Euclid,
    ::testing::Values(EuclidCase{16, 4, 0, {0, 4, 8, 12}}, EuclidCase{16, 3, 0, {0, 6, 11}},
                      EuclidCase{16, 4, 1, {1, 5, 9, 13}}, EuclidCase{16, 4, 17, {1, 5, 9, 13}},
                      EuclidCase{16, 4, -1, {3, 7, 11, 15}}, EuclidCase{8, 5, 0, {0, 2, 4, 5, 7}},
                      EuclidCase{12, 16, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                      EuclidCase{4, 0, 3, {0, 1, 2, 3}}, EuclidCase{4, -2, 0, {0, 1, 2, 3}},
                      EuclidCase{1, 1, 0, {0}}));

struct LaneEuclidCase
{
    int first, last, hits, rot;
    bool offBase;
    std::vector<int> sent; // value per beat; step m holds m, base is 0
};

class LaneEuclid : public ::testing::TestWithParam<LaneEuclidCase>
{
};

TEST_P(LaneEuclid, MissesActLikeOffSteps)
{
    const auto& c = GetParam();
    auto s = quiet();
    auto& lane = numberedLane(s, 0, kQuarter);
    lane.first = c.first;
    lane.last = c.last;
    lane.hits = c.hits;
    lane.rot = c.rot;
    lane.offBase = c.offBase;
    Rig rig;
    const Events events = rig.play(s, 0.0, static_cast<long>(c.sent.size()) * 24000, 24000);
    Events expected;
    for (size_t b = 0; b < c.sent.size(); ++b)
        if (c.sent[b] >= 0) expected.push_back(cc(24000.0 * static_cast<double>(b), 1, c.sent[b]));
    EXPECT_EQ(events, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, LaneEuclid,
    ::testing::Values(
        // Span 8 from step 3, 5 hits: positions 0, 2, 4, 5, 7 are steps 3, 5, 7, 8, 10; -1 = nothing sent.
        LaneEuclidCase{3, 10, 5, 0, false, {3, -1, 5, -1, 7, 8, -1, 10, 3}},
        LaneEuclidCase{3, 10, 5, 0, true, {3, 0, 5, 0, 7, 8, 0, 10, 3}},
        LaneEuclidCase{
            1, 16, 4, 1, false, {-1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2}}));

// --- Off steps and de-duplication --------------------------------------------------------------

TEST(OffSteps, HoldKeepsTheValueAndBaseReturnsToIt)
{
    auto s = quiet();
    s.base[kF2Cutoff] = 10;
    playLane(s, 0, kF2Cutoff, {65, 0, 65});
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 18000, 6000), (Events{cc(0, 1, 64)}));
        EXPECT_EQ(rig.engine->stepNow[0], 3) << "off steps still show as playing";
    }
    s.lanes[0].offBase = true;
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 18000, 6000), (Events{cc(0, 1, 64), cc(6000, 1, 10), cc(12000, 1, 64)}));
    }
}

TEST(OffSteps, StepValuesMapOntoZeroTo127AndOutOfRangeValuesClamp)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {1, 128, 500, 2, -7, 64});
    Rig rig;
    // 500 plays as 127, already sent by the step before; -7 is an off step (hold).
    EXPECT_EQ(rig.play(s, 0.0, 36000, 6000),
              (Events{cc(0, 1, 0), cc(6000, 1, 127), cc(18000, 1, 1), cc(30000, 1, 63)}));
}

TEST(Dedup, ARepeatedValueIsNeverResent)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {65, 65, 66, 66, 65});
    Rig rig;
    EXPECT_EQ(rig.play(s, 0.0, 30000, 512), (Events{cc(0, 1, 64), cc(12000, 1, 65), cc(24000, 1, 64)}));
}

// --- Encodings in lanes ------------------------------------------------------------------------

struct LaneEncodingCase
{
    int control;
    int stepValue;
    int channel;
    Event expected;
};

class LaneEncoding : public ::testing::TestWithParam<LaneEncodingCase>
{
};

TEST_P(LaneEncoding, EachControlIsSentInItsOwnMessage)
{
    const auto& c = GetParam();
    auto s = quiet();
    s.channel = c.channel;
    playLane(s, 0, c.control, {c.stepValue});
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 512), Events{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Lanes, LaneEncoding,
                         ::testing::Values(LaneEncodingCase{kF1Cutoff, 65, 1, bend(0, 8192)},
                                           LaneEncodingCase{kF1Cutoff, 128, 1, event(0, 0xE0, 0x00, 0x7F)},
                                           LaneEncodingCase{kF1Cutoff, 1, 1, event(0, 0xE0, 0x00, 0x00)},
                                           LaneEncodingCase{kF1Resonance, 65, 1, pressure(0, 64)},
                                           LaneEncodingCase{6, 100, 1, cc(0, 7, 99)},
                                           LaneEncodingCase{-4, 65, 1, bend(0, 8192)}, // target clamps
                                           LaneEncodingCase{30, 65, 1, cc(0, 19, 64)},
                                           LaneEncodingCase{kF2Cutoff, 65, 0, cc(0, 1, 64)},
                                           LaneEncodingCase{kF2Cutoff, 65, 20, event(0, 0xBF, 1, 64)}));

TEST(Lanes, TwoLanesOnOneControlBothSendLowerLaneFirst)
{
    auto s = quiet();
    playLane(s, 1, kF2Cutoff, {11, 21});
    playLane(s, 3, kF2Cutoff, {51, 61});
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 12000),
              (Events{cc(0, 1, 10), cc(0, 1, 50), cc(6000, 1, 20), cc(6000, 1, 60)}));
}

// --- What the unit holds ------------------------------------------------------------------------

struct OverwrittenCase
{
    const char* what;
    std::function<void(tvq::Snapshot&)> lanes;  // steady values, each lane on every step
    Events first;                               // what the lanes send at the start
    std::function<void(tvq::Snapshot&)> change; // between two steps, 13000 samples in
    Events again;                               // what the lanes send up to the next beat
};

void PrintTo(const OverwrittenCase& c, std::ostream* os)
{
    *os << c.what;
}

class Overwritten : public ::testing::TestWithParam<OverwrittenCase>
{
};

TEST_P(Overwritten, TheLanesOnAControlTheUnitNoLongerHoldsSendTheirValueOnceAtTheirNextStep)
{
    const auto& c = GetParam();
    auto s = quiet();
    c.lanes(s);
    Rig rig;
    ASSERT_EQ(rig.play(s, 0.0, 13000, 500), c.first);
    c.change(s);
    EXPECT_EQ(rig.play(s, 13000 / kSamplesPerBeat, 11000, 500), c.again);
    EXPECT_EQ(rig.play(s, 1.0, 12000, 500), Events{}) << "then repeats are skipped again";
}

const auto steadyF2CutoffAndResonance = [](tvq::Snapshot& s)
{
    playLane(s, 0, kF2Cutoff, {65});    // steady 64
    playLane(s, 1, kF2Resonance, {34}); // steady 33 on another control
};

INSTANTIATE_TEST_SUITE_P(
    UnitHolds, Overwritten,
    ::testing::Values(
        // A base value of F2 Cutoff went out from the message thread: only that control again.
        OverwrittenCase{"a value sent outside the lanes", steadyF2CutoffAndResonance,
                        Events{cc(0, 1, 64), cc(0, 2, 33)},
                        [](tvq::Snapshot& s) { s.outsideSends[kF2Cutoff] += 1; }, Events{cc(18000, 1, 64)}},
        OverwrittenCase{"a value sent outside on a control no lane plays", steadyF2CutoffAndResonance,
                        Events{cc(0, 1, 64), cc(0, 2, 33)},
                        [](tvq::Snapshot& s) { s.outsideSends[kF1Cutoff] += 3; }, Events{}},
        // The unit on channel 3 has heard nothing of it.
        OverwrittenCase{"another channel", [](tvq::Snapshot& s) { playLane(s, 0, kF2Cutoff, {65}); },
                        Events{cc(0, 1, 64)}, [](tvq::Snapshot& s) { s.channel = 3; },
                        Events{event(18000, 0xB2, 1, 64)}},
        // Lane 1 plays the same value every quarter: it is switched off and takes the control
        // back to base at once; lane 0 says 64 again at its next sixteenth.
        OverwrittenCase{"a lane on the same control going back to base",
                        [](tvq::Snapshot& s)
                        {
                            s.base[kF2Cutoff] = 10;
                            playLane(s, 0, kF2Cutoff, {65});
                            playLane(s, 1, kF2Cutoff, {65}, kQuarter);
                        },
                        Events{cc(0, 1, 64), cc(0, 1, 64)}, [](tvq::Snapshot& s) { s.lanes[1].on = false; },
                        Events{cc(13000, 1, 10), cc(18000, 1, 64)}}),
    [](const ::testing::TestParamInfo<OverwrittenCase>& p)
    {
        std::string name;
        for (const char* c = p.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(UnitHolds, TwoLanesOnOneControlEachSendAgainAfterTheOthersLaterValue)
{
    // Lane 0 alternates 10 and 20 every eighth triplet (8000 samples), lane 1 holds 50 every
    // sixteenth (6000). Whatever the block size, after each of lane 0's values lane 1 sends
    // 50 again at its next step, and a step that finds 50 still in force sends nothing.
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21}, 3);
    playLane(s, 1, kF2Cutoff, {51});
    const Events expected{cc(0, 1, 10),     cc(0, 1, 50),     cc(8000, 1, 20),  cc(12000, 1, 50),
                          cc(16000, 1, 10), cc(18000, 1, 50), cc(24000, 1, 20), cc(24000, 1, 50)};
    for (const int blockSize : {512, 700, 4096, 6000})
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 30000, blockSize), expected) << "blocks of " << blockSize;
    }
}

struct SharedStepsCase
{
    const char* name;
    int holding;     // lane that holds 50 every eighth triplet (8000 samples)
    int alternating; // lane that alternates 10 and 20 every sixteenth (6000)
    std::vector<Event> expected;
};

void PrintTo(const SharedStepsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SharedSteps : public ::testing::TestWithParam<SharedStepsCase>
{
};

TEST_P(SharedSteps, EachLaneSendsAgainAtItsFirstStepAfterTheOthersValueWhateverTheBlocks)
{
    // Lanes run one after the other for a whole block, so a lower lane has handled all its
    // steps before a higher one sends at an earlier time. Blocks of 7000 and 20000 end both
    // between and beyond such pairs of steps.
    const auto& c = GetParam();
    auto s = quiet();
    playLane(s, c.holding, kF2Cutoff, {51}, 3);
    playLane(s, c.alternating, kF2Cutoff, {11, 21});
    for (const int blockSize : {512, 4096, 7000, 20000, 36000})
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 36000, blockSize), c.expected) << "blocks of " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    UnitHolds, SharedSteps,
    ::testing::Values(
        // Lane 0 has skipped its 50 at 8000 before lane 1 makes its 10 at 0 and 20 at 6000: 50
        // goes out at 8000 all the same.
        SharedStepsCase{"lowerLaneHolds",
                        0,
                        1,
                        {cc(0, 1, 50), cc(0, 1, 10), cc(6000, 1, 20), cc(8000, 1, 50), cc(12000, 1, 10),
                         cc(16000, 1, 50), cc(18000, 1, 20), cc(24000, 1, 50), cc(24000, 1, 10),
                         cc(30000, 1, 20), cc(32000, 1, 50)}},
        // Lane 0's 20 at 6000, not its last value at 30000, is what lane 1 must answer at 8000.
        SharedStepsCase{"lowerLaneAlternates",
                        1,
                        0,
                        {cc(0, 1, 10), cc(0, 1, 50), cc(6000, 1, 20), cc(8000, 1, 50), cc(12000, 1, 10),
                         cc(16000, 1, 50), cc(18000, 1, 20), cc(24000, 1, 10), cc(24000, 1, 50),
                         cc(30000, 1, 20), cc(32000, 1, 50)}}),
    [](const ::testing::TestParamInfo<SharedStepsCase>& p) { return std::string(p.param.name); });

TEST(UnitHolds, ARepeatedGlidePointSkippedBeforeALaterLaneRanSendsAgainThere)
{
    // Lane 0 glides from 30 to 32 over 100 ms from 24000, a point every 384 samples, most of
    // them repeats; lane 1 alternates 100 and 110 every 32nd (3000) on the same control.
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {31, 33}, kQuarter).glide = 100;
    playLane(s, 1, kF2Cutoff, {101, 111}, k32nd);
    Rig exact;
    const Events reference = exact.play(s, 0.0, 36000, 1);
    // After lane 1's value at 24000 and at 27000, lane 0 says its value at its next point, the
    // repeats 30 at 24384 and 31 at 27072 included.
    const auto has = [&reference](const Event& e)
    { return std::find(reference.begin(), reference.end(), e) != reference.end(); };
    EXPECT_TRUE(has(cc(24384, 1, 30)));
    EXPECT_TRUE(has(cc(27072, 1, 31)));
    EXPECT_FALSE(has(cc(24768, 1, 30))) << "a repeat nobody overwrote stays skipped";
    for (const int blockSize : {512, 700, 4096, 36000})
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 36000, blockSize), reference) << "blocks of " << blockSize;
    }
}

TEST(UnitHolds, PointsBeyondThoseABlockRemembersSendAgainAtTheNextBlocksFirst)
{
    // At 240 bpm lane 0 holds 50 every 32nd (1500), 64 steps in one block of 96000, of which
    // the engine remembers the first 32 (up to 46500). Lane 1 alternates 10 and 20 every beat.
    static_assert(tvq::Engine::kMaxPoints == 32, "the block below holds twice as many steps");
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {51}, k32nd);
    playLane(s, 1, kF2Cutoff, {11, 21}, kQuarter);
    Rig rig;
    rig.bpm = 240.0;
    EXPECT_EQ(rig.block(s, 0.0, 96000),
              (Events{cc(0, 1, 50), cc(0, 1, 10), cc(1500, 1, 50), cc(12000, 1, 20), cc(13500, 1, 50),
                      cc(24000, 1, 10), cc(25500, 1, 50), cc(36000, 1, 20), cc(37500, 1, 50),
                      cc(48000, 1, 10), cc(60000, 1, 20), cc(72000, 1, 10), cc(84000, 1, 20)}))
        << "remembered steps send at once, later ones wait";
    EXPECT_EQ(rig.block(s, 8.0, 1500), (Events{cc(96000, 1, 50), cc(96000, 1, 10)}))
        << "the lane's value again at its next block's first step";
}

TEST(UnitHolds, HeldControlsAreThoseOfSwitchedOnLanesThatHaveSentWhilePlaying)
{
    using Lanes = std::function<void(tvq::Snapshot&)>;
    const Lanes oneLane = [](tvq::Snapshot& s) { playLane(s, 0, kF2Cutoff, {11, 21}); };
    struct Case
    {
        const char* what;
        Lanes first, then; // each plays past a sixteenth's step
        bool playing;
        std::uint32_t held;
    };
    const Case cases[] = {
        {"one lane playing", oneLane, oneLane, true, 1u << kF2Cutoff},
        {"two lanes", oneLane,
         [](tvq::Snapshot& s)
         {
             playLane(s, 0, kF1Cutoff, {11, 21});
             playLane(s, 2, kF2Resonance, {5});
         },
         true, 1u << kF1Cutoff | 1u << kF2Resonance},
        {"a lane holding its last value on off steps", oneLane,
         [](tvq::Snapshot& s) {
             playLane(s, 0, kF2Cutoff, {0, 0});
         },
         true, 1u << kF2Cutoff},
        {"a lane that has sent nothing yet",
         [](tvq::Snapshot& s) {
             playLane(s, 0, kF2Cutoff, {0, 0});
         },
         [](tvq::Snapshot& s) {
             playLane(s, 0, kF2Cutoff, {0, 0});
         },
         true, 0},
        {"stopped", oneLane, oneLane, false, 0},
        {"switched off", oneLane,
         [](tvq::Snapshot& s) {
             playLane(s, 0, kF2Cutoff, {11, 21}).on = false;
         },
         true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto first = quiet();
        c.first(first);
        auto then = quiet();
        c.then(then);
        Rig rig;
        EXPECT_EQ(rig.engine->heldControls(), 0u) << "before anything played";
        rig.play(first, 0.0, 7000, 3500);
        rig.block(then, 7000 / kSamplesPerBeat, 3500, c.playing);
        rig.block(then, 10500 / kSamplesPerBeat, 3500, c.playing);
        EXPECT_EQ(rig.engine->heldControls(), c.held);
    }
}

// --- Glide -------------------------------------------------------------------------------------

/** Lane 0 alternates between value 0 and value 127 every beat with a 100 ms glide. */
tvq::Snapshot glidingLane(int control)
{
    auto s = quiet();
    playLane(s, 0, control, {1, 128}, kQuarter).glide = 100;
    return s;
}

TEST(Glide, PointsEveryEightMsFromTheStepToExactlyTheTarget)
{
    // Value 20 on the first beat; on the second, at 24000, 100 with a 100 ms glide: 4800
    // samples, a point every 384.
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {21, 101}, kQuarter).glide = 100;
    Rig whole;
    const Events reference = whole.play(s, 0.0, 48000, 48000);
    ASSERT_GE(reference.size(), 2u);
    EXPECT_EQ(reference.front(), cc(0, 1, 20)) << "the first step has nothing to glide from";
    const Events glide(reference.begin() + 1, reference.end());
    // The point at the step itself says the value already there, 20, and is not sent.
    for (size_t i = 0; i < glide.size(); ++i)
    {
        SCOPED_TRACE(glide[i]);
        EXPECT_EQ(glide[i].bytes[1], 1);
        EXPECT_DOUBLE_EQ(glide[i].at, 24000.0 + 384.0 * static_cast<double>(i + 1)) << "a point every 8 ms";
        if (i > 0) EXPECT_GT(glide[i].bytes[2], glide[i - 1].bytes[2]) << "rising all the way";
        // A straight line from the value before, 20 at the step, to 100 at the glide's end.
        const double line = 20.0 + 80.0 * std::min(1.0, (glide[i].at - 24000.0) / 4800.0);
        EXPECT_NEAR(glide[i].bytes[2], line, 1.0);
    }
    EXPECT_EQ(glide.back(), cc(24000 + 4992, 1, 100))
        << "the first point at or after the glide's length carries the target exactly, and is the last";
    for (int blockSize : {512, 4096, 384, 100})
    {
        Rig rig;
        EXPECT_EQ(rig.play(s, 0.0, 48000, blockSize), reference) << "blocks of " << blockSize;
    }
}

TEST(Glide, PitchBendPointsUseTheLowSevenBits)
{
    auto s = quiet();
    playLane(s, 0, kF1Cutoff, {1, 2}, kQuarter).glide = 100; // from value 0 to value 1
    Rig rig;
    const Events events = rig.play(s, 0.0, 48000, 512);
    ASSERT_EQ(events.size(), 14u);
    EXPECT_EQ(events[0], bend(0, 0));
    EXPECT_EQ(events[1], bend(24384, 10)); // 0.08 of the way: round(0.08 * 128)
    EXPECT_EQ(events[13], bend(28992, 128));
}

TEST(Glide, ANewStepGlidesOnFromWhereTheLastGlideGot)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {1, 128, 1}).glide = 200; // 9600 samples, longer than a step
    Rig rig;
    const Events events = rig.play(s, 0.0, 12500, 512);
    // Up from 0 towards 127 until the third step at 12000, where 5760/9600 of the way is 76.2 ...
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], cc(11760, 1, 76));
    // ... then down from 76.2: its first point repeats 76 and is dropped, the next is 73.
    EXPECT_EQ(events.back(), cc(12384, 1, 73));
}

TEST(Glide, OffStepsOnHoldLetARunningGlideFinish)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {1, 128, 0}).glide = 200;
    Rig rig;
    const Events events = rig.play(s, 0.0, 18000, 512); // step 3, at 12000, is off
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), cc(6000 + 384 * 25, 1, 127)); // 9600 samples = exactly 25 points
}

TEST(Glide, ZeroGlideJumpsAndTheFirstStepNeverGlides)
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {101, 11}).glide = 0;
    Rig rig;
    EXPECT_EQ(rig.play(s, 0.0, 12000, 512), (Events{cc(0, 1, 100), cc(6000, 1, 10)}));

    s.lanes[0].glide = 50;
    Rig fresh;
    const Events events = fresh.play(s, 0.0, 6000, 512);
    EXPECT_EQ(events, (Events{cc(0, 1, 100)})) << "nothing to glide from on the first step";
}

TEST(Glide, AStopEndsARunningGlide)
{
    // A 1 s glide from 0 up to 127 starts on the second beat; the host stops 2000 samples in.
    for (bool returnToBase : {true, false})
    {
        SCOPED_TRACE(returnToBase ? "back to base" : "holding");
        auto s = glidingLane(kF2Cutoff);
        s.lanes[0].glide = 1000;
        s.base[kF2Cutoff] = 50;
        s.returnToBase = returnToBase;
        Rig rig;
        const auto played = rig.play(s, 0.0, 26000, 500);
        ASSERT_GT(played.size(), 2u) << "the glide is running";
        const Events stopBlock = rig.block(s, 26000 / kSamplesPerBeat, 500, false);
        EXPECT_EQ(stopBlock, returnToBase ? Events{cc(26000, 1, 50)} : Events{});
        for (int b = 1; b < 200; ++b)
            ASSERT_TRUE(rig.block(s, 0.0, 500, false).empty()) << "a glide point after the stop";
    }
}

TEST(Glide, LoopingBackMidGlideGlidesFromWhereItGotToTheLoopsStep)
{
    // A 1 s glide from 0 up to 127 starts on the second beat; 6000 samples in, the host loops
    // back to position 0, whose step is 0 again.
    auto s = glidingLane(kF2Cutoff);
    s.lanes[0].glide = 1000;
    for (int blockSize : {500, 1000, 6000})
    {
        SCOPED_TRACE(blockSize);
        Rig rig;
        const auto before = rig.play(s, 0.0, 30000, blockSize);
        ASSERT_FALSE(before.empty());
        const int reached = before.back().bytes[2];
        ASSERT_GT(reached, 5) << "the glide was on its way up";
        std::vector<Event> after;
        for (long done = 0; done < 24000; done += blockSize)
        {
            const auto events = rig.block(s, done / kSamplesPerBeat, blockSize);
            after.insert(after.end(), events.begin(), events.end());
        }
        ASSERT_FALSE(after.empty()) << "the glide down to the loop's step";
        int last = reached;
        for (const auto& e : after)
        {
            EXPECT_LE(e.bytes[2], last) << e << ": the old glide went on up";
            last = e.bytes[2];
        }
        EXPECT_LT(last, reached);
    }
}

// --- Switching and retargeting -----------------------------------------------------------------

struct SwitchOffCase
{
    bool returnToBase;
    std::vector<int> steps;
    bool sendsBase;
};

class SwitchOff : public ::testing::TestWithParam<SwitchOffCase>
{
};

TEST_P(SwitchOff, ReturnsToBaseOnceAtTheNextBlocksStart)
{
    const auto& c = GetParam();
    auto s = quiet();
    s.returnToBase = c.returnToBase;
    s.base[kF2Cutoff] = 5;
    playLane(s, 0, kF2Cutoff, c.steps);
    Rig rig;
    rig.play(s, 0.0, 8000, 4000);

    s.lanes[0].on = false;
    const Events expected = c.sendsBase ? Events{cc(8000, 1, 5)} : Events{};
    EXPECT_EQ(rig.block(s, 8000 / 24000.0, 4000), expected);
    EXPECT_EQ(rig.engine->stepNow[0], 0);
    EXPECT_EQ(rig.block(s, 12000 / 24000.0, 4000), Events{});
    EXPECT_EQ(rig.engine->stepNow[0], 0);

    // Back on: a clean memory, so the next step is sent even with the same value.
    s.lanes[0].on = true;
    const Events back = rig.block(s, 16000 / 24000.0, 4000);
    const Events again = c.steps[0] > 0 ? Events{cc(18000, 1, c.steps[0] - 1)} : Events{};
    EXPECT_EQ(back, again);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, SwitchOff,
    ::testing::Values(SwitchOffCase{true, {11, 11}, true}, SwitchOffCase{false, {11, 11}, false},
                      SwitchOffCase{true, {0, 0}, false})); // never sent: nothing to undo

TEST(Retarget, OldControlReturnsAtOnceNewOneWaitsForItsStep)
{
    auto s = quiet();
    s.base[kF2Cutoff] = 5;
    playLane(s, 0, kF2Cutoff, {11, 21});
    Rig rig;
    EXPECT_EQ(rig.play(s, 0.0, 8000, 4000), (Events{cc(0, 1, 10), cc(6000, 1, 20)}));

    s.lanes[0].target = kF2Resonance;
    EXPECT_EQ(rig.block(s, 8000 / 24000.0, 4000), (Events{cc(8000, 1, 5)}));
    EXPECT_EQ(rig.block(s, 0.5, 4000), (Events{cc(12000, 2, 10)}));
    EXPECT_EQ(rig.engine->run[0].control, kF2Resonance);
}

TEST(Retarget, OnAJumpTheNewControlStartsAtOnce)
{
    auto s = quiet();
    s.base[kF2Cutoff] = 5;
    playLane(s, 0, kF2Cutoff, {11, 21});
    Rig rig;
    rig.play(s, 0.0, 8000, 4000);

    s.lanes[0].target = kF2Resonance;
    EXPECT_EQ(rig.block(s, 0.0, 4000), (Events{cc(8000, 1, 5), cc(8000, 2, 10)}));
}

// --- Rate changes ------------------------------------------------------------------------------

struct RateChangeCase
{
    int from, to;
    double firstStepAt; // position of the first step played at the new rate
    int firstStep;
};

class RateChange : public ::testing::TestWithParam<RateChangeCase>
{
};

TEST_P(RateChange, SteppingGoesOnFromTheCurrentPosition)
{
    const auto& c = GetParam();
    auto s = quiet();
    numberedLane(s, 0, c.from);
    Rig rig;
    rig.play(s, 0.0, 41 * 2400, 2400); // up to position 4.1

    s.lanes[0].rate = c.to;
    Events events;
    for (int b = 41; b < 71; ++b) // on to 7.1, no jump
    {
        const Events e = rig.block(s, b * 0.1, 2400);
        events.insert(events.end(), e.begin(), e.end());
    }
    ASSERT_FALSE(events.empty()) << "the lane went silent after the rate change";
    EXPECT_EQ(events.front(), cc(beatAt(c.firstStepAt), 1, c.firstStep));
    const double stepBeats = tvq::rateBeats(c.to);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_NEAR(events[i].at, beatAt(c.firstStepAt + stepBeats * static_cast<double>(i)), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, RateChange,
    ::testing::Values(
        // 1/16 to 1/4 at 4.1: the step at 4.0 is not replayed; the next one, index 5, plays at 5.0.
        RateChangeCase{k16th, kQuarter, 5.0, 6},
        // 1/4 to 1/16: the next sixteenth at 4.25 is index 17, step 2.
        RateChangeCase{kQuarter, k16th, 4.25, 2}, RateChangeCase{k16th, k8th, 4.5, 10}));

TEST(RateChange, ARateChangeOnAStepBoundaryPlaysThatStep)
{
    auto s = quiet();
    numberedLane(s, 0, k16th);
    Rig rig;
    rig.play(s, 0.0, 4 * 24000, 6000);
    s.lanes[0].rate = kQuarter;
    EXPECT_EQ(rig.block(s, 4.0, 6000), (Events{cc(96000, 1, 5)}));
    EXPECT_EQ(rig.engine->stepNow[0], 5);
}

} // namespace
