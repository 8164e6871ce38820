#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A play head whose answer the test sets before each block, as a host would report it. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** Playing at a tempo and position, in a time signature, with the current bar's start
        when the host reports one. */
    void play(double bpm, double ppq, int numerator = 4, int denominator = 4,
              juce::Optional<double> lastBarStart = {})
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setTimeSignature(TimeSignature{numerator, denominator});
        info.setPpqPositionOfLastBarStart(lastBarStart);
        position = info;
    }

    void stop(double bpm = 120.0)
    {
        PositionInfo info;
        info.setIsPlaying(false);
        info.setBpm(bpm);
        info.setPpqPosition(0.0);
        position = info;
    }
};
