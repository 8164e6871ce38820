#pragma once

#include "engine/Vocabulary.h"

#include <cstdint>

namespace tvq
{

/** One MIDI event of up to three bytes. While the engine collects a block, `time` is a
    position on its sample clock; afterwards it is the offset inside the block. */
struct Out
{
    std::uint8_t data[3] = {0, 0, 0};
    std::uint8_t size = 0;
    double time = 0.0;
};

/** The channel nibble for a 1-based MIDI channel, clamped into 1 to 16. */
int channelNibble(int channel) noexcept;

/** The control's resolution: round(x * 128) for pitch bend, round(x) otherwise, x clamped into 0 to 127. */
int controlCode(int control, double x) noexcept;

/** The control-value event of a control (index clamped) with value x (clamped into 0 to 127). */
Out controlValue(int control, double x, int channel, double time = 0.0) noexcept;

/** The control (0 to 11) a message sets on the unit listening on `channel`, or -1 when it
    sets none (another channel, a note, an unknown controller). */
int controlOf(const Out& o, int channel) noexcept;

Out noteOn(int note, int channel, double time = 0.0) noexcept;
Out noteOff(int note, int channel, double time = 0.0) noexcept;

/** Program change 0 on channel 16: moves a freshly powered-up unit to the chosen channel. */
Out channelMove() noexcept;

// The unit's note map, counted from the note number of C4 (60 or 72).
namespace notes
{
constexpr int kAdsrFree = 0;    // C4: ADSR audio trigger free; first LFO-restart note
constexpr int kAdsrBlocked = 1; // C#4: ADSR audio trigger blocked; second LFO-restart note
constexpr int kArFree = 2;      // D4
constexpr int kArBlocked = 3;   // D#4
constexpr int kAdsrFast = 5;    // F4
constexpr int kAdsrOn = 6;      // F#4
constexpr int kAdsrCut = 7;     // G4
constexpr int kBothOn = 8;      // G#4
constexpr int kArFast = 9;      // A4
constexpr int kArOn = 10;       // A#4
constexpr int kArCut = 11;      // B4
} // namespace notes

/** The notes a pad fires, as offsets from C4; returns how many (0 to 2) were written. */
int padNotes(int pad, Fires fires, int (&offsets)[2]) noexcept;

/** The ADSR and AR mode notes (offsets from C4) of an audio-trigger mode. */
void audioTrigNotes(AudioTrigger mode, int& adsrOffset, int& arOffset) noexcept;

} // namespace tvq
