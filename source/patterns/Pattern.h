#pragma once

#include <array>
#include <optional>
#include <vector>

/** One pattern: every row's pattern parameters, in `Parameters::patternParameters()` order. */
using Pattern = std::vector<int>;

/** The slots an instance holds. */
constexpr int kPatternSlots = 16;

/** What the slots hold: a pattern, or nothing for an empty slot. */
using PatternSlots = std::array<std::optional<Pattern>, kPatternSlots>;

/** The bars each slot plays in the chain: 1, 2, 4 or 8. */
constexpr int kDefaultChainBars = 4;
constexpr bool chainBarsAllowed(int bars) noexcept
{
    return bars == 1 || bars == 2 || bars == 4 || bars == 8;
}

constexpr bool isPatternSlot(int slot) noexcept
{
    return slot >= 0 && slot < kPatternSlots;
}

/** The whole bank as a saved state, a file or an undo step holds it: every slot's pattern (the
    current slot's too), which slot is current, and the chain. */
struct BankContents
{
    PatternSlots slots{};
    int current = 0;
    bool chain = false;
    int chainBars = kDefaultChainBars;

    bool operator==(const BankContents& other) const
    {
        return slots == other.slots && current == other.current && chain == other.chain &&
               chainBars == other.chainBars;
    }
    bool operator!=(const BankContents& other) const { return !(*this == other); }
};
