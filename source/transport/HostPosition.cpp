/*
 * Turns a host's play head information into a HostTransport. The follower keeps the last reading
 * and moves it on by each block's length, so blocks that bring no information carry on from it.
 */
#include "transport/HostPosition.h"

HostTransport readHostTransport(const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                double sampleRate, bool positionFromSamples)
{
    HostTransport t;
    if (!info.hasValue()) return t;

    const auto bpm = info->getBpm();
    auto ppq = info->getPpqPosition();
    // At 48000 Hz and 120 bpm, sample 96000 is 2 seconds in, so beat 4.
    if (!ppq.hasValue() && positionFromSamples && bpm.hasValue() && sampleRate > 0.0)
        if (const auto samples = info->getTimeInSamples(); samples.hasValue())
            ppq = static_cast<double>(*samples) / sampleRate * *bpm / 60.0;

    if (info->getIsPlaying() && bpm.hasValue() && ppq.hasValue())
    {
        t.playing = true;
        t.bpm = *bpm;
        t.ppq = *ppq;
    }

    // Bars are measured in quarter notes: 6/8 gives 3.
    if (const auto sig = info->getTimeSignature(); sig.hasValue() && sig->denominator > 0)
        t.barBeats = sig->numerator * 4.0 / sig->denominator;
    if (const auto bar = info->getPpqPositionOfLastBarStart(); bar.hasValue()) t.barStart = *bar;
    return t;
}

HostTransport LV2TransportFollower::next(const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                         double sampleRate, int numSamples) noexcept
{
    if (info.hasValue())
    {
        carried = readHostTransport(info, sampleRate, true);
        known = true;
    }
    if (!known) return {};

    // The caller gets the position at the block's start; the advance is for the next call, 0.02
    // beats for 480 samples at 48000 Hz and 120 bpm.
    const HostTransport now = carried;
    if (carried.playing && carried.bpm > 0.0 && sampleRate > 0.0)
        carried.ppq += numSamples / (sampleRate * 60.0 / carried.bpm);
    return now;
}
