/*
 * Drives a TalvaneSeqProcessor block by block from a scripted play head and checks what comes out:
 * MIDI events at sample positions on the host track, or messages with due times left in the
 * hardware route's ring. Other tests call the transport readers, the length-change rule, the
 * parameter snapshot and the row order directly. The sample arithmetic rests on 48 kHz and 120
 * bpm, where a beat is 24000 samples and a 1/16 step 6000. Parameters are set first, then the play
 * head, then a block is run, because a block acts on what it finds when it starts.
 */
#include "helpers/AllocationCounter.h"
#include "helpers/OfflineRun.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestProcessor.h"
#include "transport/HostPosition.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace
{
using Bytes = std::vector<juce::uint8>;

/** A processor with lane 1 playing F2 Cutoff (CC 1) on every 1/16 step. Its sender does not
    run, so what the hardware route posts stays in the ring for the test to read. */
/** The instance's millisecond clock in these tests: stands still until a test moves it. */
double& laneNow()
{
    // One value for the whole test program, kept from test to test, so a test that checks due
    // times must set it first.
    static double ms = 0.0;
    return ms;
}

// GoogleTest builds a new fixture for each test, so parameter changes never carry over from one
// test to the next.
struct OneLane : ::testing::Test
{
    static TestSetup withoutSender()
    {
        TestSetup s;
        s.runSender = false;
        // The lambda captures nothing and reads the shared static, so a test that moves laneNow()
        // moves the time for a processor that already exists.
        s.clock = [] { return laneNow(); };
        return s;
    }

    TestProcessor proc{withoutSender()};

    void SetUp() override
    {
        // Both are choice indices: target 2 comes out as CC 1, and rate 2 is the 1/16 step.
        setAsGesture(*proc.parameters().lane(0).target, 2);
        setAsGesture(*proc.parameters().lane(0).rate, 2);
        // A step parameter holds one more than the value sent: step 1 is set to 11 and goes out as
        // 10.
        for (int k = 0; k < 16; ++k)
            setAsGesture(*proc.parameters().lane(0).step[static_cast<size_t>(k)],
                         11 + k); // values 10, 11, ...
        // Lanes 2 to 4 are silenced so that what the tests hear comes from lane 1. The trigger row
        // keeps its defaults, which add no events here, until a test sets a pad.
        for (int l = 1; l < 4; ++l)
            setAsGesture(*proc.parameters().lane(l).on, 0);
    }
};

/** Everything busy: four lanes at 1/32 with a long glide, the trigger row firing Both on
    every pad, the LFO restarting every bar. */
void makeEveryLaneBusy(TalvaneSeqProcessor& proc)
{
    for (int l = 0; l < 4; ++l)
    {
        auto& lane = proc.parameters().lane(l);
        setAsGesture(*lane.rate, 0);
        setAsGesture(*lane.glide, 1000);
        // Length index 2 means 64 steps, which an end at step 64 needs for the whole pattern to
        // play.
        setAsGesture(*lane.len, 2);
        setAsGesture(*lane.last, 64);
        // The values stay within 1 to 128. As 37 shares no factor with 128, the 64 steps of a lane
        // all differ (lane 1 starts 1, 38, 75, 112, 21), so the glide has a distance to cover
        // between neighbours.
        for (int k = 0; k < 64; ++k)
            setAsGesture(*lane.step[static_cast<size_t>(k)], 1 + (k * 37 + l * 11) % 128);
    }
    setAsGesture(*proc.parameters().trigger().fires, 2);
    setAsGesture(*proc.parameters().trigger().rate, 0);
    // Cycles through pad values 1, 2 and 3, so no pad is left at 0.
    for (int k = 0; k < 64; ++k)
        setAsGesture(*proc.parameters().trigger().pad[static_cast<size_t>(k)], 1 + k % 3);
    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
}
} // namespace

