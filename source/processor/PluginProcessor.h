#pragma once

#include "engine/Engine.h"
#include "midi/MidiOut.h"
#include "midi/SoundingNotes.h"
#include "processor/HostPosition.h"
#include "processor/OwnTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** Typed pointers to one lane's parameters (owned by the processor). */
struct LaneRefs
{
    juce::AudioParameterBool* on = nullptr;
    juce::AudioParameterChoice* target = nullptr;
    juce::AudioParameterChoice* dir = nullptr;
    juce::AudioParameterChoice* off = nullptr;
    juce::AudioParameterChoice* rate = nullptr;
    juce::AudioParameterChoice* len = nullptr;
    std::array<juce::AudioParameterInt*, tvq::kSteps> step{};
    juce::AudioParameterInt* first = nullptr;
    juce::AudioParameterInt* last = nullptr;
    juce::AudioParameterInt* glide = nullptr;
    juce::AudioParameterInt* hits = nullptr;
    juce::AudioParameterInt* rot = nullptr;
};

/** Typed pointers to the trigger row's parameters. */
struct TrigRefs
{
    juce::AudioParameterBool* on = nullptr;
    juce::AudioParameterChoice* fires = nullptr;
    juce::AudioParameterChoice* audio = nullptr;
    juce::AudioParameterChoice* rate = nullptr;
    juce::AudioParameterChoice* len = nullptr;
    std::array<juce::AudioParameterChoice*, tvq::kSteps> pad{};
    juce::AudioParameterInt* last = nullptr;
    juce::AudioParameterInt* hits = nullptr;
    juce::AudioParameterInt* rot = nullptr;
};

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

/** The plug-in: owns the parameters, the engine and the port link, and routes each block's
    events to the host track or the hardware port. */
class TalvaneSeqProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    /** The output choice that sends into the host track's MIDI instead of a device. */
    static const juce::String trackPort;
    /** Messages from the message thread the host track holds until the next block. */
    static constexpr int kTrackQueueLimit = 512;

    /** Milliseconds on a monotonic clock; replaceable so tests can hold time still. */
    using MsClock = MidiOut::Clock;

    /** The per-user settings file's options: "Talvane Seq" with suffix "settings". */
    static juce::PropertiesFile::Options settingsOptions();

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
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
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

    /** A copy of every parameter and instance setting, as the engine reads them. */
    tvq::Snapshot snapshot() const noexcept;

    /** Keeps a row's start and end inside its new length (start is null for the trigger row). */
    static void lengthChanged(juce::AudioParameterInt* first, juce::AudioParameterInt* last, int previous,
                              int current);

    /** Chooses the output (trackPort, a device name, or empty for none) and remembers it. */
    void setOutputPort(const juce::String& name);
    /** Chooses the input (a device name, or empty for none) and remembers it. */
    void setInputPort(const juce::String& name);
    /** The output-port warning for the editor's status line, or empty. */
    juce::String warning() const;

    /** Queues one message for the chosen output; `time` is a due time in ms, 0 = at once. */
    void send(const tvq::Out& out, double time);
    /** Sends the channel move if needed, the twelve base values and the audio-trigger mode.
        A control that a playing lane holds keeps the lane's value: its base would only stand
        there until the lane's next step. */
    void sendBase();
    /** Whether a switched-on lane of the playing transport holds this control (0 to 11). */
    bool laneHolds(int control) const noexcept;

    /** Polls a parameter from the housekeeping timer; the callback gets (previous, current). */
    void watch(juce::RangedAudioParameter* parameter, std::function<void(int, int)> callback);

    /** One housekeeping pass; the timer calls it every 10 ms. */
    void tick();

    // Members, in the order they are built (and destroyed in reverse).
    std::unique_ptr<MidiDevices> devices;
    MsClock msClock;
    tvq::Engine engine;
    MidiOut midiOut;

    std::array<LaneRefs, tvq::kLanes> lanes{};
    TrigRefs trig{};
    std::array<juce::AudioParameterInt*, tvq::kControls> base{};
    juce::AudioParameterBool* autosend = nullptr;

    // Instance settings, saved with the project.
    std::atomic<int> selected{0};
    std::atomic<int> channel{16};
    std::atomic<int> c4{72};
    std::atomic<int> lfo{0};
    std::atomic<bool> returnToBase{true};
    std::atomic<float> offset{0.0f};
    std::atomic<int> editorWidth{0};
    std::atomic<int> widthBeforeFit{0};

    // The Standalone's own transport: what the user set. Tempo and signature are saved with
    // the project when they are in use.
    std::atomic<bool> standalone{false}; // set at construction; tests may set it before the editor opens
    std::atomic<bool> ownPlay{false};
    std::atomic<double> ownBpm{120.0};
    std::atomic<int> ownNumerator{4};
    std::atomic<int> ownDenominator{4};
    std::atomic<ClockSource> clockSource{ClockSource::internal};
    /** The signatures the own transport plays: 1 to 32 beats of a half, quarter, eighth or sixteenth. */
    static bool ownSignatureAllowed(int numerator, int denominator) noexcept;
    bool ownSettingsLoaded = false; // a loaded state carried them: saved again even in a host
    /** Whether the last block ran on the own transport (no play head in the Standalone). */
    std::atomic<bool> ownTransportInUse{false};
    /** The tempo the last block ran at on the own transport (the clock's when following it). */
    std::atomic<double> ownBpmNow{120.0};
    /** The tempo of the MIDI clock the own transport follows (the last one heard once it went
        quiet); 0 before any clock. */
    std::atomic<double> clockBpm{0.0};

    // Audio-thread side.
    double sampleRate = 44100.0;
    std::atomic<bool> playing{false};
    std::array<std::atomic<int>, tvq::kRows> playingStep{};
    std::atomic<std::uint32_t> heldControls{0}; // the engine's, after the last block
    std::atomic<bool> toTrack{false};
    LV2TransportFollower lv2Transport; // audio thread, LV2 wrapper only
    OwnTransport ownTransport;         // audio thread, the Standalone without a play head
    SoundingNotes trackNotes;          // audio thread: notes started on the host track

    // Message-thread side.
    /** Counts a message that sets one of the unit's controls from outside the lanes (`send`),
        so that the lanes on that control send their value again. */
    void countOutsideSend(const tvq::Out& out) noexcept;
    // Per control, the values sent outside the lanes; the audio thread reads them into the snapshot.
    std::array<std::atomic<std::uint32_t>, tvq::kControls> outsideSends{};
    struct Watch
    {
        juce::RangedAudioParameter* parameter;
        int last;
        std::function<void(int, int)> callback;
    };
    std::vector<Watch> watches;
    juce::String outPort;
    juce::String inPort;
    bool outMissing = false;
    bool portUp = false;
    double sendBaseAt = 0.0; // counter ms at which sendBase() is due; 0 = none
    double nextScan = 0.0;   // counter ms of the next port check; 0 = at the next tick
    double noticeUntil = 0.0;
    juce::String notice;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::CriticalSection trackLock;
    std::vector<tvq::Out> trackQueue;
    // The editor's copy and paste: lives with the instance so it survives the editor, and is
    // not saved with the project.
    juce::ValueTree clip;
    bool clipIsTrigger = false;

private:
    void createParameters();
    void registerWatches();
    void timerCallback() override { tick(); }
    void runBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, bool bypassed);
    void loadOwnTransport(const juce::XmlElement& root);
    ClockSource beginOwnBlock(const juce::MidiBuffer& incoming, int numSamples, double nowMs) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvaneSeqProcessor)
};

/** The parameters of one row that copy, paste, random and clear act on, in a fixed order
    (row 0 to 3 a lane, 4 the trigger row). */
std::vector<juce::RangedAudioParameter*> laneParams(TalvaneSeqProcessor& proc, int row);

/** A parameter's current value in its own range, rounded. */
int currentValue(const juce::RangedAudioParameter& p);

/** Sets a parameter to a value in its own range as one host gesture. */
void setAsGesture(juce::RangedAudioParameter& p, int value);
