#pragma once

#include "engine/Engine.h"
#include "midi/MidiOut.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

/** The plug-in: owns the parameters, the engine and the port link, and routes each block's
    events to the host track or the hardware port. */
class TalvaneSeqProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    /** The output choice that sends into the host track's MIDI instead of a device. */
    static const juce::String trackPort;

    /** Milliseconds on a monotonic clock; replaceable so tests can hold time still. */
    using MsClock = double (*)();

    TalvaneSeqProcessor();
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
    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** A copy of every parameter and instance setting, as the engine reads them. */
    tvq::Snapshot snapshot() const noexcept;

    /** Keeps a row's start and end inside its new length (start is null for the trigger row). */
    static void lengthChanged(juce::AudioParameterInt* first, juce::AudioParameterInt* last, int previous,
                              int current);

    /** Chooses the output: trackPort, a device name, or empty for none. */
    void setOutputPort(const juce::String& name);

    /** Polls a parameter from the housekeeping timer; the callback gets (previous, current). */
    void watch(juce::RangedAudioParameter* parameter, std::function<void(int, int)> callback);

    /** One housekeeping pass; the timer calls it every 10 ms. */
    void tick();

    // Members, in the order they are built.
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

    // Audio-thread side.
    double sampleRate = 44100.0;
    std::atomic<bool> playing{false};
    std::array<std::atomic<int>, tvq::kRows> playingStep{};
    std::atomic<bool> toTrack{false};
    juce::CriticalSection trackLock;
    std::vector<tvq::Out> trackQueue;
    MsClock msClock;

    // Message-thread side.
    juce::String outPort;
    juce::String inPort;

private:
    struct Watch
    {
        juce::RangedAudioParameter* parameter;
        int last;
        std::function<void(int, int)> callback;
    };
    std::vector<Watch> watches;

    void createParameters();
    void registerWatches();
    void timerCallback() override { tick(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvaneSeqProcessor)
};

/** The parameters of one row that copy, paste, random and clear act on, in a fixed order
    (row 0 to 3 a lane, 4 the trigger row). */
std::vector<juce::RangedAudioParameter*> laneParams(TalvaneSeqProcessor& proc, int row);

/** A parameter's current value in its own range, rounded. */
int currentValue(const juce::RangedAudioParameter& p);

/** Sets a parameter to a value in its own range as one host gesture. */
void setAsGesture(juce::RangedAudioParameter& p, int value);
