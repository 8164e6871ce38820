#pragma once

// What the host needs from the X server beside JUCE. A hosted editor lives in windows of the
// plug-in's own, embedded in ours: only the server knows what they show, and JUCE, outside a
// JUCEApplication, leaves X errors to Xlib's default handler, which ends the process.

#include <cstdint>
#include <string>
#include <vector>

namespace xscreen
{
/** Keeps X errors from ending the process. JUCE, with no window manager running, sets window
    properties keyed on atoms that only a window manager creates, and the server refuses them. */
void keepErrorsFromEndingTheProcess();

/** Whether an X server can be reached through $DISPLAY. */
bool available();

struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb; // row by row, top first
    std::string error;               // empty when the picture was read
};

/** Whether a window inside the given one hangs over its parent's edges: an embedded view its
    holder has not followed, so part of it is cut off. */
bool cutsOffAnEmbeddedWindow(unsigned long window);

/** Reads what the screen shows of the given area of a window, its embedded windows included,
    on $DISPLAY or the display named. */
Picture read(unsigned long window, int x, int y, int width, int height, const std::string& display = {});
} // namespace xscreen
