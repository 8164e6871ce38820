// Groove: chance, conditions, swing and ratchets. The expectations come from the rules as a user
// reads them: a pass is one cycle of the row, swing delays every second step by a share of the
// step pair, a ratchet spreads its hits evenly over its step. Every decision belongs to the song
// position, so the same bars play the same at any block size, after a relocation and round a loop.

#include "engine/EngineTestSupport.h"

#include <functional>
#include <map>
#include <set>

namespace
{
using namespace tvqtest;
using Events = std::vector<Event>;

constexpr int kAdsrOn = 72 + 6; // the note an "on" pad fires on the ADSR with C4 = 72
constexpr double kGate = 960.0; // 20 ms at 48 kHz
constexpr double kSixteenth = 6000.0;

/** Sample times of the note-ons of one note. */
std::vector<double> onTimes(const Events& events, int note = kAdsrOn)
{
    std::vector<double> at;
    for (const auto& e : only(events, 0x90))
        if (e.bytes[1] == note) at.push_back(e.at);
    return at;
}

/** Which of `count` steps of `stepSamples` each (from sample 0) had a note-on at their start. */
std::vector<bool> stepsFired(const Events& events, int count, double stepSamples)
{
    std::vector<bool> fired(static_cast<size_t>(count), false);
    for (double at : onTimes(events))
    {
        const auto k = static_cast<long>(std::lround(at / stepSamples));
        if (k >= 0 && k < count && std::abs(at - k * stepSamples) < 1.0e-6)
            fired[static_cast<size_t>(k)] = true;
    }
    return fired;
}

/** A lane stepping through four values at 1/16, its off steps going back to base value 0, so
    that every step says whether it played: 10, 20, 30, 40 when it did, 0 when it did not. */
tvq::LaneSnap& fourStepLane(tvq::Snapshot& s, tvq::Direction dir = tvq::Direction::forward)
{
    auto& lane = playLane(s, 0, kF2Cutoff, {11, 21, 31, 41});
    lane.offBase = true;
    lane.dir = dir;
    return lane;
}

/** The value a lane's control holds at each step boundary, one entry per step. */
std::vector<int> heldAtSteps(const Events& events, int count, double stepSamples)
{
    std::vector<int> held;
    int value = -1;
    size_t next = 0;
    for (int k = 0; k < count; ++k)
    {
        while (next < events.size() && events[next].at <= k * stepSamples + 1.0e-6)
            value = events[next++].bytes[2];
        held.push_back(value);
    }
    return held;
}

// --- Conditions --------------------------------------------------------------------------------

struct ConditionCase
{
    tvq::Condition condition;
    std::set<int> passes; // 1-based passes of the first eight that play
};

void PrintTo(const ConditionCase& c, std::ostream* os)
{
    *os << tvq::conditionNames()[tvq::choiceOf(c.condition)];
}

class Conditions : public ::testing::TestWithParam<ConditionCase>
{
};

const ConditionCase kConditionCases[] = {
    {tvq::Condition::always, {1, 2, 3, 4, 5, 6, 7, 8}},
    {tvq::Condition::firstOfTwo, {1, 3, 5, 7}},
    {tvq::Condition::secondOfTwo, {2, 4, 6, 8}},
    {tvq::Condition::firstOfFour, {1, 5}},
    {tvq::Condition::secondOfFour, {2, 6}},
    {tvq::Condition::thirdOfFour, {3, 7}},
    {tvq::Condition::fourthOfFour, {4, 8}},
    {tvq::Condition::notFirst, {2, 3, 4, 5, 6, 7, 8}},
    {tvq::Condition::firstOnly, {1}},
};

TEST_P(Conditions, TheTriggerRowPlaysOnlyItsPassesOfEight)
{
    // Four pads, all on: a pass is four sixteenths.
    auto s = quiet();
    playTrig(s, {kOn, kOn, kOn, kOn}).condition = GetParam().condition;
    Rig rig;
    const auto fired = stepsFired(rig.play(s, 0.0, 32 * 6000, 512), 32, kSixteenth);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(fired[static_cast<size_t>(k)], GetParam().passes.count(k / 4 + 1) == 1)
            << "step index " << k;
}

TEST_P(Conditions, ALaneCountsPassesAsItsDirectionCycles)
{
    // Forward over four steps: a pass is four steps; bounce over four: 1 2 3 4 3 2, six steps.
    for (auto [dir, perPass] : {std::pair{tvq::Direction::forward, 4}, std::pair{tvq::Direction::bounce, 6}})
    {
        SCOPED_TRACE(perPass);
        auto s = quiet();
        fourStepLane(s, dir).condition = GetParam().condition;
        Rig rig;
        const auto held = heldAtSteps(rig.play(s, 0.0, 8L * perPass * 6000, 1000), 8 * perPass, kSixteenth);
        for (int k = 0; k < 8 * perPass; ++k)
        {
            const bool plays = GetParam().passes.count(k / perPass + 1) == 1;
            if (plays)
                EXPECT_GT(held[static_cast<size_t>(k)], 0) << "step index " << k;
            else
                EXPECT_EQ(held[static_cast<size_t>(k)], 0) << "step index " << k << " goes back to base";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Groove, Conditions, ::testing::ValuesIn(kConditionCases));

TEST(Conditions, PassesRunFromTheRowsStartStepToItsEndStep)
{
    // Steps 3 to 6 of a longer lane: four steps a pass, whatever the length.
    auto s = quiet();
    auto& lane = playLane(s, 0, kF2Cutoff, {11, 21, 31, 41, 51, 61, 71, 81});
    lane.first = 3;
    lane.last = 6;
    lane.offBase = true;
    lane.condition = tvq::Condition::secondOfTwo;
    Rig rig;
    const auto held = heldAtSteps(rig.play(s, 0.0, 16 * 6000, 512), 16, kSixteenth);
    EXPECT_EQ(held, (std::vector<int>{0, 0, 0, 0, 30, 40, 50, 60, 0, 0, 0, 0, 30, 40, 50, 60}));
}

// --- Chance ------------------------------------------------------------------------------------

/** How many of `count` sixteenths a trigger row of "on" pads fires. */
int firedOf(const tvq::Snapshot& s, int count)
{
    Rig rig;
    const auto fired = stepsFired(rig.play(s, 0.0, count * 6000L, 4096), count, kSixteenth);
    return static_cast<int>(std::count(fired.begin(), fired.end(), true));
}

struct ChanceCase
{
    int rowChance;
    int padChance;
    int least, most; // steps fired out of 400: far outside what chance allows otherwise
};

void PrintTo(const ChanceCase& c, std::ostream* os)
{
    *os << "row " << c.rowChance << " %, pads " << c.padChance << " %";
}

class Chance : public ::testing::TestWithParam<ChanceCase>
{
};

TEST_P(Chance, FiresItsShareOfTheSteps)
{
    const auto& c = GetParam();
    for (std::uint32_t seed : {0u, 1u, 77u, 0xDEADBEEFu})
    {
        auto s = quiet();
        auto& t = playTrig(s, std::vector<int>(16, kOn));
        t.chance = c.rowChance;
        t.padChance.fill(c.padChance);
        t.seed = seed;
        const int fired = firedOf(s, 400);
        EXPECT_GE(fired, c.least) << "seed " << seed;
        EXPECT_LE(fired, c.most) << "seed " << seed;
    }
}

// Bounds about five standard deviations wide.
INSTANTIATE_TEST_SUITE_P(Groove, Chance,
                         ::testing::Values(ChanceCase{100, 100, 400, 400}, ChanceCase{0, 100, 0, 0},
                                           ChanceCase{100, 0, 0, 0}, ChanceCase{50, 100, 150, 250},
                                           ChanceCase{100, 50, 150, 250}, ChanceCase{100, 25, 55, 145},
                                           ChanceCase{100, 75, 255, 345}, ChanceCase{50, 50, 55, 145}));

TEST(Chance, ALaneStepLeftOutIsAnOffStep)
{
    // Hold: nothing is sent for a step left out. Base: the base value is.
    for (bool offBase : {false, true})
    {
        auto s = quiet();
        s.base[kF2Cutoff] = 5;
        auto& lane = playLane(s, 0, kF2Cutoff, {11, 21, 31, 41, 51, 61, 71, 81});
        lane.offBase = offBase;
        lane.chance = 50;
        lane.seed = 3;
        Rig rig;
        const Events events = rig.play(s, 0.0, 64 * 6000, 512);
        const auto held = heldAtSteps(events, 64, kSixteenth);
        int left = 0;
        for (int k = 1; k < 64; ++k)
        {
            const int own = 10 * (k % 8 + 1);
            const int h = held[static_cast<size_t>(k)];
            if (h == own) continue;
            ++left;
            EXPECT_EQ(h, offBase ? 5 : held[static_cast<size_t>(k - 1)]) << "step index " << k;
        }
        EXPECT_GT(left, 10) << "about half the steps are left out";
        EXPECT_LT(left, 54);
    }
}

TEST(Chance, SameSeedSameStepsOtherSeedOrRowOthers)
{
    auto s = quiet();
    auto& t = playTrig(s, std::vector<int>(16, kOn));
    t.chance = 50;
    t.seed = 42;
    Rig a, b;
    const auto first = stepsFired(a.play(s, 0.0, 128 * 6000, 512), 128, kSixteenth);
    EXPECT_EQ(stepsFired(b.play(s, 0.0, 128 * 6000, 333), 128, kSixteenth), first) << "the same every time";

    t.seed = 43;
    Rig c;
    EXPECT_NE(stepsFired(c.play(s, 0.0, 128 * 6000, 512), 128, kSixteenth), first) << "another seed";

    // Two lanes with the same settings and seed still draw differently.
    auto lanes = quiet();
    for (int l = 0; l < 2; ++l)
    {
        auto& lane = playLane(lanes, l, l == 0 ? kF2Cutoff : kF2Resonance, {11, 21, 31, 41});
        lane.offBase = true;
        lane.chance = 50;
        lane.seed = 42;
    }
    Rig d;
    const Events both = d.play(lanes, 0.0, 128 * 6000, 512);
    Events laneA, laneB;
    for (const auto& e : both)
        (e.bytes[1] == 1 ? laneA : laneB).push_back(e);
    EXPECT_NE(heldAtSteps(laneA, 128, kSixteenth), heldAtSteps(laneB, 128, kSixteenth));
}

TEST(Chance, TheSeedChangesNothingWhileEveryStepIsCertain)
{
    auto withSeed = [](std::uint32_t seed)
    {
        auto s = quiet();
        auto& lane = fourStepLane(s);
        lane.seed = seed;
        auto& t = playTrig(s, {kOn, kFast, kCut, kOn});
        t.seed = seed;
        t.padChance[1] = 100;
        Rig rig;
        return rig.play(s, 0.0, 48000, 512);
    };
    const Events reference = withSeed(0);
    for (std::uint32_t seed : {1u, 99u, 0xFFFFFFFFu})
        EXPECT_EQ(withSeed(seed), reference) << seed;
}

// --- Swing -------------------------------------------------------------------------------------

struct SwingCase
{
    int swing;
    double late; // samples the odd sixteenths come late at 120 bpm, 48 kHz
};

void PrintTo(const SwingCase& c, std::ostream* os)
{
    *os << c.swing << " %";
}

class Swing : public ::testing::TestWithParam<SwingCase>
{
};

TEST_P(Swing, DelaysEverySecondStepByItsShareOfThePair)
{
    // The pair of sixteenths is 12000 samples: (swing - 50) % of it.
    const auto& c = GetParam();
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41}).swing = c.swing;
    playTrig(s, {kOn, kOn, kOn, kOn}).swing = c.swing;
    for (int blockSize : {512, 4096})
    {
        Rig rig;
        const Events events = rig.play(s, 0.0, 8 * 6000, blockSize);
        Events lane, ons;
        for (int k = 0; k < 8; ++k)
        {
            const double at = k * kSixteenth + (k % 2 == 1 ? c.late : 0.0);
            lane.push_back(cc(at, 1, 10 * (k % 4 + 1)));
            ons.push_back(on(at, kAdsrOn));
        }
        EXPECT_EQ(only(events, 0xB0), lane) << "blocks of " << blockSize;
        EXPECT_EQ(only(events, 0x90), ons) << "blocks of " << blockSize;
    }
}

TEST_P(Swing, AGlideStartsAtTheSwungStep)
{
    // 30 ms glide, 1440 samples: points every 384 from the step, the last one on the target.
    const auto& c = GetParam();
    auto s = quiet();
    auto& lane = playLane(s, 0, kF2Cutoff, {1, 101});
    lane.glide = 30;
    lane.swing = c.swing;
    Rig rig;
    const Events events = rig.play(s, 0.0, 12000, 700);
    Events expected{cc(0, 1, 0)};
    for (int j = 1; j <= 4; ++j)
        expected.push_back(cc(kSixteenth + c.late + 384 * j, 1,
                              static_cast<int>(std::lround(100.0 * std::min(1.0, 384.0 * j / 1440.0)))));
    EXPECT_EQ(events, expected);
}

INSTANTIATE_TEST_SUITE_P(Groove, Swing,
                         ::testing::Values(SwingCase{50, 0.0}, SwingCase{66, 1920.0}, SwingCase{75, 3000.0}));

TEST(Swing, ARelocationBetweenAStraightSlotAndItsSwungStepPlaysTheStepBefore)
{
    // At 75 % the odd step starts at 1.5 sixteenths: a relocation to 1.25 sixteenths is still
    // inside step 1 (value 10), which plays at once; step 2 comes at its swung time, step 3 on
    // its grid.
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {11, 21, 31, 41}).swing = 75;
    Rig rig;
    const Events events = rig.play(s, 0.3125, 6000, 500);
    EXPECT_EQ(events, (Events{cc(0, 1, 10), cc(1500, 1, 20), cc(4500, 1, 30)}));
}

