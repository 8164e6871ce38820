#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** A bounded queue of small values from one thread to one other, without locks or waiting. */
template <typename T, int Capacity>
class SpscQueue
{
public:
    /** False, and nothing queued, when full. */
    bool push(const T& item) noexcept
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 < 1) return false;
        items[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = item;
        return true;
    }
    bool pop(T& item) noexcept
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 + scope.blockSize2 < 1) return false;
        item = items[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

private:
    juce::AbstractFifo fifo{Capacity};
    std::array<T, static_cast<size_t>(Capacity)> items{};
};