TEST_F(OneLane, PlaysStepsAtTheirSampleOffsetsIntoTheTrack)
{
    // One beat holds four steps. Blocks of 512 do not divide 6000, so the second step falls inside
    // a block, at offset 368 of the one starting at 5632; an event stamped at its block's start
    // would fail.
    OfflineRun run(proc);
    // 120 bpm at 48 kHz: a 1/16 step every 6000 samples.
    const auto heard = run.play(24000, 512);
    ASSERT_EQ(heard.size(), 4u);
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ(heard[i].sample, static_cast<juce::int64>(i) * 6000);
        // 0xBF is a control change on channel 16, the channel in use unless a test sets another.
        EXPECT_EQ(heard[i].bytes, (Bytes{0xBF, 0x01, static_cast<juce::uint8>(10 + i)}));
    }
}

TEST_F(OneLane, SilentAudioAndIncomingMidiNeverReachesTheOutput)
{
    OfflineRun run(proc);
    run.head.stop();
    run.audio.setSize(2, 256);
    // The buffer starts out loud, so the silence checked below has to be written by the processor
    // and cannot be left over from an empty buffer.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            run.audio.setSample(c, i, 0.5f);
    run.midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 10);
    run.midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 20);

    // Called directly, not through run.block(), so that the test can look at the very buffers it
    // filled.
    proc.processBlock(run.audio, run.midi);

    EXPECT_TRUE(run.midi.isEmpty());
    EXPECT_EQ(run.audio.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(run.audio.getNumChannels(), 2);
}

