#pragma once

#include "engine/Out.h"
#include "engine/Snapshot.h"
#include "midi/MidiOut.h"
#include "midi/SoundingNotes.h"
#include "processor/InstanceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** Where the instance's messages go: the route (the host track, a hardware port or nothing
    yet), the ports, the messages the message thread queues for the host track, and `send`.
    Ports are chosen and checked on the message thread; the audio thread reads the route. */
class OutputLink
{
public:
    /** Messages from the message thread the host track holds until the next block. */
    static constexpr int kTrackQueueLimit = 512;

    OutputLink(MidiDevices& devices, MidiOut::Clock clock, bool runSender, InstanceSettings& settings);

    tvq::OutputRoute route() const noexcept { return routeNow.load(); }
    /** The chosen hardware port's name; empty unless the route is a device. */
    juce::String devicePort() const;
    /** Whether what is sent now can reach the unit: the host track, or an open port. */
    bool usable() const noexcept;
    /** The chosen port is not among the system's ports (it may come back). */
    bool deviceMissing() const noexcept { return missing.load(); }
    /** The output-port warning for the status line, or empty. */
    juce::String warning() const;

    void chooseHostTrack() { choose(tvq::OutputRoute::hostTrack, {}); }
    /** A hardware port by name; an empty name chooses nothing. */
    void chooseDevice(const juce::String& name);
    /** Remembers the choice for new instances unless it is nothing. */
    void choose(tvq::OutputRoute route, const juce::String& deviceName);

    /** The input heard for the unit's answer and MIDI clock; empty for none. */
    juce::String inputPort() const;
    void chooseInput(const juce::String& name);

    juce::StringArray outputNames() const { return midiOut.outputNames(); }
    juce::StringArray inputNames() const { return midiOut.inputNames(); }

    /** Opens what was chosen when its port has come back, closes what has gone. */
    void checkPorts();

    /** The note number of C4 the unit answered with since the last call, or 0. */
    int takeHeardC4() noexcept { return midiOut.heardC4.exchange(0); }

    /** Queues one message for the chosen output; `time` is a due time in ms, 0 = at once. */
    void send(const tvq::Out& out, double time);
    /** Messages waiting for the host track's next block. */
    int queuedForTrack() const;

    /** Per control, how many values reached the unit other than by the lanes. */
    void readOutsideSends(tvq::Snapshot& s) const noexcept;
    /** Tells the lanes that the unit no longer holds what they sent (a route change). */
    void forgetUnitValues() noexcept;

    /** The route as the saved state and the settings file spell it. */
    juce::String savedOutput() const;
    /** The route and the input as the saved state's attributes. */
    void save(juce::XmlElement& root) const;
    /** A saved route; an empty one never unchooses the route in use. */
    void load(const juce::XmlElement& root);
    void restoreRemembered();

    // Audio thread.
    /** Starts a block and tells whether it goes into the host track: if so, what waits for the
        track goes into it; if not, notes started there end there. */
    bool beginBlock(juce::MidiBuffer& midi) noexcept;
    void toTrack(const tvq::Out& out, int sample, juce::MidiBuffer& midi) noexcept;
    void toDevice(const tvq::Out& out, double dueMs) noexcept { midiOut.post({out, dueMs}); }

    /** The sender and the ports, for tests and tools that watch what goes out. */
    MidiOut& midi() noexcept { return midiOut; }

private:
    friend class ProcessorProbe; // tests that hold the queue's lock

    void countOutsideSend(const tvq::Out& out) noexcept;

    InstanceSettings& settings;
    MidiOut midiOut;
    std::atomic<tvq::OutputRoute> routeNow{tvq::OutputRoute::none};
    // The choice of ports: made on the message thread, read and loaded with a state from any.
    juce::CriticalSection choiceLock;
    juce::String device;
    juce::String input;
    std::atomic<bool> missing{false};
    juce::CriticalSection trackLock;
    std::vector<tvq::Out> trackQueue;
    SoundingNotes trackNotes; // audio thread: notes started on the host track
    std::array<std::atomic<std::uint32_t>, tvq::kControls> outsideSends{};
};
