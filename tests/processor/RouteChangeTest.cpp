#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;

const juce::String kPortA{"Port A"};
const juce::String kPortB{"Port B"};
const Bytes kNoteOn{0x9F, 78, 127}; // the first pad, F#4 with C4 = 72
const Bytes kNoteOff{0x8F, 78, 0};

std::vector<Bytes> bytesSent(const VirtualMidiDevices& devices, int output)
{
    std::vector<Bytes> out;
    for (const auto& s : devices.sent(output))
        out.push_back(bytesOf(s.message));
    return out;
}

std::vector<Bytes> bytesHeard(const std::vector<Heard>& heard)
{
    std::vector<Bytes> out;
    for (const auto& h : heard)
        out.push_back(h.bytes);
    return out;
}

/** Only the trigger row plays, its first pad firing F#4 at the start of every bar; "Port A"
    and "Port B" are plugged in (ids 0 and 1). Each case builds its own, so no note owed by one
    case reaches the next. */
struct Rig
{
    static TestSetup twoPorts()
    {
        TestSetup s;
        s.plugIn = [](VirtualMidiDevices& d)
        {
            d.plugOutput(kPortA);
            d.plugOutput(kPortB);
        };
        return s;
    }

    TestProcessor proc{twoPorts()};
    OfflineRun run{proc}; // chooses the host track

    Rig()
    {
        for (auto& lane : proc.parameters().lanes())
            setAsGesture(*lane.on, 0);
        setAsGesture(*proc.parameters().trigger().pad[0], 1);
    }

    VirtualMidiDevices& devices() { return proc.midiDevices(); }

    /** One 256-sample block with the host playing on from where the last one ended. */
    std::vector<Heard> playOn()
    {
        run.head.play(120.0, static_cast<double>(run.position) / 24000.0);
        return run.block(256);
    }
};
} // namespace

TEST(RouteChange, ANoteStartedOnTheHostTrackEndsThere)
{
    const juce::String others[] = {kPortA, "Not Plugged In", {}};
    for (const auto& other : others)
    {
        SCOPED_TRACE(other);
        Rig rig;
        EXPECT_EQ(bytesHeard(rig.playOn()), std::vector<Bytes>{kNoteOn});

        // The output moves before the note's 20 ms are up: its note-off still goes to the track,
        // at the start of the next block, and only once.
        chooseOutput(rig.proc, other);
        const auto next = rig.playOn();
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0], (Heard{rig.run.position - 256, kNoteOff}));
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(rig.playOn().empty());
    }
}

TEST(RouteChange, ANoteStartedOnAPortEndsThereBeforeThePortGoes)
{
    const juce::String others[] = {kPortB, kHostTrack, {}, kPortA};
    for (const auto& other : others)
    {
        SCOPED_TRACE(other);
        Rig rig;
        chooseOutput(rig.proc, kPortA);
        EXPECT_TRUE(rig.playOn().empty());
        ASSERT_TRUE(rig.devices().waitForSent(0, 1, 5000));

        // Chosen before the note-off is due: port A gets it as it is let go.
        chooseOutput(rig.proc, other);
        EXPECT_EQ(bytesSent(rig.devices(), 0), (std::vector<Bytes>{kNoteOn, kNoteOff}));
    }
}

TEST(RouteChange, MessagesLeftForTheHostTrackNeverPlayThereLater)
{
    Rig rig;
    rig.run.head.stop();
    rig.proc.output().send(tvq::controlValue(4, 90, 16), 0.0);
    rig.proc.sendBase();

    // The host ran no block before the output moved to a port: what was queued for the track is
    // gone, and choosing the track again, however much later, finds nothing stale.
    chooseOutput(rig.proc, kPortA);
    rig.proc.output().chooseHostTrack();
    EXPECT_TRUE(rig.run.block(256).empty());

    // What is sent for the track now still arrives.
    rig.proc.output().send(tvq::controlValue(4, 91, 16), 0.0);
    EXPECT_EQ(bytesHeard(rig.run.block(256)), (std::vector<Bytes>{{0xBF, 0x04, 91}}));
}

TEST(RouteChange, LanesPlayTheirValuesAgainOnTheNewRoute)
{
    // A lane holding one value sent it on the old route only: the unit behind the new route
    // must hear it at the lane's next step.
    TestSetup setup;
    setup.runSender = false;
    setup.plugIn = [](VirtualMidiDevices& d) { d.plugOutput("Talvane MIDI"); };
    TestProcessor proc(setup);
    OfflineRun run(proc, 48000.0, 512);
    chooseOutput(proc, "Talvane MIDI");
    for (size_t l = 1; l < proc.parameters().lanes().size(); ++l)
        setAsGesture(*proc.parameters().lane(l).on, 0);
    setAsGesture(*proc.parameters().trigger().on, 0);
    auto& lane = proc.parameters().lane(0);
    setAsGesture(*lane.on, 1);
    for (auto* step : lane.step)
        setAsGesture(*step, 65);
    proc.settings().setLfoRestart(tvq::LfoRestart::off);

    double ppq = 0.0;
    const auto playFor = [&](int blocks)
    {
        std::vector<Heard> heard;
        for (int b = 0; b < blocks; ++b, ppq += 512.0 / 24000.0)
        {
            run.head.play(120.0, ppq);
            for (auto& h : run.block(512))
                heard.push_back(h);
        }
        return heard;
    };
    playFor(40); // the lane's value went to the device

    proc.output().chooseHostTrack();
    const auto heard = playFor(40);
    const auto isLaneValue = [](const Heard& h)
    {
        const int kind = h.bytes.empty() ? 0 : (h.bytes[0] & 0xF0);
        return kind == 0xE0 || kind == 0xD0 || kind == 0xB0;
    };
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), isLaneValue), 1) << "once, then repeats are skipped";
}
