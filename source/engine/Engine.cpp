#include "engine/Engine.h"

#include "engine/Groove.h"
#include "engine/StepGrid.h"

#include <algorithm>
#include <cmath>

namespace tvq
{
namespace
{
constexpr double kEdge = 0.000000001;    // tolerance when a step starts exactly on a block edge
constexpr double kSampleEdge = 0.000001; // samples: closer than this to a sample is on it
constexpr double kGlidePointMs = 8.0;    // spacing of glide points
constexpr double kMaxPosition = 1.0e9;   // beats; beyond this a host position is not believed
constexpr double kMaxBpm = 10000.0;
constexpr double kMaxBlockBeats = 256.0; // a block spanning more than this is not believed
constexpr double kMinRate = 1000.0;      // Hz; no audio interface runs outside these
constexpr double kMaxRate = 10000000.0;

int positiveMod(std::int64_t a, int m) noexcept
{
    const auto r = static_cast<int>(a % m);
    return r < 0 ? r + m : r;
}

} // namespace

int stepForIndex(int lane, Direction dir, std::int64_t n, int lo, int hi) noexcept
{
    const int span = hi - lo + 1;
    if (span <= 1) return lo;
    switch (dir)
    {
    case Direction::backward:
        return hi - positiveMod(n, span);
    case Direction::bounce:
    {
        const int p = positiveMod(n, 2 * (span - 1));
        return p <= span - 1 ? lo + p : lo + 2 * (span - 1) - p;
    }
    case Direction::random:
    {
        const std::uint64_t h = static_cast<std::uint64_t>(n) * std::uint64_t{7919} +
                                static_cast<std::uint64_t>(lane * 104729 + 104746);
        const auto r = static_cast<std::uint32_t>(mix64(h) & std::uint64_t{0xFFFFFFFF});
        return lo + static_cast<int>(r % static_cast<std::uint32_t>(span));
    }
    case Direction::forward:
        break;
    }
    return lo + positiveMod(n, span);
}

bool euclidHit(int position, int hits, int rot, int span) noexcept
{
    if (hits <= 0 || span <= 0) return true;
    const int h = std::min(hits, span);
    const int j = positiveMod(static_cast<std::int64_t>(position) - rot % span, span);
    return static_cast<std::int64_t>(j) * h % span < h;
}

void Engine::append(const Out& o) noexcept
{
    if (count < kMaxEvents) out[static_cast<size_t>(count++)] = o;
}

void Engine::schedule(double at, int note, int channel, bool yields) noexcept
{
    if (pendingCount < kMaxPending)
        pending[static_cast<size_t>(pendingCount++)] = {
            at, static_cast<std::uint8_t>(std::clamp(note, 0, 127)),
            static_cast<std::uint8_t>(std::clamp(channel, 1, 16)), yields};
}

void Engine::closeSounding(int note, int channel, double at) noexcept
{
    // A note-on while the note still sounds would leave the unit's gate as it is: the grooved
    // gate ends there at the latest, its note-off going out first. Grooved note-offs wait for
    // the pads of the block they fall in, so the pending list holds every one not yet sent.
    const auto n = static_cast<std::uint8_t>(std::clamp(note, 0, 127));
    const auto c = static_cast<std::uint8_t>(std::clamp(channel, 1, 16));
    int kept = 0;
    for (int i = 0; i < pendingCount; ++i)
    {
        const Pending p = pending[static_cast<size_t>(i)];
        if (p.yields && p.note == n && p.channel == c)
            append(noteOff(p.note, p.channel, std::min(p.at, at)));
        else
            pending[static_cast<size_t>(kept++)] = p;
    }
    pendingCount = kept;
}

void Engine::emitDueNoteOffs(double blockEnd, bool withYielding) noexcept
{
    int kept = 0;
    for (int i = 0; i < pendingCount; ++i)
    {
        const Pending p = pending[static_cast<size_t>(i)];
        if (p.at < blockEnd - kSampleEdge && (withYielding || !p.yields))
            append(noteOff(p.note, p.channel, p.at));
        else
            pending[static_cast<size_t>(kept++)] = p;
    }
    pendingCount = kept;
}

void Engine::forgetSentValues(const Snapshot& s) noexcept
{
    // On another channel the unit holds none of what the lanes sent: each sends again.
    const int channel = channelNibble(s.channel);
    if (channel != channelSeen)
    {
        channelSeen = channel;
        for (auto& r : run)
            r.lastCode = -1;
    }
    for (int c = 0; c < kControls; ++c)
    {
        const auto i = static_cast<size_t>(c);
        if (s.outsideSends[i] == outsideSeen[i]) continue;
        outsideSeen[i] = s.outsideSends[i];
        // The unit no longer holds what these lanes sent: each sends again at its next step.
        for (auto& r : run)
            if (r.control == c) r.lastCode = -1;
    }
}

void Engine::sentOver(LaneRun& sender, int controlIndex, int code, int channel, double at) noexcept
{
    // Lanes run one after the other, not in time order: whichever of two values is later on
    // the sample clock is the one the unit keeps, and the other lane must send again. A lane
    // that ran earlier in this block has its points after `at` on record, so the answer lands
    // where it would if the block had ended at `at`.
    for (auto& q : run)
    {
        if (&q == &sender || q.control != controlIndex) continue;

        int i = 0;
        while (i < q.pointCount && q.points[static_cast<size_t>(i)].at <= at)
            ++i;
        if (i < q.pointCount)
        {
            // q's next point repeated a value this one has just overwritten: say it there.
            Point& p = q.points[static_cast<size_t>(i)];
            if (!p.sent && p.code != code)
            {
                p.sent = true;
                q.sentAt = std::max(q.sentAt, p.at);
                append(controlValue(controlIndex, p.x, channel, p.at));
                // Each level marks one more point sent: at most kLanes * kMaxPoints deep.
                sentOver(q, controlIndex, p.code, channel, p.at);
                continue;
            }
            // Otherwise q's first other value after `at` overwrites this one from there.
            while (i < q.pointCount && q.points[static_cast<size_t>(i)].code == code)
                ++i;
            if (i < q.pointCount)
            {
                sender.staleFrom = std::min(sender.staleFrom, q.points[static_cast<size_t>(i)].at);
                continue;
            }
            if (q.pointCount < kMaxPoints) continue; // q holds this value to the block's end
        }

        // No record of q after `at`: q ran before it, has yet to run, or had more points than
        // the record holds.
        if (q.lastCode == code) continue;
        if (q.sentAt > at)
            sender.staleFrom = std::min(sender.staleFrom, q.sentAt);
        else
            q.staleFrom = std::min(q.staleFrom, at);
    }
}

void Engine::remember(LaneRun& r, double x, int code, bool sent, double at) noexcept
{
    if (r.pointCount < kMaxPoints) r.points[static_cast<size_t>(r.pointCount++)] = {at, x, code, sent};
}

void Engine::sendValue(LaneRun& r, int controlIndex, double x, int channel, double at) noexcept
{
    const int code = controlCode(controlIndex, x);
    if (code == r.lastCode && at < r.staleFrom)
    {
        remember(r, x, code, false, at);
        return;
    }
    r.lastCode = code;
    r.sentAt = at;
    if (at >= r.staleFrom) r.staleFrom = std::numeric_limits<double>::infinity();
    remember(r, x, code, true, at);
    append(controlValue(controlIndex, x, channel, at));
    sentOver(r, controlIndex, code, channel, at);
}

void Engine::glideUntil(LaneRun& r, int controlIndex, int channel, double until) noexcept
{
    if (!r.gliding) return;
    const double pointStep = sampleRate * kGlidePointMs / 1000.0;
    // A point a hair before the block's end is on the next block's first sample: that block
    // sends it, so where the blocks end never moves it.
    while (r.glideNext < until - kSampleEdge)
    {
        const double f = r.glideLen <= 0.0 ? 1.0 : std::min(1.0, (r.glideNext - r.glideStart) / r.glideLen);
        const double u = r.glideFrom + (r.glideTo - r.glideFrom) * f;
        r.lastValue = u;
        sendValue(r, controlIndex, u, channel, r.glideNext);
        r.glideNext += pointStep;
        if (f >= 1.0)
        {
            r.gliding = false;
            return;
        }
    }
}

template <typename ToSample>
void Engine::runLane(int lane, const Snapshot& s, double ppqStart, double ppqEnd, bool jump, double blockEnd,
                     ToSample toSample) noexcept
{
    const LaneSnap& L = s.lanes[static_cast<size_t>(lane)];
    LaneRun& R = run[static_cast<size_t>(lane)];
    const int t = std::clamp(L.target, 0, kControls - 1);

    // Switching and retargeting: the old control goes back to base, the new one starts clean.
    if (!R.on)
    {
        R.on = L.on;
        R.control = t;
    }
    else if (!(L.on && t == R.control))
    {
        if (s.returnToBase && R.control >= 0 && R.lastValue >= 0.0)
        {
            const int baseValue = s.base[static_cast<size_t>(R.control)];
            const double at = toSample(ppqStart);
            append(controlValue(R.control, baseValue, s.channel, at));
            sentOver(R, R.control, controlCode(R.control, baseValue), s.channel, at);
        }
        R = LaneRun{};
        R.on = L.on;
        R.control = t;
    }
    if (!L.on)
    {
        stepNow[static_cast<size_t>(lane)] = 0;
        return;
    }

    const int steps = std::clamp(L.length, 1, kSteps);
    const int lo = std::clamp(std::min(L.first, L.last), 1, steps);
    const int hi = std::clamp(std::max(L.first, L.last), 1, steps);
    const int span = hi - lo + 1;
    const int rate = std::clamp(L.rate, 0, kRates - 1);
    const StepGrid grid{rateBeats(rate), swingShare(L.swing)};
    const int stepsPerPass = passSteps(L.dir, span);

    std::int64_t k0 = 0;
    if (jump)
    {
        k0 = grid.inForce(ppqStart);
        R.lastIdx = k0 - 1;
    }
    else
    {
        k0 = grid.firstFrom(ppqStart);
        // A new rate counts steps in other units: carry on from the current position
        // instead of waiting for the new indices to pass the old one.
        if (R.rate >= 0 && R.rate != rate) R.lastIdx = k0 - 1;
    }
    R.rate = rate;

    // A step a hair before the block's end belongs to the next block, which finds it at its start.
    for (std::int64_t k = k0; grid.start(k) < ppqEnd - kEdge; ++k)
    {
        if (k <= R.lastIdx) continue;
        R.lastIdx = k;
        const double at = toSample(grid.start(k));
        glideUntil(R, t, s.channel, at);

        const int m = stepForIndex(lane, L.dir, k > 0 ? k : 0, lo, hi);
        stepNow[static_cast<size_t>(lane)] = m;

        // A step that does not play this time round is an off step.
        const int v = L.steps[static_cast<size_t>(m - 1)];
        const bool off = v <= 0 || !euclidHit(m - lo, L.hits, L.rot, span) ||
                         !conditionLets(L.condition, k, stepsPerPass) ||
                         !chanceLets(L.chance, L.seed, lane, k, Draw::step);
        if (off && !L.offBase) continue; // hold: the control stays, a running glide runs on
        const double x =
            off ? static_cast<double>(s.base[static_cast<size_t>(t)]) : static_cast<double>(v - 1);

        if (L.glide >= 1 && R.lastValue >= 0.0)
        {
            R.gliding = true;
            R.glideFrom = R.lastValue;
            R.glideTo = x;
            R.glideStart = at;
            R.glideLen = L.glide * sampleRate / 1000.0;
            R.glideNext = at;
        }
        else
        {
            R.gliding = false;
            R.lastValue = x;
            sendValue(R, t, x, s.channel, at);
        }
    }
    glideUntil(R, t, s.channel, blockEnd);
}

template <typename ToSample>
void Engine::runTrigger(const Snapshot& s, double ppq, double ppqEnd, bool jump, ToSample toSample) noexcept
{
    const TrigSnap& T = s.trig;
    if (!T.on)
    {
        stepNow[kTrigRow] = 0;
        // The host may move anywhere while the row is off: once back on, the remembered index
        // no longer says which steps were handled, so the row starts at its next step.
        trigRate = -1;
        return;
    }
    const int steps = T.last >= 1 ? std::min({std::max(T.length, 1), T.last, kSteps}) : 1;
    const int rate = std::clamp(T.rate, 0, kRates - 1);
    const StepGrid grid{rateBeats(rate), swingShare(T.swing)};

    std::int64_t k0 = 0;
    if (jump)
    {
        k0 = grid.inForce(ppq);
        trigLast = k0 - 1;
        hitLast = k0 * kMaxRatchets - 1;
    }
    else
    {
        k0 = grid.firstFrom(ppq);
        // A new rate counts steps in other units, and after the row was off the index is stale:
        // carry on from the current position either way.
        if (trigRate != rate)
        {
            trigLast = k0 - 1;
            hitLast = k0 * kMaxRatchets - 1;
        }
    }
    trigRate = rate;

    // The step under way may have a ratchet's hits still to come; a step a hair before the
    // block's end belongs to the next block, which finds it at its start.
    for (std::int64_t k = std::min(k0, grid.inForce(ppq)); grid.start(k) < ppqEnd - kEdge; ++k)
    {
        const int index = steps == 1 ? 1 : positiveMod(k > 0 ? k : 0, steps) + 1;
        if (k >= k0 && k > trigLast)
        {
            trigLast = k;
            stepNow[kTrigRow] = index;
        }

        const auto i = static_cast<size_t>(index - 1);
        const int pad = T.pads[i];
        if (pad <= 0 || !euclidHit(index - 1, T.hits, T.rot, steps) ||
            !conditionLets(T.condition, k, steps) || !chanceLets(T.chance, T.seed, kTrigRow, k, Draw::step) ||
            !chanceLets(T.padChance[i], T.seed, kTrigRow, k, Draw::pad))
            continue;

        // A ratchet's hits spread evenly over the step, as long as swing makes it.
        const int hits = std::clamp(T.ratchets[i], 1, kMaxRatchets);
        const double from = grid.start(k);
        const double length = grid.start(k + 1) - from;
        const bool grooved = hits > 1 || grid.swing > 0.0;
        for (int h = 0; h < hits; ++h)
        {
            const double at = h == 0 ? from : from + length * h / hits;
            if (at >= ppqEnd - kEdge) break;
            const std::int64_t hit = k * kMaxRatchets + h;
            if (hit <= hitLast) continue;
            hitLast = hit;
            if (at < ppq - kEdge) continue; // never fire a hit that began before this block
            fireHit(s, pad, toSample(at), grooved);
        }
    }
}

void Engine::fireHit(const Snapshot& s, int pad, double at, bool yields) noexcept
{
    int offsets[2] = {0, 0};
    const int n = padNotes(pad, s.trig.fires, offsets);
    for (int i = 0; i < n; ++i)
    {
        const int note = s.c4 + offsets[i];
        closeSounding(note, s.channel, at);
        append(noteOn(note, s.channel, at));
        schedule(at + sampleRate * s.gateMs / 1000.0, note, s.channel, yields);
    }
}

void Engine::lfoRestart(const Snapshot& s, double time) noexcept
{
    const int c4 = s.c4 + notes::kAdsrFree;
    const int cs4 = s.c4 + notes::kAdsrBlocked;
    append(noteOn(c4, s.channel, time));
    append(noteOff(c4, s.channel, time));
    append(noteOn(cs4, s.channel, time));
    append(noteOff(cs4, s.channel, time));
    // The restart's C#4 also blocks the ADSR audio trigger: say the current mode last.
    if (!blocksAdsr(s.trig.audio))
    {
        append(noteOn(c4, s.channel, time));
        append(noteOff(c4, s.channel, time));
    }
}

void Engine::stop(const Snapshot& s, double blockStart) noexcept
{
    for (int i = 0; i < pendingCount; ++i)
        append(noteOff(pending[static_cast<size_t>(i)].note, pending[static_cast<size_t>(i)].channel,
                       blockStart));
    pendingCount = 0;

    for (const auto& r : run)
        if (s.returnToBase && r.on && r.control >= 0 && r.lastValue >= 0.0)
            append(controlValue(r.control, s.base[static_cast<size_t>(r.control)], s.channel, blockStart));
    run.fill(LaneRun{});
    trigLast = -1;
    hitLast = -1;
    trigRate = -1;
}

void Engine::process(const Snapshot& s, bool playing, double ppq, double bpm, int numSamples, double rate,
                     Position report, const Snapshot* switchTo) noexcept
{
    count = 0;
    switched = false;
    barLinesCrossed = 0;
    // A block without samples has nowhere to put an event: whatever it would send (a step, a
    // start, a stop's note-offs) waits for the next block that has room.
    if (numSamples <= 0) return;
    const bool rateBelievable = rate >= kMinRate && rate <= kMaxRate; // false for NaN too
    if (rateBelievable) sampleRate = rate;
    const double blockStart = clock;
    const double blockEnd = blockStart + numSamples;
    clock = blockEnd;

    // Positions, tempi and rates no host can mean are taken as a stopped transport.
    const double samplesPerBeat = sampleRate * 60.0 / bpm;
    const bool believable = rateBelievable && std::isfinite(ppq) && std::abs(ppq) <= kMaxPosition &&
                            bpm <= kMaxBpm && numSamples / samplesPerBeat <= kMaxBlockBeats;
    const bool plays = playing && bpm > 0.0 && believable;

    // A grooved gate due in a playing block waits for the block's pads, which may end it sooner.
    emitDueNoteOffs(blockEnd, !plays);
    forgetSentValues(s);

    if (plays)
    {
        const bool starting = !wasPlaying;
        PositionFollower::Verdict from;
        if (starting)
        {
            wasPlaying = true;
            if (s.lfo == LfoRestart::onPlay) lfoRestart(s, blockStart);
            from = follower.start(ppq, samplesPerBeat, numSamples);
        }
        else
        {
            from = follower.next(ppq, samplesPerBeat, numSamples, report);
        }
        ppq = from.ppq;
        const bool jump = from.jump;
        const double ppqEnd = ppq + numSamples / samplesPerBeat;
        const auto toSample = [blockStart, ppq, samplesPerBeat](double position) noexcept
        { return blockStart + std::max(0.0, (position - ppq) * samplesPerBeat); };

        // Bar lines are counted in bars, with the same tolerance at both edges: a bar line that
        // rounding puts a hair before this block's end is the next block's first, which finds it
        // at its start; otherwise both blocks would act on it. Bars count from the host's last
        // bar start when it gives one (a change of signature moves the bar lines off the
        // multiples of the bar), else from position 0.
        const double barLen = std::max(s.barBeats, 0.25);
        const double origin =
            s.barStart && std::isfinite(*s.barStart) && std::abs(*s.barStart) <= kMaxPosition ? *s.barStart
                                                                                              : 0.0;
        const double firstBar = std::ceil((ppq - origin) / barLen - kEdge);
        const double endBar = (ppqEnd - origin) / barLen - kEdge;
        for (double bar = firstBar; bar < endBar; bar += 1.0)
        {
            const double line = origin + bar * barLen;
            if (s.lfo == LfoRestart::everyBar) lfoRestart(s, toSample(line));
            if (!(starting && std::abs(line - ppq) <= kEdge * barLen)) ++barLinesCrossed;
        }

        for (auto& r : run)
            r.pointCount = 0;
        if (switchTo != nullptr && firstBar < endBar)
        {
            // Nothing of the old pattern goes out from the line on: its rows stop there, its
            // glides end there, and each lane sends the new pattern's step at the line even if
            // the unit already holds that value.
            const double line = origin + firstBar * barLen;
            const double lineSample = toSample(line);
            for (int lane = 0; lane < kLanes; ++lane)
                runLane(lane, s, ppq, line, jump, lineSample, toSample);
            runTrigger(s, ppq, line, jump, toSample);
            for (auto& r : run)
            {
                r.gliding = false;
                r.staleFrom = std::min(r.staleFrom, lineSample);
            }
            const auto fromLine = [&toSample, line](double position) noexcept
            { return toSample(std::max(position, line)); };
            for (int lane = 0; lane < kLanes; ++lane)
                runLane(lane, *switchTo, line, ppqEnd, true, blockEnd, fromLine);
            runTrigger(*switchTo, line, ppqEnd, true, fromLine);
            switched = true;
        }
        else
        {
            for (int lane = 0; lane < kLanes; ++lane)
                runLane(lane, s, ppq, ppqEnd, jump, blockEnd, toSample);
            runTrigger(s, ppq, ppqEnd, jump, toSample);
        }
        emitDueNoteOffs(blockEnd);
    }
    else
    {
        if (wasPlaying) stop(s, blockStart);
        wasPlaying = false;
        stepNow.fill(0);
    }
    finish(blockStart, numSamples);
}

void Engine::finish(double blockStart, int numSamples) noexcept
{
    const double lastSample = std::max(numSamples - 1, 0);
    for (int i = 0; i < count; ++i)
    {
        double& t = out[static_cast<size_t>(i)].time;
        t -= blockStart;
        // A time that rounding left a hair before a sample is that sample: hosts take the
        // whole sample below.
        if (const double whole = std::round(t); std::abs(t - whole) < kSampleEdge) t = whole;
        t = std::clamp(t, 0.0, lastSample);
    }

    // Bottom-up merge sort into a fixed buffer: stable, and no allocation on the audio thread.
    Out* from = out.data();
    Out* to = scratch.data();
    for (int width = 1; width < count; width *= 2)
    {
        for (int left = 0; left < count; left += 2 * width)
        {
            const int mid = std::min(left + width, count);
            const int right = std::min(left + 2 * width, count);
            std::merge(from + left, from + mid, from + mid, from + right, to + left,
                       [](const Out& a, const Out& b) { return a.time < b.time; });
        }
        std::swap(from, to);
    }
    if (from != out.data()) std::copy(from, from + count, out.data());
}

std::uint32_t Engine::heldControls() const noexcept
{
    std::uint32_t held = 0;
    if (!wasPlaying) return held;
    for (const auto& r : run)
        if (r.on && r.control >= 0 && r.lastValue >= 0.0) held |= std::uint32_t{1} << r.control;
    return held;
}

void Engine::takeNoteOffs(const Engine& previous) noexcept
{
    for (int i = 0; i < previous.pendingCount; ++i)
        schedule(clock, previous.pending[static_cast<size_t>(i)].note,
                 previous.pending[static_cast<size_t>(i)].channel);
}

} // namespace tvq
