#include "standalone/ClockSwitch.h"

ClockSwitch::ClockSwitch(juce::AudioDeviceManager& deviceManager, juce::AudioIODeviceCallback& blocks,
                         Pace& clockPace, std::function<void(bool)> clockChanged)
    : devices(deviceManager)
    , pace(clockPace)
    , clock(blocks, clockPace)
    , told(std::move(clockChanged))
{
    // Added after the player, this callback hears of a device's start and stop before it does.
    devices.addAudioCallback(this);
    check();
    startTimer(kCheckMs);
}

ClockSwitch::~ClockSwitch()
{
    stopTimer();
    devices.removeAudioCallback(this);
    clock.stop();
}

void ClockSwitch::check()
{
    if (deviceRuns.load())
    {
        const double quietFor = pace.nowMs() - deviceHeardMs.load();
        const double limit = deviceCalledBack.load() ? kSilentDeviceMs : kStartingDeviceMs;
        // Unplugged or hung, a device may stay open and never call again: let it go, so it
        // cannot come back mid-song beside the clock.
        if (quietFor > limit) devices.closeAudioDevice();
    }
    if (!deviceRuns.load() && !clock.running())
    {
        // Under the device manager's lock: a device's start or stop is either all done or not
        // begun, and one that starts now stops the clock before its first block.
        const juce::ScopedLock lock(devices.getAudioCallbackLock());
        if (!deviceRuns.load()) clock.start(rate.load(), blockSize.load());
    }
    if (told) told(clock.running());
}

void ClockSwitch::audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    deviceHeardMs.store(pace.nowMs());
    deviceCalledBack.store(true);
    // The device manager adds this callback's output to the player's.
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr) juce::FloatVectorOperations::clear(outputs[i], numSamples);
}

void ClockSwitch::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0 &&
        device->getCurrentBufferSizeSamples() > 0)
    {
        rate.store(device->getCurrentSampleRate());
        blockSize.store(device->getCurrentBufferSizeSamples());
    }
    deviceCalledBack.store(false);
    deviceHeardMs.store(pace.nowMs());
    deviceRuns.store(true);
    // Before the player hears of the device: the clock's last block is over when this returns.
    clock.stop();
}

void ClockSwitch::audioDeviceStopped()
{
    deviceRuns.store(false);
}
