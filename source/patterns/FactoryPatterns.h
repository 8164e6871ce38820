#pragma once

#include "processor/Parameters.h"

#include <vector>

/** The patterns that come with the plug-in, made for the unit; the host lists them as programs. */
namespace factory
{
int count() noexcept;
/** The pattern's name, saying what it does; empty out of range. */
const char* name(int index) noexcept;
/** The pattern's values in `Parameters::patternParameters()` order; empty out of range. */
std::vector<int> pattern(int index, const Parameters& parameters);
} // namespace factory
