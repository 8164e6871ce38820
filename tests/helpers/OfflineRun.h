#pragma once

#include "helpers/ScriptedPlayHead.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** One MIDI message at an absolute sample position. */
struct Heard
{
    juce::int64 sample = 0;
    std::vector<juce::uint8> bytes;

    bool operator==(const Heard& other) const { return sample == other.sample && bytes == other.bytes; }
};

/** Drives a processor block by block as a host would, collecting what it sends into the track. */
class OfflineRun
{
public:
    explicit OfflineRun(TalvaneSeqProcessor& processor, double sampleRate = 48000.0, int maxBlock = 4096);
    ~OfflineRun();

    /** One block with whatever the play head says now; returns the block's messages. */
    std::vector<Heard> block(int numSamples);

    /** Plays steadily from `fromPpq` at `bpm` for `totalSamples`, in blocks of `blockSize`. */
    std::vector<Heard> play(juce::int64 totalSamples, int blockSize, double bpm = 120.0, double fromPpq = 0.0,
                            int numerator = 4, int denominator = 4);

    TalvaneSeqProcessor& proc;
    ScriptedPlayHead head;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    double rate;
    juce::int64 position = 0; // absolute sample position of the next block
};

/** The bytes of a message, for comparing with expected tables. */
std::vector<juce::uint8> bytesOf(const juce::MidiMessage& m);