// --- Ratchets ----------------------------------------------------------------------------------

struct RatchetCase
{
    int rate;
    int hits;
    double bpm;
};

void PrintTo(const RatchetCase& c, std::ostream* os)
{
    *os << c.hits << " hits at " << tvq::rateNames()[c.rate] << ", " << c.bpm << " bpm";
}

class Ratchets : public ::testing::TestWithParam<RatchetCase>
{
};

TEST_P(Ratchets, FireEvenlyWithinTheStepAndNeverOverlap)
{
    // One "on" pad every second step: its hits spread over its step; each gate is 20 ms, ending
    // at the next hit when that comes sooner.
    const auto& c = GetParam();
    auto s = quiet();
    playTrig(s, {kOn, kOff}, c.rate).ratchets[0] = c.hits;
    Rig rig;
    rig.bpm = c.bpm;
    const double step = tvq::rateBeats(c.rate) * rig.samplesPerBeat();
    std::vector<double> hits;
    for (int k = 0; k < 8; k += 2)
        for (int h = 0; h < c.hits; ++h)
            hits.push_back(k * step + h * step / c.hits);

    Events expected;
    double open = -1.0; // when the sounding note's gate ends
    for (double at : hits)
    {
        if (open >= 0.0 && open <= at) expected.push_back(off(open, kAdsrOn));
        if (open > at) expected.push_back(off(at, kAdsrOn));
        expected.push_back(on(at, kAdsrOn));
        open = at + kGate;
    }
    expected.push_back(off(open, kAdsrOn));
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });

    for (int blockSize : {32, 512, 4096})
    {
        Rig r;
        r.bpm = c.bpm;
        EXPECT_EQ(r.play(s, 0.0, static_cast<long>(8 * step), blockSize), expected)
            << "blocks of " << blockSize;
    }
}

