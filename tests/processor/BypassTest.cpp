#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

const Bytes kNoteOn{0x9F, 78, 127}; // the first pad, F#4 with C4 = 72
const Bytes kNoteOff{0x8F, 78, 0};
const Bytes kStep{0xBF, 0x01, 10};      // lane 1's first step on F2 Cutoff
const Bytes kBackToBase{0xBF, 0x01, 0}; // F2 Cutoff's base value

Bytes outBytes(const tvq::Out& out)
{
    return Bytes(out.data, out.data + out.size);
}

/** Lane 1 plays F2 Cutoff on every 1/16 step and the first pad fires; the sender does not run,
    so what the hardware route posts stays in the ring. */
struct Bypass : ::testing::Test
{
    static TestSetup withoutSender()
    {
        TestSetup s;
        s.runSender = false;
        return s;
    }

    TestProcessor proc{withoutSender()};
    OfflineRun run{proc};

    void SetUp() override
    {
        setAsGesture(*proc.parameters().lane(0).target, 2);
        setAsGesture(*proc.parameters().lane(0).rate, 2);
        for (int k = 0; k < 16; ++k)
            setAsGesture(*proc.parameters().lane(0).step[static_cast<size_t>(k)], 11 + k);
        for (int l = 1; l < 4; ++l)
            setAsGesture(*proc.parameters().lane(l).on, 0);
        setAsGesture(*proc.parameters().trigger().pad[0], 1);
    }

    /** One block as the host runs it, with a note coming in from the host; returns what went
        out on either route: the track's messages, then what was posted to the port. */
    std::vector<Bytes> block(bool bypassed, int numSamples = 256)
    {
        run.audio.setSize(2, numSamples, false, false, true);
        run.midi.clear();
        run.midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        if (bypassed)
            proc.processBlockBypassed(run.audio, run.midi);
        else
            proc.processBlock(run.audio, run.midi);
        run.position += numSamples;

        std::vector<Bytes> out;
        for (const auto meta : run.midi)
            out.push_back(bytesOf(meta.getMessage()));
        MidiOut::Timed posted;
        while (proc.output().midi().pop(posted))
            out.push_back(outBytes(posted.msg));
        return out;
    }

    /** The host keeps its transport rolling whether or not it bypasses the plug-in. */
    void hostPlaysOn() { run.head.play(120.0, static_cast<double>(run.position) / 24000.0); }
};
} // namespace

TEST_F(Bypass, StopsOnceAsWhenTheHostStopsAndLetsNoIncomingMidiThrough)
{
    struct Case
    {
        const char* what;
        juce::String output;
        bool returnToBase;
        std::vector<Bytes> atBypass;
    };
    const Case cases[] = {
        {"host track, back to base", kHostTrack, true, {kNoteOff, kBackToBase}},
        {"host track, lanes hold", kHostTrack, false, {kNoteOff}},
        {"hardware port, back to base", "Some Interface", true, {kNoteOff, kBackToBase}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        proc.prepareToPlay(48000.0, 4096);
        run.position = 0;
        chooseOutput(proc, c.output);
        proc.settings().setReturnToBase(c.returnToBase);

        hostPlaysOn();
        EXPECT_EQ(block(false), (std::vector<Bytes>{kStep, kNoteOn}));
        EXPECT_TRUE(proc.playState().playing());

        // Bypassed while the host plays on: the owed note-off goes at once, as at a stop.
        hostPlaysOn();
        EXPECT_EQ(block(true), c.atBypass);
        EXPECT_FALSE(proc.playState().playing());
        for (int row = 0; row < tvq::kRows; ++row)
            EXPECT_EQ(proc.playState().playingStep(row), 0);

        // Only once: later bypassed blocks carry nothing, however far the host plays.
        for (int i = 0; i < 40; ++i)
        {
            hostPlaysOn();
            EXPECT_TRUE(block(true).empty());
        }

        // Back from bypass: the sequencer starts again where the host is.
        run.head.play(120.0, 1.0); // lane step 5; the trigger row's step 3 has no pad on
        EXPECT_EQ(block(false), (std::vector<Bytes>{{0xBF, 0x01, 14}}));
        EXPECT_TRUE(proc.playState().playing());
    }
}

TEST_F(Bypass, QueuedMessagesStillReachTheHostTrack)
{
    run.head.stop();
    EXPECT_TRUE(block(true).empty());

    proc.output().send(tvq::controlValue(4, 90, 3), 0.0);
    proc.output().send(tvq::noteOn(60, 3), 0.0);
    proc.output().send(tvq::noteOff(60, 3), 0.0);
    EXPECT_EQ(block(true), (std::vector<Bytes>{{0xB2, 0x04, 0x5A}, {0x92, 60, 127}, {0x82, 60, 0}}));
    EXPECT_TRUE((proc.output().queuedForTrack() == 0));
}
