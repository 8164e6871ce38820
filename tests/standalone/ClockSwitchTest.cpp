// The Standalone's clock: with no audio device it plays on a clock of its own, as a device would,
// and a device that opens or goes takes over or hands back without a jump in the song, never
// running a block beside the clock's.

#include "standalone/ClockSwitch.h"
#include "FakeAudioDevices.h"
#include "SteppedPace.h"
#include "processor/StandaloneFixture.h"
#include "standalone/OwnClock.h"
#include "standalone/RealTimePace.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace standalone;

namespace
{
constexpr double kStepSeconds = 0.125; // lane 1's sixteenths at 120 bpm

/** The Standalone's processor playing lane 1 into the track, noting for every block which thread
    ran it and every step it played, at its time in the audio played so far. */
class Recorder : public TestProcessor
{
public:
    struct Step
    {
        double seconds;
        int value;
    };
    struct Run
    {
        std::thread::id thread;
        int blocks = 0;
    };

    Recorder()
        : TestProcessor(quiet())
    {
        playSteppingLaneIntoTheTrack(*this);
    }

    using TestProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        if (busy.exchange(true)) overlaps.fetch_add(1);
        TestProcessor::processBlock(audio, midi);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (const auto meta : midi)
            {
                const auto bytes = bytesOf(meta.getMessage());
                if (isStep(bytes))
                    steps.push_back({played + meta.samplePosition / getSampleRate(), bytes[2]});
            }
            played += audio.getNumSamples() / getSampleRate();
            if (runs.empty() || runs.back().thread != std::this_thread::get_id())
                runs.push_back({std::this_thread::get_id()});
            ++runs.back().blocks;
        }
        busy.store(false);
    }

    std::vector<Step> stepsPlayed()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return steps;
    }
    std::vector<Run> blockRuns()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return runs;
    }
    double secondsPlayed()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return played;
    }

    std::atomic<int> overlaps{0};

private:
    std::atomic<bool> busy{false};
    std::mutex mutex;
    std::vector<Step> steps;
    std::vector<Run> runs;
    double played = 0.0;
};

/** Every step of the lane in order, each on its sixteenth of the audio played (within a
    sample), none missing or repeated: the song never jumped. */
void expectEveryStepOnItsTime(Recorder& proc)
{
    const auto steps = proc.stepsPlayed();
    ASSERT_EQ(steps.size(), static_cast<size_t>(proc.secondsPlayed() / kStepSeconds) + 1);
    for (size_t k = 0; k < steps.size(); ++k)
    {
        ASSERT_EQ(steps[k].value, stepValue(static_cast<long long>(k))) << "step " << k;
        ASSERT_NEAR(steps[k].seconds, static_cast<double>(k) * kStepSeconds, 1.0 / 44100.0) << "step " << k;
    }
}

/** The Standalone's parts as its app joins them: the processor, the player that a device's
    callback plays, the devices, and the switch between the device and the own clock. */
struct StandaloneApp
{
    explicit StandaloneApp(Pace& clockPace)
        : clocks(devices, player, clockPace, [this](bool own) { told.push_back(own); })
    {
    }

    Recorder proc;
    juce::AudioProcessorPlayer player;
    FakeDeviceManager devices;
    std::vector<bool> told;
    bool registered = [this]
    {
        player.setProcessor(&proc);
        devices.addAudioCallback(&player);
        return true;
    }();
    ClockSwitch clocks;
};
} // namespace

