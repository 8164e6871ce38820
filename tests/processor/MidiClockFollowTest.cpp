// Following MIDI clock in the Standalone, measured against a synthetic master: its pulses sit on
// an exact map between beats and seconds, and every step of the lane must sound on the sample of
// its pulse (within 1 ms), none extra, missing or repeated, whatever the block size, the tempo,
// the jitter, or how the master starts, stops, moves and continues.

#include "ProcessorTestClock.h"
#include "StandaloneFixture.h"
#include "transport/ClockTempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace standalone;

namespace
{
constexpr double kMs = 0.001;
constexpr double kPulsesPerBeat = 24.0;

/** A master's tempo: an exact map between its beats and seconds, steady or changing at one beat,
    at once or in a straight ramp over some beats. */
struct Tempo
{
    double bpm = 120.0;
    double changeAt = -1.0; // beat of the change; below 0: steady
    double bpmAfter = 120.0;
    double rampBeats = 0.0; // 0: a jump

    double secondsAt(double beat) const
    {
        if (changeAt < 0.0 || beat <= changeAt) return beat * 60.0 / bpm;
        double t = changeAt * 60.0 / bpm;
        const double into = std::min(beat - changeAt, rampBeats);
        if (into > 0.0)
        {
            const double perBeat = (bpmAfter - bpm) / rampBeats;
            t += perBeat == 0.0 ? into * 60.0 / bpm : 60.0 / perBeat * std::log((bpm + perBeat * into) / bpm);
        }
        return t + std::max(0.0, beat - changeAt - rampBeats) * 60.0 / bpmAfter;
    }
};

struct Timed
{
    double seconds;
    Bytes bytes;
};

/** A step of the lane where it belongs: on its pulse. */
struct Step
{
    double seconds;
    int value;
};

/** What the master sends, and the steps that should come of it. */
struct Master
{
    std::vector<Timed> messages;
    std::vector<Step> steps;
    double jitterMs = 0.0;
    std::mt19937 random{3};

    void send(double seconds, Bytes bytes) { messages.push_back({seconds, std::move(bytes)}); }

    /** `count` pulses of a run starting at `origin` seconds, timed by `tempo` from there, the first
        at song position `fromPulse`. Returns when the pulse after the last would be due. */
    double pulses(const Tempo& tempo, double origin, long long fromPulse, int count)
    {
        std::uniform_real_distribution<double> jitter(-jitterMs * kMs, jitterMs * kMs);
        for (int j = 0; j < count; ++j)
        {
            const double at =
                origin + tempo.secondsAt(j / kPulsesPerBeat) + (jitterMs > 0.0 ? jitter(random) : 0.0);
            send(at, {0xF8});
            if ((fromPulse + j) % 6 == 0) steps.push_back({at, stepValue((fromPulse + j) / 6)});
        }
        return origin + tempo.secondsAt(count / kPulsesPerBeat);
    }

    /** The sixteenth-note song position message. */
    static Bytes songPosition(int sixteenth)
    {
        return {0xF2, static_cast<juce::uint8>(sixteenth & 0x7F), static_cast<juce::uint8>(sixteenth >> 7)};
    }
};

struct Out
{
    double seconds;
    Bytes bytes;
};

/** Plays the master's messages into the Standalone from `from` to `until` seconds, in blocks of
    `blockSize` (0: random sizes from 64 to 4096), each message at its own sample; what the master
    sent before `from`, while no audio device ran, is lost. As a player does, each block is handed
    over when its end is due on the millisecond clock. */
struct Drive
{
    explicit Drive(int size, double start = 0.0, std::function<void(double)> eachBlock = {})
        : blockSize(size)
        , from(start)
        , between(std::move(eachBlock))
    {
    }

    int blockSize;
    double from;
    std::function<void(double)> between; // runs before each block, with the time it starts at
    double endedAt = 0.0;                // where the last block ended

