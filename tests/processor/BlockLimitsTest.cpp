#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Bytes = std::vector<juce::uint8>;

/** The first pad fires F#4 at the start of every bar and nothing else plays; the sender does
    not run, so what the hardware route posts stays in the ring. */
double& fakeNow()
{
    static double ms = 0.0;
    return ms;
}

struct FirstPad
{
    static TestSetup withoutSender()
    {
        TestSetup s;
        s.runSender = false;
        s.clock = [] { return fakeNow(); };
        return s;
    }

    TestProcessor proc{withoutSender()};
    OfflineRun run{proc}; // 48 kHz, the host track

    FirstPad()
    {
        for (auto& lane : proc.parameters().lanes())
            setAsGesture(*lane.on, 0);
        setAsGesture(*proc.parameters().trigger().pad[0], 1);
    }
};

} // namespace

TEST(BlockLimits, ARateNoInterfaceRunsAtNeverPutsDueTimesFarAhead)
{
    const double rates[] = {0.0, 0.5, 999.0, -48000.0, 2.0e7, std::numeric_limits<double>::quiet_NaN()};
    for (const double rate : rates)
    {
        SCOPED_TRACE(rate);
        FirstPad rig;
        auto& proc = rig.proc;
        auto& run = rig.run;
        chooseOutput(proc, "Some Interface");
        fakeNow() = 1000.0;
        run.head.play(120.0, 0.0);
        run.block(256);
        MidiOut::Timed posted;
        ASSERT_TRUE(proc.output().midi().pop(posted));
        EXPECT_EQ(Bytes(posted.msg.data, posted.msg.data + posted.msg.size), (Bytes{0x9F, 78, 127}));

        // The host gives a rate no interface runs at: the engine stands still, but the note-off
        // it owes still goes out, due about one block from now.
        proc.prepareToPlay(rate, 512);
        run.block(256);
        ASSERT_TRUE(proc.output().midi().pop(posted));
        EXPECT_EQ(Bytes(posted.msg.data, posted.msg.data + posted.msg.size), (Bytes{0x8F, 78, 0}));
        EXPECT_GE(posted.ms, 1000.0);
        EXPECT_LT(posted.ms, 1010.0);
        EXPECT_FALSE(proc.output().midi().pop(posted));

        // Nothing waits behind it once the rate is sane again.
        proc.prepareToPlay(48000.0, 512);
        run.head.play(120.0, 0.0);
        run.block(256);
        ASSERT_TRUE(proc.output().midi().pop(posted));
        EXPECT_NEAR(posted.ms, 1000.0 + 256.0 / 48.0, 1e-9);
    }
}

TEST(BlockLimits, ABlockWithoutSamplesChangesNothing)
{
    FirstPad rig;
    auto& proc = rig.proc;
    auto& run = rig.run;
    run.head.play(120.0, 0.0);
    ASSERT_EQ(run.block(256).size(), 1u);
    ASSERT_TRUE(proc.playState().playing());
    ASSERT_EQ(proc.playState().playingStep(4), 1);

    proc.output().send(tvq::controlValue(4, 90, 3), 0.0);
    proc.output().send(tvq::noteOn(60, 3), 0.0);

    // A host that stops and hands over an empty block: the queue, the engine and the published
    // state all wait for a block with room. Nor does the host's own MIDI get through.
    for (const bool bypassed : {false, true})
    {
        SCOPED_TRACE(bypassed);
        run.head.stop();
        run.audio.setSize(2, 0);
        run.midi.addEvent(juce::MidiMessage::noteOn(1, 64, 1.0f), 0);
        if (bypassed)
            proc.processBlockBypassed(run.audio, run.midi);
        else
            proc.processBlock(run.audio, run.midi);
        EXPECT_TRUE(run.midi.isEmpty());
        EXPECT_EQ(static_cast<size_t>(proc.output().queuedForTrack()), 2u);
        EXPECT_TRUE(proc.playState().playing());
        EXPECT_EQ(proc.playState().playingStep(4), 1);
    }

    // The next real block delivers the queue and runs the stop with its owed note-off.
    const auto heard = run.block(256);
    std::vector<Bytes> bytes;
    for (const auto& h : heard)
        bytes.push_back(h.bytes);
    EXPECT_EQ(bytes, (std::vector<Bytes>{{0xB2, 0x04, 0x5A}, {0x92, 60, 127}, {0x8F, 78, 0}}));
    EXPECT_FALSE(proc.playState().playing());
}
