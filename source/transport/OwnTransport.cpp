#include "transport/OwnTransport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kPulsesPerBeat = 24.0;
constexpr double kPulseBeats = 1.0 / kPulsesPerBeat;
// Waiting for a pulse, the follower stands this far short of it: steps, trigger pads and bar
// lines on the pulse stay in the part that starts when the pulse comes.
constexpr double kShortOfPulse = 1.0e-6;
// The engine takes a transport at no tempo for a stopped one; a follower that stands still
// waiting for a pulse still plays, at a tempo that moves it by next to nothing.
constexpr double kStandingBpm = 1.0e-6;
// Between pulses the follower runs at most this much faster than the clock to reach the next
// pulse by the time it is due; a pulse that comes sooner moves it there at once.
constexpr double kCatchUp = 2.0;
// A device change longer than this is not bridged by counting the pulses it lost.
constexpr double kMaxBridgeMs = 10000.0;

double pulsePosition(std::int64_t pulse) noexcept
{
    return static_cast<double>(pulse) / kPulsesPerBeat;
}
} // namespace

double OwnTransport::clampBpm(double bpm) noexcept
{
    if (!std::isfinite(bpm)) return 120.0;
    return std::clamp(bpm, kMinBpm, kMaxBpm);
}

bool OwnTransport::rolling() const noexcept
{
    return wasPlaying || follow == Follow::following;
}

void OwnTransport::restartDevice() noexcept
{
    // The samples of the old device and the new one are not one clock: the silence before the
    // next pulse counts from here, and the interval up to it says nothing of the tempo.
    queued = 0;
    nextQueued = 0;
    partAt = -1;
    timed = false;
    lastPulseAt = blockStart;
    bridging = follow == Follow::following && !holding;
}

void OwnTransport::midi(const std::uint8_t* data, int size, int offset) noexcept
{
    if (data == nullptr || size <= 0 || queued >= kMaxMessages) return;
    Queued q;
    // Offsets only go forward: a message out of order acts where the one before it did.
    q.offset = std::max({0, offset, queued > 0 ? queue[static_cast<size_t>(queued - 1)].offset : 0});
    switch (data[0])
    {
    case 0xf8:
        q.message = Message::pulse;
        break;
    case 0xfa:
        q.message = Message::start;
        break;
    case 0xfb:
        q.message = Message::resume;
        break;
    case 0xfc:
        q.message = Message::stop;
        break;
    case 0xf2:
        if (size < 3 || data[1] >= 0x80 || data[2] >= 0x80) return;
        q.message = Message::songPosition;
        // Counted in sixteenth notes, six pulses each.
        q.pulses = static_cast<std::int64_t>(data[1] | (data[2] << 7)) * 6;
        break;
    default:
        return;
    }
    queue[static_cast<size_t>(queued++)] = q;
}

void OwnTransport::begin(const Request& r, int numSamples, double sampleRate) noexcept
{
    request = r;
    blockLength = std::max(0, numSamples);
    partAt = 0;
    nextQueued = 0;
    if (sampleRate > 0.0 && std::isfinite(sampleRate)) rate = sampleRate;
    if (request.source == ClockSource::midiIn)
    {
        wasPlaying = false;
        for (int i = 0; i < queued; ++i)
            queue[static_cast<size_t>(i)].offset =
                std::min(queue[static_cast<size_t>(i)].offset, blockLength);
    }
    else
    {
        // Back on the internal clock, nothing the clock asked for waits any longer.
        stopFollowing();
        awaited = false;
        queued = 0;
    }
}

bool OwnTransport::nextPart(Part& part) noexcept
{
    if (partAt < 0) return false;

    // What falls on this sample acts before the part that starts here.
    const double now = blockStart + partAt;
    while (nextQueued < queued && queue[static_cast<size_t>(nextQueued)].offset <= partAt)
        take(queue[static_cast<size_t>(nextQueued++)], now);
    if (timeoutAt() <= now) goQuiet();

    if (partAt >= blockLength)
    {
        blockStart += blockLength;
        queued = 0;
        nextQueued = 0;
        partAt = -1;
        return false;
    }

    part.start = partAt;
    if (rate <= 0.0)
    {
        // No sample rate yet: nothing can be timed, so nothing plays.
        part.length = blockLength;
        part.transport = HostTransport{};
    }
    else if (request.source == ClockSource::internal)
    {
        part.length = blockLength;
        part.transport = internalBlock(blockLength);
        bars(part.transport, false);
    }
    else
    {
        int end = blockLength;
        if (nextQueued < queued) end = std::min(end, queue[static_cast<size_t>(nextQueued)].offset);
        const double quiet = timeoutAt() - blockStart;
        if (quiet < end) end = std::max(partAt + 1, static_cast<int>(std::ceil(quiet)));
        part.length = end - partAt;
        part.transport = clockPart(now, part.length);
    }
    partAt += part.length;
    return true;
}

