// The trigger row, its note-offs, the LFO restarts and what happens when the host stops.

#include "engine/EngineTestSupport.h"

#include <limits>
#include <optional>
#include <vector>

namespace
{
using namespace tvqtest;
using Events = std::vector<Event>;

/** Every pad of a 16-step row on. */
tvq::TrigSnap& fullRow(tvq::Snapshot& s, int rate)
{
    auto& t = playTrig(s, std::vector<int>(16, kOn), rate);
    t.length = 16;
    return t;
}

// --- Pad notes ---------------------------------------------------------------------------------

struct PadCase
{
    int c4, fires, pad;
    std::vector<int> notes;
};

class PadNotes : public ::testing::TestWithParam<PadCase>
{
};

TEST_P(PadNotes, FireTheirNotesAndCloseThemTwentyMsLater)
{
    const auto& c = GetParam();
    auto s = quiet();
    s.c4 = c.c4;
    playTrig(s, {c.pad}, k16th, c.fires);
    Rig rig;
    Events expected;
    for (int n : c.notes)
        expected.push_back(on(0, n));
    for (int n : c.notes)
        expected.push_back(off(960, n)); // 20 ms at 48 kHz, in the order the notes were fired
    EXPECT_EQ(rig.play(s, 0.0, 2048, 512), expected);
    EXPECT_EQ(rig.engine->pendingCount, 0);
}

INSTANTIATE_TEST_SUITE_P(TriggerRow, PadNotes,
                         ::testing::Values(PadCase{72, kAdsr, kOn, {78}}, PadCase{60, kAdsr, kOn, {66}},
                                           PadCase{72, kAdsr, kFast, {77}}, PadCase{72, kAdsr, kCut, {79}},
                                           PadCase{72, kAr, kOn, {82}}, PadCase{72, kAr, kFast, {81}},
                                           PadCase{72, kAr, kCut, {83}}, PadCase{72, kBoth, kOn, {80}},
                                           PadCase{72, kBoth, kFast, {77, 81}},
                                           PadCase{72, kBoth, kCut, {79, 83}},
                                           PadCase{60, kBoth, kCut, {67, 71}}, PadCase{72, kBoth, kOff, {}},
                                           PadCase{125, kAdsr, kCut, {127}}, // note numbers clamp
                                           PadCase{72, kAdsr, 9, {79}},      // pad states clamp
                                           PadCase{72, 7, kOn, {80}},        // so does the envelope choice
                                           PadCase{72, kAdsr, -1, {}}));

TEST(TriggerRow, ANoteOffFallsDueInALaterBlockAtItsOwnSample)
{
    auto s = quiet();
    playTrig(s, {kOn});
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 512), (Events{on(0, 78)}));
    EXPECT_EQ(rig.engine->pendingCount, 1);
    EXPECT_EQ(rig.block(s, 512 / 24000.0, 512), (Events{off(960, 78)}));
    EXPECT_EQ(rig.engine->pendingCount, 0);
}

TEST(TriggerRow, NotesGoOutOnTheSnapshotsChannel)
{
    auto s = quiet();
    s.channel = 20;
    playTrig(s, {kOn});
    Rig rig;
    EXPECT_EQ(rig.play(s, 0.0, 1024, 1024), (Events{event(0, 0x9F, 78, 127), event(960, 0x8F, 78, 0)}));
}

// --- Row length, end and euclid ----------------------------------------------------------------

struct CycleCase
{
    int length, last;
    int cycle; // steps the row goes round
};

class RowCycle : public ::testing::TestWithParam<CycleCase>
{
};

TEST_P(RowCycle, StepsRunFromOneToTheSmallerOfLengthAndEnd)
{
    const auto& c = GetParam();
    auto s = quiet();
    auto& t = playTrig(s, std::vector<int>(64, kOn), kQuarter);
    t.length = c.length;
    t.last = c.last;
    Rig rig;
    std::vector<int> expected;
    for (int k = 0; k < 2 * c.cycle + 1; ++k)
        expected.push_back(k % c.cycle + 1);
    EXPECT_EQ(rig.stepsShown(s, 0.0, 2 * c.cycle + 1, 24000, tvq::kTrigRow), expected);
}