TEST_F(OneLane, TransportAnswersThatDoNotPlay)
{
    struct Case
    {
        const char* what;
        std::function<void(ScriptedPlayHead&)> script;
        // What playState().playing() must answer. It is separate from whether anything sounds,
        // since the tempo 0 case reports playing but sends nothing.
        bool hostSaysPlaying = false;
    };
    const Case cases[] = {
        {"stopped", [](ScriptedPlayHead& h) { h.stop(); }},
        {"no position at all", [](ScriptedPlayHead& h) { h.position.reset(); }},
        {"playing without a tempo",
         [](ScriptedPlayHead& h)
         {
             juce::AudioPlayHead::PositionInfo info;
             info.setIsPlaying(true);
             info.setPpqPosition(0.0);
             h.position = info;
         }},
        {"playing without a musical position",
         [](ScriptedPlayHead& h)
         {
             juce::AudioPlayHead::PositionInfo info;
             info.setIsPlaying(true);
             info.setBpm(120.0);
             // A sample time is given, but deriving a musical position from it is reserved for
             // LV2, so this still counts as not playing.
             info.setTimeInSamples(0);
             h.position = info;
         }},
        // The host's flag is passed on as it is, but the engine plays nothing at tempo 0.
        {"playing at tempo 0", [](ScriptedPlayHead& h) { h.play(0.0, 0.0); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OfflineRun run(proc);
        c.script(run.head);
        EXPECT_TRUE(run.block(512).empty());
        EXPECT_EQ(proc.playState().playing(), c.hostSaysPlaying);
        // Published steps count from 1, and 0 means that the row is on no step.
        EXPECT_EQ(proc.playState().playingStep(0), 0);
    }

    // And with no play head at all.
    OfflineRun run(proc);
    proc.setPlayHead(nullptr);
    EXPECT_TRUE(run.block(512).empty());
    EXPECT_FALSE(proc.playState().playing());
}

TEST_F(OneLane, PublishesPlayingAndThePlayingSteps)
{
    OfflineRun run(proc);
    setAsGesture(*proc.parameters().trigger().pad[0], 1);
    // Ends past sample 6000, where lane 1 enters step 2, but well before 12000, where the trigger
    // row at 1/8 would leave its step 1.
    run.play(6000 + 512, 512); // into step 2
    EXPECT_TRUE(proc.playState().playing());
    EXPECT_EQ(proc.playState().playingStep(0), 2);
    EXPECT_EQ(proc.playState().playingStep(1), 0); // lanes 2 to 4 are off
    EXPECT_EQ(proc.playState().playingStep(4), 1); // the trigger row at 1/8

    run.head.stop();
    run.block(512);
    EXPECT_FALSE(proc.playState().playing());
    // One block after the stop is enough to clear each row, the trigger row at index 4 included.
    for (int row = 0; row < tvq::kRows; ++row)
        EXPECT_EQ(proc.playState().playingStep(row), 0);
}

TEST(HostTransport, ReadsTheHostsAnswer)
{
    using Info = juce::AudioPlayHead::PositionInfo;
    struct Case
    {
        const char* what;
        std::function<Info()> info;
        bool fromSamples;
        bool playing;
        double ppq, barBeats;
    };
    // Position and samples are optional so that a case can leave out either one. With 96000
    // samples at 48 kHz, 2 seconds have passed, which is 4 beats at 120 bpm.
    auto playingAt = [](double bpm, juce::Optional<double> ppq, juce::Optional<juce::int64> samples)
    {
        Info i;
        i.setIsPlaying(true);
        i.setBpm(bpm);
        i.setPpqPosition(ppq);
        i.setTimeInSamples(samples);
        return i;
    };
    // Leaves play state, tempo and position unset, to show that the bar length is read even from a
    // stopped host. It is numerator times 4 over denominator, in quarter notes: 7/8 gives 3.5.
    auto withSignature = [](int num, int den)
    {
        Info i;
        i.setTimeSignature(juce::AudioPlayHead::TimeSignature{num, den});
        return i;
    };
    const Case cases[] = {
        {"playing with everything", [&] { return playingAt(120, 2.5, 48000); }, false, true, 2.5, 4.0},
        // A host without a musical position (LV2): the samples and the tempo give it.
        {"LV2: position from samples", [&] { return playingAt(120, {}, 96000); }, true, true, 4.0, 4.0},
        {"LV2: the host's own position wins", [&] { return playingAt(120, 1.0, 96000); }, true, true, 1.0,
         4.0},
        {"other formats never derive it", [&] { return playingAt(120, {}, 96000); }, false, false, 0.0, 4.0},
        {"LV2 without samples either", [&] { return playingAt(120, {}, {}); }, true, false, 0.0, 4.0},
        {"3/4", [&] { return withSignature(3, 4); }, false, false, 0.0, 3.0},
        {"6/8", [&] { return withSignature(6, 8); }, false, false, 0.0, 3.0},
        {"7/8", [&] { return withSignature(7, 8); }, false, false, 0.0, 3.5},
        {"denominator 0 keeps 4/4", [&] { return withSignature(3, 0); }, false, false, 0.0, 4.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto t = readHostTransport(c.info(), 48000.0, c.fromSamples);
        EXPECT_EQ(t.playing, c.playing);
        EXPECT_DOUBLE_EQ(t.ppq, c.ppq);
        EXPECT_DOUBLE_EQ(t.barBeats, c.barBeats);
    }
    // An answer with nothing in it still yields a usable transport: stopped, at 120 bpm.
    const auto none = readHostTransport({}, 48000.0, true);
    EXPECT_FALSE(none.playing);
    EXPECT_DOUBLE_EQ(none.bpm, 120.0);
}

TEST(BlockProcessing, TimeSignatureSetsTheBarForLfoRestarts)
{
    struct Case
    {
        int num, den;
        double barBeats;
    };
    for (const auto c : {Case{4, 4, 4.0}, Case{3, 4, 3.0}, Case{6, 8, 3.0}, Case{7, 8, 3.5}})
    {
        SCOPED_TRACE(juce::String(c.num) + "/" + juce::String(c.den));
        TestProcessor proc;
        proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
        OfflineRun run(proc);
        const auto heard = run.play(48000 * 8, 512, 120.0, 0.0, c.num, c.den); // 16 beats
        std::vector<juce::int64> restarts;
        // Note 73 on channel 16 marks a restart. Other events are skipped, so whatever the lanes
        // play by default does not matter.
        for (const auto& h : heard)
            if (h.bytes == Bytes{0x9F, 72 + 1, 127}) // C#4 on: once per restart
                restarts.push_back(h.sample);
        // Without this, a run with no restarts would pass, because the loop below would have
        // nothing to compare.
        ASSERT_FALSE(restarts.empty());
        // Restart i belongs at i bars of barBeats times 24000 samples; for 7/8 that is 0, 84000,
        // 168000 and so on.
        for (size_t i = 0; i < restarts.size(); ++i)
            EXPECT_EQ(restarts[i], juce::roundToInt(static_cast<double>(i) * c.barBeats * 24000.0));
    }
}

TEST(BlockProcessing, BarsCountFromTheHostsLastBarStart)
{
    // Two bars of 4/4, then 3/4 from position 8: the host reports each block's last bar start.
    TestProcessor proc;
    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
    OfflineRun run(proc);
    std::vector<juce::int64> restarts;
    // Whole-number division gives 562 blocks, which end just short of position 20, so the bar line
    // there is not reached and four restarts are expected.
    for (int b = 0; b < 24000 * 12 / 512; ++b)
    {
        const double ppq = 8.0 + b * 512 / 24000.0;
        // Rounds down to the latest bar line counted from 8. At position 12.5 that is 8 +
        // floor(4.5 / 3) * 3 = 11.
        run.head.play(120.0, ppq, 3, 4, 8.0 + std::floor((ppq - 8.0) / 3.0) * 3.0);
        for (const auto& h : run.block(512))
            if (h.bytes == Bytes{0x9F, 72 + 1, 127}) restarts.push_back(h.sample);
    }
    // At positions 8, 11, 14 and 17, not on the multiples of 3.
    EXPECT_THAT(restarts, ElementsAre(0, 72000, 144000, 216000));
}

TEST(HostTransport, PassesOnTheLastBarStartWhenTheHostGivesIt)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(120.0);
    info.setPpqPosition(9.5);
    EXPECT_FALSE(readHostTransport(info, 48000.0, false).barStart.has_value());
    info.setPpqPositionOfLastBarStart(8.0);
    EXPECT_EQ(readHostTransport(info, 48000.0, false).barStart, std::optional<double>(8.0));

    // An LV2 host reports it only with the transport; the bar lines it marks stay where they are.
    LV2TransportFollower follower;
    // This report holds the bar start set above. The next call gets an empty one and must still
    // answer 8.
    follower.next(info, 48000.0, 512);
    EXPECT_EQ(follower.next({}, 48000.0, 512).barStart, std::optional<double>(8.0));
}

TEST(BlockProcessing, TheAudioThreadAllocatesNothing)
{
    if (!allocations::available()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    TestProcessor proc;
    makeEveryLaneBusy(proc);
    OfflineRun run(proc);
    run.play(48000, 512); // warm up: the first blocks may size host-side buffers

    run.audio.setSize(2, 512);
    const double samplesPerBeat = 24000.0;
    allocations::start();
    // About 53 seconds of playing. The position carries on from the 48000 samples of the warm-up,
    // at beat 2.
    for (int b = 0; b < 5000; ++b)
    {
        // True for blocks 999, 1999, 2999, 3999 and 4999. After each of the first four, play
        // starts again further on, so starting is measured as well as stopping.
        if (b % 1000 == 999)
            run.head.stop(); // the stop procedure runs too
        else
            run.head.play(120.0, (48000.0 + b * 512.0) / samplesPerBeat);
        // Calls the processor itself: run.block() returns a container of events, and filling it
        // would be counted as allocations too.
        proc.processBlock(run.audio, run.midi);
    }
    // Counting ends before the expectation, so that nothing GoogleTest allocates is included.
    const auto counted = allocations::stop();
    EXPECT_EQ(counted, 0u);
}

TEST_F(OneLane, HardwareRouteStampsDueTimes)
{
    laneNow() = 1000.0;

    struct Case
    {
        float offset;
        // Clock time plus one block plus the offset, but no earlier than the clock: with -20 the
        // sum would be 990.667, so the message is due at 1000.
        double expectedDue;
    };
    // One 512-sample block at 48 kHz lasts 10.667 ms; the event at offset 0 is due then.
    for (const auto c :
         {Case{0.0f, 1000.0 + 512.0 / 48.0}, Case{5.5f, 1005.5 + 512.0 / 48.0}, Case{-20.0f, 1000.0}})
    {
        SCOPED_TRACE(c.offset);
        OfflineRun run(proc);
        chooseOutput(proc, "Some Interface");
        proc.settings().setOffsetMs(c.offset);
        run.head.play(120.0, 0.0);
        EXPECT_TRUE(run.block(512).empty()); // nothing goes into the track

        MidiOut::Timed sent;
        // The ring can be read here only because the fixture's sender is off; a running one would
        // compete for the message.
        ASSERT_TRUE(proc.output().midi().pop(sent));
        EXPECT_NEAR(sent.ms, c.expectedDue, 1e-9);
        EXPECT_EQ(sent.msg.data[0], 0xBF);
        // One message per block: the next step is 6000 samples in, far beyond these 512.
        EXPECT_FALSE(proc.output().midi().pop(sent));
    }
}

TEST_F(OneLane, TheOutputChoiceReadAtTheBlockStartHoldsForTheBlock)
{
    OfflineRun run(proc);
    chooseOutput(proc, "Some Interface");
    run.head.play(120.0, 0.0);
    EXPECT_TRUE(run.block(512).empty());
    EXPECT_EQ(proc.output().midi().waiting(), 1);

    proc.output().chooseHostTrack();
    // A quarter of a beat in, step 2 begins exactly at the block's first sample, so this block has
    // one event to route.
    run.head.play(120.0, 6000.0 / 24000.0);
    EXPECT_EQ(run.block(512).size(), 1u);
    // Still the message from the first block: the switch neither drops what was posted nor posts
    // the new event there too.
    EXPECT_EQ(proc.output().midi().waiting(), 1);
}

TEST_F(OneLane, QueuedTrackMessagesGoFirstAtSampleZero)
{
    OfflineRun run(proc);
    {
        // Held only while filling the queue. If it were still held when the block runs, the queue
        // would be left for later, as the second half of this test shows.
        const juce::ScopedLock lock(ProcessorProbe::trackLock(proc));
        ProcessorProbe::trackQueue(proc).push_back(tvq::controlValue(4, 90, 3));
        ProcessorProbe::trackQueue(proc).push_back(tvq::noteOn(60, 3));
    }
    run.head.play(120.0, 0.0);
    const auto heard = run.block(512);
    ASSERT_EQ(heard.size(), 3u);
    // Channels are given from 1, so channel 3 comes out as 0xB2 here and 0x92 below. Both queued
    // messages keep their order and go ahead of the step due at the same sample.
    EXPECT_EQ(heard[0], (Heard{0, {0xB2, 0x04, 0x5A}}));
    EXPECT_EQ(heard[1], (Heard{0, {0x92, 60, 127}}));
    EXPECT_EQ(heard[2], (Heard{0, {0xBF, 0x01, 10}}));
    EXPECT_TRUE((proc.output().queuedForTrack() == 0));

    // Busy lock: the queue waits for the next block.
    ProcessorProbe::trackQueue(proc).push_back(tvq::noteOn(61, 3));
    {
        const juce::ScopedLock lock(ProcessorProbe::trackLock(proc));
        // The block needs a thread of its own, because a juce::CriticalSection lets the thread
        // that holds it enter again and would not look busy. Joining while the lock is held also
        // shows that the block does not wait for it: if it did, the test would hang here.
        std::thread audio([&] { proc.processBlock(run.audio, run.midi); });
        audio.join();
    }
    EXPECT_EQ(static_cast<size_t>(proc.output().queuedForTrack()), 1u);
}

TEST(BlockProcessing, PrepareToPlayKeepsTheOwedNoteOffs)
{
    TestProcessor proc;
    setAsGesture(*proc.parameters().trigger().pad[0], 1);
    OfflineRun run(proc);
    run.head.play(120.0, 0.0);
    const auto first = run.block(256); // the note-on; its note-off is due 960 samples later
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].bytes, (Bytes{0x9F, 78, 127}));

    // A host may prepare again in the middle of a note. If this forgot the sounding note, its
    // note-off would never be sent and the note would hang.
    proc.prepareToPlay(48000.0, 512);
    run.head.stop();
    const auto after = run.block(256);
    ASSERT_EQ(after.size(), 1u);
    // run.position is already past the block, so this is the block's first sample: the stop
    // releases the note at once.
    EXPECT_EQ(after[0].sample, run.position - 256);
    EXPECT_EQ(after[0].bytes, (Bytes{0x8F, 78, 0}));
}

TEST(LengthChange, KeepsStartAndEndInsideTheNewLength)
{
    // Length indices 0, 1 and 2 stand for 16, 32 and 64 steps. An end equal to the old length, or
    // beyond the new one, moves to the new length; other ends stay. A start beyond the new length
    // goes to 1, not to the last step.
    struct Case
    {
        const char* what;
        int fromIndex, toIndex, first, last;
        int expectFirst, expectLast;
        int expectGestures;
    };
    const Case cases[] = {
        {"16 to 32, end at the old length follows", 0, 1, 1, 16, 1, 32, 1},
        {"16 to 32, end 12 stays", 0, 1, 1, 12, 1, 12, 0},
        {"32 to 16 pulls end and start back", 1, 0, 18, 20, 1, 16, 2},
        {"64 to 16 with start and end 16 stays", 2, 0, 16, 16, 16, 16, 0},
        {"32 to 64 with end 40 stays", 1, 2, 1, 40, 1, 40, 0},
        {"64 to 32 with end 64 follows down", 2, 1, 5, 64, 5, 32, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestProcessor proc;
        auto& lane = proc.parameters().lane(1);
        // Set without a gesture and before the listener is attached, so the count below covers
        // only what lengthChanged() does.
        lane.first->setValueNotifyingHost(lane.first->convertTo0to1(static_cast<float>(c.first)));
        lane.last->setValueNotifyingHost(lane.last->convertTo0to1(static_cast<float>(c.last)));

        struct Gestures : juce::AudioProcessorParameter::Listener
        {
            int begun = 0;
            void parameterValueChanged(int, float) override {}
            // Counts only the beginnings, so one begin and end pair is one gesture. A parameter
            // that needs no change must not open one.
            void parameterGestureChanged(int, bool starting) override { begun += starting ? 1 : 0; }
        } gestures;
        lane.first->addListener(&gestures);
        lane.last->addListener(&gestures);

        Parameters::lengthChanged(lane.first, lane.last, c.fromIndex, c.toIndex);
        EXPECT_EQ(lane.first->get(), c.expectFirst);
        EXPECT_EQ(lane.last->get(), c.expectLast);
        EXPECT_EQ(gestures.begun, c.expectGestures);
        // The listener is destroyed before the processor, so its parameters must not keep a
        // pointer to it.
        lane.first->removeListener(&gestures);
        lane.last->removeListener(&gestures);
    }
}

TEST(LengthChange, WatchedByTheTimerForLanesAndTheTriggerRow)
{
    TestProcessor proc;
    // Beyond the present 16 steps, but the length is 32 by the time of the tick, so this start
    // must stay.
    setAsGesture(*proc.parameters().lane(2).first, 20);
    setAsGesture(*proc.parameters().lane(2).len, 1);   // 32
    setAsGesture(*proc.parameters().trigger().len, 2); // 64
    // Run by hand in place of the timer. Each tick compares the lengths with those the previous
    // tick saw.
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(2).last->get(), 32);
    EXPECT_EQ(proc.parameters().lane(2).first->get(), 20);
    EXPECT_EQ(proc.parameters().trigger().last->get(), 64);

    // Back to 16: the end follows, the start beyond it goes to 1; a second tick does nothing more.
    setAsGesture(*proc.parameters().lane(2).len, 0);
    setAsGesture(*proc.parameters().trigger().len, 0);
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(2).last->get(), 16);
    EXPECT_EQ(proc.parameters().lane(2).first->get(), 1);
    EXPECT_EQ(proc.parameters().trigger().last->get(), 16);
    // An end chosen after the change was handled must stay; moving it again would undo the user's
    // edit.
    setAsGesture(*proc.parameters().lane(2).last, 9);
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(2).last->get(), 9);

    // A length that moves and moves back between two ticks fires nothing.
    setAsGesture(*proc.parameters().lane(2).len, 2);
    setAsGesture(*proc.parameters().lane(2).len, 0);
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(2).last->get(), 9);
}

