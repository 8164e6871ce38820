#pragma once

#include "editing/Clipboard.h"
#include "editing/History.h"
#include "engine/Engine.h"
#include "midi/MidiOut.h"
#include "output/OutputLink.h"
#include "patterns/PatternBank.h"
#include "patterns/PatternFiles.h"
#include "patterns/PatternSwitcher.h"
#include "processor/Housekeeping.h"
#include "processor/InstanceSettings.h"
#include "processor/Notices.h"
#include "processor/Parameters.h"
#include "processor/PlayState.h"
#include "transport/HostPosition.h"
#include "transport/StandaloneTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** Where an instance finds its MIDI devices, its clock and its per-user settings. A host
    always gets the defaults; tests, benchmarks and the demo bring their own. */
struct ProcessorSetup
{
    std::unique_ptr<MidiDevices> devices; // null: the system's MIDI devices
    juce::File settingsFile;              // empty: the user's settings file
    MidiOut::Clock clock = &MidiOut::hiResMs;
    bool runSender = true;
    /** Plays with a transport of its own when no host gives a play head, as the Standalone
        does; set for tests that stand in for the Standalone. */
    bool standalone = false;
};

/** The plug-in: owns the parameters, the engine and the output link, and routes each block's
    events to the host track or the hardware port. The editor, tools and tests reach the instance
    through its parts below; the engine and the transports are the audio thread's own. */
class TalvaneSeqProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    /** Milliseconds on a monotonic clock; replaceable so tests can hold time still. */
    using MsClock = MidiOut::Clock;

    explicit TalvaneSeqProcessor(ProcessorSetup setup = {});
    ~TalvaneSeqProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Talvane Seq"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    double getTailLengthSeconds() const override { return 0.0; }
    /** The factory patterns; choosing one puts it into the current slot. */
    int getNumPrograms() override;
    int getCurrentProgram() override { return program.load(); }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** While the host bypasses the plug-in the sequencer stands still, as when the host stops. */
    void processBlockBypassed(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The instance's parts.
    const Parameters& parameters() const noexcept { return params; }
    InstanceSettings& settings() noexcept { return instanceSettings; }
    const InstanceSettings& settings() const noexcept { return instanceSettings; }
    OutputLink& output() noexcept { return outputLink; }
    const OutputLink& output() const noexcept { return outputLink; }
    Notices& notices() noexcept { return noticeBoard; }
    const Notices& notices() const noexcept { return noticeBoard; }
    Housekeeping& housekeeping() noexcept { return keeper; }
    StandaloneTransport& ownTransport() noexcept { return standaloneTransport; }
    const StandaloneTransport& ownTransport() const noexcept { return standaloneTransport; }
    PlayState& playState() noexcept { return played; }
    const PlayState& playState() const noexcept { return played; }
    PatternBank& patterns() noexcept { return bank; }
    const PatternBank& patterns() const noexcept { return bank; }
    /** Pattern files: the bank's patterns out to files and back. */
    PatternFiles& patternFiles() noexcept { return files; }
    Clipboard& clipboard() noexcept { return clip; }
    /** Undo and redo of the user's edits; lives as long as the instance, not saved with it. */
    History& history() noexcept { return undoHistory; }
    const History& history() const noexcept { return undoHistory; }
    const Clipboard& clipboard() const noexcept { return clip; }

    /** The instance's millisecond clock. */
    double nowMs() const { return msClock(); }

    /** A copy of every parameter and instance setting, as the engine reads them. */
    tvq::Snapshot snapshot() const noexcept;

    /** Sends the channel move if needed, the twelve base values and the audio-trigger mode.
        A control that a playing lane holds keeps the lane's value: its base would only stand
        there until the lane's next step. */
    void sendBase();

private:
    friend class ProcessorProbe; // tests that compare the engine with a model of it

    void registerWatches();
    void timerCallback() override;
    void runBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, bool bypassed);

    // Members, in the order they are built (and destroyed in reverse).
    std::unique_ptr<MidiDevices> devices;
    MsClock msClock;
    tvq::Engine engine;                // audio thread
    double sampleRate = 44100.0;       // audio thread
    LV2TransportFollower lv2Transport; // audio thread, LV2 wrapper only
    InstanceSettings instanceSettings;
    OutputLink outputLink;
    Parameters params;
    Notices noticeBoard;
    Housekeeping keeper;
    StandaloneTransport standaloneTransport;
    PlayState played;
    // Held by every change the message thread makes to more than one value at once, and by the
    // state's save and load, from whatever thread the host calls them: a saved state is whole.
    // Never by the audio thread.
    juce::CriticalSection stateLock;
    PatternSwitcher switcher; // the audio thread's side of the bank
    PatternBank bank;
    PatternFiles files;
    Clipboard clip;
    History undoHistory;
    std::atomic<int> program{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvaneSeqProcessor)
};
