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

    ProcessorSetup setup() const
    {
        ProcessorSetup s;
        s.devices = std::make_unique<VirtualMidiDevices>();
        s.settingsFile = folder.getChildFile("Talvane Seq.settings");
        return s;
    }

    const juce::File folder;
};
} // namespace bench

class BenchProcessor : private bench::TemporarySettings, public TalvaneSeqProcessor
{
public:
    BenchProcessor()
        : TalvaneSeqProcessor(setup())
    {
    }

    /** Rows that look busy to the editor: 32 steps of varied values, euclid hits, every pad
        state. */
    void fillRows()
    {
        const auto set = [](juce::RangedAudioParameter& p, int v)
        { p.setValueNotifyingHost(p.convertTo0to1(float(v))); };
        for (auto& lane : lanes)
        {
            set(*lane.len, 1);
            set(*lane.hits, 5);
            for (int n = 0; n < tvq::kSteps; ++n)
                set(*lane.step[static_cast<size_t>(n)], (n * 37) % 129);
        }
        for (int n = 0; n < tvq::kSteps; ++n)
            set(*trig.pad[static_cast<size_t>(n)], n % 4);
    }

    /** The host plays and every row moves on one step, as at each refresh while playing. */
    void playNextStep()
    {
        playing = true;
        benchStep = benchStep % tvq::kSteps + 1;
        for (auto& s : playingStep)
            s = benchStep;
    }

private:
    int benchStep = 0;
};
