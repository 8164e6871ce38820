/*
 * Registers itself as a listener on each of the processor's parameters when built and unregisters
 * when destroyed, tallying the callbacks by parameter index in between, so the processor must
 * outlive it.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <map>

/** Counts gestures and value changes per parameter index while it lives. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog(TalvaneSeqProcessor& p)
        : proc(p)
    {
        for (auto* parameter : proc.getParameters())
            parameter->addListener(this);
    }
    ~GestureLog() override
    {
        for (auto* parameter : proc.getParameters())
            parameter->removeListener(this);
    }
    void parameterValueChanged(int index, float) override { ++changes[index]; }
    void parameterGestureChanged(int index, bool starting) override { ++(starting ? begun : ended)[index]; }

    /** `counts` with each parameter named by its ID. */
    std::map<juce::String, int> byId(const std::map<int, int>& counts) const
    {
        std::map<juce::String, int> named;
        /* A parameter that never reported has no entry in `counts` and so none here; one that is
           not a RangedAudioParameter is left out too. */
        for (const auto& [index, n] : counts)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(proc.getParameters()[index]))
                named[ranged->getParameterID()] = n;
        return named;
    }

    TalvaneSeqProcessor& proc;
    std::map<int, int> begun, ended, changes;

    JUCE_DECLARE_NON_COPYABLE(GestureLog)
};