TEST(ClockSwitch, PlaysOnItsOwnClockAndADeviceTakesOverAndHandsBackWithoutAJump)
{
    SteppedPace pace;
    StandaloneApp s(pace);
    ASSERT_TRUE(s.clocks.ownClockRuns()) << "no device: the own clock plays";
    ASSERT_TRUE(pace.sleeping());
    ASSERT_TRUE(pace.advance(1000.0));
    EXPECT_NEAR(s.proc.secondsPlayed(), 1.0, 512.0 / 48000.0) << "a second of blocks in a second";

    // A device opens mid-step; a second of its blocks, then it goes again.
    auto* device = s.devices.open(44100.0, 441);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(s.clocks.ownClockRuns()) << "stopped before the device's first block";
    s.clocks.check();
    for (int b = 0; b < 100; ++b)
        ASSERT_TRUE(device->runBlock());
    s.devices.closeAudioDevice();
    s.clocks.check();
    ASSERT_TRUE(s.clocks.ownClockRuns());
    ASSERT_TRUE(pace.sleeping());
    ASSERT_TRUE(pace.advance(1000.0));

    EXPECT_EQ(s.told, (std::vector<bool>{true, false, true}));
    expectEveryStepOnItsTime(s.proc);
    const auto runs = s.proc.blockRuns();
    ASSERT_EQ(runs.size(), 3u) << "the clock, the device, the clock: one after the other";
    EXPECT_NE(runs[0].thread, std::this_thread::get_id());
    EXPECT_EQ(runs[1].thread, std::this_thread::get_id());
    EXPECT_EQ(runs[1].blocks, 100);
    EXPECT_NE(runs[2].thread, std::this_thread::get_id());
    // At the last device's rate and block size: a second is a hundred blocks of 441.
    EXPECT_NEAR(runs[2].blocks, 100, 1);
    EXPECT_EQ(s.proc.overlaps.load(), 0);
    EXPECT_EQ(s.proc.ownTransport().blockClock(), BlockClock::audioDevice)
        << "the app tells the processor, not the switch";
}

TEST(ClockSwitch, ADeviceThatFailsToOpenLeavesTheClockPlaying)
{
    SteppedPace pace;
    StandaloneApp s(pace);
    ASSERT_TRUE(pace.sleeping());
    ASSERT_TRUE(pace.advance(300.0));
    s.devices.getAvailableDeviceTypes();
    ASSERT_NE(s.devices.type, nullptr);
    s.devices.type->refusing = true;
    EXPECT_EQ(s.devices.open(44100.0, 441), nullptr);
    s.clocks.check();
    EXPECT_TRUE(s.clocks.ownClockRuns());
    ASSERT_TRUE(pace.advance(300.0));
    expectEveryStepOnItsTime(s.proc);
    EXPECT_EQ(s.told, (std::vector<bool>{true, true}));
    EXPECT_EQ(s.proc.blockRuns().size(), 1u) << "the clock alone, all along";
}

