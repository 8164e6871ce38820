// The block as a whole: finishing and sorting, the event limit, independence from the host's
// block size, and host values no host can mean.

#include "engine/EngineTestSupport.h"

#include <climits>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using namespace tvqtest;
using Events = std::vector<Event>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- Finishing ---------------------------------------------------------------------------------

/** Puts events with these sample-clock times into the engine, tagging each with its index. */
void load(tvq::Engine& e, const std::vector<double>& times)
{
    // Writes straight into the engine's output array without a bounds check, so a list of times
    // must not outgrow that array; the longest used here is 1024.
    e.count = static_cast<int>(times.size());
    for (size_t i = 0; i < times.size(); ++i)
    {
        tvq::Out o = tvq::noteOn(0, 1, times[i]);
        // MIDI data bytes carry seven bits, so the index is split over two of them. Index 1023
        // becomes 127 in data[1] and 7 in data[2], and tag() puts it together again as 127 | 7 <<
        // 7.
        o.data[1] = static_cast<std::uint8_t>(i & 0x7F);
        o.data[2] = static_cast<std::uint8_t>(i >> 7);
        e.out[i] = o;
    }
}

int tag(const tvq::Out& o)
{
    return o.data[1] | (o.data[2] << 7);
}

TEST(Finish, TimesBecomeOffsetsClampedIntoTheBlock)
{
    auto e = std::make_unique<tvq::Engine>();
    load(*e, {1005.0, 997.0, 1600.0, 1511.5, 1000.0});
    // Subtracting the block start gives 5, -3, 600, 511.5 and 0, which clamp to 5, 0, 511, 511 and
    // 0. The sort works on the clamped values: events 2 and 3 tie at 511 and keep their loaded
    // order, although event 2 had the later time before clamping.
    e->finish(1000.0, 512);
    const int order[] = {1, 4, 0, 2, 3};
    const double times[] = {0.0, 0.0, 5.0, 511.0, 511.0};
    ASSERT_EQ(e->count, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(tag(e->out[static_cast<size_t>(i)]), order[i]) << i;
        EXPECT_DOUBLE_EQ(e->out[static_cast<size_t>(i)].time, times[i]) << i;
    }
}

TEST(Finish, AnEmptyBlockPutsEverythingAtZeroInOrder)
{
    auto e = std::make_unique<tvq::Engine>();
    load(*e, {30.0, 10.0, 20.0});
    // With no samples there is no last sample to clamp to, so every offset becomes 0. All three
    // then tie, and the order stays 0, 1, 2 rather than following the times 30, 10, 20.
    e->finish(0.0, 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tag(e->out[static_cast<size_t>(i)]), i);
        EXPECT_DOUBLE_EQ(e->out[static_cast<size_t>(i)].time, 0.0);
    }
}

TEST(Finish, SortsStablyForAnyCount)
{
    // The fixed seed keeps the times the same from run to run, so a failing count can be repeated.
    std::mt19937 random(20240611u);
    for (int count : {0, 1, 2, 3, 7, 64, 513, 1023, 1024})
    {
        std::vector<double> times;
        for (int i = 0; i < count; ++i)
            times.push_back(5000.0 + static_cast<double>(random() % 24)); // many ties
        auto e = std::make_unique<tvq::Engine>();
        load(*e, times);
        // The offsets run from 0 to 23, well inside 4096 samples, so clamping never adds ties of
        // its own here.
        e->finish(5000.0, 4096);

        std::vector<std::pair<double, int>> expected;
        for (int i = 0; i < count; ++i)
            expected.emplace_back(times[static_cast<size_t>(i)] - 5000.0, i);
        // The comparison looks at the time alone. Comparing whole pairs would order ties by index
        // explicitly and no longer rest on the stability being modelled.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ASSERT_EQ(e->count, count);
        for (int i = 0; i < count; ++i)
        {
            const tvq::Out& o = e->out[static_cast<size_t>(i)];
            ASSERT_EQ(tag(o), expected[static_cast<size_t>(i)].second) << "count " << count << " at " << i;
            ASSERT_DOUBLE_EQ(o.time, expected[static_cast<size_t>(i)].first);
        }
    }
}

