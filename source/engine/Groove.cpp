/*
 * Decides by arithmetic alone whether a step plays and how late it starts, with no state kept
 * between calls. passSteps gives the pass length conditionLets divides by, and chanceLets draws
 * through mix64. Altering mix64 changes which steps play for an existing seed.
 */
#include "engine/Groove.h"

#include "engine/Snapshot.h"

#include <algorithm>

namespace tvq
{

std::uint64_t mix64(std::uint64_t h) noexcept
{
    h ^= h >> 33;
    h *= std::uint64_t{0xff51afd7ed558ccd};
    h ^= h >> 33;
    h *= std::uint64_t{0xc4ceb9fe1a85ec53};
    return h ^ (h >> 33);
}

int passSteps(Direction dir, int span) noexcept
{
    // A bounce over one step would otherwise give a pass of 0 steps.
    if (span <= 1) return 1;
    return dir == Direction::bounce ? 2 * (span - 1) : span;
}

bool conditionLets(Condition c, std::int64_t k, int stepsPerPass) noexcept
{
    // With 16 steps per pass, k = 37 is in pass 2, counted from 0, so thirdOfFour lets it play.
    const std::int64_t pass = std::max<std::int64_t>(k, 0) / std::max(stepsPerPass, 1);
    switch (c)
    {
    case Condition::firstOfTwo:
        return pass % 2 == 0;
    case Condition::secondOfTwo:
        return pass % 2 == 1;
    case Condition::firstOfFour:
        return pass % 4 == 0;
    case Condition::secondOfFour:
        return pass % 4 == 1;
    case Condition::thirdOfFour:
        return pass % 4 == 2;
    case Condition::fourthOfFour:
        return pass % 4 == 3;
    case Condition::notFirst:
        return pass > 0;
    case Condition::firstOnly:
        return pass == 0;
    case Condition::always:
        break;
    }
    return true;
}

bool chanceLets(int percent, std::uint32_t seed, int row, std::int64_t k, Draw draw) noexcept
{
    if (percent >= kAlways) return true;
    if (percent <= 0) return false;
    // Seed, row and draw pick a stream; the step index picks a number in it.
    const std::uint64_t stream = mix64(std::uint64_t{seed} ^ (static_cast<std::uint64_t>(row + 1) << 32) ^
                                       (static_cast<std::uint64_t>(draw) + 1) << 40);
    const std::uint64_t h = mix64(stream + static_cast<std::uint64_t>(k) * std::uint64_t{0x9E3779B97F4A7C15});
    // The remainder is 0 to 99, so raising percent keeps the steps that already played and adds
    // more.
    return static_cast<int>(h % 100) < percent;
}

double swingShare(int percent) noexcept
{
    // At 60 the even step fills 1.2 of its pair's two steps, so the odd one comes 0.2 late.
    return (std::clamp(percent, kStraight, kMaxSwing) - kStraight) / 50.0;
}

} // namespace tvq