    std::vector<Out> run(Standalone& s, std::vector<Timed> script, double until)
    {
        std::stable_sort(script.begin(), script.end(),
                         [](const Timed& a, const Timed& b) { return a.seconds < b.seconds; });
        std::mt19937 sizes(static_cast<unsigned>(script.size()));
        std::uniform_int_distribution<int> anySize(64, 4096);
        std::vector<Out> heard;
        size_t next = 0;
        while (next < script.size() && script[next].seconds < from)
            ++next;
        double at = from;
        while (at < until)
        {
            if (between) between(at);
            const double rate = s.run.rate;
            const int n = blockSize > 0 ? blockSize : anySize(sizes);
            s.run.midi.clear();
            for (; next < script.size(); ++next)
            {
                const auto offset =
                    static_cast<long long>(std::floor((script[next].seconds - at) * rate + 0.5));
                if (offset >= n) break;
                s.run.midi.addEvent(script[next].bytes.data(), static_cast<int>(script[next].bytes.size()),
                                    static_cast<int>(std::max(0LL, offset)));
            }
            s.run.audio.setSize(2, n, false, false, true);
            TestClock::now() = (at + n / rate) * 1000.0;
            s.proc.processBlock(s.run.audio, s.run.midi);
            for (const auto meta : s.run.midi)
                heard.push_back({at + meta.samplePosition / rate, bytesOf(meta.getMessage())});
            at += n / rate;
        }
        endedAt = at;
        return heard;
    }
};

/** Every step of the lane, in order, each the right one and within 1 ms of its pulse. */
void expectStepsOnTheirPulses(const std::vector<Out>& heard, const std::vector<Step>& steps)
{
    std::vector<Out> played;
    for (const auto& h : heard)
        if (isStep(h.bytes)) played.push_back(h);
    ASSERT_EQ(played.size(), steps.size());
    for (size_t i = 0; i < played.size(); ++i)
    {
        ASSERT_EQ(played[i].bytes[2], steps[i].value) << "step " << i;
        ASSERT_NEAR(played[i].seconds, steps[i].seconds, 1.0 * kMs) << "step " << i;
    }
}

/** A Standalone following MIDI clock with lane 1 stepping; stopping leaves the last value. */
struct Follower : Standalone
{
    static TestSetup onTheTestClock()
    {
        auto setup = quiet();
        setup.clock = &TestClock::read;
        return setup;
    }

    Follower()
        : Standalone(onTheTestClock())
    {
        oneSteppingLane(proc);
        proc.settings().setReturnToBase(false);
        proc.ownTransport().setBpm(90.0); // the clock's tempo wins
        proc.ownTransport().setClockSource(ClockSource::midiIn);
    }
};

const int kBlockSizes[] = {64, 100, 512, 4096, 0};
} // namespace

TEST(MidiClockFollow, EveryStepLandsOnItsPulseFromStartToStop)
{
    struct Case
    {
        const char* name;
        Tempo tempo;
        double jitterMs;
        int beats;
    };
    const Case cases[] = {
        {"steady 120", {120.0}, 0.0, 8},
        {"a master 0.1 % fast", {120.12}, 0.0, 8},
        {"ten minutes of a master 0.1 % fast", {120.12}, 0.5, 1200},
        {"1 ms of jitter", {120.0}, 1.0, 8},
        {"300 bpm with 1 ms of jitter", {300.0}, 1.0, 16},
        {"20 bpm", {20.0}, 0.0, 2},
        {"a ramp from 90 to 150", {90.0, 2.0, 150.0, 8.0}, 0.5, 12},
        {"a jump from 60 to 240", {60.0, 4.0, 240.0}, 0.0, 12},
        {"a jump from 240 to 60", {240.0, 4.0, 60.0}, 0.0, 8},
    };
    for (const auto& c : cases)
        for (const int blockSize : kBlockSizes)
        {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " +
                         (blockSize > 0 ? std::to_string(blockSize) : "any size"));
            Master master;
            master.jitterMs = c.jitterMs;
            // The start 4 ms before the first pulse, the stop half a millisecond after the last:
            // in big blocks each shares its block with the pulse next to it.
            master.send(0.1, {0xFA});
            const double due = master.pulses(c.tempo, 0.104, 0, c.beats * 24 + 1);
            const double lastPulse = master.messages.back().seconds;
            master.send(lastPulse + 0.5 * kMs, {0xFC});

            Follower s;
            const auto heard = Drive(blockSize).run(s, master.messages, due + 0.3);
            expectStepsOnTheirPulses(heard, master.steps);
            EXPECT_FALSE(s.proc.playState().playing());
            const double finalBpm = c.tempo.changeAt < 0.0 ? c.tempo.bpm : c.tempo.bpmAfter;
            EXPECT_NEAR(s.proc.ownTransport().clockBpm(), finalBpm, finalBpm * 0.015);
        }
}

