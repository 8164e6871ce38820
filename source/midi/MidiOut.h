#pragma once

#include "engine/Out.h"

#include <juce_core/juce_core.h>

#include <array>

/** The link to a hardware MIDI port: timed messages from the audio thread wait in a
    lock-free ring until the sender delivers them at their due time. */
class MidiOut
{
public:
    /** One message and its due time in ms on the high-resolution millisecond counter. */
    struct Timed
    {
        tvq::Out msg;
        double ms = 0.0;
    };

    static constexpr int kRingSize = 4096;

    MidiOut() = default;

    /** Audio thread only: queues a message without locking or allocating; a full ring drops it. */
    void post(const Timed& entry) noexcept;

    /** Consumer side of the ring: takes the oldest message, if any. */
    bool pop(Timed& entry) noexcept;

    int waiting() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo{kRingSize};
    std::array<Timed, kRingSize> ring{};

    JUCE_DECLARE_NON_COPYABLE(MidiOut)
};
