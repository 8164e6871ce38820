#pragma once

#include "engine/SampleAnchor.h"
#include "transport/ClockTempo.h"
#include "transport/HostTransport.h"

#include <array>
#include <cstdint>

/** Where the Standalone's transport takes its time from. */
enum class ClockSource
{
    internal = 0, // the play button and the tempo cell
    midiIn = 1    // MIDI clock on the chosen input: start, continue, stop, song position, pulses
};

/** The Standalone's own transport, which has no host to follow: it plays from bar 1 at the
    user's tempo, or follows incoming MIDI clock. A block is played in parts, split where the
    clock's messages fall, so each acts at its own sample; following the clock, the position
    never passes the next pulse before that pulse has come. Audio thread only; allocates nothing. */
class OwnTransport
{
public:
    static constexpr double kMinBpm = 20.0;
    static constexpr double kMaxBpm = 300.0;
    /** A clock that sends no pulse for this long has stopped, stop message or not. */
    static constexpr double kPulseTimeoutSeconds = 0.5;
    /** Clock messages kept for one block; more than a clock could send in one, the rest is dropped. */
    static constexpr int kMaxMessages = 1024;

    static double clampBpm(double bpm) noexcept;

    /** What the user has set, read once per block. */
    struct Request
    {
        bool play = false;
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        ClockSource source = ClockSource::internal;
        /** The millisecond clock as the block is handed over. The player hands over the MIDI
            that came during the block before, spread so that the block's end is now. */
        double nowMs = 0.0;
    };

    /** One stretch of the block with a steady transport. */
    struct Part
    {
        int start = 0; // sample offset in the block
        int length = 0;
        HostTransport transport;
    };

    /** One incoming MIDI message at an offset in the block about to run, in time order. Only the
        clock's messages count; everything else (and anything broken) is ignored. Call before begin(). */
    void midi(const std::uint8_t* data, int size, int offset) noexcept;

    /** Starts a block of `numSamples`; then nextPart() hands out its parts in order. */
    void begin(const Request& request, int numSamples, double sampleRate) noexcept;

    /** The block's next part; false once the block is done. */
    bool nextPart(Part& part) noexcept;

    /** The tempo the clock's pulses give, or gave before it went quiet; 0 before any clock. */
    double clockBpm() const noexcept { return tempo.bpm() > 0.0 ? tempo.bpm() : quietBpm; }

    /** Whether the transport plays: the internal one started, or following a running clock. */
    bool rolling() const noexcept;

    /** A new audio device or sample rate: the position and a running clock are kept. The pulses
        that came while no device ran are lost: the first one after counts those the clock's
        tempo says it sent meanwhile, and the gap is no pulse interval. */
    void restartDevice() noexcept;

private:
    enum class Follow
    {
        stopped,  // not playing; a start or continue arms
        armed,    // start or continue seen: the next pulse plays from `songPulse`
        following // playing to the clock
    };

    enum class Message
    {
        pulse,
        start,
        resume,
        stop,
        songPosition
    };

    struct Queued
    {
        int offset = 0;
        Message message = Message::pulse;
        std::int64_t pulses = 0; // a song position, in pulses
    };

    HostTransport internalBlock(int numSamples) noexcept;
    HostTransport clockPart(double from, int length) noexcept;
    void take(const Queued& q, double at) noexcept;
    void goQuiet() noexcept;
    void stopFollowing() noexcept;
    double timeoutAt() const noexcept;
    std::int64_t lostPulses(double ms) const noexcept;
    void bars(HostTransport& t, bool relocated) noexcept;

    Request request;
    double rate = 0.0;       // this block's sample rate
    double blockStart = 0.0; // sample count at the start of the block under way
    int blockLength = 0;
    int partAt = -1; // where the next part starts; -1 = no block under way
    std::array<Queued, kMaxMessages> queue{};
    int queued = 0;
    int nextQueued = 0;

    // Internal clock: the position is counted in samples from the last start or tempo change.
    bool wasPlaying = false;
    tvq::SampleAnchor anchor;

    // Bar lines: a change of signature starts counting from the current bar's start.
    double barOrigin = 0.0;
    double barBeatsNow = 4.0;

    // MIDI clock. Positions are counted in pulses, 24 to the quarter note.
    Follow follow = Follow::stopped;
    std::int64_t songPulse = 0; // where the next start or continue plays from
    std::int64_t pulse = 0;     // the last pulse's position while following
    bool holding = false;       // a start or song position while following: stand until the next pulse
    bool awaited = false;       // a start or continue came after the last pulse: kept until one comes
    std::int64_t holdPulse = 0; // where that next pulse plays
    bool relocated = false;     // the next part starts at a new place: bars count afresh
    double position = 0.0;      // the follower's position, in quarter notes
    bool heard = false;         // a pulse has come since the clock last went quiet
    double lastPulseAt = 0.0;   // sample time of the last pulse (or of the device's restart)
    double lastPulseMs = 0.0;   // and on the millisecond clock
    bool bridging = false;      // the device restarted while following: count the lost pulses
    bool timed = false;         // the next interval from `lastPulseAt` is a pulse interval
    ClockTempo tempo;
    double quietBpm = 0.0; // the tempo when the clock last went quiet
};