TEST(MidiClockFollow, StopsAndContinuesWithoutExtraMissingOrRepeatedSteps)
{
    enum class Ending
    {
        stopWithTheLastPulse, // 0xFC a hair after the last pulse
        lateStop,             // 0xFC after the next pulse was due
        silence               // no 0xFC: the clock just stops
    };
    struct Case
    {
        Ending ending;
        double gapSeconds; // from the pulse that did not come to the continue
        int songPosition;  // sixteenth the master moves to before continuing; below 0: none
    };
    const Case cases[] = {
        {Ending::stopWithTheLastPulse, 0.45, -1},
        {Ending::stopWithTheLastPulse, 0.45, 32},
        {Ending::lateStop, 0.45, -1},
        {Ending::lateStop, 2.0, 40},
        {Ending::silence, 0.4, -1},
        {Ending::silence, 0.4, 32},
        {Ending::silence, 2.0, -1},
        {Ending::silence, 2.0, 3},
    };
    const Tempo tempo{120.0};
    for (const auto& c : cases)
        for (const int blockSize : kBlockSizes)
        {
            SCOPED_TRACE("ending " + std::to_string(static_cast<int>(c.ending)) + ", gap " +
                         std::to_string(c.gapSeconds) + " s, song position " +
                         std::to_string(c.songPosition) + ", blocks of " + std::to_string(blockSize));
            Master master;
            master.send(0.05, {0xFA});
            // 47 pulses: the last step on pulse 42, the next one due on pulse 48.
            const double due = master.pulses(tempo, 0.06, 0, 47);
            if (c.ending == Ending::stopWithTheLastPulse)
                master.send(master.messages.back().seconds + 0.2 * kMs, {0xFC});
            if (c.ending == Ending::lateStop) master.send(due + 10.0 * kMs, {0xFC});

            const double resume = due + c.gapSeconds;
            long long from = 47;
            if (c.songPosition >= 0)
            {
                master.send(resume - 2.0 * kMs, Master::songPosition(c.songPosition));
                from = c.songPosition * 6;
            }
            master.send(resume, {0xFB});
            // Stopped between two steps, the clock goes on with the step under way sounding again
            // on its first pulse, as when a host starts there: the stop may have taken its value
            // back to base. A clock that only paused plays on.
            const bool stopped =
                c.ending != Ending::silence || c.gapSeconds > OwnTransport::kPulseTimeoutSeconds;
            if (stopped && from % 6 != 0) master.steps.push_back({resume + 20.0 * kMs, stepValue(from / 6)});
            const double end = master.pulses(tempo, resume + 20.0 * kMs, from, 48);
            master.send(end, {0xFC});

            Follower s;
            const auto heard = Drive(blockSize).run(s, master.messages, end + 0.3);
            expectStepsOnTheirPulses(heard, master.steps);
            EXPECT_FALSE(s.proc.playState().playing());
            // The pause is no pulse interval: the tempo is the clock's.
            EXPECT_NEAR(s.proc.ownTransport().clockBpm(), 120.0, 0.5);
        }
}

