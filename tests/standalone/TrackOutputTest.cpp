// The track's MIDI under the Standalone's own clock: with no audio device, the steps the
// processor plays on its host track ("Live track (MIDI out)") reach the MIDI output chosen under
// "Options", and go where the choice goes.

#include "FakeAudioDevices.h"
#include "SteppedPace.h"
#include "processor/StandaloneFixture.h"
#include "standalone/ClockSwitch.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

using namespace standalone;

namespace
{
/** The MIDI outputs a user picks from under "Options", in memory, and the port that the player
    sends each block's MIDI through. */
class Outputs
{
public:
    /** Opening a system's port takes a moment: long enough for the own clock's first block to
        run meanwhile, were the clock started before its port was handed over. */
    static constexpr int kOpenMs = 20;

    /** What a port on one of the outputs is to the switch. */
    struct Port : TrackPorts::Port
    {
        std::unique_ptr<MidiOutputPort> port;
    };

    Outputs()
    {
        synthA = devices.plugOutput("Synth A");
        synthB = devices.plugOutput("Synth B");
    }

    /** The user's choice under "Options"; empty for none. */
    void choose(const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        choice = name;
    }
    juce::String chosen()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return choice;
    }

    /** A port on the output, after a moment. */
    std::unique_ptr<Port> open(const juce::String& name)
    {
        juce::Thread::sleep(kOpenMs);
        auto opened = devices.openOutput(name);
        if (opened == nullptr) return nullptr;
        auto port = std::make_unique<Port>();
        port->port = std::move(opened);
        return port;
    }

    /** The player's port from its next block on; under the lock each block sends with. */
    void hand(Port* port)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        held = port;
    }
    bool playerHoldsAPort()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return held != nullptr;
    }

    /** What JUCE's player does with a block's MIDI once the processor has played it. */
    void send(const juce::MidiBuffer& midi)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (held == nullptr) return;
        for (const auto meta : midi)
            held->port->sendNow(meta.getMessage());
    }

    /** The values of the steps an output received, in order. */
    std::vector<int> stepsAt(int output) const
    {
        std::vector<int> values;
        for (const auto& s : devices.sent(output))
        {
            const auto bytes = bytesOf(s.message);
            if (isStep(bytes)) values.push_back(bytes[2]);
        }
        return values;
    }

    VirtualMidiDevices devices;
    int synthA = 0, synthB = 0;

private:
    std::mutex mutex;
    juce::String choice;
    Port* held = nullptr;
};

/** The switch's way to the outputs, as the Standalone's goes to the device manager and JUCE's
    MIDI outputs. */
class PortsOn : public TrackPorts
{
public:
    explicit PortsOn(Outputs& outputs)
        : to(outputs)
    {
    }
    juce::String chosen() override { return to.chosen(); }
    std::unique_ptr<TrackPorts::Port> open(const juce::String& identifier) override
    {
        return to.open(identifier);
    }
    void sendThrough(TrackPorts::Port* port) override { to.hand(static_cast<Outputs::Port*>(port)); }

private:
    Outputs& to;
};

/** The Standalone's processor with lane 1 stepping into the track, its blocks' MIDI sent on as
    the player sends it, counting the steps it played. */
class Sender : public TestProcessor
{
public:
    explicit Sender(Outputs& outputs)
        : TestProcessor(quiet())
        , to(outputs)
    {
        playSteppingLaneIntoTheTrack(*this);
    }

    using TestProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        TestProcessor::processBlock(audio, midi);
        for (const auto meta : midi)
            if (isStep(bytesOf(meta.getMessage()))) played.fetch_add(1);
        to.send(midi);
    }

    std::atomic<int> played{0};

private:
    Outputs& to;
};

/** What JUCE's Standalone puts between the device manager and the player: at a device's start
    the player gets the device manager's own port on the chosen output, and at its stop none. */
class Holder : public juce::AudioIODeviceCallback
{
public:
    Holder(juce::AudioProcessorPlayer& blockPlayer, Outputs& outputs)
        : player(blockPlayer)
        , to(outputs)
    {
    }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        player.audioDeviceAboutToStart(device);
        devicePort = to.open(to.chosen());
        to.hand(devicePort.get());
    }
    void audioDeviceStopped() override
    {
        to.hand(nullptr);
        devicePort = nullptr;
        player.audioDeviceStopped();
    }

private:
    juce::AudioProcessorPlayer& player;
    Outputs& to;
    std::unique_ptr<Outputs::Port> devicePort;
};

/** The Standalone with no audio device open, its output under "Options" chosen before it starts
    as a saved choice is. */
