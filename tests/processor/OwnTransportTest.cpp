// The Standalone's own transport: with no play head it must play exactly as a host would,
// and follow an incoming MIDI clock without repeating or skipping steps.

#include "StandaloneFixture.h"
#include "helpers/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace standalone;

namespace
{
/** All lanes, the trigger row on every pad and the LFO on every bar. */
void everythingBusy(TalvaneSeqProcessor& proc)
{
    // Step values run from 1 to 128 and so never hit the default of 0. Lane index 0 gets 1 at step
    // index 0 and, from 4 * 37 = 148, wrapped to 20, the value 21 at step index 4.
    for (size_t l = 0; l < 4; ++l)
    {
        setAsGesture(*proc.parameters().lane(l).rate, 1);
        setAsGesture(*proc.parameters().lane(l).glide, 200);
        for (size_t k = 0; k < 16; ++k)
            setAsGesture(*proc.parameters().lane(l).step[k], 1 + static_cast<int>((k * 37 + l * 11) % 128));
    }
    setAsGesture(*proc.parameters().trigger().fires, 2);
    // The pads cycle through 1, 2 and 3, so each choice other than the default 0 occurs.
    for (size_t k = 0; k < 16; ++k)
        setAsGesture(*proc.parameters().trigger().pad[k], 1 + static_cast<int>(k % 3));
    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
}

/** A MIDI clock's messages at absolute sample times. */
struct ClockScript
{
    // Must be in ascending sample order, since follow() walks the list once and never looks back.
    std::vector<Heard> messages;
    void add(double at, Bytes bytes) { messages.push_back({juce::roundToInt(at), std::move(bytes)}); }
};

/** Plays a script of incoming messages into the Standalone in blocks, returning its output. */
std::vector<Heard> follow(Standalone& s, const ClockScript& script, juce::int64 total, int blockSize)
{
    // Each message goes into the block that contains it, at an offset from that block's start:
    // sample 700 in blocks of 512 arrives in the second block at offset 188. A message at or after
    // the total is not delivered.
    std::vector<Heard> heard;
    size_t next = 0;
    for (juce::int64 done = 0; done < total; done += blockSize)
    {
        // The last block is cut to what is left: 60000 samples in blocks of 512 end with one of
        // 96.
        const int n = static_cast<int>(std::min<juce::int64>(blockSize, total - done));
        // The same buffer carries input and output, so without this the previous block's output
        // would come back in as input.
        s.run.midi.clear();
        for (; next < script.messages.size() && script.messages[next].sample < done + n; ++next)
        {
            const auto& m = script.messages[next];
            s.run.midi.addEvent(m.bytes.data(), static_cast<int>(m.bytes.size()),
                                static_cast<int>(m.sample - done));
        }
        for (auto& h : s.run.block(n))
            heard.push_back(std::move(h));
    }
    return heard;
}
} // namespace

