#pragma once

#include "midi/VirtualMidiDevices.h"
#include "processor/PluginProcessor.h"

#include <functional>

/** A fresh folder in the system's temporary directory, deleted with everything in it. Its name
    is unique across processes, so test programs running side by side never share one. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    /** Where a processor built on this folder keeps its settings. */
    juce::File settingsFile() const { return folder.getChildFile("Talvane Seq.settings"); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE(TemporaryFolder)
};

/** How a test processor is built. By default it has in-memory MIDI devices with nothing plugged
    in, the real clock, a running sender and a settings file of its own. */
struct TestSetup
{
    MidiOut::Clock clock = &MidiOut::hiResMs;
    bool runSender = true;
    /** Empty: a file in the processor's own temporary folder. Tests that share a file between
        instances pass one from a TemporaryFolder that outlives them. */
    juce::File settingsFile;
    /** Runs before the processor is built, e.g. to plug in the devices it remembers. */
    std::function<void(VirtualMidiDevices&)> plugIn;
};

namespace detail
{
/** Built before the processor and gone after it, so the settings file can still be saved. */
struct TestProcessorParts
{
    TemporaryFolder folder;
    VirtualMidiDevices* virtualDevices = nullptr;
    juce::File settingsPath;
};
} // namespace detail

/** How tables of outputs in tests name the host-track route; no port is called that. */
inline const juce::String kHostTrack{"<track>"};

/** Chooses the output a table names: kHostTrack, a device, or empty for nothing. */
void chooseOutput(TalvaneSeqProcessor& proc, const juce::String& name);

/** The chosen output as a table names it. */
inline juce::String chosenOutput(const TalvaneSeqProcessor& proc)
{
    return proc.output().savedOutput();
}

/** The instance's settings file as a fresh reader finds it on disk, once the instance has saved it. */
std::unique_ptr<juce::PropertiesFile> savedSettings(TalvaneSeqProcessor& proc);

/** A TalvaneSeqProcessor that never touches the user's settings file or the system's MIDI. */
class TestProcessor : private detail::TestProcessorParts, public TalvaneSeqProcessor
{
public:
    explicit TestProcessor(TestSetup setup = {});

    /** The in-memory devices the processor was given (it owns them). */
    VirtualMidiDevices& midiDevices() { return *virtualDevices; }
    const juce::File& settingsFile() const { return settingsPath; }

private:
    static ProcessorSetup makeSetup(detail::TestProcessorParts& parts, TestSetup& setup);
};

/** A processor setup with in-memory devices and the given settings file, for code that builds
    a TalvaneSeqProcessor itself. */
ProcessorSetup makeIsolatedSetup(const juce::File& settingsFile, MidiOut::Clock clock = &MidiOut::hiResMs,
                                 bool runSender = true);
