#pragma once

// Groove decisions: whether a step plays on this pass, by chance, and where swing puts it. Each is
// a pure function of the row's settings, the step's index since the song's start and the seed,
// never of the block or of what played before, so a song position always plays the same.

#include "engine/Vocabulary.h"

#include <cstdint>

namespace tvq
{

/** The independent draws a row makes for one step. */
enum class Draw
{
    step, // the row's chance
    pad,  // the trigger row's pad's own chance
};

/** A well-mixed 64-bit hash of a 64-bit value (the finaliser of MurmurHash3). */
std::uint64_t mix64(std::uint64_t h) noexcept;

/** Steps in one pass of a lane over `span` steps: the span, or for bounce the way there and back. */
int passSteps(Direction dir, int span) noexcept;

/** Whether a row with condition `c` plays step index k (below 0 counts as 0) when a pass is
    `stepsPerPass` steps long. */
bool conditionLets(Condition c, std::int64_t k, int stepsPerPass) noexcept;

/** Whether a chance of `percent` (clamped into 0 to 100) lets step index k of row `row` play. */
bool chanceLets(int percent, std::uint32_t seed, int row, std::int64_t k, Draw draw) noexcept;

/** The share of a step by which a swing of `percent` (clamped into 50 to 75) delays every odd
    step: 0 when straight, 0.5 at 75 %. */
double swingShare(int percent) noexcept;

} // namespace tvq