INSTANTIATE_TEST_SUITE_P(TriggerRow, RowCycle,
                         ::testing::Values(CycleCase{64, 12, 12}, CycleCase{16, 40, 16},
                                           CycleCase{64, 64, 64}, CycleCase{16, 0, 1}, CycleCase{0, 5, 1},
                                           CycleCase{32, 99, 32}));

struct TrigEuclidCase
{
    int last, hits, rot;
    std::vector<int> beats; // beats at which a note fires over one cycle
};

class TrigEuclid : public ::testing::TestWithParam<TrigEuclidCase>
{
};

TEST_P(TrigEuclid, FiresOnlyOnHits)
{
    const auto& c = GetParam();
    auto s = quiet();
    auto& t = fullRow(s, kQuarter);
    t.last = c.last;
    t.hits = c.hits;
    t.rot = c.rot;
    Rig rig;
    const Events ons = only(rig.play(s, 0.0, static_cast<long>(c.last) * 24000, 24000), 0x90);
    Events expected;
    for (int b : c.beats)
        expected.push_back(on(beatAt(b), 78));
    EXPECT_EQ(ons, expected);
}

INSTANTIATE_TEST_SUITE_P(
    TriggerRow, TrigEuclid,
    ::testing::Values(TrigEuclidCase{16, 4, 0, {0, 4, 8, 12}}, TrigEuclidCase{16, 4, 1, {1, 5, 9, 13}},
                      TrigEuclidCase{8, 5, 0, {0, 2, 4, 5, 7}},
                      TrigEuclidCase{12, 16, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}));

// --- Jumps and changes while playing -----------------------------------------------------------

TEST(TriggerRow, ARelocationIntoAStepShowsItButDoesNotFireIt)
{
    auto s = quiet();
    fullRow(s, kQuarter);
    Rig rig;
    rig.play(s, 0.0, 4 * 24000, 12000);

    const double at = rig.engine->clock;
    EXPECT_EQ(rig.block(s, 2.5, 24000), (Events{on(at + 12000, 78), off(at + 12960, 78)}));
    // The block shows the last step it handled; the first one was step 3, not fired.
    EXPECT_EQ(rig.engine->stepNow[tvq::kTrigRow], 4);

    // A relocation exactly onto a step fires it at once.
    const double at2 = rig.engine->clock;
    EXPECT_EQ(rig.block(s, 2.0, 6000), (Events{on(at2, 78), off(at2 + 960, 78)}));
    EXPECT_EQ(rig.engine->stepNow[tvq::kTrigRow], 3);
}

TEST(TriggerRow, StartingInsideAStepWaitsForTheNext)
{
    auto s = quiet();
    fullRow(s, kQuarter);
    Rig rig;
    EXPECT_EQ(rig.block(s, 2.5, 6000), Events{});
    EXPECT_EQ(rig.engine->stepNow[tvq::kTrigRow], 3);
    EXPECT_EQ(only(rig.block(s, 2.75, 12000), 0x90), (Events{on(12000, 78)}));
}

TEST(TriggerRow, SwitchedOffNotesSoundingAreStillClosedOnTime)
{
    auto s = quiet();
    playTrig(s, {kOn});
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 512), (Events{on(0, 78)}));
    s.trig.on = false;
    EXPECT_EQ(rig.block(s, 512 / 24000.0, 512), (Events{off(960, 78)}));
    EXPECT_EQ(rig.engine->stepNow[tvq::kTrigRow], 0);
}

TEST(TriggerRow, ARateChangeKeepsFiringFromTheCurrentPosition)
{
    auto s = quiet();
    fullRow(s, k16th);
    Rig rig;
    rig.play(s, 0.0, 41 * 2400, 2400); // to position 4.1
    s.trig.rate = kQuarter;
    Events ons;
    for (int b = 41; b < 71; ++b)
    {
        const Events e = only(rig.block(s, b * 0.1, 2400), 0x90);
        ons.insert(ons.end(), e.begin(), e.end());
    }
    EXPECT_EQ(ons, (Events{on(beatAt(5), 78), on(beatAt(6), 78), on(beatAt(7), 78)}));
}

TEST(TriggerRow, SwitchedBackOnAfterTheHostMovedBackItFiresFromThere)
{
    auto s = quiet();
    fullRow(s, kQuarter);
    Rig rig;
    rig.play(s, 0.0, 8 * 24000, 12000); // steps up to index 7

    s.trig.on = false;
    rig.block(s, 0.0, 12000); // the host loops back while the row is off
    rig.block(s, 0.5, 12000);
    s.trig.on = true;
    const double at = rig.engine->clock;
    EXPECT_EQ(only(rig.play(s, 1.0, 2 * 24000, 12000), 0x90), (Events{on(at, 78), on(at + 24000, 78)}));
}