TEST(OwnTransport, PlaysAsAHostPlayingTheSameTempoFromBarOne)
{
    struct Case
    {
        int blockSize;
        double bpm;
        int numerator, denominator;
    };
    // Most of these put steps between samples and across block edges: at 97.5 bpm a 1/16 step
    // lasts 7384.6 samples, which blocks of 100 never line up with.
    for (const auto c :
         {Case{64, 120.0, 4, 4}, Case{100, 97.5, 4, 4}, Case{512, 133.25, 7, 8}, Case{1000, 60.0, 3, 4}})
    {
        SCOPED_TRACE(juce::String(c.blockSize) + " samples at " + juce::String(c.bpm) + " bpm");
        const juce::int64 total = 4 * 48000;

        // The reference run, driven by a play head that reports the tempo, position and signature.
        // Both processors get the same busy settings, so the source of the transport is the only
        // intended difference.
        TestProcessor host{quiet()};
        everythingBusy(host);
        OfflineRun hostRun(host, kRate);
        auto expected = hostRun.play(total, c.blockSize, c.bpm, 0.0, c.numerator, c.denominator);
        // Stopping and then running three more blocks brings the stop procedure's messages into
        // the comparison. The other run below does the same.
        hostRun.head.stop(c.bpm);
        for (int b = 0; b < 3; ++b)
            for (auto& h : hostRun.block(c.blockSize))
                expected.push_back(std::move(h));

        Standalone own;
        everythingBusy(own.proc);
        own.proc.ownTransport().setBpm(c.bpm);
        own.proc.ownTransport().setSignature(c.numerator, c.denominator);
        own.proc.ownTransport().setPlay(true);
        auto heard = own.blocks(total, c.blockSize);
        // Asked while still playing, to show that the processor's own transport produced these
        // events.
        EXPECT_TRUE(own.proc.ownTransport().inUse());
        own.proc.ownTransport().setPlay(false);
        for (auto& h : own.blocks(3 * c.blockSize, c.blockSize))
            heard.push_back(std::move(h));

        // Guards against two nearly empty lists passing as equal. The size check after it must be
        // fatal too, because the loop indexes both lists.
        ASSERT_GT(expected.size(), 100u);
        ASSERT_EQ(heard.size(), expected.size());
        for (size_t i = 0; i < heard.size(); ++i)
        {
            EXPECT_EQ(heard[i].bytes, expected[i].bytes) << "event " << i;
            // The bytes must match exactly, but one sample of rounding is allowed in the time.
            EXPECT_LE(std::abs(heard[i].sample - expected[i].sample), 1) << "event " << i;
        }
    }
}

TEST(OwnTransport, RunsWhereNoHostTransportRulesAndOnlyInTheStandalone)
{
    enum class Head
    {
        none,
        stopped,
        sampleCountOnly, // what the Standalone's audio player hands over: no tempo, no position
    };
    struct Case
    {
        const char* what;
        bool standalone;
        Head head;
        std::vector<juce::int64> steps; // samples of the lane's steps in the first 12000
    };
    // At 120 bpm a 1/16 step is 6000 samples, so a running transport gives steps at 0 and 6000,
    // and the one at 12000 belongs to the next block. Play is requested in each case, so an empty
    // list means that the request had no effect.
    const Case cases[] = {
        {"the Standalone without a play head", true, Head::none, {0, 6000}},
        {"the Standalone under its audio player's sample count", true, Head::sampleCountOnly, {0, 6000}},
        {"a play head that says stopped, Standalone or not", true, Head::stopped, {}},
        {"a plug-in without a play head", false, Head::none, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestProcessor proc{quiet()};
        oneSteppingLane(proc);
        proc.ownTransport().setActive(c.standalone);
        proc.ownTransport().setPlay(true);
        OfflineRun run(proc, kRate);
        // The head is changed only after the run has been built, so that this overrides whatever
        // play head the run set up.
        if (c.head == Head::none) proc.setPlayHead(nullptr);
        if (c.head == Head::stopped) run.head.stop();
        if (c.head == Head::sampleCountOnly)
        {
            // A new PositionInfo has no tempo or beat position and reports not playing, so only
            // the two times set here are present.
            juce::AudioPlayHead::PositionInfo info;
            info.setTimeInSamples(123456);
            info.setTimeInSeconds(123456 / kRate);
            run.head.position = info;
        }
        std::vector<juce::int64> steps;
        for (const auto& h : run.block(12000))
            steps.push_back(h.sample);
        EXPECT_EQ(steps, c.steps);
        // An empty list of expected steps doubles as the sign that the own transport must not be
        // in use.
        EXPECT_EQ(proc.ownTransport().inUse(), !c.steps.empty());
        EXPECT_EQ(proc.playState().playing(), !c.steps.empty());
    }
}

TEST(OwnTransport, TempoChangeWhilePlayingKeepsStepsOnTheGrid)
{
    Standalone s;
    oneSteppingLane(s.proc);
    s.proc.ownTransport().setPlay(true);
    // Two beats and a bit at 120, then 90, changed between steps.
    auto heard = s.blocks(48000 + 1000, 500);
    // 49000 is a whole number of 500-sample blocks, so the new tempo takes effect exactly at that
    // sample, between the steps at 48000 and 54000.
    s.proc.ownTransport().setBpm(90.0);
    for (auto& h : s.blocks(64000, 500))
        heard.push_back(std::move(h));

    // A 1/16 step every quarter beat: at 120 bpm before the change, then at 90 from there.
    const double change = 49000.0 / 24000.0;
    // A beat is 24000 samples at 120 bpm and 32000 at 90, so the change falls at beat 2.04. The
    // step at beat 2.25 is then due at 49000 + 0.208 * 32000, about 55667, not at 54000.
    std::vector<juce::int64> expected;
    for (int k = 0; k * 0.25 < change + 64000.0 / 32000.0; ++k)
        expected.push_back(
            juce::roundToInt(k * 0.25 < change ? k * 6000.0 : 49000.0 + (k * 0.25 - change) * 32000.0));
    ASSERT_EQ(expected.size(), 17u);
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_LE(std::abs(heard[i].sample - expected[i]), 1) << "step " << i;
        EXPECT_EQ(heard[i].bytes, (Bytes{0xBF, 0x01, static_cast<juce::uint8>(10 + i % 16)})) << "step " << i;
    }
}

