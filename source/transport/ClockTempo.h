#pragma once

#include <array>

/** The tempo of an incoming MIDI clock, from its recent pulse intervals: a steady clock's jitter
    averages out, a lone late or early pulse is left out, and a new tempo is taken in as soon as
    a few intervals in a row agree on it, instead of being crept up on. Allocates nothing. */
class ClockTempo
{
public:
    /** One interval between two pulses, in seconds; anything not positive and finite is ignored. */
    void add(double seconds) noexcept;

    /** Seconds per pulse; 0 while unknown. */
    double pulseSeconds() const noexcept { return mean; }

    /** Quarter notes per minute; 0 while unknown. */
    double bpm() const noexcept;

    void clear() noexcept;

private:
    static constexpr int kWindow = 24;   // a beat of pulses: long enough to average out jitter
    static constexpr int kAgreeing = 3;  // intervals in a row, all off the tempo and agreeing: a new tempo
    static constexpr double kNear = 0.3; // off the tempo by more than this share: not a steady pulse

    void take(double seconds) noexcept;

    std::array<double, kWindow> window{};
    int count = 0;
    int next = 0;
    double mean = 0.0;
    std::array<double, kAgreeing> outliers{};
    int outlierCount = 0;
};