TEST(ClockSwitch, LetsGoOfADeviceThatStopsCallingBack)
{
    struct Case
    {
        const char* what;
        int blocksFirst; // blocks the device runs before it falls silent
        double quietMs;  // silence before the check
        bool letGo;
    };
    const Case cases[] = {
        {"a short silence is a device that is still there", 20, ClockSwitch::kSilentDeviceMs - 50.0, false},
        {"a device that stops calling back", 20, ClockSwitch::kSilentDeviceMs + 50.0, true},
        {"a device slow to call back the first time", 0, ClockSwitch::kStartingDeviceMs - 50.0, false},
        {"a device that never calls back", 0, ClockSwitch::kStartingDeviceMs + 50.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SteppedPace pace;
        StandaloneApp s(pace);
        auto* device = s.devices.open(44100.0, 441);
        ASSERT_NE(device, nullptr);
        for (int b = 0; b < c.blocksFirst; ++b)
            ASSERT_TRUE(device->runBlock());
        pace.jump(c.quietMs);
        s.clocks.check();
        EXPECT_EQ(s.devices.getCurrentAudioDevice() == nullptr, c.letGo);
        EXPECT_EQ(s.clocks.ownClockRuns(), c.letGo);
        if (!c.letGo) continue;

        // The song goes on from where the device left it.
        ASSERT_TRUE(pace.sleeping());
        ASSERT_TRUE(pace.advance(500.0));
        expectEveryStepOnItsTime(s.proc);
        EXPECT_EQ(s.told.back(), true);
    }
}

TEST(ClockSwitch, NeverRunsTwoBlocksAtOnceAcrossHandovers)
{
    // Real time and real threads: the device starts while the clock's thread may be mid-block.
    RealTimePace pace;
    StandaloneApp s(pace);
    constexpr int kDeviceBlocks = 5;
    const auto waitForClockBlocks = [&](long long count)
    {
        const long long target = s.clocks.ownClock().blocksRun() + count;
        for (int tries = 0; tries < 2000 && s.clocks.ownClock().blocksRun() < target; ++tries)
            juce::Thread::sleep(1);
        return s.clocks.ownClock().blocksRun() >= target;
    };
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(waitForClockBlocks(2)) << "round " << round;
        auto* device = s.devices.open(44100.0, 441);
        ASSERT_NE(device, nullptr);
        for (int b = 0; b < kDeviceBlocks; ++b)
            ASSERT_TRUE(device->runBlock());
        s.devices.closeAudioDevice();
        s.clocks.check();
    }

    EXPECT_EQ(s.proc.overlaps.load(), 0);
    // Strictly in turn: every run of device blocks whole, never cut by a block of the clock.
    const auto runs = s.proc.blockRuns();
    int deviceRuns = 0;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const bool device = runs[i].thread == std::this_thread::get_id();
        EXPECT_EQ(device, i % 2 == 1) << "run " << i;
        if (device)
        {
            EXPECT_EQ(runs[i].blocks, kDeviceBlocks) << "run " << i;
            ++deviceRuns;
        }
    }
    EXPECT_EQ(deviceRuns, 20);
}

TEST(OwnClock, StopsAtOnceFromItsSleepAndTellsTheCallbackAsADeviceWould)
{
    struct Counts : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                              int numSamples,
                                              const juce::AudioIODeviceCallbackContext&) override
        {
            ++blocks;
            channels = numOutputs;
            samples = numSamples;
            silent = silent && outputs[0][0] == 0.0f && outputs[numOutputs - 1][numSamples - 1] == 0.0f;
            outputs[0][0] = 1.0f; // what a callback leaves in its buffer is gone by the next block
        }
        void audioDeviceAboutToStart(juce::AudioIODevice* device) override
        {
            ++started;
            rate = device->getCurrentSampleRate();
        }
        void audioDeviceStopped() override { ++stopped; }

        std::atomic<int> blocks{0}, started{0}, stopped{0};
        int channels = 0, samples = 0;
        double rate = 0.0;
        bool silent = true;
    } counts;

    SteppedPace pace;
    OwnClock clock(counts, pace);
    clock.start(96000.0, 960);
    ASSERT_TRUE(pace.sleeping());
    ASSERT_TRUE(pace.advance(100.0)); // ten blocks of 10 ms
    // Asleep until the next block, far off on a clock that no longer moves: the stop wakes it.
    clock.stop();
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(counts.blocks.load(), 11);
    EXPECT_EQ(counts.started.load(), 1);
    EXPECT_EQ(counts.stopped.load(), 1);
    EXPECT_EQ(counts.rate, 96000.0);
    EXPECT_EQ(counts.channels, OwnClock::kChannels);
    EXPECT_EQ(counts.samples, 960);
    EXPECT_TRUE(counts.silent);

    // Fallen far behind (the machine stalled): it goes on from now, not with a burst of blocks.
    clock.start(96000.0, 960);
    ASSERT_TRUE(pace.sleeping());
    pace.jump(10000.0);
    ASSERT_TRUE(pace.sleeping());
    EXPECT_LE(counts.blocks.load(), 11 + 1 + static_cast<int>(OwnClock::kMaxBlocksBehind) + 1);
    clock.stop();
    EXPECT_EQ(counts.stopped.load(), 2);
}
