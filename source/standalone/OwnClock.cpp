#include "standalone/OwnClock.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace
{
constexpr int kStopTimeoutMs = 2000;

/** What the callback is told of the clock: a silent stereo output at a rate and block size. */
class StandInDevice : public juce::AudioIODevice
{
public:
    StandInDevice()
        : juce::AudioIODevice("own clock", "own clock")
    {
    }

    void describe(double sampleRate, int blockSize)
    {
        rate = sampleRate;
        block = blockSize;
    }

    juce::StringArray getOutputChannelNames() override { return {"left", "right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {block}; }
    int getDefaultBufferSize() override { return block; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override
    {
        juce::BigInteger channels;
        channels.setRange(0, OwnClock::kChannels, true);
        return channels;
    }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate = 48000.0;
    int block = 512;
};
} // namespace

OwnClock::OwnClock(juce::AudioIODeviceCallback& blockCallback, Pace& clockPace)
    : juce::Thread("Talvane clock")
    , callback(blockCallback)
    , pace(clockPace)
    , standIn(std::make_unique<StandInDevice>())
{
}

OwnClock::~OwnClock()
{
    stop();
}

void OwnClock::start(double sampleRate, int blockSize)
{
    if (isThreadRunning()) return;
    // Must come after the check above: run() reads these values and the buffer with no lock.
    static_cast<StandInDevice&>(*standIn).describe(sampleRate, blockSize);
    output.setSize(kChannels, blockSize);
    output.clear();
    // Real-time as a device's callback thread is, where the system grants it.
    if (!startRealtimeThread(juce::Thread::RealtimeOptions{})) startThread(juce::Thread::Priority::highest);
}

void OwnClock::stop()
{
    // The flag goes up before the wake, so a thread cut out of its wait finds it set and leaves
    // instead of sleeping again.
    signalThreadShouldExit();
    pace.wake();
    stopThread(kStopTimeoutMs);
}

void OwnClock::run()
{
#if defined(__linux__)
    // Timed waits end as close to their time as the system allows, as the sender's do.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    const double rate = standIn->getCurrentSampleRate();
    const int blockSize = standIn->getCurrentBufferSizeSamples();
    // For example, 512 samples at 48000 Hz last about 10.67 ms.
    const double blockMs = blockSize * 1000.0 / rate;
    callback.audioDeviceAboutToStart(standIn.get());

    double next = pace.nowMs();
    while (!threadShouldExit())
    {
        // The callback may have left sound in the buffer, and each block has to start from
        // silence.
        output.clear();
        callback.audioDeviceIOCallbackWithContext(nullptr, 0, output.getArrayOfWritePointers(), kChannels,
                                                  blockSize, {});
        blocks.fetch_add(1);

        // Each block's time counts from the start, so waking late never adds up to drift.
        next += blockMs;
        // At 10.67 ms a block, a thread more than about 42.7 ms behind restarts its schedule here;
        // a smaller lag is caught up by blocks run without a wait.
        if (pace.nowMs() - next > kMaxBlocksBehind * blockMs) next = pace.nowMs();
        // A wait can end early, so the time is checked again before the next block.
        while (!threadShouldExit() && pace.nowMs() < next)
            pace.waitUntil(next);
    }
    callback.audioDeviceStopped();
}
