/*
 * Builds processors on in-memory MIDI devices and a settings file chosen by the test.
 * TestProcessor's parts are its first base, so they already exist when makeSetup fills them while
 * the processor base is still waiting for its setup.
 */
#include "helpers/TestProcessor.h"

TemporaryFolder::TemporaryFolder()
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("tvq-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

TestProcessor::TestProcessor(TestSetup setup)
    : TalvaneSeqProcessor(makeSetup(*this, setup))
{
}

ProcessorSetup TestProcessor::makeSetup(detail::TestProcessorParts& parts, TestSetup& setup)
{
    parts.settingsPath =
        setup.settingsFile == juce::File() ? parts.folder.settingsFile() : setup.settingsFile;
    auto devices = std::make_unique<VirtualMidiDevices>(setup.clock);
    // Taken before the move below gives the devices away; it points to an object the processor
    // owns, so it must not be used after the processor has gone.
    parts.virtualDevices = devices.get();
    if (setup.plugIn) setup.plugIn(*devices);

    ProcessorSetup s;
    s.devices = std::move(devices);
    s.settingsFile = parts.settingsPath;
    s.clock = setup.clock;
    s.runSender = setup.runSender;
    return s;
}

ProcessorSetup makeIsolatedSetup(const juce::File& settingsFile, MidiOut::Clock clock, bool runSender)
{
    ProcessorSetup s;
    s.devices = std::make_unique<VirtualMidiDevices>(clock);
    s.settingsFile = settingsFile;
    s.clock = clock;
    s.runSender = runSender;
    return s;
}

void chooseOutput(TalvaneSeqProcessor& proc, const juce::String& name)
{
    if (name == kHostTrack)
        proc.output().chooseHostTrack();
    else
        proc.output().chooseDevice(name);
}

std::unique_ptr<juce::PropertiesFile> savedSettings(TalvaneSeqProcessor& proc)
{
    // The reader below loads from disk, so changes still held in memory must be written first.
    proc.settings().saveFileIfNeeded();
    return std::make_unique<juce::PropertiesFile>(proc.settings().file(), InstanceSettings::fileOptions());
}
