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

/** Row i of the control table; i is clamped into 0 to 11. */
const Control& control(int i) noexcept;

// Null-terminated display names; the position is the enumeration value and choice index.
const char* const* dirNames() noexcept;
const char* const* rateNames() noexcept;
const char* const* audioTrigNames() noexcept;
const char* const* padNames() noexcept;
const char* const* conditionNames() noexcept;

/** Beats (quarter notes) per step for a rate index, clamped into 0 to 5. */
double rateBeats(int rate) noexcept;

/** Step count for a length choice index: 16, 32 or 64 (index clamped into 0 to 2). */
int lengthSteps(int lengthIndex) noexcept;

/** Number of entries of a null-terminated name array. */
int nameCount(const char* const* names) noexcept;

} // namespace tvq
