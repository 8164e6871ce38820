#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI output: sends one message at once. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendNow(const juce::MidiMessage& message) = 0;
};

/** An open MIDI input; delivers to the callback it was opened with while started. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** The operating system's MIDI devices, by name. The plug-in uses the system's; tests, benchmarks
    and the demo use an in-memory set whose devices come and go at run time. */
class MidiDevices
{
public:
    virtual ~MidiDevices() = default;

    /** Output device names, in the system's order (names may repeat). */
    virtual juce::StringArray outputNames() = 0;
    virtual juce::StringArray inputNames() = 0;

    /** Opens the first output whose name equals `name` exactly; null when none does or it fails. */
    virtual std::unique_ptr<MidiOutputPort> openOutput(const juce::String& name) = 0;

    /** Opens the first input whose name equals `name` exactly, not yet started; null on failure. */
    virtual std::unique_ptr<MidiInputPort> openInput(const juce::String& name,
                                                     juce::MidiInputCallback& callback) = 0;
};

/** The system's devices, through juce::MidiOutput and juce::MidiInput. */
std::unique_ptr<MidiDevices> makeSystemMidiDevices();
