#pragma once

// Saved states as bytes, as a host keeps them.

#include "processor/PluginProcessor.h"

#include <vector>

namespace stateblobs
{
using Bytes = std::vector<char>;

inline Bytes save(TalvaneSeqProcessor& proc)
{
    juce::MemoryBlock block;
    proc.getStateInformation(block);
    const auto* data = static_cast<const char*>(block.getData());
    return {data, data + block.getSize()};
}

inline void load(TalvaneSeqProcessor& proc, const Bytes& blob)
{
    proc.setStateInformation(blob.data(), static_cast<int>(blob.size()));
}
} // namespace stateblobs
