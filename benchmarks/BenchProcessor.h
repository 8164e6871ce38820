#pragma once

#include "midi/VirtualMidiDevices.h"
#include "processor/PluginProcessor.h"

/** A processor on in-memory MIDI devices with its settings file in a temporary folder, which goes
    after the processor (and its last save): benchmarks never touch the user's settings or ports. */
namespace bench
{
struct TemporarySettings
{
    TemporarySettings()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("tvq-bench-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TemporarySettings() { folder.deleteRecursively(); }

    ProcessorSetup setup(MidiOut::Clock clock)
    {
        ProcessorSetup s;
        s.clock = clock;
        auto owned = std::make_unique<VirtualMidiDevices>();
        virtualDevices = owned.get();
        s.devices = std::move(owned);
        s.settingsFile = folder.getChildFile("Talvane Seq.settings");
        return s;
    }

    const juce::File folder;
    VirtualMidiDevices* virtualDevices = nullptr; // owned by the processor
};
} // namespace bench

class BenchProcessor : private bench::TemporarySettings, public TalvaneSeqProcessor
{
public:
    explicit BenchProcessor(MidiOut::Clock clock = &MidiOut::hiResMs)
        : TalvaneSeqProcessor(setup(clock))
    {
    }

    /** The in-memory devices the processor was given (it owns them). */
    VirtualMidiDevices& midiDevices() { return *virtualDevices; }

    /** Rows that look busy to the editor: 32 steps of varied values, euclid hits, every pad
        state. */
    void fillRows()
    {
        const auto set = [](juce::RangedAudioParameter& p, int v)
        { p.setValueNotifyingHost(p.convertTo0to1(float(v))); };
        for (int l = 0; l < tvq::kLanes; ++l)
        {
            const auto& lane = parameters().lane(l);
            set(*lane.len, 1);
            set(*lane.hits, 5);
            for (int n = 0; n < tvq::kSteps; ++n)
                set(*lane.step[static_cast<size_t>(n)], (n * 37) % 129);
        }
        for (int n = 0; n < tvq::kSteps; ++n)
            set(*parameters().trigger().pad[static_cast<size_t>(n)], n % 4);
    }

    /** The host plays and every row moves on one step, as at each refresh while playing. */
    void playNextStep()
    {
        playState().setPlaying(true);
        benchStep = benchStep % tvq::kSteps + 1;
        for (int row = 0; row < tvq::kRows; ++row)
            playState().setPlayingStep(row, benchStep);
    }

private:
    int benchStep = 0;
};
