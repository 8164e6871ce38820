#pragma once

#include "Timeline.h"
#include "midi/VirtualMidiDevices.h"
#include "processor/PluginProcessor.h"

/** What the timeline needs to know of this processor. */
UnitView viewOf(const TalvaneSeqProcessor& proc);

/** Loads the built-in demo pattern: four lanes and the trigger row, LFO restart every bar. */
void loadDemoPattern(TalvaneSeqProcessor& proc);

/** Writes the processor's state as an LV2 preset folder, in the form the plug-in's LV2 wrapper
    keeps its state, so LV2 hosts can load it. */
bool writeLv2Preset(TalvaneSeqProcessor& proc, const juce::File& folder);

/** Sets a parameter by ID to a value in its own range; false when no parameter has that ID. */
bool setParameterById(TalvaneSeqProcessor& proc, const juce::String& id, int value);

/** One message the hardware route delivered: when it was due and when the sender sent it (ms). */
struct PortDelivery
{
    juce::MidiMessage message;
    double dueMs = 0.0;
    double sentMs = 0.0;
};

/** Plays in real time through the hardware route into the in-memory port `output` of
    `devices` (the processor's own devices, with the port chosen as its output), and returns
    what the sender delivered there, in order. */
std::vector<PortDelivery> playThroughPort(TalvaneSeqProcessor& proc, VirtualMidiDevices& devices, int output,
                                          RenderSettings settings);