// --- Limits ------------------------------------------------------------------------------------

TEST(EventLimit, KeepsTheFirst1024AndRemembersWhatWasDropped)
{
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    s.barBeats = 0.1; // a restart every quarter beat: six notes each, far beyond the limit
    playLane(s, 0, kF2Cutoff, {65}, kQuarter);
    auto& t = playTrig(s, std::vector<int>(16, 0), kQuarter);
    t.pads[0] = kOn; // step 1 fires on beats 0, 16, ... 112
    t.length = 16;
    t.last = 16;
    s.gateMs = 1000.0; // two beats: the note fired at 112 is closed after the block
    Rig rig;
    // The block asks for far more than fits: 113 beats with four restarts each and six notes per
    // restart make 2712 events.
    const Events events = rig.block(s, 0.0, 113 * 24000);
    // Restarts 0 to 169 take 170 * 6 = 1020 places and four notes of the next one fill the rest.
    // The limit therefore goes by the order in which events are written, not by time: the lane's
    // value and the trigger notes from beat 0 on are among the dropped.
    ASSERT_EQ(events.size(), static_cast<size_t>(tvq::Engine::kMaxEvents));
    EXPECT_EQ(events.front(), on(0, 72));
    // Restart 170 (at 42.5 beats) fits with its first four notes only.
    EXPECT_EQ(events.back(), off(beatAt(42.5), 73));

    // The lane's value and steps count as sent, and the row's last note-off is still owed.
    EXPECT_EQ(rig.engine->run[0].lastCode, 64);
    EXPECT_EQ(rig.engine->run[0].lastIdx, 112);
    EXPECT_EQ(rig.engine->trigLast, 112);
    ASSERT_EQ(rig.engine->pendingCount, 1);

    // Without restarts the second block holds only what is owed. The note fired at beat 112 lasts
    // 1000 ms, two beats at 120 bpm, so its end falls at 114. The lane stays silent because its
    // value 64 already counts as sent.
    s.lfo = tvq::LfoRestart::off;
    EXPECT_EQ(rig.block(s, 113.0, 2 * 24000), (Events{off(beatAt(114), 78)}));
}

// --- Block-size invariance ---------------------------------------------------------------------

/** All four lanes and the trigger row busy, with glides, euclid, off steps and bar restarts. */
tvq::Snapshot busyScene()
{
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    s.base = {40, 3, 20, 0, 0, 0, 127, 63, 63, 63, 63, 63};

    auto& a = playLane(s, 0, kF1Cutoff, {1, 128, 40, 0, 90, 7, 64, 100}, 1); // 1/16T
    a.dir = tvq::Direction::random;
    a.glide = 30;

    auto& b = playLane(s, 1, kF2Cutoff, {10, 20, 30, 40, 50, 60, 70, 80}, k8th);
    b.hits = 5;
    b.rot = 2;
    b.offBase = true;

    auto& c = playLane(s, 2, kF1Resonance, {0, 0, 5, 50, 0, 100, 128, 1, 77, 33, 66}, k32nd);
    // The first step lies after the last one, so the scene also covers a range given in reverse.
    c.first = 11;
    c.last = 3;
    c.dir = tvq::Direction::bounce;

    auto& d = playLane(s, 3, 9, {128, 1, 64, 1}, 3); // 1/8T
    d.dir = tvq::Direction::backward;
    d.glide = 120;

    auto& t =
        playTrig(s, {kOn, kOff, kFast, kCut, kOn, kOn, kOff, kCut, kFast, kOff, kOn, kCut}, k16th, kBoth);
    t.length = 16;
    return s;
}

/** Four lanes of 32nds gliding for a second on every step, so their points never stop and
    often share a sample, and the trigger row firing every 32nd. */
