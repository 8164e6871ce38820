#pragma once

/** The time the Standalone's own clock keeps: a monotonic millisecond clock, and a wait on it
    that another thread can cut short. The app runs on real time; tests bring a clock of their
    own. */
class Pace
{
public:
    virtual ~Pace() = default;

    /** Milliseconds on a monotonic clock. */
    virtual double nowMs() = 0;
    /** Sleeps until `ms` on this clock, or less when woken: the caller looks again. */
    virtual void waitUntil(double ms) = 0;
    /** Cuts the current or next wait short, from any thread. */
    virtual void wake() = 0;
};
