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
};
