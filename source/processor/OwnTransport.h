#pragma once

#include "processor/HostTransport.h"

#include <cstdint>

/** Where the Standalone's transport takes its time from. */
enum class ClockSource
{
    internal = 0, // the play button and the tempo cell
    midiIn = 1    // MIDI clock on the chosen input: start, continue, stop, song position, pulses
};

/** The Standalone's own transport, which has no host to follow: it plays from bar 1 at the
    user's tempo, or follows incoming MIDI clock. Its position runs on without a break from
    block to block, so the engine sees a steady host. Audio thread only; allocates nothing. */
class OwnTransport
{
public:
    static constexpr double kMinBpm = 20.0;
    static constexpr double kMaxBpm = 300.0;
    /** A clock that sends no pulse for this long has stopped, stop message or not. */
    static constexpr double kPulseTimeoutSeconds = 0.5;

    static double clampBpm(double bpm) noexcept;

    /** What the user has set, read once per block. */
    struct Request
    {
        bool play = false;
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        ClockSource source = ClockSource::internal;
    };

    /** One incoming MIDI message at an offset in the block about to run. Only the clock's
        messages count; everything else (and anything broken) is ignored. Call before next(). */
    void midi(const std::uint8_t* data, int size, int offset) noexcept;

    /** The transport of the next block of `numSamples`, then advances past it. */
    HostTransport next(const Request& request, int numSamples, double sampleRate) noexcept;

    /** The tempo the clock's pulses give, smoothed; 0 before there are two pulses. */
    double clockBpm() const noexcept;

    /** Forgets the clock and the position (a new audio device, a new sample rate). */
    void reset() noexcept;

private:
    HostTransport internalBlock(const Request& request, int numSamples, double sampleRate) noexcept;
    HostTransport clockBlock(int numSamples, double sampleRate) noexcept;
    void stopFollowing() noexcept;
    void bars(HostTransport& t, const Request& request) noexcept;

    double blockStart = 0.0; // sample count at the start of the block about to run
    double rate = 0.0;       // the last block's sample rate

    // Internal clock: the position is counted in samples from the last start or tempo change.
    double positionNow() const noexcept;
    bool wasPlaying = false;
    double anchorPpq = 0.0;
    double anchorSamples = 0.0;
    double anchorBpm = 120.0;
    double anchorRate = 0.0;

    // Bar lines: a change of signature starts counting from the current bar's start.
    double barOrigin = 0.0;
    double barBeatsNow = 4.0;

    // MIDI clock.
    bool armed = false;     // start or continue seen: the next pulse plays
    bool following = false; // playing to the clock
    bool restart = false;   // the next block starts afresh at `startPpq`
    double startPpq = 0.0;
    double songPos = 0.0;      // where the next start plays from, in quarter notes
    double lastPulse = -1.0;   // sample time of the last pulse; below 0 = none
    double lastPulsePpq = 0.0; // its position while following
    double pulseSamples = 0.0; // smoothed samples per pulse; 0 = not known
    double followEnd = 0.0;    // where the last following block ended
};