std::vector<RatchetCase> ratchetCases()
{
    std::vector<RatchetCase> cases;
    for (double bpm : {120.0, 300.0})
        for (int rate = 0; rate < tvq::kRates; ++rate)
            for (int hits = 1; hits <= tvq::kMaxRatchets; ++hits)
                cases.push_back({rate, hits, bpm});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Groove, Ratchets, ::testing::ValuesIn(ratchetCases()),
                         [](const ::testing::TestParamInfo<RatchetCase>& p)
                         {
                             return "rate" + std::to_string(p.param.rate) + "x" +
                                    std::to_string(p.param.hits) + "at" +
                                    std::to_string(static_cast<int>(p.param.bpm));
                         });

TEST(Ratchets, SpreadOverTheSwungStep)
{
    // 75 %: the even sixteenth lasts 9000 samples, the odd one 3000; three hits each.
    auto s = quiet();
    auto& t = playTrig(s, {kOn, kOn});
    t.swing = 75;
    t.ratchets[0] = t.ratchets[1] = 3;
    Rig rig;
    const auto at = onTimes(rig.play(s, 0.0, 12000, 512));
    EXPECT_EQ(at, (std::vector<double>{0, 3000, 6000, 9000, 10000, 11000}));
}

TEST(Ratchets, HitsAfterARelocationIntoTheStepStillFire)
{
    // Four hits over a quarter note, 6000 apart; starting halfway into it plays the last two.
    auto s = quiet();
    playTrig(s, {kOn}, kQuarter).ratchets[0] = 4;
    Rig rig;
    EXPECT_EQ(onTimes(rig.play(s, 0.5, 12000, 512)), (std::vector<double>{0, 6000}));
}

