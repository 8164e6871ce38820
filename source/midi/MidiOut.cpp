#include "midi/MidiOut.h"

void MidiOut::post(const Timed& entry) noexcept
{
    const auto scope = fifo.write(1);
    if (scope.blockSize1 > 0) ring[static_cast<size_t>(scope.startIndex1)] = entry;
}

bool MidiOut::pop(Timed& entry) noexcept
{
    const auto scope = fifo.read(1);
    if (scope.blockSize1 <= 0) return false;
    entry = ring[static_cast<size_t>(scope.startIndex1)];
    return true;
}