tvq::Snapshot glidingScene()
{
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    const int targets[tvq::kLanes] = {kF1Cutoff, kF1Resonance, 4, 11};
    for (int l = 0; l < tvq::kLanes; ++l)
    {
        std::vector<int> steps;
        // The remainder keeps each step within 1 to 128, so none is 0, an off step. Neighbouring
        // steps differ by 37 or by -91, which gives every glide a distance to cover.
        for (int k = 0; k < tvq::kSteps; ++k)
            steps.push_back(1 + (k * 37 + l * 11) % 128);
        auto& lane = playLane(s, l, targets[l], steps, k32nd);
        // A 32nd at 120 bpm lasts 62.5 ms, so a glide of 1000 ms is always overtaken by the next
        // step before it arrives.
        lane.glide = 1000;
    }
    std::vector<int> pads;
    for (int k = 0; k < tvq::kSteps; ++k)
        pads.push_back(1 + k % 3);
    playTrig(s, pads, k32nd, kBoth).length = 64;
    return s;
}

struct Rendered
{
    Events events;
    std::array<int, tvq::kRows> stepNow{};
};

Rendered render(const tvq::Snapshot& scene, double rate, double bpm, int blockSize)
{
    // Each rendering gets its own rig, so no clock, pending note or step carries over from one
    // block size to the next.
    Rig rig;
    rig.rate = rate;
    rig.bpm = bpm;
    // The length depends on rate and tempo but not on the block size, so all renderings end on the
    // same sample and their last steps can be compared. At 44100 Hz and 133 bpm the product is
    // about 636631.6 and is cut to 636631.
    const long total = static_cast<long>(32 * rig.samplesPerBeat()); // eight bars of 4/4
    Rendered r;
    r.events = rig.play(scene, 0.0, total, blockSize);
    r.stepNow = rig.engine->stepNow;
    return r;
}

TEST(BlockSize, TheSameBarsGiveTheSameEventsInTheSameOrderWithinASample)
{
    struct Scene
    {
        const char* what;
        tvq::Snapshot snapshot;
        double rate, bpm;
    };
    const Scene scenes[] = {{"every feature busy", busyScene(), 44100.0, 133.0},
                            {"four long glides at once", glidingScene(), 48000.0, 120.0}};
    for (const auto& scene : scenes)
    {
        SCOPED_TRACE(scene.what);
        const Rendered reference = render(scene.snapshot, scene.rate, scene.bpm, 32);
        // Guards against a hollow pass: two renderings without events would also be equal.
        ASSERT_GT(reference.events.size(), 500u) << "the scene should be busy";
        // 512 and 4096 are multiples of the reference's 32, so their edges coincide with edges of
        // the reference; 500 puts most of its edges elsewhere.
        for (int blockSize : {500, 512, 4096})
        {
            SCOPED_TRACE(blockSize);
            const Rendered r = render(scene.snapshot, scene.rate, scene.bpm, blockSize);
            // Has to stop the test on a mismatch, because the loop below indexes both lists with
            // the same i.
            ASSERT_EQ(r.events.size(), reference.events.size());
            for (size_t i = 0; i < r.events.size(); ++i)
            {
                // Bytes must agree index by index, so even events sharing a sample may not swap
                // places. Only the time has leeway, one sample for rounding against different
                // block starts.
                ASSERT_EQ(r.events[i].bytes, reference.events[i].bytes) << "event " << i;
                ASSERT_NEAR(r.events[i].at, reference.events[i].at, 1.0) << r.events[i];
            }
            EXPECT_EQ(r.stepNow, reference.stepNow);
        }
    }
}

// --- Host values no host can mean --------------------------------------------------------------

struct HostCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits
    // only.
    const char* what;
    double ppq, bpm;
    int numSamples;
    double rate;
};

class AbsurdHost : public ::testing::TestWithParam<HostCase>
{
};

/** A lane and a sounding trigger note, so that a stop has something to do. */
tvq::Snapshot playingScene()
{
    auto s = quiet();
    playLane(s, 0, kF2Cutoff, {65});
    playTrig(s, {kOn});
    return s;
}