TEST(MidiClockFollow, AStartOrContinueWaitsForItsFirstPulseHoweverLate)
{
    // A master that sends no clock while stopped: its start or continue may come just before the
    // follower gives the last run up, and its first pulse after that. The run it asked for plays,
    // from where it asked, until a stop or another start says otherwise.
    constexpr double kPulse = 1.0 / 48.0; // at 120 bpm
    struct Case
    {
        const char* name;
        bool stopFirst;                                   // a stop right after the last pulse
        std::vector<std::pair<double, juce::uint8>> sent; // seconds after the last pulse, message
        double firstPulse;                                // seconds after the last pulse
        long long from;                                   // the pulse it plays from; below 0: none
    };
    const Case cases[] = {
        {"a continue 0.49 s after the last pulse, its pulse one pulse later",
         true,
         {{0.49, 0xFB}},
         0.49 + kPulse,
         47},
        {"a start 0.49 s after the last pulse", true, {{0.49, 0xFA}}, 0.49 + kPulse, 0},
        {"a continue with no stop before it", false, {{0.49, 0xFB}}, 0.49 + kPulse, 47},
        {"a start with no stop before it", false, {{0.49, 0xFA}}, 0.49 + kPulse, 0},
        {"a continue whose pulse comes five seconds later", true, {{0.3, 0xFB}}, 5.3, 47},
        {"a stop while the continue waits", true, {{0.49, 0xFB}, {0.7, 0xFC}}, 1.0, -1},
        {"a start while the continue waits", true, {{0.49, 0xFB}, {0.7, 0xFA}}, 1.0, 0},
    };
    const Tempo tempo{120.0};
    for (const auto& c : cases)
        for (const int blockSize : kBlockSizes)
        {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
            Master master;
            master.send(0.05, {0xFA});
            // 47 pulses: the last step on pulse 42, the step under way when it stops sounds again
            // when a continue plays on from pulse 47.
            master.pulses(tempo, 0.06, 0, 47);
            const double lastPulse = master.messages.back().seconds;
            if (c.stopFirst) master.send(lastPulse + 0.2 * kMs, {0xFC});
            for (const auto& [after, message] : c.sent)
                master.send(lastPulse + after, {message});

            const auto firstRun = master.steps.size();
            const double start = lastPulse + c.firstPulse;
            if (c.from > 0 && c.from % 6 != 0) master.steps.push_back({start, stepValue(c.from / 6)});
            const double end = master.pulses(tempo, start, std::max(0LL, c.from), 48);
            if (c.from < 0) master.steps.resize(firstRun);
            master.send(end, {0xFC});

            Follower s;
            expectStepsOnTheirPulses(Drive(blockSize).run(s, master.messages, end + 0.3), master.steps);
            EXPECT_FALSE(s.proc.playState().playing());
        }
}

TEST(MidiClockFollow, AStartOrSongPositionWhilePlayingMovesOnTheNextPulse)
{
    struct Case
    {
        Bytes message;
        long long movesTo; // pulse the next pulse plays
    };
    const Case cases[] = {{{0xFA}, 0},
                          {Master::songPosition(3), 18},
                          {Master::songPosition(40), 240},
                          {Master::songPosition(5), 30}};
    const Tempo tempo{120.0};
    for (const auto& c : cases)
        for (const int blockSize : kBlockSizes)
        {
            SCOPED_TRACE("to pulse " + std::to_string(c.movesTo) + ", blocks of " +
                         std::to_string(blockSize));
            Master master;
            master.send(0.05, {0xFA});
            const double due = master.pulses(tempo, 0.06, 0, 30); // steps on pulses 0 to 24
            master.send(due - 1.0 * kMs, c.message);
            const double end = master.pulses(tempo, due, c.movesTo, 60);
            master.send(end, {0xFC});

            Follower s;
            expectStepsOnTheirPulses(Drive(blockSize).run(s, master.messages, end + 0.2), master.steps);
        }
}