TEST(OwnTransport, StopRunsTheStopProcedureOnceAndPlayStartsAgainFromBarOne)
{
    Standalone s;
    oneSteppingLane(s.proc);
    // The value that the stop procedure should send, far from the 10 to 25 of the lane's steps.
    setAsGesture(*s.proc.parameters().base(2), 99);
    s.proc.ownTransport().setPlay(true);
    s.blocks(15000, 512); // steps 1 to 3

    s.proc.ownTransport().setPlay(false);
    const auto stopBlock = s.run.block(512);
    ASSERT_EQ(stopBlock.size(), 1u);
    EXPECT_EQ(stopBlock[0].bytes, (Bytes{0xBF, 0x01, 99})); // back to the base value
    EXPECT_FALSE(s.proc.playState().playing());
    // About a second of further blocks shows that the stop procedure is not repeated.
    EXPECT_TRUE(s.blocks(48000, 512).empty());

    s.proc.ownTransport().setPlay(true);
    const auto again = s.run.block(512);
    ASSERT_EQ(again.size(), 1u);
    // The position has already moved past the block, so 512 less is its first sample: the first
    // step comes at once, with no wait for a grid point.
    EXPECT_EQ(again[0].sample, s.run.position - 512);
    EXPECT_EQ(again[0].bytes, (Bytes{0xBF, 0x01, 10})); // step 1
}

