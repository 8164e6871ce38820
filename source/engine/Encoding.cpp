/*
 * Turns control values, notes and pad choices into MIDI messages, and recognises control messages
 * coming the other way. Values and notes are clamped before encoding, so out-of-range input still
 * gives valid data bytes. controlValue takes its number from controlCode, the same one the engine
 * compares to skip repeats, so equal codes mean equal bytes. Nothing here keeps state between
 * calls.
 */
#include "engine/Controls.h"
#include "engine/Out.h"

#include <algorithm>
#include <cmath>

namespace tvq
{
namespace
{
std::uint8_t byte(int v) noexcept
{
    return static_cast<std::uint8_t>(v & 0xFF);
}

double clampValue(double x) noexcept
{
    if (!(x > 0.0)) // also catches NaN
        return 0.0;
    return std::min(x, 127.0);
}

int clampNote(int n) noexcept
{
    return std::clamp(n, 0, 127);
}

Out make(int status, int d1, int d2, int size, double time) noexcept
{
    Out o;
    o.data[0] = byte(status);
    o.data[1] = byte(d1);
    o.data[2] = byte(d2);
    o.size = static_cast<std::uint8_t>(size);
    o.time = time;
    return o;
}
} // namespace

int channelNibble(int channel) noexcept
{
    // Channels 1 to 16 become 0 to 15, so adding the result to a status such as 0xE0 never spills
    // into the message type.
    return std::clamp(channel, 1, 16) - 1;
}

int controlCode(int controlIndex, double x) noexcept
{
    const double v = clampValue(x);
    // Pitch bend keeps fractions of a value: 63.5 gives 8128 and 127 gives 16256, while the other
    // kinds round 63.5 to 64.
    if (control(controlIndex).kind == ControlKind::pitchBend)
        return static_cast<int>(std::clamp(std::lround(v * 128.0), 0L, 16383L));
    return static_cast<int>(std::lround(v));
}

Out controlValue(int controlIndex, double x, int channel, double time) noexcept
{
    const Control& c = control(controlIndex);
    const int nibble = channelNibble(channel);
    const int code = controlCode(controlIndex, x);
    switch (c.kind)
    {
    case ControlKind::pitchBend:
        // Low seven bits go first: code 8128 is sent as 64, then 63.
        return make(0xE0 + nibble, code & 0x7F, code >> 7, 3, time);
    case ControlKind::pressure:
        return make(0xD0 + nibble, code, 0, 2, time);
    default:
        return make(0xB0 + nibble, c.number, code, 3, time);
    }
}

int controlOf(const Out& o, int channel) noexcept
{
    // Messages too short to hold a value, or on another channel, match no control.
    if (o.size < 2 || (o.data[0] & 0x0F) != channelNibble(channel)) return -1;
    const int status = o.data[0] & 0xF0;
    for (int i = 0; i < kControls; ++i)
    {
        const Control& c = control(i);
        if ((c.kind == ControlKind::pitchBend && status == 0xE0) ||
            (c.kind == ControlKind::pressure && status == 0xD0) ||
            (c.kind == ControlKind::controlChange && status == 0xB0 && o.size == 3 && c.number == o.data[1]))
            return i;
    }
    return -1;
}

Out noteOn(int note, int channel, double time) noexcept
{
    return make(0x90 + channelNibble(channel), clampNote(note), 127, 3, time);
}

Out noteOff(int note, int channel, double time) noexcept
{
    return make(0x80 + channelNibble(channel), clampNote(note), 0, 3, time);
}

Out channelMove() noexcept
{
    return make(0xCF, 0, 0, 2, 0.0);
}

int padNotes(int pad, Fires fires, int (&offsets)[2]) noexcept
{
    static const int table[4][3][2] = {
        // ADSR                                   AR                                    Both
        {{-1, -1}, {-1, -1}, {-1, -1}},
        {{notes::kAdsrOn, -1}, {notes::kArOn, -1}, {notes::kBothOn, -1}},
        {{notes::kAdsrFast, -1}, {notes::kArFast, -1}, {notes::kAdsrFast, notes::kArFast}},
        {{notes::kAdsrCut, -1}, {notes::kArCut, -1}, {notes::kAdsrCut, notes::kArCut}},
    };
    const auto& row = table[std::clamp(pad, 0, 3)][choiceOf(fires)];
    int n = 0;
    // Entries of -1 are skipped and leave offsets untouched, so callers may read only the first n.
    // Pad 2 yields two notes in the last column, one in the others.
    for (int offset : row)
        if (offset >= 0) offsets[n++] = offset;
    return n;
}

void audioTrigNotes(AudioTrigger mode, int& adsrOffset, int& arOffset) noexcept
{
    adsrOffset = blocksAdsr(mode) ? notes::kAdsrBlocked : notes::kAdsrFree;
    arOffset = blocksAr(mode) ? notes::kArBlocked : notes::kArFree;
}

} // namespace tvq
