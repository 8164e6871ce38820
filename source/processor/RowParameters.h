#pragma once

#include "engine/Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

/** One row's parameters, a lane's or the trigger row's: what the row does not have is null
    (a lane has no pads, the trigger row no steps, start, glide, target, direction or off
    steps). Handed out read-only: the parameters are set, the row is not rewired. */
struct RowParameters
{
    bool isTrigger = false;
    juce::AudioParameterBool* on = nullptr;
    juce::AudioParameterChoice* len = nullptr;
    juce::AudioParameterChoice* rate = nullptr;
    juce::AudioParameterInt* last = nullptr;
    juce::AudioParameterInt* hits = nullptr;
    juce::AudioParameterInt* rot = nullptr;
    // Groove: the chance a step plays, on which passes, and how late every second step comes.
    juce::AudioParameterInt* chance = nullptr;
    juce::AudioParameterChoice* condition = nullptr;
    juce::AudioParameterInt* swing = nullptr;

    // Lanes only.
    juce::AudioParameterChoice* target = nullptr;
    juce::AudioParameterChoice* dir = nullptr;
    juce::AudioParameterChoice* off = nullptr;
    std::array<juce::AudioParameterInt*, tvq::kSteps> step{};
    juce::AudioParameterInt* first = nullptr;
    juce::AudioParameterInt* glide = nullptr;

    // The trigger row only.
    juce::AudioParameterChoice* fires = nullptr;
    juce::AudioParameterChoice* audio = nullptr;
    std::array<juce::AudioParameterChoice*, tvq::kSteps> pad{};
    /** Each pad's chance and ratchet, one choice of tvq::padGrooveNames(). */
    std::array<juce::AudioParameterChoice*, tvq::kSteps> padGroove{};

    /** What copy and paste move for the row, in a fixed order: what it plays, then its groove. */
    std::vector<juce::RangedAudioParameter*> patternParameters() const;
    /** What the row plays but for its groove: a pattern's values as the first builds knew them. */
    std::vector<juce::RangedAudioParameter*> playParameters() const;
    /** The row's chance, condition and swing, then (the trigger row's) each pad's groove. */
    std::vector<juce::RangedAudioParameter*> grooveParameters() const;

    tvq::Direction direction() const noexcept;
    tvq::Fires firedEnvelopes() const noexcept;
    tvq::AudioTrigger audioTrigger() const noexcept;
    /** The row's length in steps: 16, 32 or 64. */
    int lengthSteps() const noexcept;
};