TEST_P(AbsurdHost, IsTakenAsAStoppedTransport)
{
    const auto& c = GetParam();
    auto s = playingScene();
    s.gateMs = 100.0; // still sounding when the odd block comes

    // An engine that has never played has nothing to stop, so the odd block must leave it silent,
    // stopped and without a current step.
    auto fresh = std::make_unique<tvq::Engine>();
    fresh->process(s, true, c.ppq, c.bpm, c.numSamples, c.rate);
    EXPECT_EQ(fresh->count, 0);
    EXPECT_FALSE(fresh->wasPlaying);
    EXPECT_EQ(fresh->stepNow, (std::array<int, tvq::kRows>{}));

    Rig rig;
    rig.block(s, 0.0, 512);
    ASSERT_TRUE(rig.engine->wasPlaying);
    rig.engine->process(s, true, c.ppq, c.bpm, c.numSamples, c.rate);
    EXPECT_FALSE(rig.engine->wasPlaying);
    // Collecting from 0 leaves the times as offsets within the odd block, so the expected time 0
    // below means its first sample, whatever the clock says.
    const Events stop = rig.collect(0.0);
    ASSERT_EQ(stop.size(), 2u) << "the stop: the note-off and the lane back to base";
    EXPECT_EQ(only(stop, 0x80).size(), 1u);
    EXPECT_EQ(only(stop, 0xB0), (Events{cc(0, 1, 0)}));
    EXPECT_EQ(rig.engine->stepNow, (std::array<int, tvq::kRows>{}));

    // A believable block afterwards is a fresh start.
    const double at = rig.engine->clock;
    // The start time is read from the engine, so the test does not prescribe how far the odd block
    // moved the clock. The lane sends 64 again because the stop had put it back to base.
    EXPECT_EQ(rig.block(s, 4.0, 512), (Events{cc(at, 1, 64), on(at, 78)}));
}

INSTANTIATE_TEST_SUITE_P(
    Block, AbsurdHost,
    ::testing::Values(
        HostCase{"PpqNaN", kNaN, 120, 512, 48000}, HostCase{"PpqInf", kInf, 120, 512, 48000},
        HostCase{"PpqMinusInf", -kInf, 120, 512, 48000}, HostCase{"PpqHuge", 1.0e300, 120, 512, 48000},
        HostCase{"PpqHugeNegative", -1.0e12, 120, 512, 48000}, HostCase{"BpmNaN", 0.0, kNaN, 512, 48000},
        HostCase{"BpmInf", 0.0, kInf, 512, 48000}, HostCase{"BpmHuge", 0.0, 1.0e12, 512, 48000},
        HostCase{"BpmZero", 0.0, 0.0, 512, 48000}, HostCase{"BpmNegative", 0.0, -120.0, 512, 48000},
        HostCase{"RateZero", 0.0, 120, 512, 0.0}, HostCase{"RateNegative", 0.0, 120, 512, -48000.0},
        HostCase{"RateNaN", 0.0, 120, 512, kNaN}, HostCase{"RateInf", 0.0, 120, 512, kInf},
        HostCase{"RateTiny", 0.0, 120, 512, 1.0e-9}, HostCase{"RateHuge", 0.0, 120, 512, 1.0e300},
        HostCase{"BlockSpanningYears", 0.0, 120, INT_MAX, 48000}),
    [](const ::testing::TestParamInfo<HostCase>& p) { return std::string(p.param.what); });

TEST(AbsurdHost, ABlockWithoutSamplesSendsNothingAndChangesNothing)
{
    const auto s = playingScene();
    for (int n : {0, -1, -512, INT_MIN})
    {
        SCOPED_TRACE(n);
        Rig rig;
        rig.engine->process(s, true, 0.0, 120.0, n, 48000.0);
        EXPECT_EQ(rig.engine->count, 0);
        EXPECT_FALSE(rig.engine->wasPlaying) << "no start without a sample to start on";
        EXPECT_DOUBLE_EQ(rig.engine->clock, 0.0);

        // While playing, an empty block neither stops nor jumps: its events would have no sample.
        EXPECT_EQ(rig.block(s, 0.0, 512), (Events{cc(0, 1, 64), on(0, 78)}));
        // Even playing = false is not acted on here. The stop waits for a block with samples, and
        // the note-off stays pending.
        rig.engine->process(s, false, 512 / 24000.0, 120.0, n, 48000.0);
        EXPECT_EQ(rig.engine->count, 0);
        EXPECT_TRUE(rig.engine->wasPlaying);
        EXPECT_EQ(rig.engine->pendingCount, 1);
        // The note-off comes 960 samples after the note, 20 ms at 48 kHz, which is offset 448 of
        // this block. It would shift if the empty block had moved the clock, and a new note would
        // sound if playback had restarted.
        EXPECT_EQ(rig.block(s, 512 / 24000.0, 512), (Events{off(960, 78)}));
    }
}