struct StandaloneApp
{
    StandaloneApp(Pace& pace, const juce::String& firstChoice)
    {
        outputs.choose(firstChoice);
        player.setProcessor(&proc);
        devices.addAudioCallback(&holder);
        clocks.emplace(devices, player, pace, nullptr, std::make_unique<PortsOn>(outputs));
    }
    ~StandaloneApp()
    {
        clocks.reset();
        devices.removeAudioCallback(&holder);
        player.setProcessor(nullptr);
    }

    Outputs outputs;
    Sender proc{outputs};
    juce::AudioProcessorPlayer player;
    FakeDeviceManager devices;
    Holder holder{player, outputs};
    std::optional<ClockSwitch> clocks;
};

/** The step values lane 1 plays from its `first` step on, `count` of them. */
std::vector<int> stepsFrom(int first, int count)
{
    std::vector<int> values;
    for (int k = first; k < first + count; ++k)
        values.push_back(stepValue(k));
    return values;
}
} // namespace

TEST(OwnClockTrackOutput, GoesToTheOutputChosenUnderOptionsAndFollowsTheChoice)
{
    SteppedPace pace;
    StandaloneApp s(pace, "Synth A");
    ASSERT_TRUE(s.clocks->ownClockRuns()) << "no audio device: the own clock plays";
    ASSERT_TRUE(pace.sleeping());

    struct Span
    {
        const char* choice; // under "Options" for the next half second; empty for none
        const char* what;
    };
    const Span spans[] = {
        {"Synth A", "the choice the Standalone started with, from the clock's first block"},
        {"Synth B", "a new choice takes the track at once"},
        {"", "no output: the track goes nowhere"},
        {"Synth A", "chosen again after none"},
    };
    int played = 0;
    std::vector<int> atA, atB; // what each output should have received so far
    for (const auto& span : spans)
    {
        SCOPED_TRACE(span.what);
        const juce::String choice(span.choice);
        s.outputs.choose(choice);
        s.clocks->check();
        ASSERT_TRUE(pace.advance(500.0));

        const int now = s.proc.played.load();
        ASSERT_GT(now, played) << "the lane kept playing";
        const auto steps = stepsFrom(played, now - played);
        if (choice == "Synth A") atA.insert(atA.end(), steps.begin(), steps.end());
        if (choice == "Synth B") atB.insert(atB.end(), steps.begin(), steps.end());
        played = now;

        // Every step of the span on the chosen output, none lost at the change, none elsewhere.
        EXPECT_EQ(s.outputs.stepsAt(s.outputs.synthA), atA);
        EXPECT_EQ(s.outputs.stepsAt(s.outputs.synthB), atB);
        // A synth is never held open once it is no longer chosen.
        EXPECT_EQ(s.outputs.devices.openPorts(s.outputs.synthA), choice == "Synth A" ? 1 : 0);
        EXPECT_EQ(s.outputs.devices.openPorts(s.outputs.synthB), choice == "Synth B" ? 1 : 0);
    }

    // Gone, the switch leaves the player no port of its own to send through.
    s.clocks.reset();
    EXPECT_FALSE(s.outputs.playerHoldsAPort());
    EXPECT_EQ(s.outputs.devices.openPorts(s.outputs.synthA), 0);
}

TEST(OwnClockTrackOutput, IsBackOnTheChosenOutputOnceADeviceHasComeAndGone)
{
    struct Case
    {
        const char* what;
        bool checkWhileTheDeviceRuns;
    };
    const Case cases[] = {
        {"the switch sees the device run", true},
        {"the device comes and goes between two checks", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SteppedPace pace;
        StandaloneApp s(pace, "Synth A");
        ASSERT_TRUE(pace.sleeping());
        ASSERT_TRUE(pace.advance(300.0));

        auto* device = s.devices.open(44100.0, 441);
        ASSERT_NE(device, nullptr);
        if (c.checkWhileTheDeviceRuns)
        {
            s.clocks->check();
            EXPECT_FALSE(s.clocks->ownClockRuns());
            EXPECT_EQ(s.outputs.devices.openPorts(s.outputs.synthA), 1)
                << "the device manager's port alone: the switch let go of its own";
        }
        for (int b = 0; b < 30; ++b)
            ASSERT_TRUE(device->runBlock());
        s.devices.closeAudioDevice();
        s.clocks->check();
        ASSERT_TRUE(s.clocks->ownClockRuns());
        ASSERT_TRUE(pace.sleeping());
        ASSERT_TRUE(pace.advance(500.0));

        // Before, under and after the device: every step on the synth, in order.
        const int played = s.proc.played.load();
        ASSERT_GT(played, 0);
        EXPECT_EQ(s.outputs.stepsAt(s.outputs.synthA), stepsFrom(0, played));
        EXPECT_TRUE(s.outputs.stepsAt(s.outputs.synthB).empty());
    }
}
