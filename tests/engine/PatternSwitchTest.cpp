// Switching patterns at a bar line: what goes out is the same at every block size as when a block
// starts at the line, nothing of the old pattern goes out from the line on, and every lane of the
// new pattern sends its step at the line.

#include "EngineTestSupport.h"

#include <functional>
#include <optional>

namespace
{
using namespace tvqtest;

constexpr int kAdsrOnNote = 72 + 6;
constexpr int kAdsrFastNote = 72 + 5;
constexpr int kArOnNote = 72 + 10;

/** The old pattern: odd cc 1 values at 1/16, cc 2 at 1/8 (switched off by the new one), a long
    pitch-bend glide across the line, ADSR pads. */
tvq::Snapshot oldPattern()
{
    auto s = quiet();
    s.c4 = 72;
    std::vector<int> even;
    for (int v = 2; v <= 32; v += 2)
        even.push_back(v);
    playLane(s, 0, kF2Cutoff, even, k16th);
    playLane(s, 1, kF2Resonance, {11, 21, 31, 41}, k8th);
    playLane(s, 2, kF1Cutoff, {1, 128}, kQuarter).glide = 1000;
    playTrig(s, {kOn, kOff, kFast, kOff}, k16th, kAdsr);
    return s;
}

/** The new pattern: even cc 1 values at 1/8, cc 2 off, a pitch bend that holds on its first
    step (the old glide must not run on under it), channel pressure on a lane the old pattern had
    off, AR pads. */
tvq::Snapshot newPattern()
{
    auto s = quiet();
    s.c4 = 72;
    playLane(s, 0, kF2Cutoff, {101, 103, 105}, k8th);
    playLane(s, 2, kF1Cutoff, {0, 65}, kQuarter);
    playLane(s, 3, kF1Resonance, {50, 60, 70}, k16th);
    playTrig(s, {kOn}, k8th, kAr);
    return s;
}

/** A host's transport: the position (and bar) at each sample, with jumps where it loops or
    relocates. */
struct Timeline
{
    struct Piece
    {
        long from = 0;    // first sample of this stretch
        double ppq = 0.0; // position at `from`
        double barBeats = 4.0;
        double barOrigin = 0.0; // a bar line of this stretch's signature
    };
    std::vector<Piece> pieces;

    const Piece& at(long sample) const
    {
        const Piece* p = &pieces.front();
        for (const auto& q : pieces)
            if (q.from <= sample) p = &q;
        return *p;
    }
    /** Where the block starting at `sample` must end at the latest: the next jump. */
    long nextCut(long sample) const
    {
        for (const auto& q : pieces)
            if (q.from > sample) return q.from;
        return std::numeric_limits<long>::max();
    }
};

/** Plays `total` samples of the timeline in blocks of `blockSize` (cut at the timeline's jumps and
    at `cutAt`), the old pattern until the switch, the new one after; from `queuedFrom` on each
    block is told to switch. */
std::vector<Event> playSwitch(const Timeline& t, long total, int blockSize, long queuedFrom, long cutAt = -1)
{
    Rig rig;
    const auto from = oldPattern();
    const auto to = newPattern();
    bool switched = false;
    std::vector<Event> all;
    for (long done = 0; done < total;)
    {
        long n = std::min<long>(blockSize, total - done);
        n = std::min(n, t.nextCut(done) - done);
        if (cutAt > done) n = std::min(n, cutAt - done);
        const auto& piece = t.at(done);
        const double ppq = piece.ppq + static_cast<double>(done - piece.from) / kSamplesPerBeat;
        auto s = switched ? to : from;
        s.barBeats = piece.barBeats;
        s.barStart =
            piece.barOrigin + std::floor((ppq - piece.barOrigin) / piece.barBeats + 1e-9) * piece.barBeats;
        auto next = to;
        next.barBeats = s.barBeats;
        next.barStart = s.barStart;
        const bool queued = !switched && done >= queuedFrom;
        const double start = rig.engine->clock;
        rig.engine->process(s, true, ppq, kBpm, static_cast<int>(n), kRate, tvq::Position::exact,
                            queued ? &next : nullptr);
        switched = switched || rig.engine->switched;
        const auto events = rig.collect(start);
        all.insert(all.end(), events.begin(), events.end());
        done += n;
    }
    return all;
}

bool sameWithinASample(const std::vector<Event>& a, const std::vector<Event>& b, std::string& why)
{
    if (a.size() != b.size())
    {
        why = std::to_string(a.size()) + " events against " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].at - b[i].at) > 1.0 || a[i].bytes != b[i].bytes || a[i].size != b[i].size)
        {
            std::ostringstream os;
            os << "event " << i << ": " << a[i] << " against " << b[i];
            why = os.str();
            return false;
        }
    return true;
}

struct SwitchCase
{
    const char* what;
    Timeline timeline;
    long total;
    long queuedFrom;
    long line; // the sample where the new pattern starts
};

