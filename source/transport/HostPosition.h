#pragma once

#include "transport/HostTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Reads a play head's answer. The block plays only when the host says it plays and gives
    both a tempo and a musical position. Hosts that report the sample position but never a
    musical one (LV2 hosts such as jalv) may have it derived from the samples and the tempo:
    pass `positionFromSamples` for those formats only. */
HostTransport readHostTransport(const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                double sampleRate, bool positionFromSamples);

/** LV2 hosts send the transport only when it changes (a start, a stop, a relocation, a new
    tempo); between reports a plug-in carries it on itself. This keeps the last report and
    advances its position block by block until the next one. */
class LV2TransportFollower
{
public:
    /** The transport of a block of `numSamples`: the host's report when there is one, otherwise
        the last report carried on to this block. */
    HostTransport next(const juce::Optional<juce::AudioPlayHead::PositionInfo>& info, double sampleRate,
                       int numSamples) noexcept;

    void reset() noexcept { known = false; }

private:
    bool known = false;
    HostTransport carried;
};
