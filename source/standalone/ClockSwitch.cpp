#include "standalone/ClockSwitch.h"

ClockSwitch::ClockSwitch(juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& blockPlayer,
                         Pace& clockPace, std::function<void(bool)> clockChanged)
    : devices(deviceManager)
    , player(blockPlayer)
    , pace(clockPace)
    , clock(blockPlayer, clockPace)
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
    if (trackOutput != nullptr) player.setMidiOutput(nullptr);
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
    followTrackOutput();
    if (told) told(clock.running());
}

void ClockSwitch::followTrackOutput()
{
    std::unique_ptr<juce::MidiOutput> old; // goes only once the player has let go of it
    const juce::ScopedLock lock(devices.getAudioCallbackLock());
    if (!clock.running())
    {
        // A device runs, and its start gave the player the device manager's own port.
        old = std::move(trackOutput);
        trackOutputId = {};
        return;
    }
    const auto chosen = devices.getDefaultMidiOutputIdentifier();
    if (chosen != trackOutputId)
    {
        old = std::move(trackOutput);
        trackOutput = chosen.isNotEmpty() ? juce::MidiOutput::openDevice(chosen) : nullptr;
        trackOutputId = chosen;
    }
    // Also after a device came and went between two checks: its stop took the port away.
    player.setMidiOutput(trackOutput.get());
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
