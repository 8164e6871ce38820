#include "processor/OwnTransport.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPulsesPerBeat = 24.0;
constexpr double kPulseBeats = 1.0 / kPulsesPerBeat;
// How much of each new pulse interval the tempo takes in: enough to follow a tempo change
// within a beat or two, little enough that a jittery clock reads as a steady tempo.
constexpr double kSmoothing = 0.1;
// While following, a block may run at most this much faster or slower than the clock's tempo
// to catch up with the pulses, so the position never stands still or leaps.
constexpr double kCatchUp = 2.0;
} // namespace

double OwnTransport::clampBpm(double bpm) noexcept
{
    if (!std::isfinite(bpm)) return 120.0;
    return std::clamp(bpm, kMinBpm, kMaxBpm);
}

void OwnTransport::reset() noexcept
{
    *this = OwnTransport{};
}

double OwnTransport::clockBpm() const noexcept
{
    return pulseSamples > 0.0 && rate > 0.0 ? rate * 60.0 / (pulseSamples * kPulsesPerBeat) : 0.0;
}

void OwnTransport::stopFollowing() noexcept
{
    if (following) songPos = lastPulsePpq + kPulseBeats;
    following = false;
    armed = false;
}

void OwnTransport::midi(const std::uint8_t* data, int size, int offset) noexcept
{
    if (data == nullptr || size <= 0) return;
    const double at = blockStart + std::max(0, offset);
    switch (data[0])
    {
    case 0xf8:
    {
        if (lastPulse >= 0.0 && at > lastPulse)
        {
            const double interval = at - lastPulse;
            pulseSamples =
                pulseSamples > 0.0 ? pulseSamples + kSmoothing * (interval - pulseSamples) : interval;
        }
        lastPulse = at;
        if (armed)
        {
            armed = false;
            following = true;
            restart = true;
            startPpq = songPos;
            lastPulsePpq = songPos;
        }
        else if (following)
            lastPulsePpq += kPulseBeats;
        break;
    }
    case 0xfa:
        songPos = 0.0;
        following = false;
        armed = true;
        break;
    case 0xfb:
        if (!following) armed = true;
        break;
    case 0xfc:
        stopFollowing();
        break;
    case 0xf2:
        if (size >= 3 && data[1] < 0x80 && data[2] < 0x80)
        {
            // Counted in sixteenth notes; the next pulse falls on it.
            songPos = (data[1] | (data[2] << 7)) * 0.25;
            if (following)
            {
                restart = true;
                startPpq = songPos;
                lastPulsePpq = songPos - kPulseBeats;
            }
        }
        break;
    default:
        break;
    }
}

HostTransport OwnTransport::next(const Request& request, int numSamples, double sampleRate) noexcept
{
    HostTransport t;
    if (numSamples > 0 && sampleRate > 0.0)
    {
        rate = sampleRate;
        if (request.source == ClockSource::midiIn)
        {
            wasPlaying = false;
            t = clockBlock(numSamples, sampleRate);
        }
        else
        {
            stopFollowing();
            t = internalBlock(request, numSamples, sampleRate);
        }
    }
    bars(t, request);
    blockStart += std::max(0, numSamples);
    return t;
}

void OwnTransport::bars(HostTransport& t, const Request& request) noexcept
{
    const int num = std::clamp(request.numerator, 1, 32);
    const int den = request.denominator == 2 || request.denominator == 8 || request.denominator == 16
                        ? request.denominator
                        : 4;
    const double beats = num * 4.0 / den;
    if (!t.playing)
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

HostTransport OwnTransport::internalBlock(const Request& request, int numSamples, double sampleRate) noexcept
{
    HostTransport t;
    t.bpm = clampBpm(request.bpm);
    if (!request.play)
    {
        wasPlaying = false;
        return t;
    }
    if (!wasPlaying || sampleRate != anchorRate)
    {
        anchorPpq = wasPlaying ? positionNow() : 0.0;
        anchorSamples = 0.0;
        anchorBpm = t.bpm;
        anchorRate = sampleRate;
    }
    else if (t.bpm != anchorBpm)
    {
        anchorPpq = positionNow();
        anchorSamples = 0.0;
        anchorBpm = t.bpm;
    }
    wasPlaying = true;
    t.playing = true;
    // Counted from the last change of tempo rather than summed block by block: a host's
    // position is that product, and bar lines falling on a block's edge land on the same side.
    t.ppq = positionNow();
    anchorSamples += numSamples;
    return t;
}

double OwnTransport::positionNow() const noexcept
{
    return anchorPpq + anchorSamples / (anchorRate * 60.0 / anchorBpm);
}

HostTransport OwnTransport::clockBlock(int numSamples, double sampleRate) noexcept
{
    HostTransport t;
    const double blockEnd = blockStart + numSamples;
    if (lastPulse >= 0.0 && blockEnd - lastPulse > kPulseTimeoutSeconds * sampleRate)
    {
        // The clock has gone quiet: stopped, unplugged or switched off.
        stopFollowing();
        lastPulse = -1.0;
        pulseSamples = 0.0;
    }

    const double clockTempo = pulseSamples > 0.0 ? sampleRate * 60.0 / (pulseSamples * kPulsesPerBeat) : 0.0;
    t.bpm = clockTempo > 0.0 ? clampBpm(clockTempo) : 120.0;
    if (!following)
    {
        t.ppq = songPos;
        return t;
    }

    const double start = restart ? startPpq : followEnd;
    restart = false;
    // Aim the block's end at where the clock will be by then, but never past its next pulse:
    // the position runs on smoothly and catches up with the pulses instead of jumping.
    const double perPulse = pulseSamples > 0.0 ? pulseSamples : sampleRate * 60.0 / (t.bpm * kPulsesPerBeat);
    const double sincePulse = std::max(0.0, blockEnd - lastPulse);
    const double target = lastPulsePpq + std::min(1.0, sincePulse / perPulse) * kPulseBeats;
    const double wanted = (target - start) * sampleRate * 60.0 / numSamples;
    const double bpm = std::clamp(wanted, t.bpm / kCatchUp, t.bpm * kCatchUp);

    t.playing = true;
    t.ppq = start;
    t.bpm = bpm;
    followEnd = start + numSamples / (sampleRate * 60.0 / bpm);
    return t;
}