TEST(MidiClockFollow, ANewAudioDeviceMidSongKeepsFollowing)
{
    struct Case
    {
        double rateAfter;
        int blockBefore, blockAfter;
        double gapSeconds; // while no device runs
    };
    const Case cases[] = {{48000.0, 512, 512, 0.0},
                          {44100.0, 512, 128, 0.0},
                          {96000.0, 64, 4096, 0.0},
                          {48000.0, 512, 512, 0.3},
                          {44100.0, 4096, 64, 0.75}};
    const Tempo tempo{120.0};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rateAfter) + " Hz after a gap of " + std::to_string(c.gapSeconds) +
                     " s");
        Master master;
        master.send(0.05, {0xFA});
        const double end = master.pulses(tempo, 0.06, 0, 8 * 24);
        master.send(end, {0xFC});

        // Mid-song, between two pulses, the device and its rate change.
        Follower s;
        Drive before{c.blockBefore};
        auto heard = before.run(s, master.messages, 1.02);
        ASSERT_LT(before.endedAt, 0.06 + 47.0 / 48.0); // before the next pulse
        EXPECT_TRUE(s.proc.playState().playing());
        s.run.rate = c.rateAfter;
        s.proc.prepareToPlay(c.rateAfter, 4096);
        Drive after{c.blockAfter, before.endedAt + c.gapSeconds};
        for (auto& h : after.run(s, master.messages, end + 0.2))
            heard.push_back(std::move(h));

        // The steps whose pulses came while no device ran are lost; the rest land on their
        // pulses. The first pulse after a gap may fall inside a step: that step sounds there, as
        // when a host starts inside it.
        std::vector<Step> expected;
        for (const auto& step : master.steps)
            if (step.seconds < before.endedAt || step.seconds >= after.from) expected.push_back(step);
        long long pulse = 0;
        for (const auto& m : master.messages)
        {
            if (m.bytes[0] != 0xF8) continue;
            if (m.seconds >= after.from && c.gapSeconds > 0.0)
            {
                if (pulse % 6 != 0) expected.push_back({m.seconds, stepValue(pulse / 6)});
                break;
            }
            ++pulse;
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Step& a, const Step& b) { return a.seconds < b.seconds; });
        expectStepsOnTheirPulses(heard, expected);
    }
}

TEST(MidiClockFollow, TheOwnTransportKeepsItsPlaceAcrossANewAudioDevice)
{
    Standalone s;
    oneSteppingLane(s.proc);
    s.proc.ownTransport().setPlay(true);
    // 120 bpm: a step every eighth of a second, steps 0 to 8 before the change.
    Drive before{480};
    auto heard = before.run(s, {}, 1.005);
    s.run.rate = 44100.0;
    s.proc.prepareToPlay(44100.0, 4096);
    Drive after{441, before.endedAt};
    for (auto& h : after.run(s, {}, before.endedAt + 1.0))
        heard.push_back(std::move(h));

    ASSERT_EQ(heard.size(), 17u);
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ(heard[i].bytes[2], stepValue(static_cast<long long>(i))) << "step " << i;
        EXPECT_NEAR(heard[i].seconds, static_cast<double>(i) * 0.125, 1.0 * kMs) << "step " << i;
    }
}

