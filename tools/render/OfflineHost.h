#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** What one render plays: tempo, length, block layout and the instance settings. */
struct RenderSettings
{
    double bpm = 120.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int bars = 2;
    int numerator = 4;
    int denominator = 4;
};

/** One message the plug-in produced, at its absolute sample position. */
struct RenderedEvent
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

/** Runs a processor offline as a host would: a play head that plays from position 0 at a
    steady tempo, blocks of a fixed size, and one stopped block at the end so the stop
    events are heard. The output goes into the host track. */
std::vector<RenderedEvent> renderOffline(TalvaneSeqProcessor& proc, const RenderSettings& settings);

/** A standard MIDI file (960 ticks per quarter note) of the rendered events. */
juce::MidiFile toMidiFile(const std::vector<RenderedEvent>& events, const RenderSettings& settings);

/** One readable line per event: bar.beat, ms, bytes and what the message means. */
juce::String timelineLine(const TalvaneSeqProcessor& proc, const RenderedEvent& event,
                          const RenderSettings& settings);

/** What a message means to the unit, e.g. "lane 2 f1 reso = 64" or "trigger adsr on". */
juce::String describe(const TalvaneSeqProcessor& proc, const juce::MidiMessage& message);

/** Loads the built-in demo pattern: four lanes and the trigger row, LFO restart every bar. */
void loadDemoPattern(TalvaneSeqProcessor& proc);

/** Sets a parameter by ID to a value in its own range; false when no parameter has that ID. */
bool setParameterById(TalvaneSeqProcessor& proc, const juce::String& id, int value);