TEST(Snapshot, CopiesEveryParameterAndSetting)
{
    TestProcessor proc;
    setAsGesture(*proc.parameters().lane(3).target, 6);
    setAsGesture(*proc.parameters().lane(3).dir, 3);
    setAsGesture(*proc.parameters().lane(3).off, 1);
    setAsGesture(*proc.parameters().lane(3).step[63], 128);
    setAsGesture(*proc.parameters().lane(3).len, 2);
    setAsGesture(*proc.parameters().lane(3).first, 3);
    setAsGesture(*proc.parameters().lane(3).last, 40);
    setAsGesture(*proc.parameters().lane(3).rate, 1);
    setAsGesture(*proc.parameters().lane(3).glide, 250);
    setAsGesture(*proc.parameters().lane(3).hits, 5);
    setAsGesture(*proc.parameters().lane(3).rot, 2);
    setAsGesture(*proc.parameters().lane(3).on, 0);
    setAsGesture(*proc.parameters().trigger().fires, 2);
    setAsGesture(*proc.parameters().trigger().audio, 3);
    setAsGesture(*proc.parameters().trigger().pad[5], 3);
    setAsGesture(*proc.parameters().trigger().len, 1);
    setAsGesture(*proc.parameters().trigger().last, 30);
    setAsGesture(*proc.parameters().trigger().rate, 5);
    setAsGesture(*proc.parameters().trigger().hits, 7);
    setAsGesture(*proc.parameters().trigger().rot, 4);
    setAsGesture(*proc.parameters().base(11), 5);
    proc.settings().setChannel(3);
    proc.settings().setC4(60);
    proc.settings().setReturnToBase(false);
    proc.settings().setLfoRestart(tvq::LfoRestart::onPlay);

    // Taken without a tick in between, so first and last are exactly as set. Lengths become step
    // counts (index 2 is 64, index 1 is 32) and choices become enum values, while target, rate and
    // pads keep their plain numbers.
    const auto s = proc.snapshot();
    const auto& l = s.lanes[3];
    EXPECT_FALSE(l.on);
    EXPECT_EQ(l.target, 6);
    EXPECT_EQ(l.dir, tvq::Direction::random);
    EXPECT_TRUE(l.offBase);
    EXPECT_EQ(l.steps[63], 128);
    EXPECT_EQ(l.length, 64);
    EXPECT_EQ(l.first, 3);
    EXPECT_EQ(l.last, 40);
    EXPECT_EQ(l.rate, 1);
    EXPECT_EQ(l.glide, 250);
    EXPECT_EQ(l.hits, 5);
    EXPECT_EQ(l.rot, 2);
    // Lanes 1 to 3 were not touched, so these are their default targets, and they show that
    // setting lane 4 did not spill over.
    EXPECT_THAT((std::vector<int>{s.lanes[0].target, s.lanes[1].target, s.lanes[2].target}),
                ElementsAre(0, 1, 4));
    EXPECT_EQ(s.trig.fires, tvq::Fires::both);
    EXPECT_EQ(s.trig.audio, tvq::AudioTrigger::blockBoth);
    EXPECT_EQ(s.trig.pads[5], 3);
    EXPECT_EQ(s.trig.length, 32);
    EXPECT_EQ(s.trig.last, 30);
    EXPECT_EQ(s.trig.rate, 5);
    EXPECT_EQ(s.trig.hits, 7);
    EXPECT_EQ(s.trig.rot, 4);
    // Also a default: only the base value at index 11 was changed.
    EXPECT_EQ(s.base[0], 32);
    EXPECT_EQ(s.base[11], 5);
    EXPECT_EQ(s.channel, 3);
    EXPECT_EQ(s.c4, 60);
    EXPECT_FALSE(s.returnToBase);
    EXPECT_EQ(s.lfo, tvq::LfoRestart::onPlay);
    EXPECT_DOUBLE_EQ(s.barBeats, 4.0);
    EXPECT_DOUBLE_EQ(s.gateMs, 20.0);
}

