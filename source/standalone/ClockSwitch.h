#pragma once

#include "standalone/OwnClock.h"
#include "standalone/Pace.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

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
        which one runs, at every check. */
    ClockSwitch(juce::AudioDeviceManager& devices, juce::AudioProcessorPlayer& player, Pace& pace,
                std::function<void(bool ownClockRuns)> clockChanged);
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
    void followTrackOutput();

    juce::AudioDeviceManager& devices;
    juce::AudioProcessorPlayer& player;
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
    std::unique_ptr<juce::MidiOutput> trackOutput;
    juce::String trackOutputId;
};
