#pragma once

#include "processor/PluginProcessor.h"

#include <functional>

/** Watch callback: sends control `control`'s new base value to the unit at once. */
std::function<void(int, int)> baseChangeSender(TalvaneSeqProcessor& proc, int control);

/** Watch callback: sends the new audio-trigger mode's notes to the unit at once. */
std::function<void(int, int)> audioTrigChangeSender(TalvaneSeqProcessor& proc);