// --- LFO restarts ------------------------------------------------------------------------------

struct OnPlayCase
{
    int c4, audio;
    std::vector<int> notes; // note-on, note-off pairs at the first sample
};

class LfoOnPlay : public ::testing::TestWithParam<OnPlayCase>
{
};

TEST_P(LfoOnPlay, RestartsOnceAtTheFirstSampleBeforeTheLanes)
{
    const auto& c = GetParam();
    auto s = quiet();
    s.lfo = tvq::LfoRestart::onPlay;
    s.c4 = c.c4;
    s.trig.audio = tvq::fromChoice<tvq::AudioTrigger>(c.audio);
    playLane(s, 0, kF2Cutoff, {11});
    Rig rig;
    Events expected;
    for (int n : c.notes)
    {
        expected.push_back(on(0, n));
        expected.push_back(off(0, n));
    }
    expected.push_back(cc(0, 1, 10));
    EXPECT_EQ(rig.block(s, 0.0, 512), expected);
    EXPECT_EQ(rig.play(s, 512 / 24000.0, 48000, 512), Events{}) << "only when the transport starts";

    rig.block(s, 0.0, 512, false); // stop: the lane returns to base 0
    const double at = rig.engine->clock;
    const Events again = rig.block(s, 0.0, 512);
    ASSERT_EQ(again.size(), expected.size());
    EXPECT_EQ(again.front(), on(at, c.notes.front())) << "and again at the next start";
}

INSTANTIATE_TEST_SUITE_P(Lfo, LfoOnPlay,
                         ::testing::Values(OnPlayCase{72, 0, {72, 73, 72}}, OnPlayCase{72, 1, {72, 73}},
                                           OnPlayCase{72, 2, {72, 73, 72}}, OnPlayCase{72, 3, {72, 73}},
                                           OnPlayCase{60, 0, {60, 61, 60}}));

struct BarCase
{
    double barBeats;
    double firstPpq;
    int blockSize;
    double barLen; // expected spacing
};

class LfoEveryBar : public ::testing::TestWithParam<BarCase>
{
};

TEST_P(LfoEveryBar, RestartsOnEveryBarLineFromPositionZero)
{
    const auto& c = GetParam();
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    s.barBeats = c.barBeats;
    Rig rig;
    const double beats = 14.0;
    const Events events = rig.play(s, c.firstPpq, static_cast<long>(beats * 24000), c.blockSize);

    // The C#4 note-on marks each restart once.
    Events marks;
    for (const auto& e : events)
        if (e == on(e.at, 73)) marks.push_back(e);
    Events expected;
    for (double bar = std::ceil(c.firstPpq / c.barLen) * c.barLen; bar < c.firstPpq + beats; bar += c.barLen)
        expected.push_back(on(beatAt(bar - c.firstPpq), 73));
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(events.size(), expected.size() * 6); // audio trigger Free: six notes each
}

INSTANTIATE_TEST_SUITE_P(Lfo, LfoEveryBar,
                         ::testing::Values(BarCase{4.0, 0.0, 512, 4.0},   // 4/4: every 2 s at 120 bpm
                                           BarCase{4.0, 0.0, 96000, 4.0}, // bar lines on block edges
                                           BarCase{3.0, 0.0, 512, 3.0},   // 3/4 and 6/8
                                           BarCase{3.5, 0.0, 500, 3.5},   // 7/8
                                           BarCase{4.0, 1.0, 4096,
                                                   4.0}, // starting mid-bar: no restart at once
                                           BarCase{4.0, -6.0, 512, 4.0}, // pre-roll: bar lines before 0 too
                                           BarCase{0.1, 0.0, 4096, 0.25})); // at most every sixteenth

