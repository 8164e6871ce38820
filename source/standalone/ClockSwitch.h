#pragma once

#include "standalone/OwnClock.h"
#include "standalone/Pace.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** Where the own clock's blocks send the track's MIDI: the output chosen under "Options", ports
    opened on it, and the player that sends each block's MIDI through one. The Standalone's are
    the device manager's choice, juce::MidiOutputs and its player; tests bring their own. */
class TrackPorts
{
public:
    class Port
    {
    public:
        virtual ~Port() = default;
    };

    virtual ~TrackPorts() = default;

    /** The output chosen now; empty for none. */
    virtual juce::String chosen() = 0;
    /** A port on the output; null when it cannot be opened. */
    virtual std::unique_ptr<Port> open(const juce::String& identifier) = 0;
    /** The player sends each block's MIDI through `port` (a port this opened, or null for none);
        once this returns, no block sends through the one before. */
    virtual void sendThrough(Port* port) = 0;
};

/** Keeps the Standalone's blocks coming with or without an audio device. While a device runs,
    its callback plays the processor; when none can be opened, the one chosen goes, or it stops
    calling back, the own clock plays the same callback in its stead, at the last device's rate
    and block size, and hands back the moment a device starts. The clock stops before a device's
    first block and starts only once the device has stopped: never are two blocks run at once. */
class ClockSwitch : private juce::AudioIODeviceCallback, private juce::Timer
{
public:
    /** A device that has not called back for this long has failed; one just started gets longer. */
    static constexpr double kSilentDeviceMs = 500.0;
    static constexpr double kStartingDeviceMs = 2000.0;
    static constexpr int kCheckMs = 50;
    static constexpr double kDefaultRate = 48000.0;
    static constexpr int kDefaultBlock = 512;

    /** `player` is what a device's callback plays; `clockChanged` hears on the message thread
        which one runs, at every check. Without `trackPorts`, the track's MIDI goes to the device
        manager's choice of output through the player. */
    ClockSwitch(juce::AudioDeviceManager& devices, juce::AudioProcessorPlayer& player, Pace& pace,
                std::function<void(bool ownClockRuns)> clockChanged,
                std::unique_ptr<TrackPorts> trackPorts = nullptr);
    ~ClockSwitch() override;

    /** Starts the own clock when no device runs, and lets go of a device that stopped calling
        back. The timer runs it every kCheckMs on the message thread; tests call it directly. */
    void check();

    bool ownClockRuns() const { return clock.running(); }
    const OwnClock& ownClock() const { return clock; }

private:
    // A device's callbacks, beside the player's: its start, stop and heartbeat.
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void timerCallback() override { check(); }
    /** Under the device manager's lock: with no device running, hands the player a port on
        the chosen output; returns the port it no longer sends through, to close after the lock. */
    std::unique_ptr<TrackPorts::Port> followTrackOutput();

    juce::AudioDeviceManager& devices;
    Pace& pace;
    OwnClock clock;
    std::function<void(bool)> told;
    std::atomic<bool> deviceRuns{false};
    std::atomic<double> deviceHeardMs{0.0}; // the device's start, then its last block
    std::atomic<bool> deviceCalledBack{false};
    std::atomic<double> rate{kDefaultRate}; // the last device's, for the clock
    std::atomic<int> blockSize{kDefaultBlock};
    // The track's MIDI under the own clock: a port of the switch's own on the output chosen under
    // "Options". With no device running, the device manager deletes its port when the choice
    // changes, without a word to the player that may be sending through it.
    std::unique_ptr<TrackPorts> ports;
    std::unique_ptr<TrackPorts::Port> trackOutput;
    juce::String trackOutputId;
};
