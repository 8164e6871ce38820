#pragma once

#include <cmath>
#include <cstdint>

namespace tvq
{

/** Where a row's steps start on the host's timeline: step index k at k steps from position 0,
    every odd one later by the swing's share of a step. Tolerances are in steps, so that a step
    on a block's edge belongs to exactly one block whatever rounding did to the position. */
struct StepGrid
{
    static constexpr double kEdge = 0.000000001;

    double stepBeats = 0.25;
    double swing = 0.0; // share of a step by which odd steps come late: 0 to 0.5

    /** Position in beats where step k starts. */
    double start(std::int64_t k) const noexcept
    {
        return (static_cast<double>(k) + ((k & 1) != 0 ? swing : 0.0)) * stepBeats;
    }

    /** The step in force at `ppq`: the last one that starts at or before it. */
    std::int64_t inForce(double ppq) const noexcept
    {
        const double at = ppq / stepBeats + kEdge;
        auto k = static_cast<std::int64_t>(std::floor(at));
        if ((k & 1) != 0 && static_cast<double>(k) + swing > at) --k;
        return k;
    }

    /** The first step that starts at or after `ppq`. */
    std::int64_t firstFrom(double ppq) const noexcept
    {
        const double at = ppq / stepBeats - kEdge;
        auto k = static_cast<std::int64_t>(std::ceil(at));
        if ((k & 1) == 0 && swing > 0.0 && static_cast<double>(k - 1) + swing >= at) --k;
        return k;
    }
};

} // namespace tvq