TEST(LfoEveryBar, ALoopBackOntoABarLineRestartsThereOnce)
{
    // Two bars looped: the host goes back to position 0 on a block edge (hosts split their
    // cycle at the loop's end), a bar line the every-bar restart must not miss nor double.
    for (int blockSize : {512, 1000, 96000})
    {
        SCOPED_TRACE(blockSize);
        auto s = quiet();
        s.lfo = tvq::LfoRestart::everyBar;
        s.barBeats = 4.0;
        Rig rig;
        auto events = rig.play(s, 0.0, 192000, blockSize);
        const auto again = rig.play(s, 0.0, 120000, blockSize);
        events.insert(events.end(), again.begin(), again.end());
        Events marks;
        for (const auto& e : events)
            if (e == on(e.at, 73)) marks.push_back(e);
        EXPECT_EQ(marks, (Events{on(0, 73), on(96000, 73), on(192000, 73), on(288000, 73)}));
    }
}

struct BarStartCase
{
    double barBeats;
    std::optional<double> barStart;
    double firstPpq;
    std::vector<double> restarts; // positions, over 10 beats from firstPpq
};

class LfoFromBarStart : public ::testing::TestWithParam<BarStartCase>
{
};

TEST_P(LfoFromBarStart, CountsBarsFromTheHostsBarStart)
{
    const auto& c = GetParam();
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    s.barBeats = c.barBeats;
    s.barStart = c.barStart;
    Rig rig;
    Events marks;
    for (const auto& e : rig.play(s, c.firstPpq, 10 * 24000, 512))
        if (e == on(e.at, 73)) marks.push_back(e);
    Events expected;
    for (double bar : c.restarts)
        expected.push_back(on(beatAt(bar - c.firstPpq), 73));
    EXPECT_EQ(marks, expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Lfo, LfoFromBarStart,
                         ::testing::Values(
                             // Two bars of 4/4, then 3/4 from position 8: bars at 8, 11, 14, 17.
                             BarStartCase{3.0, 8.0, 8.0, {8.0, 11.0, 14.0, 17.0}},
                             // One bar of 4/4, then 3/4, joined mid-bar: no restart at once.
                             BarStartCase{3.0, 4.0, 5.0, {7.0, 10.0, 13.0}},
                             // 7/8 from position 4, reported while the host is still before it.
                             BarStartCase{3.5, 4.0, 2.0, {4.0, 7.5, 11.0}},
                             // Without a bar start, or with one no host means, bars count from position 0.
                             BarStartCase{3.0, std::nullopt, 8.0, {9.0, 12.0, 15.0}},
                             BarStartCase{3.0, kNaN, 8.0, {9.0, 12.0, 15.0}},
                             BarStartCase{
                                 3.0, std::numeric_limits<double>::infinity(), 8.0, {9.0, 12.0, 15.0}}));

struct EdgeCase
{
    double rate, bpm;
    int blockSize;
};

class LfoBarOnBlockEdge : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P(LfoBarOnBlockEdge, RestartsOnceThoughRoundingBlursTheEdge)
{
    // With these rates, tempi and block sizes some bar lines fall on a block's first sample,
    // where the previous block's computed end lies a rounding error past the bar line.
    const auto& c = GetParam();
    auto s = quiet();
    s.lfo = tvq::LfoRestart::everyBar;
    s.barBeats = 1.0;
    Rig rig;
    rig.rate = c.rate;
    rig.bpm = c.bpm;
    const double spb = rig.samplesPerBeat();
    const auto total = static_cast<long>(64 * spb) / c.blockSize * c.blockSize; // whole blocks
    Events marks;
    for (const auto& e : rig.play(s, 0.0, total, c.blockSize))
        if (e == on(e.at, 73)) marks.push_back(e);
    const auto bars = static_cast<size_t>(std::ceil(static_cast<double>(total) / spb - 1e-9));
    ASSERT_EQ(marks.size(), bars);
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_NEAR(marks[i].at, static_cast<double>(i) * spb, 1.0) << "bar " << i;
}

INSTANTIATE_TEST_SUITE_P(Lfo, LfoBarOnBlockEdge,
                         ::testing::Values(EdgeCase{44100, 174, 100}, EdgeCase{44100, 174, 441},
                                           EdgeCase{88200, 174, 500}, EdgeCase{88200, 174, 100},
                                           EdgeCase{48000, 120, 512}, EdgeCase{44100, 133, 32}));

// --- Stopping ----------------------------------------------------------------------------------

/** Lane 0 on F2 Resonance (base 7), lane 1 on F2 Cutoff (base 0), the row firing "cut" on both envelopes. */
tvq::Snapshot stopScene()
{
    auto s = quiet();
    s.base[kF2Resonance] = 7;
    s.base[kF2Cutoff] = 0;
    playLane(s, 0, kF2Resonance, {34});
    playLane(s, 1, kF2Cutoff, {65});
    playTrig(s, {kCut}, k16th, kBoth);
    s.gateMs = 100.0; // still sounding a block later
    return s;
}

struct StopCase
{
    const char* what;
    bool returnToBase;
    bool firstLaneOffBeforeTheStop; // switched off a block before, going back to base then
    Events stop;                    // what the stop block sends
    Events restart;                 // what the next start sends
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.what;
}

class Stopping : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(Stopping, NoteOffsFirstThenEachLaneBackToBaseInOrderThenNothingUntilACleanStart)
{
    const auto& c = GetParam();
    auto s = stopScene();
    s.returnToBase = c.returnToBase;
    Rig rig;
    EXPECT_EQ(rig.block(s, 0.0, 512), (Events{cc(0, 2, 33), cc(0, 1, 64), on(0, 79), on(0, 83)}));
    EXPECT_EQ(rig.engine->stepNow, (std::array<int, 5>{1, 1, 0, 0, 1}));
    if (c.firstLaneOffBeforeTheStop)
    {
        s.lanes[0].on = false;
        EXPECT_EQ(rig.block(s, 512 / 24000.0, 512), (Events{cc(512, 2, 7)}));
    }

    EXPECT_EQ(rig.block(s, 0.0, 512, false), c.stop);
    EXPECT_EQ(rig.engine->stepNow, (std::array<int, 5>{}));
    EXPECT_EQ(rig.engine->pendingCount, 0);
    EXPECT_FALSE(rig.engine->wasPlaying);
    EXPECT_EQ(rig.block(s, 0.0, 512, false), Events{}) << "later stopped blocks send nothing";

    // The next start begins clean: the same values are sent again, the row fires from step 1.
    EXPECT_EQ(rig.block(s, 0.0, 512), c.restart);
}

INSTANTIATE_TEST_SUITE_P(
    Stop, Stopping,
    ::testing::Values(StopCase{"backToBase",
                               true,
                               false,
                               {off(512, 79), off(512, 83), cc(512, 2, 7), cc(512, 1, 0)},
                               {cc(1536, 2, 33), cc(1536, 1, 64), on(1536, 79), on(1536, 83)}},
                      StopCase{"withoutBackToBaseOnlyTheNoteOffs",
                               false,
                               false,
                               {off(512, 79), off(512, 83)},
                               {cc(1536, 2, 33), cc(1536, 1, 64), on(1536, 79), on(1536, 83)}},
                      // Lane 0 went back to base when it was switched off: nothing left to return.
                      StopCase{"aLaneSwitchedOffBeforeTheStopHasNothingToReturn",
                               true,
                               true,
                               {off(1024, 79), off(1024, 83), cc(1024, 1, 0)},
                               {cc(2048, 1, 64), on(2048, 79), on(2048, 83)}}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.what); });

