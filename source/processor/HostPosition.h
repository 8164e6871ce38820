#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What one block needs to know of the host's transport. */
struct HostTransport
{
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    double barBeats = 4.0; // quarter notes per bar
};

/** Reads a play head's answer. The block plays only when the host says it plays and gives
    both a tempo and a musical position. Hosts that report the sample position but never a
    musical one (LV2 hosts such as jalv) may have it derived from the samples and the tempo:
    pass `positionFromSamples` for those formats only. */
HostTransport readHostTransport(const juce::Optional<juce::AudioPlayHead::PositionInfo>& info,
                                double sampleRate, bool positionFromSamples);
