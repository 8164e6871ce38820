#pragma once

#include "midi/MidiDevices.h"
#include "midi/MidiOut.h"

#include <memory>
#include <vector>

/** MIDI devices that live in memory, for tests, benchmarks and the demo. Devices are plugged in
    and unplugged at run time, may refuse to open, and every message sent to an output is
    logged with the clock time at which it was sent. Incoming messages reach started inputs on
    a delivery thread of the set's own, as the system's callback thread would bring them.

    Unplugging a device leaves its open ports dead, as a vanished USB interface does: messages
    sent through a dead output are not logged on the device but only counted in lost(), and a
    dead input hears nothing. Plugging the name in again makes a new device; dead ports stay
    dead until reopened. Every member may be called from any thread. */
class VirtualMidiDevices : public MidiDevices
{
public:
    struct Sent
    {
        juce::MidiMessage message;
        double ms = 0.0;
    };

    explicit VirtualMidiDevices(MidiOut::Clock clock = &MidiOut::hiResMs);
    ~VirtualMidiDevices() override;

    /** Adds a device at the end of the list and returns its id (names may repeat). */
    int plugOutput(const juce::String& name);
    int plugInput(const juce::String& name);
    /** Removes the first listed device of that name; false when none is listed. */
    bool unplugOutput(const juce::String& name);
    bool unplugInput(const juce::String& name);

    /** While set, opening any output or input of that name fails. */
    void setRefuses(const juce::String& name, bool refuses);

    /** Messages the output received, oldest first. */
    std::vector<Sent> sent(int output) const;
    /** Waits until the output has received at least `count` messages; false at the deadline. */
    bool waitForSent(int output, size_t count, int timeoutMs) const;
    /** Messages sent through ports whose device was unplugged. */
    int lost() const;

    /** Ports open on the output now, and the most that were ever open at once. */
    int openPorts(int output) const;
    int peakOpenPorts(int output) const;
    /** Ports open and started on the input now. */
    int listeningPorts(int input) const;

    /** Hands the message to every started port on the inputs called `name`, on the delivery
        thread; the callbacks receive a null source. */
    void deliver(const juce::String& name, const juce::MidiMessage& message);
    /** Waits until every delivered message has passed through the callbacks. */
    bool waitUntilDelivered(int timeoutMs) const;

    juce::StringArray outputNames() override;
    juce::StringArray inputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& name) override;
    std::unique_ptr<MidiInputPort> openInput(const juce::String& name,
                                             juce::MidiInputCallback& callback) override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE(VirtualMidiDevices)
};
