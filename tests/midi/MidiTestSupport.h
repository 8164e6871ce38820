#pragma once

#include "midi/MidiOut.h"
#include "midi/VirtualMidiDevices.h"

#include <atomic>
#include <vector>

namespace miditest
{
/** Generous deadline for anything that has to happen on another thread. */
constexpr int kPatienceMs = 5000;

inline tvq::Out bytes3(int a, int b, int c)
{
    tvq::Out out;
    out.data[0] = static_cast<std::uint8_t>(a);
    out.data[1] = static_cast<std::uint8_t>(b);
    out.data[2] = static_cast<std::uint8_t>(c);
    out.size = 3;
    return out;
}

/** A control change whose value tells messages apart. */
inline tvq::Out tagged(int tag)
{
    return bytes3(0xB0, 20, tag & 0x7F);
}

/** The tags of a device's log, in the order they arrived. */
inline std::vector<int> tagsOf(const std::vector<VirtualMidiDevices::Sent>& log)
{
    std::vector<int> tags;
    for (const auto& s : log)
        tags.push_back(s.message.getRawData()[2]);
    return tags;
}

/** A clock that stands still until a test moves it. */
struct HeldClock
{
    static inline std::atomic<double> now{1000.0};
    static double read() { return now.load(); }
};

/** Polls until the condition holds; false at the deadline. */
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = kPatienceMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline) return false;
        juce::Thread::sleep(1);
    }
    return true;
}
} // namespace miditest
