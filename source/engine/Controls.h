#pragma once

// The unit's twelve MIDI controls and the sequencer's fixed vocabularies.

#include "engine/Vocabulary.h"

namespace tvq
{

/** One of the unit's MIDI controls. */
struct Control
{
    const char* name;      // full name: lane target choice text, base parameter name
    const char* shortName; // lower-case short name for the editor
    const char* label;     // lower-case name of the MIDI message that carries it
    ControlKind kind;
    int number;  // controller number for control changes, 0 otherwise
    int powerUp; // value the unit's control has at power-up (0 to 127)
};

constexpr int kControls = 12;
constexpr int kSteps = 64;
constexpr int kLanes = 4;
constexpr int kRows = 5; // four lanes, then the trigger row
constexpr int kTrigRow = 4;
constexpr int kRates = 6;

// Groove: chance, conditions, swing and ratchets. Each decision is a pure function of the row's
// settings, the step's index since the song's start and the seed, so a song position always plays
// the same. The defaults play every step straight, once.
constexpr int kAlways = 100;    // %: a chance that lets every step play
constexpr int kStraight = 50;   // %: swing that leaves every step on its grid
constexpr int kMaxSwing = 75;   // %: the off-beat step three quarters into its pair
constexpr int kMaxRatchets = 4; // hits a pad may fire within its step
constexpr int kMaxSeed = 9999;  // a pattern's seed is 0 to this

/** Row i of the control table; i is clamped into 0 to 11. */
const Control& control(int i) noexcept;

// Null-terminated display names; the position is the enumeration value and choice index.
const char* const* dirNames() noexcept;
const char* const* rateNames() noexcept;
const char* const* audioTrigNames() noexcept;
const char* const* padNames() noexcept;
const char* const* conditionNames() noexcept;

/** A trigger pad's groove: the chance it fires and how many hits it rolls within its step. One
    choice per pad holds both, so a pad costs the host one parameter, not two. */
struct PadGroove
{
    int chance = kAlways; // %: 100, 75, 50 or 25
    int hits = 1;         // 1 to kMaxRatchets
};
constexpr int kPadChances = 4;                          // always, 75 %, 50 %, 25 %
constexpr int kPadGrooves = kPadChances * kMaxRatchets; // every pairing of the two

/** The pad groove a choice index (clamped) stands for: chance first, then hits. */
PadGroove padGroove(int index) noexcept;
/** The choice index nearest to a chance and a number of hits. */
int padGrooveIndex(PadGroove groove) noexcept;
/** The chance a pad may take nearest to `percent`. */
int nearestPadChance(int percent) noexcept;
/** The pad grooves' names, "always", "75 %", ..., "2 hits 75 %", ..., null-terminated. */
const char* const* padGrooveNames() noexcept;

/** Beats (quarter notes) per step for a rate index, clamped into 0 to 5. */
double rateBeats(int rate) noexcept;

/** Step count for a length choice index: 16, 32 or 64 (index clamped into 0 to 2). */
int lengthSteps(int lengthIndex) noexcept;

/** Number of entries of a null-terminated name array. */
int nameCount(const char* const* names) noexcept;

} // namespace tvq
