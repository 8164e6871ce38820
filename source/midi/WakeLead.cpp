#include "midi/WakeLead.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kCovered = 0.9; // the share of wake-ups the lead should cover
constexpr double kStepMs = 0.01; // how far one wait moves it
} // namespace

void WakeLead::learn(double lateMs) noexcept
{
    if (std::isnan(lateMs)) return;
    // Up by 0.9 of a step after a wake-up later than the lead, down by 0.1 after one inside it:
    // it rests where nine in ten fall inside, and one stall of the machine moves it one step.
    const double step = lateMs > lead ? kCovered : kCovered - 1.0;
    lead = std::clamp(lead + step * kStepMs, kMinMs, kMaxMs);
}
