#pragma once

/** How long before a due time the sender asks to be woken, learned from how late its timed
    waits really end: it settles where nine wake-ups in ten come before the due time. The sender
    spins only what is left, so a machine that wakes threads promptly costs little CPU, and a
    sluggish one still sends on time. */
class WakeLead
{
public:
    static constexpr double kMinMs = 0.02;
    static constexpr double kMaxMs = 0.8;   // never spin longer than this before a message
    static constexpr double kStartMs = 0.1; // rises within a few waits on a slower machine

    /** A timed wait meant to end at some time ended lateMs after it (negative: early). */
    void learn(double lateMs) noexcept;

    /** The lead to ask for now: between kMinMs and kMaxMs. */
    double ms() const noexcept { return lead; }

private:
    double lead = kStartMs;
};