void OwnTransport::take(const Queued& q, double at) noexcept
{
    switch (q.message)
    {
    case Message::pulse:
    {
        if (timed && at > lastPulseAt) tempo.add((at - lastPulseAt) / rate);
        const double ms = request.nowMs - (blockStart + blockLength - at) / rate * 1000.0;
        if (bridging && follow == Follow::following && !holding) pulse += lostPulses(ms);
        bridging = false;
        lastPulseAt = at;
        lastPulseMs = ms;
        timed = true;
        heard = true;
        awaited = false;
        if (follow == Follow::armed)
        {
            follow = Follow::following;
            pulse = songPulse;
            relocated = true;
        }
        else if (follow == Follow::following)
        {
            if (holding)
            {
                pulse = holdPulse;
                holding = false;
                relocated = true;
            }
            else
                ++pulse;
        }
        // Whether the follower stood waiting or was still on its way, it is on the pulse now.
        if (follow == Follow::following) position = pulsePosition(pulse);
        break;
    }
    case Message::start:
        songPulse = 0;
        awaited = true;
        if (follow == Follow::following)
        {
            // Playing on: the next pulse plays from the top. Until then the follower stands.
            holding = true;
            holdPulse = 0;
        }
        else
        {
            follow = Follow::armed;
            timed = false;
        }
        break;
    case Message::resume:
        awaited = true;
        if (follow == Follow::stopped)
        {
            follow = Follow::armed;
            timed = false;
        }
        break;
    case Message::stop:
        stopFollowing();
        awaited = false;
        // The clock may pause before it goes on: the gap is no pulse interval.
        timed = false;
        break;
    case Message::songPosition:
        songPulse = q.pulses;
        if (follow == Follow::following)
        {
            holding = true;
            holdPulse = q.pulses;
        }
        break;
    }
}

std::int64_t OwnTransport::lostPulses(double ms) const noexcept
{
    const double elapsed = ms - lastPulseMs;
    const double perPulse = tempo.pulseSeconds() * 1000.0;
    if (perPulse <= 0.0 || !(elapsed > 0.0) || elapsed > kMaxBridgeMs) return 0;
    return std::max<std::int64_t>(0, std::llround(elapsed / perPulse) - 1);
}

double OwnTransport::timeoutAt() const noexcept
{
    return heard ? lastPulseAt + kPulseTimeoutSeconds * rate : std::numeric_limits<double>::infinity();
}

void OwnTransport::goQuiet() noexcept
{
    // Stopped, unplugged or switched off: whatever comes next starts a new clock. A start or
    // continue sent since the last pulse still waits for its first pulse, however late: the
    // silence ends the run that played, not the one the master has asked for.
    const bool keepWaiting = awaited;
    stopFollowing();
    if (keepWaiting) follow = Follow::armed;
    heard = false;
    timed = false;
    if (tempo.bpm() > 0.0) quietBpm = tempo.bpm();
    tempo.clear();
}

void OwnTransport::stopFollowing() noexcept
{
    // A continue goes on from the pulse that was due next: the follower never passed it.
    if (follow == Follow::following) songPulse = holding ? holdPulse : pulse + 1;
    follow = Follow::stopped;
    holding = false;
}

HostTransport OwnTransport::clockPart(double from, int length) noexcept
{
    HostTransport t;
    const double clockTempo = tempo.bpm();
    t.bpm = clampBpm(clockTempo > 0.0 ? clockTempo : request.bpm);
    if (follow != Follow::following)
    {
        t.ppq = pulsePosition(songPulse);
        bars(t, false);
        return t;
    }

    double end = position;
    if (!holding)
    {
        // Aim at the next pulse for when it is due, and stand just short of it if it is late.
        const double perPulse = tempo.pulseSeconds() > 0.0
                                    ? tempo.pulseSeconds() * rate
                                    : rate * 60.0 / (t.bpm * kPulsesPerBeat); // samples
        const double next = pulsePosition(pulse + 1);
        const double steady = kPulseBeats / perPulse; // quarter notes per sample
        double speed = steady;
        if (timed)
        {
            const double left = lastPulseAt + perPulse - from;
            speed = left > 0.0 ? (next - position) / left : 0.0;
        }
        speed = std::clamp(speed, 0.0, kCatchUp * steady);
        end = std::min(position + speed * length, next - kShortOfPulse);
    }
    double bpm = (end - position) * rate * 60.0 / length;
    if (!(bpm > kStandingBpm)) bpm = kStandingBpm;

    t.playing = true;
    t.ppq = position;
    t.bpm = bpm;
    position += length * bpm / (rate * 60.0);
    bars(t, relocated);
    relocated = false;
    return t;
}

void OwnTransport::bars(HostTransport& t, bool relocatedHere) noexcept
{
    const int num = std::clamp(request.numerator, 1, 32);
    const int den = request.denominator == 2 || request.denominator == 8 || request.denominator == 16
                        ? request.denominator
                        : 4;
    const double beats = num * 4.0 / den;
    // A new start or a jump counts bars from the top again, in the signature set now.
    if (!t.playing || relocatedHere)
    {
        barOrigin = 0.0;
        barBeatsNow = beats;
    }
    auto barAt = [this](double ppq)
    { return barOrigin + std::floor((ppq - barOrigin) / barBeatsNow + 1.0e-9) * barBeatsNow; };
    if (beats != barBeatsNow)
    {
        // The bar under way keeps its start and takes the new length.
        barOrigin = std::min(barAt(t.ppq), t.ppq);
        barBeatsNow = beats;
    }
    t.barBeats = barBeatsNow;
    t.barStart = barAt(t.ppq);
}

HostTransport OwnTransport::internalBlock(int numSamples) noexcept
{
    HostTransport t;
    t.bpm = clampBpm(request.bpm);
    if (!request.play)
    {
        wasPlaying = false;
        return t;
    }
    const double samplesPerBeat = rate * 60.0 / t.bpm;
    if (!wasPlaying)
        anchor.set(0.0, samplesPerBeat);
    else if (samplesPerBeat != anchor.samplesPerBeat)
        anchor.set(anchor.now(), samplesPerBeat);
    wasPlaying = true;
    t.playing = true;
    // Counted from the last change of tempo rather than summed block by block: a host's
    // position is that product, and bar lines falling on a block's edge land on the same side.
    t.ppq = anchor.now();
    anchor.advance(numSamples);
    return t;
}
