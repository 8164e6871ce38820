#pragma once

#include "midi/VirtualMidiDevices.h"
#include "processor/PluginProcessor.h"

/** A processor on in-memory MIDI devices with its settings file in a temporary folder of its
    own, inside a JUCE runtime; the folder goes with it. */
struct FuzzProcessor
{
    FuzzProcessor()
    {
        folder.createDirectory();
        ProcessorSetup setup;
        auto virtualDevices = std::make_unique<VirtualMidiDevices>();
        devices = virtualDevices.get();
        devices->plugOutput("Talvane Out");
        devices->plugInput("Talvane In");
        setup.devices = std::move(virtualDevices);
        setup.settingsFile = folder.getChildFile("Talvane Seq.settings");
        setup.runSender = false;
        proc = std::make_unique<TalvaneSeqProcessor>(std::move(setup));
    }

    ~FuzzProcessor()
    {
        proc.reset(); // writes its settings file, so before the folder goes
        folder.deleteRecursively();
    }

    // Declared in the order they must be built, and go in reverse.
    juce::ScopedJuceInitialiser_GUI runtime;
    juce::File folder{juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tvq-fuzz-", {}, false)};
    VirtualMidiDevices* devices = nullptr;
    std::unique_ptr<TalvaneSeqProcessor> proc;
};
