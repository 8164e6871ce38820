#pragma once

// The sequencer's kinds and modes. Each is a parameter's choice or an instance setting, saved
// as its index: the order of the enumerators is that index and must not change.

#include <algorithm>

namespace tvq
{

/** How a MIDI control reaches the unit. */
enum class ControlKind
{
    pitchBend,
    pressure,
    controlChange,
};

/** The order a lane walks its steps in. */
enum class Direction
{
    forward,
    backward,
    bounce, // both ends once per cycle
    random, // the same for the same lane and step index
};

/** Which envelopes the trigger row's pads fire. */
enum class Fires
{
    adsr,
    ar,
    both,
};

/** Whether the unit's envelopes also trigger from its audio input. */
enum class AudioTrigger
{
    free,
    blockAdsr,
    blockAr,
    blockBoth,
};

/** When the unit's LFOs restart. */
enum class LfoRestart
{
    off,
    onPlay,
    everyBar,
};

/** On which passes through its steps a row plays. A pass is one cycle of the row from its start
    step to its end step, counted from the song's start, so a position always falls in the same pass. */
enum class Condition
{
    always,       // every pass
    firstOfTwo,   // passes 1, 3, 5, ...
    secondOfTwo,  // passes 2, 4, 6, ...
    firstOfFour,  // passes 1, 5, 9, ...
    secondOfFour, // passes 2, 6, 10, ...
    thirdOfFour,  // passes 3, 7, 11, ...
    fourthOfFour, // passes 4, 8, 12, ...
    notFirst,     // every pass but the first
    firstOnly,    // the first pass only
};

/** Where the instance's messages go. */
enum class OutputRoute
{
    none,      // nothing chosen yet
    hostTrack, // into the host track's MIDI
    device,    // a hardware port, through the sender thread
};

template <typename Kind>
struct LastChoice;
template <>
struct LastChoice<Direction>
{
    static constexpr Direction value = Direction::random;
};
template <>
struct LastChoice<Fires>
{
    static constexpr Fires value = Fires::both;
};
template <>
struct LastChoice<AudioTrigger>
{
    static constexpr AudioTrigger value = AudioTrigger::blockBoth;
};
template <>
struct LastChoice<Condition>
{
    static constexpr Condition value = Condition::firstOnly;
};
template <>
struct LastChoice<LfoRestart>
{
    static constexpr LfoRestart value = LfoRestart::everyBar;
};

/** A choice index (a parameter's, or a saved setting) as its kind; out-of-range indices clamp
    to the nearest kind, as a parameter's choice does. */
template <typename Kind>
constexpr Kind fromChoice(int index) noexcept
{
    return static_cast<Kind>(std::clamp(index, 0, static_cast<int>(LastChoice<Kind>::value)));
}

/** A kind as the choice index it is saved and shown as. */
template <typename Kind>
constexpr int choiceOf(Kind kind) noexcept
{
    return static_cast<int>(kind);
}

/** Whether an audio-trigger mode keeps the unit's audio input from firing the ADSR. */
constexpr bool blocksAdsr(AudioTrigger mode) noexcept
{
    return mode == AudioTrigger::blockAdsr || mode == AudioTrigger::blockBoth;
}

/** Whether an audio-trigger mode keeps the unit's audio input from firing the AR. */
constexpr bool blocksAr(AudioTrigger mode) noexcept
{
    return mode == AudioTrigger::blockAr || mode == AudioTrigger::blockBoth;
}

/** The note (counted from C4) an "on" pad plays for this choice of envelopes. */
int firesNote(Fires fires) noexcept;

/** The envelopes' name as the choice shows it: "ADSR", "AR" or "Both". */
const char* firesName(Fires fires) noexcept;

/** A note counted from C4 as its lower-case name in octave 4, e.g. 6 is "f#4". */
const char* noteName(int offsetFromC4) noexcept;

} // namespace tvq