TEST(OwnTransport, FollowsAJitteryMidiClockWithoutRepeatingOrSkippingSteps)
{
    // At 120 bpm and 48 kHz a pulse is 1000 samples, a 1/16 step six pulses. The clock starts,
    // runs four beats with +-0.5 ms jitter, stops, is moved to beat 8 and continues for two.
    constexpr double kPulse = 1000.0;
    // The fixed seed gives the same jitter in every run, and 24 samples are 0.5 ms at 48 kHz.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-24.0, 24.0);
    ClockScript clock;
    std::vector<double> beats; // where each step should land: one per six pulses
    double t = 10000.0;
    // The start message itself plays nothing. The first step belongs to the first pulse after it,
    // which is why pulse 0 is counted as a step below.
    clock.add(t - 300.0, {0xFA});
    for (int p = 0; p < 96; ++p, t += kPulse)
    {
        const double at = t + jitter(random);
        clock.add(at, {0xF8});
        if (p % 6 == 0) beats.push_back(at);
    }
    // Sent where the next pulse would have been, so the 96 pulses make exactly 16 steps and no
    // seventeenth is due.
    clock.add(t, {0xFC});
    t += 30000.0;
    // The position is sent low seven bits first and counts sixteenths, so 32 and 0 mean 32 / 4 =
    // beat 8.
    clock.add(t, {0xF2, 32, 0}); // sixteenth 32: beat 8
    clock.add(t + 5000.0, {0xFB});
    t += 6000.0;
    for (int p = 0; p < 48; ++p, t += kPulse)
    {
        const double at = t + jitter(random);
        clock.add(at, {0xF8});
        if (p % 6 == 0) beats.push_back(at);
    }
    clock.add(t, {0xFC});

    // All three sizes are shorter than a pulse, so some blocks contain no pulse and the position
    // must be carried across them.
    for (const int blockSize : {128, 480, 512})
    {
        SCOPED_TRACE(blockSize);
        Standalone s;
        oneSteppingLane(s.proc);
        // Otherwise each stop would add a message with the base value, and the count would no
        // longer match the steps.
        s.proc.settings().setReturnToBase(false);
        s.proc.ownTransport().setBpm(90.0); // the clock's tempo wins
        s.proc.ownTransport().setClockSource(ClockSource::midiIn);
        // The extra second after the last stop would reveal any step played too late or once too
        // often.
        const auto heard = follow(s, clock, static_cast<juce::int64>(t) + 48000, blockSize);

        ASSERT_EQ(heard.size(), beats.size());
        for (size_t i = 0; i < heard.size(); ++i)
        {
            ASSERT_TRUE(isStep(heard[i].bytes)) << "event " << i;
            // Steps 1 to 16 of the first run, then from step index 32 (step 1 again) on.
            EXPECT_EQ(heard[i].bytes[2], 10 + i % 16) << "step " << i;
            // A pulse of leeway allows for smoothing the jitter, yet a skipped or repeated step
            // would be six pulses out.
            EXPECT_LE(std::abs(static_cast<double>(heard[i].sample) - beats[i]), kPulse) << "step " << i;
        }
        // bpmNow() gives the tempo in effect, measured from the pulses, not the 90 that was set.
        // The jitter is why it is only near 120.
        EXPECT_NEAR(s.proc.ownTransport().bpmNow(), 120.0, 1.0);
        EXPECT_FALSE(s.proc.playState().playing());
    }
}

TEST(OwnTransport, AClockThatFallsSilentStopsAfterTheTimeout)
{
    Standalone s;
    oneSteppingLane(s.proc);
    s.proc.ownTransport().setClockSource(ClockSource::midiIn);
    ClockScript clock;
    clock.add(0.0, {0xFA});
    for (int p = 0; p < 24; ++p)
        clock.add(1000.0 + p * 1000.0, {0xF8});
    // The last of the 24 pulses, at 1000 + 23 * 1000, from which the timeout is counted.
    const double lastPulse = 24000.0;
    follow(s, clock, 25000, 256);
    EXPECT_TRUE(s.proc.playState().playing());

    const auto timeout = OwnTransport::kPulseTimeoutSeconds * kRate;
    // Runs on to 0.8 of the timeout after the last pulse, less what has been played already. The
    // next call adds 0.4, so the second check comes at 1.2 and the two enclose the limit without
    // depending on the block size.
    s.blocks(static_cast<juce::int64>(lastPulse + timeout * 0.8) - s.run.position, 256);
    EXPECT_TRUE(s.proc.playState().playing()); // a slow clock is still a clock
    s.blocks(static_cast<juce::int64>(timeout * 0.4), 256);
    EXPECT_FALSE(s.proc.playState().playing());
}

