#pragma once

#include "engine/Out.h"
#include "midi/MidiDevices.h"
#include "midi/SoundingNotes.h"
#include "midi/WakeSignal.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>

/** The link to hardware MIDI ports: one output and one input, opened by name. Timed messages
    from the audio thread wait in a lock-free ring, those from other threads in a locked queue,
    and the sender thread delivers each at its due time. The input listens for the unit's
    trigger notes to learn its octave convention. */
class MidiOut : private juce::MidiInputCallback
{
public:
    /** One message and its due time in ms on the high-resolution millisecond counter; 0 = now. */
    struct Timed
    {
        tvq::Out msg;
        double ms = 0.0;
    };

    /** Milliseconds on a monotonic counter. */
    using Clock = double (*)();
    static double hiResMs();

    static constexpr int kRingSize = 4096;

    /** Starts the sender at once; it runs for the object's whole life, asleep while nothing waits.
        Tests that inspect the ring themselves pass runSender = false. */
    explicit MidiOut(MidiDevices& devices, Clock clock = &MidiOut::hiResMs, bool runSender = true);
    ~MidiOut() override;

    juce::StringArray outputNames() const;
    juce::StringArray inputNames() const;

    /** Replaces the output by the device called `name`; on any failure the output ends up closed. */
    void openOutput(const juce::String& name);
    void closeOutput();
    /** Closes the input, then opens and starts the device called `name`. */
    void openInput(const juce::String& name);
    void closeInput();

    /** Audio thread only: queues without locking or allocating; a full ring drops the message.
        Only a message that makes the ring non-empty wakes the sender. */
    void post(const Timed& entry) noexcept;
    /** Any thread but the audio thread: queued messages leave in the order they were queued. */
    void enqueue(const Timed& entry);

    /** Messages waiting in the ring (for tests and benchmarks). */
    int waiting() const noexcept { return fifo.getNumReady(); }
    /** Takes the oldest ring message, as the sender does; for tests without a running sender. */
    bool pop(Timed& entry) noexcept;
    /** Passes the sender has made through its loop; it makes none while nothing waits. */
    std::uint64_t senderPasses() const noexcept { return passes.load(std::memory_order_relaxed); }

    std::atomic<bool> outOpen{false};
    std::atomic<bool> inOpen{false};
    /** 60 or 72 once the unit's trigger notes were heard; 0 = nothing since last taken. */
    std::atomic<int> heardC4{0};

    /** The thread that sends due messages; "Talvane sender". It sleeps until just before the
        next due time, by a lead learned from how late its wake-ups come, and spins the rest. */
    class Sender : public juce::Thread
    {
    public:
        explicit Sender(MidiOut& owner);
        void run() override;

    private:
        MidiOut& owner;
    };

private:
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    /** Sends under outLock; the message carries its due time as its time stamp (ports that send
        at once ignore it, the in-memory ones keep it so lateness can be shown). */
    void sendLocked(const tvq::Out& msg, double due);
    /** With outLock held: ends on the open port every note it started, before the port goes. */
    void releaseNotesLocked();

    MidiDevices& devices;
    Clock clock;
    juce::CriticalSection outLock;
    juce::CriticalSection inLock;
    std::unique_ptr<MidiOutputPort> out;
    SoundingNotes sounding; // on `out`, guarded by outLock
    std::unique_ptr<MidiInputPort> in;
    juce::AbstractFifo fifo{kRingSize};
    std::array<Timed, kRingSize> ring{};
    juce::CriticalSection queueLock;
    std::deque<Timed> queue;
    // The sender sleeps on it: until woken while nothing waits, else until just before the next
    // due time.
    WakeSignal wake;
    std::atomic<std::uint64_t> passes{0};
    Sender sender{*this};

    JUCE_DECLARE_NON_COPYABLE(MidiOut)
};
