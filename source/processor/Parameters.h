#pragma once

#include "engine/Snapshot.h"
#include "processor/RowParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The host parameters: the twelve base values, the four lanes and the trigger row, Auto-send,
    then the groove (each row's chance, condition and swing, each pad's groove, the pattern's
    seed). Built once, in the order hosts and saved projects know them. */
class Parameters
{
public:
    /** Creates every parameter and adds it to `owner`, which owns them from then on. */
    explicit Parameters(juce::AudioProcessor& owner);

    /** Row 0 to 3 a lane, 4 the trigger row; clamped. */
    const RowParameters& row(int index) const noexcept;
    const RowParameters& lane(int index) const noexcept { return row(juce::jmin(index, tvq::kLanes - 1)); }
    const std::array<RowParameters, tvq::kLanes>& lanes() const noexcept { return laneRows; }
    const RowParameters& trigger() const noexcept { return triggerRow; }
    /** The base value of control 0 to 11 (clamped). */
    juce::AudioParameterInt* base(int control) const noexcept;
    juce::AudioParameterBool* autosend() const noexcept { return autosendParameter; }
    /** The pattern's seed: every row draws its chances from it. */
    juce::AudioParameterInt* seed() const noexcept { return seedParameter; }
    /** Every groove parameter, seed last: what was added after the first builds' 385. */
    const std::vector<juce::RangedAudioParameter*>& grooveParameters() const noexcept { return groove; }

    /** Copies the rows and base values into a snapshot, choices as the engine's kinds. */
    void read(tvq::Snapshot& s) const noexcept;

    /** A pattern's parameters: each row's on switch, a lane's target, then what the row plays,
        rows in order; then the groove parameters. A pattern is their values in this order. */
    const std::vector<juce::RangedAudioParameter*>& patternParameters() const noexcept { return pattern; }
    /** How many values a pattern had before there was groove; a pattern saved then is the
        first this many of one now, the groove at its defaults. */
    size_t valuesBeforeGroove() const noexcept { return pattern.size() - groove.size(); }
    /** Where a pattern holds its seed: last. */
    size_t seedIndex() const noexcept { return pattern.size() - 1; }
    /** The pattern the parameters hold now. */
    std::vector<int> currentPattern() const;
    /** A new instance's pattern. */
    std::vector<int> defaultPattern() const;
    /** A pattern's rows as the engine reads them (the audio trigger is not part of a pattern and
        is left as it is). `values` holds one value per pattern parameter. */
    static void readPattern(const std::vector<int>& values, tvq::Snapshot& s) noexcept;

    /** Keeps a row's start and end inside its new length (start is null for the trigger row). */
    static void lengthChanged(juce::AudioParameterInt* first, juce::AudioParameterInt* last, int previous,
                              int current);

private:
    std::array<RowParameters, tvq::kLanes> laneRows{};
    RowParameters triggerRow;
    std::array<juce::AudioParameterInt*, tvq::kControls> bases{};
    juce::AudioParameterBool* autosendParameter = nullptr;
    juce::AudioParameterInt* seedParameter = nullptr;
    std::vector<juce::RangedAudioParameter*> pattern;
    std::vector<juce::RangedAudioParameter*> groove;
};

/** A parameter's current value in its own range, rounded. */
int currentValue(const juce::RangedAudioParameter& p);
/** A parameter's default in its own range, rounded. */
int defaultValue(const juce::RangedAudioParameter& p);

/** Sets a parameter to a value in its own range as one host gesture. */
void setAsGesture(juce::RangedAudioParameter& p, int value);