TEST(Stop, ANoteDueInsideTheStoppedBlockStillGoesOutAtItsTime)
{
    auto s = stopScene();
    s.lanes[0].on = false;
    s.lanes[1].on = false;
    Rig rig;
    rig.block(s, 0.0, 512);
    ASSERT_EQ(rig.engine->pendingCount, 2);
    rig.engine->pending[0].at = 3000.0; // the first note falls due inside the stopped block
    EXPECT_EQ(rig.block(s, 0.0, 4096, false), (Events{off(512, 83), off(3000, 79)}));
}

TEST(Stop, ATempoOfZeroWhilePlayingIsAStop)
{
    const auto s = stopScene();
    Rig rig;
    rig.block(s, 0.0, 512);
    rig.bpm = 0.0;
    EXPECT_EQ(rig.block(s, 512 / 24000.0, 512).size(), 4u);
    EXPECT_FALSE(rig.engine->wasPlaying);
}

// --- Pending note-offs -------------------------------------------------------------------------

TEST(PendingNoteOffs, AtMostSixtyFourWaitTheRestGoWithoutANoteOff)
{
    auto s = quiet();
    auto& t = playTrig(s, std::vector<int>(16, kCut), k32nd, kBoth);
    t.length = 16;
    s.gateMs = 10000.0; // long enough that nothing falls due while the row plays
    Rig rig;
    const Events played = rig.block(s, 0.0, 5 * 24000); // 40 steps, two notes each
    EXPECT_EQ(only(played, 0x90).size(), 80u);
    EXPECT_TRUE(only(played, 0x80).empty());
    EXPECT_EQ(rig.engine->pendingCount, tvq::Engine::kMaxPending);
    EXPECT_DOUBLE_EQ(rig.engine->pending[63].at, 31 * 3000.0 + 480000.0) << "the first 64, in order";

    const Events stopped = rig.block(s, 0.0, 512, false);
    ASSERT_EQ(stopped.size(), 64u);
    for (size_t i = 0; i < stopped.size(); ++i)
        EXPECT_EQ(stopped[i], off(120000, i % 2 == 0 ? 79 : 83)) << i;
}

