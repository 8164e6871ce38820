#include "engine/Controls.h"

#include <algorithm>

namespace tvq
{

const Control& control(int i) noexcept
{
    static const Control c[kControls] = {
        {"F1 Cutoff", "f1 cutoff", "pitch bend", kPitchBend, 0, 32},
        {"F1 Resonance", "f1 reso", "pressure", kPressure, 0, 0},
        {"F2 Cutoff", "f2 cutoff", "cc 01", kControlChange, 1, 0},
        {"F2 Resonance", "f2 reso", "cc 02", kControlChange, 2, 0},
        {"FM Depth", "fm depth", "cc 04", kControlChange, 4, 0},
        {"AM / Ring", "am / ring", "cc 11", kControlChange, 11, 0},
        {"VCA Bias", "vca bias", "cc 07", kControlChange, 7, 127},
        {"ADSR Attack", "adsr atk", "cc 05", kControlChange, 5, 63},
        {"ADSR Decay", "adsr dec", "cc 16", kControlChange, 16, 63},
        {"ADSR Release", "adsr rel", "cc 17", kControlChange, 17, 63},
        {"AR Attack", "ar atk", "cc 18", kControlChange, 18, 63},
        {"AR Release", "ar rel", "cc 19", kControlChange, 19, 63},
    };
    return c[std::clamp(i, 0, kControls - 1)];
}

const char* const* dirNames() noexcept
{
    static const char* const names[] = {"Forward", "Backward", "Bounce", "Random", nullptr};
    return names;
}

const char* const* rateNames() noexcept
{
    static const char* const names[] = {"1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", nullptr};
    return names;
}

const char* const* audioTrigNames() noexcept
{
    static const char* const names[] = {"Free", "Block ADSR", "Block AR", "Block both", nullptr};
    return names;
}

const char* const* padNames() noexcept
{
    static const char* const names[] = {"off", "on", "fast", "cut", nullptr};
    return names;
}

double rateBeats(int rate) noexcept
{
    static const double beats[kRates] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0};
    return beats[std::clamp(rate, 0, kRates - 1)];
}

int lengthSteps(int lengthIndex) noexcept
{
    return 16 << std::clamp(lengthIndex, 0, 2);
}

int nameCount(const char* const* names) noexcept
{
    int n = 0;
    while (names[n] != nullptr)
        ++n;
    return n;
}

} // namespace tvq