TEST(LaneParams, RowsInTheirFixedOrder)
{
    TestProcessor proc;
    // What copy and paste move: what the row plays, then its groove.
    const auto lane = proc.parameters().row(2).patternParameters();
    // 9 settings, 64 steps and 3 groove parameters. Row indices count from 0 but the IDs from 1,
    // so row 2 is l3.
    ASSERT_EQ(lane.size(), 76u);
    juce::StringArray ids;
    for (auto* p : lane)
        ids.add(p->getParameterID());
    EXPECT_EQ(ids.joinIntoString(",").upToFirstOccurrenceOf(",l3_s2", false, false),
              "l3_dir,l3_off,l3_len,l3_first,l3_last,l3_rate,l3_glide,l3_hits,l3_rot,l3_s1");
    // Steps begin at index 9, so step n is at 8 + n and step 64 at 72.
    EXPECT_EQ(ids[72], "l3_s64");
    EXPECT_EQ(ids.joinIntoString(",").fromFirstOccurrenceOf("l3_s64,", false, false),
              "l3_chance,l3_cond,l3_swing");

    const auto trig = proc.parameters().row(4).patternParameters();
    // 6 settings, 64 pads, 3 groove parameters and 64 more with t_g IDs, which come last. Copy and
    // paste rely on this order, so a parameter added in the middle shifts all the indices checked
    // below.
    ASSERT_EQ(trig.size(), 137u);
    EXPECT_EQ(trig[0]->getParameterID(), "t_fires");
    EXPECT_EQ(trig[5]->getParameterID(), "t_rot");
    EXPECT_EQ(trig[6]->getParameterID(), "t_p1");
    EXPECT_EQ(trig[69]->getParameterID(), "t_p64");
    EXPECT_EQ(trig[70]->getParameterID(), "t_chance");
    EXPECT_EQ(trig[72]->getParameterID(), "t_swing");
    EXPECT_EQ(trig[73]->getParameterID(), "t_g1");
    EXPECT_EQ(trig[136]->getParameterID(), "t_g64");
}

