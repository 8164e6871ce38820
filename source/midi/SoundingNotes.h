#pragma once

#include "engine/Out.h"

#include <array>
#include <bitset>
#include <cstdint>

/** The notes started on one MIDI route and not yet ended there, per channel. A route that is
    let go owes exactly these note-offs: sent anywhere else they would leave the unit's gates
    open. Fixed size; nothing here allocates. */
class SoundingNotes
{
public:
    /** Follows one message that went out on the route. */
    void sent(const std::uint8_t* data, int size) noexcept
    {
        if (size < 3) return;
        const int kind = data[0] & 0xF0;
        auto& channel = notes[static_cast<size_t>(data[0] & 0x0F)];
        const auto note = static_cast<size_t>(data[1] & 0x7F);
        if (kind == 0x90 && data[2] != 0)
            channel.set(note);
        else if (kind == 0x80 || kind == 0x90)
            channel.reset(note);
    }

    bool any() const noexcept
    {
        for (const auto& channel : notes)
            if (channel.any()) return true;
        return false;
    }

    /** Hands a note-off for every sounding note to `end`, channel by channel and note by note,
        and forgets them. */
    template <typename End>
    void release(End&& end) noexcept
    {
        for (size_t c = 0; c < notes.size(); ++c)
        {
            auto& channel = notes[c];
            if (channel.none()) continue;
            for (size_t n = 0; n < channel.size(); ++n)
            {
                if (!channel.test(n)) continue;
                end(tvq::noteOff(static_cast<int>(n), static_cast<int>(c) + 1));
            }
            channel.reset();
        }
    }

private:
    std::array<std::bitset<128>, 16> notes{};
};
