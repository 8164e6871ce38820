#pragma once

#include "engine/Out.h"
#include "engine/PositionFollower.h"
#include "engine/Snapshot.h"

#include <array>
#include <cstdint>
#include <limits>

namespace tvq
{

/** Turns a snapshot of the lane settings and the host's position into one block of timed
    MIDI events. Audio thread only; allocates nothing after construction. */
class Engine
{
public:
    static constexpr int kMaxEvents = 1024;
    static constexpr int kMaxPending = 64;
    static constexpr int kMaxPoints = 32; // a lane's steps and glide points remembered per block

    /** A step or glide point a lane handled in the current block. */
    struct Point
    {
        double at = 0.0;
        double x = 0.0; // the value, for sending it after all
        int code = 0;
        bool sent = false; // false: skipped as a repeat of what the lane last sent
    };

    struct LaneRun
    {
        std::int64_t lastIdx = -1; // absolute step index last handled, in units of `rate`
        double lastValue = -1.0;   // value of the last step or glide point; below 0 = none
        int lastCode = -1;         // last value sent, in the control's resolution
        bool gliding = false;
        double glideStart = 0.0;
        double glideLen = 0.0;
        double glideFrom = 0.0;
        double glideTo = 0.0;
        double glideNext = 0.0;
        int control = -1;     // control played, 0 to 11; -1 = none
        bool on = false;      // the lane was on in the previous playing block
        int rate = -1;        // rate index that `lastIdx` counts in; -1 = none
        double sentAt = -1.0; // sample-clock time `lastCode` was sent; below 0 = none
        // Sample-clock time from which another lane's value overrides `lastCode`: steps from
        // then on send even a repeated value.
        double staleFrom = std::numeric_limits<double>::infinity();
        // This block's points in time order, the earliest kMaxPoints of them: a lane that runs
        // later may send at an earlier time, which changes what these points had to send. Past
        // the record, the lane sends again at its first point of the next block instead.
        std::array<Point, kMaxPoints> points{};
        int pointCount = 0;
    };

    struct Pending
    {
        double at = 0.0; // sample-clock time the note-off is due
        std::uint8_t note = 0;
        std::uint8_t channel = 16; // the note-on's channel: a channel change must not strand the note
        // A grooved hit's gate (a ratchet's, a swung step's) ends early where its note sounds again.
        bool yields = false;
    };

    std::array<Out, kMaxEvents> out{};
    int count = 0;
    std::array<int, kRows> stepNow{};
    std::array<LaneRun, kLanes> run{};
    std::int64_t trigLast = -1;
    // The trigger row's last hit handled: kMaxRatchets per step index, so a ratchet's later hits
    // come out in whichever block they fall.
    std::int64_t hitLast = -1;
    std::array<Pending, kMaxPending> pending{};
    int pendingCount = 0;
    double clock = 0.0;
    double sampleRate = 44100.0;
    // Where the host's position is expected next, and whether a report that differs is a move.
    PositionFollower follower;
    bool wasPlaying = false;
    int trigRate = -1; // rate index that `trigLast` counts in; -1 = none (fresh, stopped or row off)
    std::array<std::uint32_t, kControls> outsideSeen{}; // `Snapshot::outsideSends` as last seen
    int channelSeen = -1;                               // the channel nibble the lanes last sent on

    /** Runs one block. Afterwards out[0 .. count) are its events, `time` holding the offset
        inside the block, sorted by time with equal times in the order they were made.
        With `switchTo`, the rows play that pattern from the block's first bar line on (the
        lines the LFO restart counts); `switched` tells whether the block had one. */
    void process(const Snapshot& s, bool playing, double ppq, double bpm, int numSamples, double sampleRate,
                 Position report = Position::mayBeRounded, const Snapshot* switchTo = nullptr) noexcept;

    /** Whether the last block switched to the pattern it was given. */
    bool switched = false;
    /** Bar lines the last block crossed while playing; a line where playing started is not one. */
    int barLinesCrossed = 0;

    /** Turns sample-clock times into block offsets and sorts stably. */
    void finish(double blockStart, int numSamples) noexcept;

    template <typename ToSample>
    void runLane(int lane, const Snapshot& s, double ppqStart, double ppqEnd, bool jump, double blockEnd,
                 ToSample toSample) noexcept;

    void glideUntil(LaneRun& run, int control, int channel, double until) noexcept;

    void lfoRestart(const Snapshot& s, double time) noexcept;

    /** The controls that switched-on lanes of a playing transport hold, one bit per control:
        a base value sent to one of them from outside would stand until the lane's next step. */
    std::uint32_t heldControls() const noexcept;

    /** Takes over the note-offs another engine still owes, due at this engine's first block,
        so that replacing the engine never leaves one of the unit's gates open. */
    void takeNoteOffs(const Engine& previous) noexcept;

private:
    std::array<Out, kMaxEvents> scratch{}; // merge buffer for the stable sort

    void append(const Out& o) noexcept;
    void schedule(double at, int note, int channel, bool yields = false) noexcept;
    void closeSounding(int note, int channel, double at) noexcept;
    void emitDueNoteOffs(double blockEnd, bool withYielding = true) noexcept;
    void forgetSentValues(const Snapshot& s) noexcept;
    void sentOver(LaneRun& sender, int control, int code, int channel, double at) noexcept;
    void remember(LaneRun& r, double x, int code, bool sent, double at) noexcept;
    template <typename ToSample>
    void runTrigger(const Snapshot& s, double ppq, double ppqEnd, bool jump, ToSample toSample) noexcept;
    void fireHit(const Snapshot& s, int pad, double at, bool yields) noexcept;
    void stop(const Snapshot& s, double blockStart) noexcept;
    void sendValue(LaneRun& r, int control, double x, int channel, double at) noexcept;
};

/** The step (lo to hi) a lane plays at step index n (0 or more) for a direction. */
int stepForIndex(int lane, Direction dir, std::int64_t n, int lo, int hi) noexcept;

/** Whether a position (0-based from the frame's first step) is a euclidean hit: `hits`
    spread evenly over `span` positions from position 0, moved later by `rot`. With no hits
    set (0 or less) every position plays. */
bool euclidHit(int position, int hits, int rot, int span) noexcept;

} // namespace tvq
