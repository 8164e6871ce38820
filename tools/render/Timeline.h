#pragma once

// Rendering a Talvane Seq processor offline and writing down what it sent: shared by the
// in-process render host and the host that loads the built plug-in.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <utility>
#include <vector>

/** What one render plays: tempo, length and block layout. */
struct RenderSettings
{
    double bpm = 120.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int bars = 2;
    int numerator = 4;
    int denominator = 4;
    bool realTime = false; // pace the blocks as a live host would, for the hardware route
    /** Program changes on the plug-in's MIDI input: (sample, program 0 to 15). */
    std::vector<std::pair<juce::int64, int>> programChanges;
};

/** One message the plug-in produced, at its absolute sample position. */
struct RenderedEvent
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

/** What the timeline needs to know of the plug-in to say what a message means. */
struct UnitView
{
    int c4 = 72;
    std::array<bool, 4> laneOn{};
    std::array<int, 4> laneTarget{};
};

/** Runs a processor offline as a host would: a play head that plays from position 0 at a
    steady tempo, blocks of a fixed size, and one stopped block at the end so the stop
    events are heard. Returns what the processor put into the track's MIDI. */
std::vector<RenderedEvent> renderOffline(juce::AudioProcessor& proc, const RenderSettings& settings);

/** A standard MIDI file (960 ticks per quarter note) of the rendered events. */
juce::MidiFile toMidiFile(const std::vector<RenderedEvent>& events, const RenderSettings& settings);

/** One readable line per event: bar:beat, ms, bytes and what the message means. */
juce::String timelineLine(const UnitView& unit, const RenderedEvent& event, const RenderSettings& settings);

/** What a message means to the unit, e.g. "lane 2 f1 reso = 64" or "trigger adsr on". */
juce::String describe(const UnitView& unit, const juce::MidiMessage& message);
