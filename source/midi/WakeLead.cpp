#include "midi/WakeLead.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kWeight = 1.0 / 16.0; // about the last 16 waits count
constexpr double kSpreads = 3.0;       // room for waits later than usual
} // namespace

void WakeLead::learn(double lateMs) noexcept
{
    if (!std::isfinite(lateMs)) return;
    // One stall of the whole machine must not teach a lead that spins for long afterwards.
    const double late = std::clamp(lateMs, 0.0, 2.0 * kMaxMs);
    mean += (late - mean) * kWeight;
    spread += (std::fabs(late - mean) - spread) * kWeight;
    lead = std::clamp(mean + kSpreads * spread, kMinMs, kMaxMs);
}
