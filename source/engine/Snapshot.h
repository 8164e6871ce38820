#pragma once

#include "engine/Controls.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tvq
{

template <typename T, std::size_t N>
constexpr std::array<T, N> filledWith(T value) noexcept
{
    std::array<T, N> a{};
    for (auto& x : a)
        x = value;
    return a;
}

/** One lane's settings as the engine reads them. Values are as set, not clamped. */
struct LaneSnap
{
    bool on = true;
    int target = 0;
    Direction dir = Direction::forward;
    bool offBase = false; // off steps go back to the base value instead of holding
    std::array<int, kSteps> steps{};
    int length = 16;
    int first = 1;
    int last = 16;
    int rate = 4;
    int glide = 0; // ms
    int hits = 0;
    int rot = 0;
    int chance = kAlways; // % of the steps that play, 0 to 100
    Condition condition = Condition::always;
    int swing = kStraight; // %, 50 to 75: how late every second step comes within its pair
    // The pattern's seed: every row draws its chances from it, each row differently.
    std::uint32_t seed = 0;
};

/** The trigger row's settings as the engine reads them. */
struct TrigSnap
{
    bool on = true;
    Fires fires = Fires::adsr;
    AudioTrigger audio = AudioTrigger::free;
    std::array<int, kSteps> pads{};
    int length = 16;
    int last = 16;
    int rate = 4;
    int hits = 0;
    int rot = 0;
    int chance = kAlways;
    Condition condition = Condition::always;
    int swing = kStraight;
    std::uint32_t seed = 0;
    std::array<int, kSteps> padChance = filledWith<int, kSteps>(kAlways); // % per pad, 0 to 100
    std::array<int, kSteps> ratchets = filledWith<int, kSteps>(1);        // hits per pad, 1 to 4
};

/** A copy of every parameter and setting the engine needs, taken once per block. */
struct Snapshot
{
    std::array<LaneSnap, kLanes> lanes{};
    TrigSnap trig{};
    std::array<int, kControls> base{};
    int channel = 16;
    int c4 = 72;
    bool returnToBase = true;
    LfoRestart lfo = LfoRestart::off;
    double barBeats = 4.0; // quarter notes per bar, from the host's time signature
    // Position of the current bar's first beat when the host tells it: bars are counted from
    // there, since after a change of signature they no longer fall on multiples of barBeats.
    std::optional<double> barStart;
    double gateMs = 20.0; // length of a trigger note
    // Per control, how many values were sent to the unit other than by the lanes (base sends);
    // a change tells the lanes on that control that the unit no longer holds what they sent.
    std::array<std::uint32_t, kControls> outsideSends{};
};

} // namespace tvq