TEST(Processor, AnswersTheHostAsAnInstrumentWithMidiInAndOut)
{
    TestProcessor proc;
    EXPECT_EQ(proc.getName(), "Talvane Seq");
    EXPECT_TRUE(proc.acceptsMidi());
    EXPECT_TRUE(proc.producesMidi());
    EXPECT_FALSE(proc.isMidiEffect());
    EXPECT_TRUE(proc.hasEditor());
    EXPECT_EQ(proc.getTailLengthSeconds(), 0.0);
    EXPECT_GE(proc.getNumPrograms(), 12) << "the factory patterns";
    EXPECT_EQ(proc.getCurrentProgram(), 0) << "a new instance holds the first";
    EXPECT_EQ(proc.getBusCount(true), 0);
    // Stops the test if there is no output bus, since the lines below use the pointer to it.
    ASSERT_EQ(proc.getBusCount(false), 1);
    EXPECT_EQ(proc.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(proc.getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(proc.getBus(false, 0)->isEnabledByDefault());
}

TEST(LV2Transport, CarriesTheLastReportOnUntilTheNextOne)
{
    using Info = juce::AudioPlayHead::PositionInfo;
    // Gives only a frame and no musical position, so the follower has to work it out: frame 48000
    // is one second, or 2 beats at 120 bpm.
    auto report = [](bool playing, juce::int64 frame)
    {
        Info i;
        i.setIsPlaying(playing);
        i.setBpm(120.0);
        i.setTimeInSamples(frame);
        i.setTimeSignature(juce::AudioPlayHead::TimeSignature{3, 4});
        return juce::Optional<Info>(i);
    };
    struct Step
    {
        const char* what;
        juce::Optional<Info> info;
        bool playing;
        double ppq;
    };
    // 512-sample blocks at 48 kHz and 120 bpm: 512 / 24000 beats each.
    const double block = 512.0 / 24000.0;
    // The order matters, as one follower goes through all of them and each step builds on the
    // state the one before left.
    const Step steps[] = {
        {"nothing reported yet", {}, false, 0.0},
        {"the host starts at frame 48000", report(true, 48000), true, 2.0},
        {"no report: carried on", {}, true, 2.0 + block},
        {"no report again", {}, true, 2.0 + 2 * block},
        {"a relocation", report(true, 96000), true, 4.0},
        {"carried on from there", {}, true, 4.0 + block},
        {"the host stops", report(false, 97000), false, 0.0},
        {"still stopped without a report", {}, false, 0.0},
    };
    LV2TransportFollower follower;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        const auto t = follower.next(s.info, 48000.0, 512);
        EXPECT_EQ(t.playing, s.playing);
        EXPECT_NEAR(t.ppq, s.ppq, 1e-9);
        // Before the first report no time signature is known, so 3 beats are expected only once a
        // report has come or while playing is carried on.
        if (s.info.hasValue() || s.playing)
        {
            EXPECT_DOUBLE_EQ(t.barBeats, 3.0);
        }
    }
    follower.reset();
    EXPECT_FALSE(follower.next({}, 48000.0, 512).playing);
}
