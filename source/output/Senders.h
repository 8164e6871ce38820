#pragma once

#include "engine/Out.h"
#include "output/OutputLink.h"
#include "processor/InstanceSettings.h"
#include "processor/PlayState.h"

#include <functional>
#include <vector>

/** The notes that put the unit's audio trigger into `mode`: each mode note on and off. */
void appendModeNotes(std::vector<tvq::Out>& events, tvq::AudioTrigger mode, int c4, int channel);

/** What "send base" sends after the channel move: the base values of the controls no playing
    lane holds (a base value there would only stand until the lane's next step), then the
    audio-trigger mode. */
std::vector<tvq::Out> baseEvents(const tvq::Snapshot& s, const PlayState& played);

/** Watch callback: sends control `control`'s new base value to the unit at once. */
std::function<void(int, int)> baseChangeSender(OutputLink& output, const InstanceSettings& settings,
                                               const PlayState& played, int control);

/** Watch callback: sends the new audio-trigger mode's notes to the unit at once. */
std::function<void(int, int)> audioTrigChangeSender(OutputLink& output, const InstanceSettings& settings);
