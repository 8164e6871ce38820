/*
 * Averages recent pulse intervals in a ring: add() sends each one to the window through take(),
 * which works out the mean anew, or to a short list of outliers that replaces the window once
 * full.
 */
#include "transport/ClockTempo.h"

#include <cmath>

namespace
{
constexpr double kPulsesPerBeat = 24.0;

bool near(double a, double reference, double share) noexcept
{
    return std::abs(a - reference) <= share * reference;
}
} // namespace

void ClockTempo::add(double seconds) noexcept
{
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    // With a mean of 0.020 s, intervals from 0.014 to 0.026 s count as on the tempo.
    if (count == 0 || near(seconds, mean, kNear))
    {
        outlierCount = 0;
        take(seconds);
        return;
    }

    // Off the tempo: a hiccup of the sender or the cable, or the first intervals of a new tempo.
    double outlierMean = 0.0;
    for (int i = 0; i < outlierCount; ++i)
        outlierMean += outliers[static_cast<size_t>(i)] / outlierCount;
    if (outlierCount > 0 && !near(seconds, outlierMean, kNear)) outlierCount = 0;
    outliers[static_cast<size_t>(outlierCount++)] = seconds;
    if (outlierCount < kAgreeing) return;

    // From here take() averages the agreeing intervals alone, with none of the old tempo left in.
    count = 0;
    next = 0;
    for (const double o : outliers)
        take(o);
    outlierCount = 0;
}

void ClockTempo::take(double seconds) noexcept
{
    window[static_cast<size_t>(next)] = seconds;
    next = (next + 1) % kWindow;
    if (count < kWindow) ++count;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += window[static_cast<size_t>(i)];
    mean = sum / count;
}

double ClockTempo::bpm() const noexcept
{
    // A mean of 0.020 s gives 60 / 0.48 = 125.
    return mean > 0.0 ? 60.0 / (mean * kPulsesPerBeat) : 0.0;
}

void ClockTempo::clear() noexcept
{
    *this = ClockTempo{};
}