TEST(PendingNoteOffs, AFreshEngineTakesOverTheNoteOffsOwedByTheOldOne)
{
    auto s = quiet();
    playTrig(s, {kCut}, k16th, kBoth);
    Rig old;
    old.play(s, 0.0, 30000, 30000); // some way into the old engine's clock
    ASSERT_EQ(old.engine->pendingCount, 0);
    old.block(s, 1.5, 512); // a step at 1.5: two notes owed
    ASSERT_EQ(old.engine->pendingCount, 2);

    Rig stopped;
    stopped.engine->takeNoteOffs(*old.engine);
    EXPECT_EQ(stopped.engine->pendingCount, 2);
    EXPECT_EQ(stopped.block(s, 0.0, 512, false), (Events{off(0, 79), off(0, 83)}));
    EXPECT_EQ(stopped.block(s, 0.0, 512, false), Events{});

    // Playing at once: they still come first, before the new engine's own start.
    auto withLfo = s;
    withLfo.lfo = tvq::LfoRestart::onPlay;
    withLfo.trig.on = false;
    Rig playing;
    playing.engine->takeNoteOffs(*old.engine);
    const Events first = playing.block(withLfo, 0.0, 512);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[0], off(0, 79));
    EXPECT_EQ(first[1], off(0, 83));
    EXPECT_EQ(first[2], on(0, 72));
}

enum class OffPath
{
    due,         // falls due while playing
    stop,        // sent by the stop
    freshEngine, // taken over by a fresh engine
};

class NoteOffChannel : public ::testing::TestWithParam<OffPath>
{
};

TEST_P(NoteOffChannel, IsTheNoteOnsWhenTheChannelChangesInsideTheGate)
{
    auto s = quiet();
    s.channel = 3;
    s.gateMs = 100.0; // 4800 samples: still sounding after the next block
    playTrig(s, {kOn});
    Rig rig;
    ASSERT_EQ(rig.block(s, 0.0, 512), (Events{event(0, 0x92, 78, 127)}));
    auto moved = s;
    moved.channel = 9;

    switch (GetParam())
    {
    case OffPath::due:
        EXPECT_EQ(rig.play(moved, 512 / kSamplesPerBeat, 4608, 512), (Events{event(4800, 0x82, 78, 0)}));
        break;
    case OffPath::stop:
        EXPECT_EQ(rig.block(moved, 0.0, 512, false), (Events{event(512, 0x82, 78, 0)}));
        break;
    case OffPath::freshEngine:
    {
        Rig fresh;
        fresh.engine->takeNoteOffs(*rig.engine);
        EXPECT_EQ(fresh.block(moved, 0.0, 512, false), (Events{event(0, 0x82, 78, 0)}));
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(PendingNoteOffs, NoteOffChannel,
                         ::testing::Values(OffPath::due, OffPath::stop, OffPath::freshEngine));

TEST(PendingNoteOffs, TakingOverAFullListKeepsAllSixtyFour)
{
    auto s = quiet();
    auto& t = playTrig(s, std::vector<int>(16, kOn), k32nd);
    t.length = 16;
    s.gateMs = 10000.0;
    Rig old;
    old.block(s, 0.0, 10 * 24000);
    ASSERT_EQ(old.engine->pendingCount, 64);

    Rig fresh;
    fresh.engine->takeNoteOffs(*old.engine);
    const Events e = fresh.block(s, 0.0, 64, false);
    EXPECT_EQ(e.size(), 64u);
    EXPECT_EQ(only(e, 0x80).size(), 64u);
}

} // namespace
