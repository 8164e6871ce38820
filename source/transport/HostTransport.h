#pragma once

#include <optional>

/** What one block needs to know of the transport, whoever runs it: the host, or the
    Standalone's own. */
struct HostTransport
{
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    double barBeats = 4.0;          // quarter notes per bar
    std::optional<double> barStart; // position of the current bar's first beat, if known
};
