#pragma once

#include "standalone/Pace.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

/** Plays an audio callback in blocks at real-time pace, as an audio device would, for when
    none runs: a thread of its own hands each block over when its time comes on the pace's
    monotonic clock, with silent output buffers and no input. The callback sees a stand-in
    device of the given rate and block size, started and stopped as a device is. */
class OwnClock : private juce::Thread
{
public:
    static constexpr int kChannels = 2;
    /** A thread that wakes this many blocks late has stalled: it goes on from now instead of
        running the missed blocks back to back. */
    static constexpr double kMaxBlocksBehind = 4.0;

    OwnClock(juce::AudioIODeviceCallback& callback, Pace& pace);
    ~OwnClock() override;

    /** Starts handing over blocks; nothing while already running. */
    void start(double sampleRate, int blockSize);
    /** Stops and returns once no block runs and the callback has been told the device stopped. */
    void stop();
    bool running() const { return isThreadRunning(); }

    /** Blocks handed over since the clock was made. */
    long long blocksRun() const noexcept { return blocks.load(); }

private:
    void run() override;

    juce::AudioIODeviceCallback& callback;
    Pace& pace;
    std::unique_ptr<juce::AudioIODevice> standIn;
    juce::AudioBuffer<float> output;
    std::atomic<long long> blocks{0};
};