TEST(MidiClockFollow, BarsCountFromTheTopAfterASignatureChangeAndARestart)
{
    // The LFO restarts on every bar. Playing in 4/4, the signature becomes 3/4 mid-bar, and then
    // the master starts again from the top with its start sharing a block with a pulse.
    const Tempo tempo{120.0};
    for (const int blockSize : kBlockSizes)
    {
        SCOPED_TRACE(blockSize);
        Master master;
        master.send(0.05, {0xFA});
        const double due = master.pulses(tempo, 0.06, 0, 6 * 24);
        const double restart = due + 1.0 * kMs;
        master.send(restart - 0.5 * kMs, {0xFA});
        master.steps.clear();
        const double end = master.pulses(tempo, restart, 0, 8 * 24);
        std::vector<double> barLines;
        for (int bar = 0; bar * 3 < 8; ++bar)
            barLines.push_back(restart + tempo.secondsAt(bar * 3.0));

        Follower s;
        s.proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
        const auto signature = [&](double at)
        {
            if (at > 0.06 + tempo.secondsAt(5.5))
                s.proc.ownTransport().setSignature(3, s.proc.ownTransport().denominator());
        };
        const auto heard = Drive(blockSize, 0.0, signature).run(s, master.messages, end);
        std::vector<double> restarts; // the LFO restart's second note, after the new start
        for (const auto& h : heard)
            if (h.seconds >= restart - 0.5 * kMs && h.bytes.size() == 3 && h.bytes[0] == 0x9F &&
                h.bytes[1] == 72 + tvq::notes::kAdsrBlocked)
                restarts.push_back(h.seconds);
        ASSERT_EQ(restarts.size(), barLines.size());
        for (size_t i = 0; i < restarts.size(); ++i)
            EXPECT_NEAR(restarts[i], barLines[i], 1.0 * kMs) << "bar " << i;
    }
}

TEST(MidiClockFollow, AFloodOfClockMessagesChangesNothingForTheWorse)
{
    // Far more messages in one block than any clock sends: the follower keeps the block's first
    // ones and drops the rest, without a crash, and follows the clock as before afterwards.
    Master master;
    master.send(0.05, {0xFA});
    const double due = master.pulses(Tempo{120.0}, 0.06, 0, 20); // steps on pulses 0 to 18
    master.send(due, {0xFC});
    for (int i = 0; i < 3 * OwnTransport::kMaxMessages; ++i)
        master.send(due + 0.01, Master::songPosition(1)); // pulse 6
    master.send(due + 0.2, {0xFB});
    const double end = master.pulses(Tempo{120.0}, due + 0.21, 6, 24);
    master.send(end, {0xFC});

    Follower s;
    expectStepsOnTheirPulses(Drive(4096).run(s, master.messages, end + 0.1), master.steps);
}

TEST(ClockTempo, FollowsTheClockAndNotItsHiccups)
{
    struct Case
    {
        const char* name;
        std::vector<double> intervalsMs;
        double bpm; // what it reads afterwards
    };
    const double pulse120 = 1000.0 / 48.0, pulse60 = 1000.0 / 24.0, pulse240 = 1000.0 / 96.0;
    std::vector<double> jittery;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    double last = 0.0;
    for (int p = 1; p <= 96; ++p)
    {
        const double at = p * pulse120 + jitter(random);
        jittery.push_back(at - last);
        last = at;
    }
    auto run = [](double ms, int count, std::vector<double> before = {})
    {
        for (int i = 0; i < count; ++i)
            before.push_back(ms);
        return before;
    };
    const Case cases[] = {
        {"1 ms of jitter", jittery, 120.0},
        {"a late pulse and an early one",
         run(pulse120, 10, run(pulse120 * 0.4, 1, run(pulse120 * 1.6, 1, run(pulse120, 30)))), 120.0},
        {"60 to 240 in three pulses", run(pulse240, 3, run(pulse60, 30)), 240.0},
        {"240 to 60 in three pulses", run(pulse60, 3, run(pulse240, 30)), 60.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockTempo tempo;
        for (const double ms : c.intervalsMs)
            tempo.add(ms * kMs);
        EXPECT_NEAR(tempo.bpm(), c.bpm, c.bpm * 0.005);
    }
    ClockTempo nothing;
    nothing.add(0.0);
    nothing.add(-1.0);
    nothing.add(std::nan(""));
    EXPECT_EQ(nothing.bpm(), 0.0);
}