TEST(Ratchets, ALaterHitWaitsForItsBlockAndAStopCancelsTheRest)
{
    auto s = quiet();
    playTrig(s, {kOn}, kQuarter).ratchets[0] = 2; // hits at 0 and 12000
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 1000), (Events{on(0, kAdsrOn), off(kGate, kAdsrOn)}));
    EXPECT_EQ(rig.block(s, 1000 / kSamplesPerBeat, 11000), Events{});
    EXPECT_EQ(rig.block(s, 0.5, 100), (Events{on(12000, kAdsrOn)}));
    // Stopped inside the gate: the note closes at once and no hit follows.
    EXPECT_EQ(rig.block(s, 0.0, 100, false), (Events{off(12100, kAdsrOn)}));
    EXPECT_EQ(rig.block(s, 0.0, 48000, false), Events{});
}

// --- Out-of-range settings ---------------------------------------------------------------------

TEST(GrooveValues, OutOfRangeSettingsPlayAsTheNearestInRange)
{
    struct Case
    {
        const char* what;
        std::function<void(tvq::Snapshot&, int)> set; // 0: out of range, 1: the nearest in range
    };
    const Case cases[] = {
        {"chance above 100",
         [](tvq::Snapshot& s, int in) { s.trig.chance = s.lanes[0].chance = in ? 100 : 250; }},
        {"chance below 0", [](tvq::Snapshot& s, int in) { s.trig.chance = s.lanes[0].chance = in ? 0 : -7; }},
        {"pad chance", [](tvq::Snapshot& s, int in) { s.trig.padChance.fill(in ? 100 : 1000); }},
        {"swing above 75", [](tvq::Snapshot& s, int in) { s.trig.swing = s.lanes[0].swing = in ? 75 : 99; }},
        {"swing below 50", [](tvq::Snapshot& s, int in) { s.trig.swing = s.lanes[0].swing = in ? 50 : -20; }},
        {"ratchets above 4", [](tvq::Snapshot& s, int in) { s.trig.ratchets.fill(in ? 4 : 12); }},
        {"ratchets below 1", [](tvq::Snapshot& s, int in) { s.trig.ratchets.fill(in ? 1 : -3); }},
        {"an unknown condition", [](tvq::Snapshot& s, int in)
         { s.trig.condition = s.lanes[0].condition = in ? tvq::Condition::always : tvq::Condition{42}; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Events played[2];
        for (int in = 0; in < 2; ++in)
        {
            auto s = quiet();
            fourStepLane(s).seed = 5;
            playTrig(s, {kOn, kFast, kOff, kCut}).seed = 5;
            s.trig.chance = s.lanes[0].chance = 60;
            c.set(s, in);
            Rig rig;
            played[in] = rig.play(s, 0.0, 96000, 512);
        }
        EXPECT_EQ(played[0], played[1]);
    }
}

// --- The same song position plays the same -----------------------------------------------------

/** Every groove feature at once: chance, conditions and swing on every row, ratchets and pad
    chances on the trigger row, glides, euclid, directions and bar restarts. One pattern seed. */
tvq::Snapshot groovedScene(std::uint32_t seed = 2024)
{
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    s.base = {40, 3, 20, 0, 0, 0, 127, 63, 63, 63, 63, 63};

    auto& a = playLane(s, 0, kF1Cutoff, {1, 128, 40, 0, 90, 7, 64, 100}, k16th);
    a.dir = tvq::Direction::random;
    a.glide = 30;
    a.swing = 66;
    a.chance = 70;

    auto& b = playLane(s, 1, kF2Cutoff, {10, 20, 30, 40, 50, 60, 70, 80}, k8th);
    b.hits = 5;
    b.rot = 2;
    b.offBase = true;
    b.chance = 50;
    b.condition = tvq::Condition::firstOfTwo;
    b.swing = 75;

    auto& c = playLane(s, 2, kF1Resonance, {0, 0, 5, 50, 0, 100, 128, 1, 77, 33, 66}, k32nd);
    c.first = 11;
    c.last = 3;
    c.dir = tvq::Direction::bounce;
    c.offBase = true;
    c.chance = 80;
    c.condition = tvq::Condition::thirdOfFour;
    c.swing = 58;

    auto& d = playLane(s, 3, 9, {128, 1, 64, 1}, 3); // 1/8T
    d.dir = tvq::Direction::backward;
    d.glide = 20;
    d.offBase = true;
    d.swing = 70;
    d.chance = 90;
    d.condition = tvq::Condition::notFirst;

    auto& t =
        playTrig(s, {kOn, kOff, kFast, kCut, kOn, kOn, kOff, kCut, kFast, kOff, kOn, kCut}, k16th, kBoth);
    t.length = 16;
    t.swing = 62;
    t.chance = 85;
    const int ratchets[] = {1, 2, 3, 4, 1, 3, 1, 2, 4, 1, 2, 1};
    const int chances[] = {100, 75, 50, 25, 100, 100, 75, 50, 100, 25, 75, 100};
    for (size_t i = 0; i < 12; ++i)
    {
        t.ratchets[i] = ratchets[i];
        t.padChance[i] = chances[i];
    }
    for (auto& lane : s.lanes)
        lane.seed = seed;
    t.seed = seed;
    return s;
}

constexpr long kEightBars = 32 * 24000L;

TEST(SongPosition, TheSameBarsPlayTheSameAtEveryBlockSize)
{
    const auto s = groovedScene();
    Rig reference;
    const Events expected = reference.play(s, 0.0, kEightBars, 32);
    ASSERT_GT(only(expected, 0x90).size(), 200u);
    for (int blockSize : {33, 64, 100, 500, 512, 1000, 2048, 4096})
    {
        Rig rig;
        EXPECT_EQ(firstDifference(expected, rig.play(s, 0.0, kEightBars, blockSize)), "") << blockSize;
    }
    // Blocks of every size in turn.
    Rig mixed;
    Events all;
    std::uint32_t state = 12345;
    for (long done = 0; done < kEightBars;)
    {
        state = state * 1664525u + 1013904223u;
        const int n = static_cast<int>(std::min<long>(32 + state % 4065, kEightBars - done));
        const auto e = mixed.block(s, done / kSamplesPerBeat, n);
        all.insert(all.end(), e.begin(), e.end());
        done += n;
    }
    EXPECT_EQ(firstDifference(expected, all), "");
}

/** The events of `events` from sample `start` on, moved by `shift` samples. */
Events from(const Events& events, double start, double shift = 0.0)
{
    Events kept;
    for (auto e : events)
        if (e.at + shift >= start - 1.0e-6)
        {
            e.at += shift;
            kept.push_back(e);
        }
    return kept;
}

TEST(SongPosition, ARelocationToABarPlaysItAsTheFirstPassDid)
{
    // The pads from the bar line on; everything once each lane has played its first step there
    // (before it, a lane's glide and held value still carry what played before the bar).
    const auto s = groovedScene();
    Rig whole;
    const Events expected = whole.play(s, 0.0, kEightBars, 512);
    for (int bar = 1; bar < 8; ++bar)
    {
        SCOPED_TRACE("bar " + std::to_string(bar + 1));
        const double at = bar * 4 * kSamplesPerBeat;
        Rig rig;
        const Events relocated =
            from(rig.play(s, bar * 4.0, kEightBars - static_cast<long>(at), 700), 0.0, at);
        EXPECT_EQ(only(relocated, 0x90), only(from(expected, at), 0x90));
        EXPECT_EQ(
            firstDifference(from(expected, at + kSamplesPerBeat), from(relocated, at + kSamplesPerBeat)), "");
    }
}

TEST(SongPosition, ALoopPlaysItsBarsTheSameEachTimeRound)
{
    // Bars 3 and 4 looped four times, the host splitting its block at the loop's end.
    const auto s = groovedScene();
    constexpr double kLoopStart = 8.0, kLoopEnd = 16.0;
    const long loopSamples = static_cast<long>((kLoopEnd - kLoopStart) * kSamplesPerBeat);
    Rig rig;
    rig.play(s, 0.0, static_cast<long>(kLoopStart * kSamplesPerBeat), 512);
    std::vector<Events> rounds;
    for (int round = 0; round < 4; ++round)
    {
        const double start = rig.engine->clock;
        rounds.push_back(from(rig.play(s, kLoopStart, loopSamples, 512), 0.0, -start));
    }
    for (int round = 1; round < 4; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        EXPECT_EQ(only(rounds[static_cast<size_t>(round)], 0x90), only(rounds[0], 0x90));
        EXPECT_EQ(firstDifference(from(rounds[0], kSamplesPerBeat),
                                  from(rounds[static_cast<size_t>(round)], kSamplesPerBeat)),
                  "");
    }
}

TEST(SongPosition, APatternSwitchPlaysTheNewPatternsSeed)
{
    // From the bar line on, the pads fire as the new pattern's seed says, as if it had played
    // from the start.
    const auto before = groovedScene(1);
    for (std::uint32_t seed : {2u, 3u})
    {
        const auto after = groovedScene(seed);
        Rig alone;
        const Events expected = only(from(alone.play(after, 0.0, 3 * 96000, 512), 96000), 0x90);
        Rig rig;
        Events switched;
        for (long done = 0; done < 3 * 96000; done += 512)
        {
            // The block holding the bar line at 96000 is told to switch there.
            const bool switching = done <= 96000 && 96000 < done + 512;
            const int n = static_cast<int>(std::min(512L, 3 * 96000 - done));
            const double start = rig.engine->clock;
            rig.engine->process(done < 96000 ? before : after, true, done / kSamplesPerBeat, kBpm, n, kRate,
                                tvq::Position::mayBeRounded, switching ? &after : nullptr);
            const auto e = rig.collect(start);
            switched.insert(switched.end(), e.begin(), e.end());
        }
        EXPECT_EQ(only(from(switched, 96000), 0x90), expected) << "seed " << seed;
    }
}

// --- Gates -------------------------------------------------------------------------------------

/** Checks the unit's gates: no note-on while its note sounds, no gate longer than `maxGate`
    samples, none still open at the end. Returns the first fault, or empty. Times count in whole
    samples, as a host places events. */
std::string gateFault(const Events& events, double maxGate)
{
    std::map<std::pair<int, int>, double> sounding; // (channel, note) -> when it began
    for (const auto& e : events)
    {
        const int status = e.bytes[0] & 0xF0;
        if (status != 0x90 && status != 0x80) continue;
        const std::pair<int, int> key{e.bytes[0] & 0x0F, e.bytes[1]};
        const auto it = sounding.find(key);
        if (status == 0x90)
        {
            if (it != sounding.end()) return "note-on while sounding: " + ::testing::PrintToString(e);
            sounding[key] = std::floor(e.at);
        }
        else if (it != sounding.end())
        {
            if (std::floor(e.at) - it->second > maxGate)
                return "gate too long: " + ::testing::PrintToString(e);
            sounding.erase(it);
        }
    }
    return sounding.empty() ? "" : "left open: note " + std::to_string(sounding.begin()->first.second);
}

TEST(Gates, FourHitRatchetsAtTheFastestRateAt300BpmAnd20kHzNeverOverlapAndAllClose)
{
    // Every pad a four-hit ratchet of 32nds, both envelopes, swung: hits 125 samples apart at
    // the closest. Stops, loops, relocations and a pattern switch land anywhere.
    auto s = quiet();
    std::vector<int> pads;
    for (int k = 0; k < 16; ++k)
        pads.push_back(1 + k % 3);
    auto& t = playTrig(s, pads, k32nd, kBoth);
    t.ratchets.fill(4);
    t.swing = 75;
    t.chance = 90;
    auto other = s;
    other.trig.ratchets.fill(3);
    other.trig.swing = 60;
    other.trig.seed = 9;

    Rig rig;
    rig.rate = 20000.0;
    rig.bpm = 300.0;
    const double gate = 20000.0 * 0.020;
    std::uint32_t state = 7;
    const auto roll = [&state](std::uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    Events all;
    double ppq = 0.0;
    for (int block = 0; block < 3000; ++block)
    {
        const int n = 32 + static_cast<int>(roll(600));
        const auto what = roll(100);
        bool playing = true;
        const tvq::Snapshot* switchTo = nullptr;
        if (what < 4)
            playing = false; // a stop
        else if (what < 8)
            ppq = std::max(0.0, ppq - roll(400) / 100.0); // a loop back
        else if (what < 10)
            ppq += roll(1000) / 100.0; // a relocation ahead
        else if (what < 12)
            switchTo = block % 2 == 0 ? &other : &s; // a switch
        const double start = rig.engine->clock;
        rig.engine->process(block % 3 == 0 ? s : other, playing, ppq, rig.bpm, n, rig.rate,
                            tvq::Position::mayBeRounded, switchTo);
        const auto e = rig.collect(start);
        all.insert(all.end(), e.begin(), e.end());
        ppq += n / rig.samplesPerBeat();
    }
    const auto last = rig.block(s, 0.0, 64, false);
    all.insert(all.end(), last.begin(), last.end());
    ASSERT_GT(only(all, 0x90).size(), 1000u);
    EXPECT_EQ(gateFault(all, gate), "");
}

} // namespace
