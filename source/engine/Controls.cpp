/*
 * Turns the choice indices that parameters store into names, controls, beat lengths, step counts
 * and notes. The tables are constant and live as long as the program, so the returned pointers and
 * references stay valid. Lookups that take an index clamp it, so a stray one gets the nearest end
 * of its table. Order is meaning here: a table's entries must keep their places, and tables that
 * share an index must change together.
 */
#include "engine/Controls.h"

#include "engine/Out.h"

#include <algorithm>
#include <cstdlib>

namespace tvq
{

const Control& control(int i) noexcept
{
    // A lane's target is an index into this list, and the title's menu also places its separators
    // before entries 2 and 7, so moving an entry changes both.
    static const Control c[kControls] = {
        {"F1 Cutoff", "f1 cutoff", "pitch bend", ControlKind::pitchBend, 0, 32},
        {"F1 Resonance", "f1 reso", "pressure", ControlKind::pressure, 0, 0},
        {"F2 Cutoff", "f2 cutoff", "cc 01", ControlKind::controlChange, 1, 0},
        {"F2 Resonance", "f2 reso", "cc 02", ControlKind::controlChange, 2, 0},
        {"FM Depth", "fm depth", "cc 04", ControlKind::controlChange, 4, 0},
        {"AM / Ring", "am / ring", "cc 11", ControlKind::controlChange, 11, 0},
        {"VCA Bias", "vca bias", "cc 07", ControlKind::controlChange, 7, 127},
        {"ADSR Attack", "adsr atk", "cc 05", ControlKind::controlChange, 5, 63},
        {"ADSR Decay", "adsr dec", "cc 16", ControlKind::controlChange, 16, 63},
        {"ADSR Release", "adsr rel", "cc 17", ControlKind::controlChange, 17, 63},
        {"AR Attack", "ar atk", "cc 18", ControlKind::controlChange, 18, 63},
        {"AR Release", "ar rel", "cc 19", ControlKind::controlChange, 19, 63},
    };
    return c[std::clamp(i, 0, kControls - 1)];
}

// The closing nullptr in this and the other name lists is what nameCount stops at.
const char* const* dirNames() noexcept
{
    static const char* const names[] = {"Forward", "Backward", "Bounce", "Random", nullptr};
    return names;
}

// Shares its index with the table in rateBeats: entry 1, "1/16T", is 1/6 of a beat there.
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

const char* const* conditionNames() noexcept
{
    static const char* const names[] = {"Every pass", "1 of 2", "2 of 2",    "1 of 4",     "2 of 4",
                                        "3 of 4",     "4 of 4", "Not first", "First only", nullptr};
    return names;
}

namespace
{
constexpr int kPadChanceValues[kPadChances] = {kAlways, 75, 50, 25};
} // namespace

// The chance runs fastest, the hits slowest: index 6 gives 6 % 4 = 2, so 50, and 6 / 4 + 1 = 2
// hits, matching "2 hits 50 %" in padGrooveNames.
PadGroove padGroove(int index) noexcept
{
    const int i = std::clamp(index, 0, kPadGrooves - 1);
    return {kPadChanceValues[i % kPadChances], i / kPadChances + 1};
}

// Snaps to the table: 60 is 15 from 75 but 10 from 50, so it gives 50. On a tie the earlier entry
// stays.
int nearestPadChance(int percent) noexcept
{
    int best = 0;
    for (int i = 1; i < kPadChances; ++i)
        if (std::abs(kPadChanceValues[i] - percent) < std::abs(kPadChanceValues[best] - percent)) best = i;
    return kPadChanceValues[best];
}

// The inverse of padGroove, after snapping the chance and clamping the hits: 50 with 2 hits gives
// 1 * 4 + 2 = 6.
int padGrooveIndex(PadGroove groove) noexcept
{
    const int chance = nearestPadChance(groove.chance);
    int c = 0;
    // Has no bound of its own; it ends because nearestPadChance returns a value from this same
    // table.
    while (kPadChanceValues[c] != chance)
        ++c;
    return (std::clamp(groove.hits, 1, kMaxRatchets) - 1) * kPadChances + c;
}

// Must list four chances for each hit count, in the order padGroove computes.
const char* const* padGrooveNames() noexcept
{
    static const char* const names[] = {"always", "75 %",        "50 %",        "25 %",        //
                                        "2 hits", "2 hits 75 %", "2 hits 50 %", "2 hits 25 %", //
                                        "3 hits", "3 hits 75 %", "3 hits 50 %", "3 hits 25 %", //
                                        "4 hits", "4 hits 75 %", "4 hits 50 %", "4 hits 25 %", //
                                        nullptr};
    return names;
}

double rateBeats(int rate) noexcept
{
    static const double beats[kRates] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0};
    return beats[std::clamp(rate, 0, kRates - 1)];
}

int lengthSteps(int lengthIndex) noexcept
{
    // Doubles per index: 16, 32, 64.
    return 16 << std::clamp(lengthIndex, 0, 2);
}

int firesNote(Fires fires) noexcept
{
    switch (fires)
    {
    case Fires::ar:
        return notes::kArOn;
    case Fires::both:
        return notes::kBothOn;
    case Fires::adsr:
        break;
    }
    // The ADSR case breaks to here, so a value outside the three also gets the ADSR note.
    return notes::kAdsrOn;
}

const char* firesName(Fires fires) noexcept
{
    static const char* const names[] = {"ADSR", "AR", "Both"};
    // Not clamped, so fires must be one of the three values.
    return names[choiceOf(fires)];
}

const char* noteName(int offsetFromC4) noexcept
{
    static const char* const names[] = {"c4",  "c#4", "d4",  "d#4", "e4",  "f4",
                                        "f#4", "g4",  "g#4", "a4",  "a#4", "b4"};
    return names[std::clamp(offsetFromC4, 0, 11)];
}

// Counts the entries before the nullptr, 4 for dirNames; a list without one would be read past its
// end.
int nameCount(const char* const* names) noexcept
{
    int n = 0;
    while (names[n] != nullptr)
        ++n;
    return n;
}

} // namespace tvq
