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

    /** What copy, paste, random and clear act on, in a fixed order. */
    std::vector<juce::RangedAudioParameter*> patternParameters() const;

    tvq::Direction direction() const noexcept;
    tvq::Fires firedEnvelopes() const noexcept;
    tvq::AudioTrigger audioTrigger() const noexcept;
    /** The row's length in steps: 16, 32 or 64. */
    int lengthSteps() const noexcept;
};