TEST(OwnTransport, IgnoresGarbageAndPassesNoClockOn)
{
    ClockScript clean;
    clean.add(100.0, {0xFA});
    for (int p = 0; p < 48; ++p)
        clean.add(200.0 + p * 1000.0, {0xF8});
    clean.add(48200.0, {0xFC});

    ClockScript noisy = clean;
    const std::vector<Bytes> garbage{
        {0x90, 60, 100}, // a note
        {0x3C, 0x40},    // running status: data bytes without their status
        {0xF9},          // undefined real-time bytes
        {0xFD},
        {0xF2, 0x80, 0x01},             // a song position with a broken data byte
        {0xF0, 0x7E, 0x01, 0x02, 0xF7}, // system exclusive
        {0xF2, 0x10},                   // a song position cut short
    };
    // A spacing of 1237 against the pulses' 1000 makes the garbage drift through the gaps between
    // them. The first lands at 150, between the start and the first pulse, and the last at 48393,
    // after the stop.
    for (size_t i = 0; i < 40; ++i)
        noisy.add(150.0 + static_cast<double>(i) * 1237.0, garbage[i % garbage.size()]);
    // The garbage was appended after the whole clock, and follow() needs ascending times.
    std::stable_sort(noisy.messages.begin(), noisy.messages.end(),
                     [](const Heard& a, const Heard& b) { return a.sample < b.sample; });

    std::vector<std::vector<Heard>> renders;
    for (const auto* script : {&clean, &noisy})
    {
        Standalone s;
        oneSteppingLane(s.proc);
        s.proc.ownTransport().setClockSource(ClockSource::midiIn);
        renders.push_back(follow(s, *script, 60000, 512));
    }
    ASSERT_EQ(renders[0].size(), 8u + 1u); // two beats of steps, then the return to base
    // The clean run had no note to pass on, so equality also shows that the incoming note does not
    // reach the output.
    EXPECT_EQ(renders[1], renders[0]);
    for (const auto& h : renders[1])
        EXPECT_LT(h.bytes[0], 0xF0); // nothing of the clock or the garbage comes out
}

TEST(OwnTransport, TheInternalClockIgnoresIncomingClock)
{
    // The clock source is left at its default and play is not requested, so the incoming start
    // message is the only thing that could set it going.
    Standalone s;
    oneSteppingLane(s.proc);
    ClockScript clock;
    clock.add(0.0, {0xFA});
    for (int p = 0; p < 48; ++p)
        clock.add(100.0 + p * 1000.0, {0xF8});
    EXPECT_TRUE(follow(s, clock, 48000, 512).empty());
    EXPECT_FALSE(s.proc.playState().playing());
}

TEST(OwnTransport, TheAudioThreadAllocatesNothing)
{
    if (!allocations::available()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    for (const auto source : {ClockSource::internal, ClockSource::midiIn})
    {
        Standalone s;
        everythingBusy(s.proc);
        s.proc.ownTransport().setClockSource(source);
        s.proc.ownTransport().setPlay(true);
        s.run.audio.setSize(2, 512);
        const juce::uint8 start = 0xFA, pulse = 0xF8, stop = 0xFC, resume = 0xFB;
        const juce::uint8 songPosition[] = {0xF2, 0x10, 0x00};
        // Added up over all blocks and checked once per clock source, outside the counted stretch.
        size_t counted = 0;
        for (int b = 0; b < 3000; ++b)
        {
            s.run.midi.clear();
            // Every 1000 blocks the clock starts, jumps, stops, continues one block later and
            // stops again, while two pulses arrive in each block even when it is stopped. This
            // takes the clock-following code through its changes of state.
            if (b % 1000 == 0) s.run.midi.addEvent(&start, 1, 0);
            if (b % 1000 == 300) s.run.midi.addEvent(songPosition, 3, 250); // a jump while playing
            if (b % 1000 == 600) s.run.midi.addEvent(&stop, 1, 250);
            if (b % 1000 == 601) s.run.midi.addEvent(&resume, 1, 50);
            if (b % 1000 == 999) s.run.midi.addEvent(&stop, 1, 0);
            s.run.midi.addEvent(&pulse, 1, 100);
            s.run.midi.addEvent(&pulse, 1, 400);
            // The request flips at blocks 999, 1999 and 2999, so the internal clock stops, starts
            // again and stops once more.
            if (b % 1000 == 999)
                s.proc.ownTransport().setPlay(
                    !s.proc.ownTransport().playRequested()); // the stop procedure runs too
            // Only processBlock() is counted. Filling the MIDI buffer above may allocate.
            allocations::start();
            s.proc.processBlock(s.run.audio, s.run.midi);
            counted += allocations::stop();
        }
        EXPECT_EQ(counted, 0u);
    }
}
