#pragma once

#include <cstddef>

/** Counts heap allocations (operator new and malloc) made by the calling thread between start() and stop().
 */
namespace allocations
{
/** False in sanitizer builds, whose allocator cannot be replaced. */
bool available();
void start();
/** Stops counting; returns how many allocations happened since start(). */
std::size_t stop();
} // namespace allocations