TEST(AbsurdHost, AnySequenceOfHostValuesKeepsTheEngineSane)
{
    const double ppqs[] = {0.0, 3.7, -2.5, 1.0e9, kNaN, kInf, -kInf, 1.0e300, -1.0e300};
    const double bpms[] = {120.0, 0.001, 1.0e-300, 10000.0, 0.0, -1.0, kNaN, kInf, 1.0e12};
    const int sizes[] = {512, 1, 4096, 0, -5, 100000, INT_MAX};
    const double rates[] = {48000.0, 44100.0, 96000.0, 0.0, -1.0, kNaN, kInf, 1.0e-9, 1.0e300};

    auto s = busyScene();
    s.gateMs = 20.0;
    auto engine = std::make_unique<tvq::Engine>();
    std::mt19937 random(77u);
    double steady = 0.0;
    for (int i = 0; i < 3000; ++i)
    {
        // Mostly steady playback, now and then something no host means.
        const bool odd = random() % 3 == 0;
        // The divisors here and below are the lengths of the arrays above; a value added there is
        // never drawn until its divisor grows too.
        const double ppq = odd ? ppqs[random() % 9] : steady;
        const double bpm = odd ? bpms[random() % 9] : 120.0;
        const int n = odd ? sizes[random() % 7] : 512;
        const double rate = odd ? rates[random() % 9] : 48000.0;
        const bool playing = random() % 50 != 0;
        engine->process(s, playing, ppq, bpm, n, rate);
        // Advances after odd blocks as well, by 512 samples at 24000 per beat, so steady playback
        // resumes where an undisturbed host would be by then.
        steady += 512.0 / 24000.0;

        ASSERT_GE(engine->count, 0);
        ASSERT_LE(engine->count, tvq::Engine::kMaxEvents);
        ASSERT_GE(engine->pendingCount, 0);
        ASSERT_LE(engine->pendingCount, tvq::Engine::kMaxPending);
        ASSERT_TRUE(std::isfinite(engine->clock));
        // The rate has to stay usable even after a block that reported 0, a negative number or
        // NaN.
        ASSERT_TRUE(std::isfinite(engine->sampleRate) && engine->sampleRate > 0.0);
        for (int k = 0; k < engine->count; ++k)
        {
            const double t = engine->out[static_cast<size_t>(k)].time;
            // The upper bound is the last sample of the block. For sizes 0 and -5 the max keeps it
            // at 0 instead of letting it go negative.
            ASSERT_TRUE(t >= 0.0 && t <= std::max(n - 1, 0))
                << "block " << i << " event " << k << " at " << t;
            ASSERT_TRUE(k == 0 || engine->out[static_cast<size_t>(k - 1)].time <= t);
        }
        for (size_t row = 0; row < tvq::kRows; ++row)
        {
            // 0 stands for no current step, as after a stop, so the range is one wider than the
            // number of steps.
            ASSERT_GE(engine->stepNow[row], 0);
            ASSERT_LE(engine->stepNow[row], tvq::kSteps);
        }
    }
}

TEST(SampleClock, RunsOnWhetherOrNotTheHostPlays)
{
    const auto s = playingScene();
    Rig rig;
    rig.block(s, 0.0, 512, false);
    rig.block(s, 0.0, 300, false);
    EXPECT_DOUBLE_EQ(rig.engine->clock, 812.0);
    // Events are placed by the running clock, not by the host's position: the start at beat 0
    // lands on 512 + 300 = 812.
    EXPECT_EQ(rig.block(s, 0.0, 512), (Events{cc(812, 1, 64), on(812, 78)}));
    EXPECT_DOUBLE_EQ(rig.engine->clock, 1324.0);
}

} // namespace
