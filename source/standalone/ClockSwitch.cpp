#include "standalone/ClockSwitch.h"

namespace
{
/** The output chosen under "Options" as the device manager keeps it, opened as a juce::MidiOutput
    of the switch's own and handed to the player. */
class SystemTrackPorts : public TrackPorts
{
public:
    SystemTrackPorts(juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& blockPlayer)
        : devices(deviceManager)
        , player(blockPlayer)
    {
    }

    juce::String chosen() override { return devices.getDefaultMidiOutputIdentifier(); }

    std::unique_ptr<Port> open(const juce::String& identifier) override
    {
        auto output = juce::MidiOutput::openDevice(identifier);
        if (output == nullptr) return nullptr;
        return std::make_unique<SystemPort>(std::move(output));
    }

    void sendThrough(Port* port) override
    {
        // The player takes its lock to change ports, so no block is mid-send when this returns.
        player.setMidiOutput(port != nullptr ? static_cast<SystemPort*>(port)->output.get() : nullptr);
    }

private:
    struct SystemPort : Port
    {
        explicit SystemPort(std::unique_ptr<juce::MidiOutput> opened)
            : output(std::move(opened))
        {
        }
        std::unique_ptr<juce::MidiOutput> output;
    };

    juce::AudioDeviceManager& devices;
    juce::AudioProcessorPlayer& player;
};
} // namespace

ClockSwitch::ClockSwitch(juce::AudioDeviceManager& deviceManager, juce::AudioProcessorPlayer& blockPlayer,
                         Pace& clockPace, std::function<void(bool)> clockChanged,
                         std::unique_ptr<TrackPorts> trackPorts)
    : devices(deviceManager)
    , pace(clockPace)
    , clock(blockPlayer, clockPace)
    , told(std::move(clockChanged))
    , ports(trackPorts != nullptr ? std::move(trackPorts)
                                  : std::make_unique<SystemTrackPorts>(deviceManager, blockPlayer))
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
    if (trackOutput != nullptr) ports->sendThrough(nullptr);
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
    std::unique_ptr<TrackPorts::Port> old; // goes only once the player has let go of it
    {
        // Under the device manager's lock: a device's start or stop is either all done or not
        // begun, and one that starts now stops the clock before its first block.
        const juce::ScopedLock lock(devices.getAudioCallbackLock());
        // The port before the clock: the clock's first block runs the moment it starts.
        old = followTrackOutput();
        if (!deviceRuns.load() && !clock.running()) clock.start(rate.load(), blockSize.load());
    }
    if (told) told(clock.running());
}

std::unique_ptr<TrackPorts::Port> ClockSwitch::followTrackOutput()
{
    std::unique_ptr<TrackPorts::Port> old;
    if (deviceRuns.load())
    {
        // A device runs, and its start gave the player the device manager's own port.
        old = std::move(trackOutput);
        trackOutputId = {};
        return old;
    }
    const auto chosen = ports->chosen();
    if (chosen != trackOutputId)
    {
        old = std::move(trackOutput);
        trackOutput = chosen.isNotEmpty() ? ports->open(chosen) : nullptr;
        trackOutputId = chosen;
    }
    // Also after a device came and went between two checks: its stop took the port away.
    ports->sendThrough(trackOutput.get());
    return old;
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
