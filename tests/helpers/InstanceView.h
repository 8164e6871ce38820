#pragma once

#include "processor/PluginProcessor.h"

#include <map>
#include <optional>
#include <vector>

/** What the user sees of an instance: every parameter, each slot's state and pattern, and the
    chain. Two views are equal when nothing a user could tell apart differs. */
struct InstanceView
{
    std::map<juce::String, int> values;
    std::vector<SlotState> states;
    std::vector<std::optional<PatternBank::Pattern>> slots;
    bool chain;
    int chainBars;

    explicit InstanceView(const TalvaneSeqProcessor& proc)
        : chain(proc.patterns().chainOn())
        , chainBars(proc.patterns().chainBars())
    {
        for (auto* p : proc.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
                values[ranged->getParameterID()] = currentValue(*ranged);
        for (int i = 0; i < PatternBank::kSlots; ++i)
        {
            states.push_back(proc.patterns().slotState(i));
            slots.push_back(proc.patterns().patternIn(i));
        }
    }
    bool operator==(const InstanceView& o) const
    {
        return values == o.values && states == o.states && slots == o.slots && chain == o.chain &&
               chainBars == o.chainBars;
    }
    bool operator!=(const InstanceView& o) const { return !(*this == o); }

    /** The IDs of the parameters whose values differ from `other`'s, each with 1. */
    std::map<juce::String, int> differingFrom(const InstanceView& other) const
    {
        std::map<juce::String, int> ids;
        for (const auto& [id, v] : values)
            if (other.values.at(id) != v) ids[id] = 1;
        return ids;
    }
};