std::vector<SwitchCase> switchCases()
{
    const auto bar = static_cast<long>(4 * kSamplesPerBeat); // 4/4 at 120 bpm, 48 kHz: 96000
    return {
        {"steady 4/4, switch at bar 3", {{{0, 0.0, 4.0, 0.0}}}, 4 * bar, bar + bar / 2, 2 * bar},
        {"a 3/4 bar line off the 4/4 grid",
         {{{0, 0.0, 4.0, 0.0}, {bar, 4.0, 3.0, 4.0}}},
         3 * bar,
         bar + 1000,
         bar + static_cast<long>(3 * kSamplesPerBeat)},
        {"a two-bar loop jumps back over the queue: the loop's start is the line",
         {{{0, 0.0, 4.0, 0.0}, {2 * bar, 0.0, 4.0, 0.0}}},
         3 * bar,
         bar + bar / 2,
         2 * bar},
        {"relocated back mid-bar with a switch queued: the next line after the new position",
         {{{0, 0.0, 4.0, 0.0}, {bar + bar / 2 + 4096, 1.0, 4.0, 0.0}}},
         3 * bar,
         bar + bar / 2,
         bar + bar / 2 + 4096 + static_cast<long>(3 * kSamplesPerBeat)},
        {"started mid-bar at beat 2.5",
         {{{0, 2.5, 4.0, 0.0}}},
         2 * bar,
         1000,
         static_cast<long>(1.5 * kSamplesPerBeat)},
    };
}
} // namespace

TEST(PatternSwitch, SameAtEveryBlockSizeAsABlockStartingAtTheLine)
{
    for (const auto& c : switchCases())
    {
        SCOPED_TRACE(c.what);
        const auto reference = playSwitch(c.timeline, c.total, 512, c.queuedFrom, c.line);
        ASSERT_GT(reference.size(), 40u);
        for (const int blockSize : {16, 64, 100, 512, 1000, 4096})
        {
            SCOPED_TRACE(blockSize);
            std::string why;
            EXPECT_TRUE(
                sameWithinASample(playSwitch(c.timeline, c.total, blockSize, c.queuedFrom), reference, why))
                << why;
        }
    }
}

TEST(PatternSwitch, NothingOfTheOldPatternFromTheLineAndEveryNewLaneSendsAtIt)
{
    for (const auto& c : switchCases())
    {
        SCOPED_TRACE(c.what);
        for (const int blockSize : {100, 4096})
        {
            SCOPED_TRACE(blockSize);
            const auto heard = playSwitch(c.timeline, c.total, blockSize, c.queuedFrom);
            const double line = static_cast<double>(c.line);
            bool cc1AtLine = false, pressureAtLine = false, cc2BaseAtLine = false;
            for (const auto& e : heard)
            {
                if (e.at < line - 1e-6) continue;
                const int status = e.bytes[0] & 0xF0;
                if (status == 0xB0 && e.bytes[1] == 1)
                {
                    EXPECT_EQ(e.bytes[2] % 2, 0) << "an old cc 1 value after the line: " << e;
                    cc1AtLine = cc1AtLine || std::abs(e.at - line) < 1e-6;
                }
                if (status == 0xB0 && e.bytes[1] == 2)
                {
                    EXPECT_NEAR(e.at, line, 1e-6) << "cc 2 goes back to base at the line, then is quiet";
                    EXPECT_EQ(e.bytes[2], 0);
                    cc2BaseAtLine = true;
                }
                if (status == 0xE0)
                {
                    EXPECT_EQ(e.bytes[1] | (e.bytes[2] << 7), 64 * 128)
                        << "an old glide point after the line: " << e;
                }
                if (status == 0xD0) pressureAtLine = pressureAtLine || std::abs(e.at - line) < 1e-6;
                if (status == 0x90)
                    EXPECT_TRUE(e.bytes[1] == kArOnNote) << "an old pad after the line: " << e;
            }
            EXPECT_TRUE(cc1AtLine && pressureAtLine && cc2BaseAtLine)
                << "every lane acts at the line: cc1 " << cc1AtLine << ", pressure " << pressureAtLine
                << ", cc2 back to base " << cc2BaseAtLine;
            // The old pattern played up to the line.
            EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                                    [&](const Event& e) {
                                        return e.at < line && (e.bytes[0] & 0xF0) == 0x90 &&
                                               e.bytes[1] == kAdsrOnNote;
                                    }));
        }
    }
}

TEST(PatternSwitch, NoLineInTheBlockNoSwitch)
{
    Rig rig;
    auto s = oldPattern();
    const auto next = newPattern();
    rig.engine->process(s, true, 0.5, kBpm, 512, kRate, tvq::Position::exact, &next);
    EXPECT_FALSE(rig.engine->switched);
    rig.engine->process(s, false, 0.0, kBpm, 512, kRate, tvq::Position::exact, &next);
    EXPECT_FALSE(rig.engine->switched) << "stopped: the processor switches at once, not the engine";
}

TEST(PatternSwitch, BarLinesCrossedLeaveOutTheLineWherePlayStarts)
{
    struct Case
    {
        const char* what;
        double ppq;
        int blockSize;
        int expected;
    };
    for (const auto& c :
         {Case{"start on a line", 0.0, 512, 0}, Case{"a line inside the block", 3.99, 4096, 1},
          Case{"start just before a line", 4.0 - 100.0 / kSamplesPerBeat, 512, 1}})
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        const auto s = oldPattern();
        rig.engine->process(s, true, c.ppq, kBpm, c.blockSize, kRate);
        EXPECT_EQ(rig.engine->barLinesCrossed, c.expected);
    }
}
