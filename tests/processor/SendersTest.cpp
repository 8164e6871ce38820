#include "ProcessorTestClock.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;

const juce::String kPort{"Talvane Port"};

/** Power-up base values, audio trigger Free, C4 = 72: the sixteen messages of a base send. */
std::vector<Bytes> powerUpBase(int nibble)
{
    const auto s = [nibble](int status) { return static_cast<juce::uint8>(status + nibble); };
    return {{s(0xE0), 0x00, 0x20}, {s(0xD0), 0x00},       {s(0xB0), 0x01, 0x00}, {s(0xB0), 0x02, 0x00},
            {s(0xB0), 0x04, 0x00}, {s(0xB0), 0x0B, 0x00}, {s(0xB0), 0x07, 0x7F}, {s(0xB0), 0x05, 0x3F},
            {s(0xB0), 0x10, 0x3F}, {s(0xB0), 0x11, 0x3F}, {s(0xB0), 0x12, 0x3F}, {s(0xB0), 0x13, 0x3F},
            {s(0x90), 0x48, 0x7F}, {s(0x80), 0x48, 0x00}, {s(0x90), 0x4A, 0x7F}, {s(0x80), 0x4A, 0x00}};
}

/** Runs one block and returns its messages, checking that they all sit at its first sample. */
std::vector<Bytes> nextBlock(OfflineRun& run)
{
    const auto start = run.position;
    std::vector<Bytes> out;
    for (const auto& h : run.block(256))
    {
        EXPECT_EQ(h.sample, start);
        out.push_back(h.bytes);
    }
    return out;
}

std::vector<Bytes> bytesOf(const std::vector<VirtualMidiDevices::Sent>& sent)
{
    std::vector<Bytes> out;
    for (const auto& s : sent)
        out.push_back(::bytesOf(s.message));
    return out;
}

/** A processor on a stopped host, on the fake clock, with one output device plugged in. */
struct Senders : ::testing::Test
{
    static TestSetup setup()
    {
        TestClock::now() = 50000.0;
        TestSetup s;
        s.clock = &TestClock::read;
        s.plugIn = [](VirtualMidiDevices& d) { d.plugOutput(kPort); };
        return s;
    }

    TestProcessor proc{setup()};
    const int device = 0;

    /** Routes to the device and waits until it has received `count` messages. */
    std::vector<Bytes> sentToDevice(size_t count)
    {
        EXPECT_TRUE(proc.midiDevices().waitForSent(device, count, 5000));
        return bytesOf(proc.midiDevices().sent(device));
    }
};
} // namespace

TEST_F(Senders, BaseValuesByteForByteOnBothRoutes)
{
    struct Case
    {
        int channel;
        std::vector<Bytes> expected;
    };
    auto onChannelOne = powerUpBase(0);
    onChannelOne.insert(onChannelOne.begin(), Bytes{0xCF, 0x00});
    const Case cases[] = {{16, powerUpBase(15)}, {1, onChannelOne}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channel);
        {
            TestProcessor fresh{setup()};
            fresh.settings().setChannel(c.channel);
            OfflineRun run(fresh);
            fresh.sendBase();
            EXPECT_EQ(nextBlock(run), c.expected);
            EXPECT_TRUE(run.block(256).empty());
        }
        {
            TestProcessor fresh{setup()};
            fresh.settings().setChannel(c.channel);
            chooseOutput(fresh, kPort);
            ASSERT_TRUE(fresh.output().midi().outOpen.load());
            fresh.sendBase();
            ASSERT_TRUE(fresh.midiDevices().waitForSent(0, c.expected.size(), 5000));
            EXPECT_EQ(bytesOf(fresh.midiDevices().sent(0)), c.expected);
        }
    }
}

TEST_F(Senders, BaseSendReadsTheCurrentValuesAndPostsItsNotice)
{
    setAsGesture(*proc.parameters().base(0), 64);        // pitch bend centre
    setAsGesture(*proc.parameters().base(6), 0);         // VCA bias
    setAsGesture(*proc.parameters().trigger().audio, 3); // Block both
    proc.settings().setC4(60);
    proc.settings().setChannel(99); // clamped to 16 where used: no channel move

    // No port open anywhere: the messages are lost but the notice still shows.
    {
        TestProcessor portless{setup()};
        portless.sendBase();
        EXPECT_EQ(portless.notices().latest(), "BASE VALUES SENT TO THE TALVANE");
        EXPECT_DOUBLE_EQ(portless.notices().shownUntil(), TestClock::now() + 4000.0);
    }

    chooseOutput(proc, kPort);
    proc.sendBase();
    const auto sent = sentToDevice(16);
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[0], (Bytes{0xEF, 0x00, 0x40}));
    EXPECT_EQ(sent[6], (Bytes{0xBF, 0x07, 0x00}));
    EXPECT_EQ(sent[12], (Bytes{0x9F, 61, 127}));
    EXPECT_EQ(sent[13], (Bytes{0x8F, 61, 0}));
    EXPECT_EQ(sent[14], (Bytes{0x9F, 63, 127}));
    EXPECT_EQ(sent[15], (Bytes{0x8F, 63, 0}));
}

TEST_F(Senders, BaseChangeSendsTheNewValueOnceOnTheCurrentChannel)
{
    struct Case
    {
        int control, value, channel;
        Bytes expected;
    };
    const Case cases[] = {
        {4, 90, 3, {0xB2, 0x04, 0x5A}},   // FM Depth
        {0, 64, 1, {0xE0, 0x00, 0x40}},   // F1 Cutoff: pitch bend centre
        {0, 127, 16, {0xEF, 0x00, 0x7F}}, // top of the pitch bend range
        {1, 100, 16, {0xDF, 0x64}},       // F1 Resonance: channel pressure
        {3, 11, 0, {0xB0, 0x02, 0x0B}},   // channel below 1 is clamped to 1
        {11, 5, 17, {0xBF, 0x13, 0x05}},  // channel above 16 is clamped to 16
    };

    OfflineRun run(proc);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control);
        proc.settings().setChannel(c.channel);
        setAsGesture(*proc.parameters().base(c.control), c.value);
        proc.housekeeping().tick();
        EXPECT_EQ(nextBlock(run), (std::vector<Bytes>{c.expected}));
        proc.housekeeping().tick(); // no further change, nothing more
        EXPECT_TRUE(run.block(256).empty());
    }

    // Moved and moved back between two ticks: no message.
    const int before = proc.parameters().base(5)->get();
    setAsGesture(*proc.parameters().base(5), before + 1);
    setAsGesture(*proc.parameters().base(5), before);
    proc.housekeeping().tick();
    EXPECT_TRUE(run.block(256).empty());
}

TEST_F(Senders, AnUndoneOrRedoneBaseValueReachesTheUnit)
{
    OfflineRun run(proc);
    proc.settings().setChannel(16);
    setAsGesture(*proc.parameters().base(4), 90); // FM Depth
    proc.housekeeping().tick();
    ASSERT_EQ(nextBlock(run), (std::vector<Bytes>{{0xBF, 0x04, 90}}));

    ASSERT_TRUE(proc.history().undo());
    proc.housekeeping().tick();
    EXPECT_EQ(nextBlock(run), (std::vector<Bytes>{{0xBF, 0x04, 0}}));
    ASSERT_TRUE(proc.history().redo());
    proc.housekeeping().tick();
    EXPECT_EQ(nextBlock(run), (std::vector<Bytes>{{0xBF, 0x04, 90}}));
}

TEST_F(Senders, WhileLanesPlayTheirControlsKeepTheLanesValues)
{
    // A base value sent to a control a playing lane holds would stand until the lane's next
    // step: base sends leave such controls alone, while a value that still reaches the unit
    // from outside the lanes makes the lane send its own again at its next step.
    struct Case
    {
        const char* what;
        std::function<void(TalvaneSeqProcessor&)> send;
        std::vector<Heard> cutoff; // F2 Cutoff (CC 1) messages after the send
        int otherControls;         // messages for the other eleven controls
    };
    const Case cases[] = {
        {"its base changed",
         [](TalvaneSeqProcessor& p)
         {
             setAsGesture(*p.parameters().base(2), 10);
             p.housekeeping().tick();
         },
         {},
         0},
        {"send base", [](TalvaneSeqProcessor& p) { p.sendBase(); }, {}, 11},
        {"Auto-send once the output is usable",
         [](TalvaneSeqProcessor& p)
         {
             p.housekeeping().tick(); // the host track is usable from now on: the send is due shortly
             TestClock::now() += 2000.0;
             p.housekeeping().tick();
         },
         {},
         11},
        {"another control's base changed",
         [](TalvaneSeqProcessor& p)
         {
             setAsGesture(*p.parameters().base(4), 90);
             p.housekeeping().tick();
         },
         {},
         1},
        {"a value sent from outside the lanes",
         [](TalvaneSeqProcessor& p)
         { p.output().send(tvq::controlValue(2, 10, p.settings().channel()), 0.0); },
         {{12800, {0xBF, 0x01, 10}}, {18000, {0xBF, 0x01, 64}}},
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestProcessor p{setup()};
        setAsGesture(*p.parameters().lane(0).target, 2); // F2 Cutoff, steady 64 every sixteenth
        setAsGesture(*p.parameters().lane(0).rate, 2);
        for (auto* step : p.parameters().lane(0).step)
            setAsGesture(*step, 65);
        for (int l = 1; l < 4; ++l)
            setAsGesture(*p.parameters().lane(l).on, 0);
        p.housekeeping().tick(); // the watches take in the setup
        OfflineRun run(p);
        const auto isCutoff = [](const Heard& h)
        { return h.bytes.size() == 3 && h.bytes[0] == 0xBF && h.bytes[1] == 0x01; };
        const auto isControl = [](const Heard& h)
        { return h.bytes[0] >= 0xB0 && h.bytes[0] < 0xF0 && (h.bytes[0] & 0xF0) != 0xC0; };
        auto cutoff = [&](const std::vector<Heard>& heard)
        {
            std::vector<Heard> kept;
            for (const auto& h : heard)
                if (isCutoff(h)) kept.push_back(h);
            return kept;
        };
        ASSERT_EQ(cutoff(run.play(12800, 512)), (std::vector<Heard>{{0, {0xBF, 0x01, 64}}}));

        c.send(p);
        const auto heard = run.play(12800, 512, 120.0, 12800 / 24000.0);
        EXPECT_EQ(cutoff(heard), c.cutoff);
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                                [&](const Heard& h) { return isControl(h) && !isCutoff(h); }),
                  c.otherControls);
    }
}

TEST_F(Senders, BaseValuesGoOutWhenNoLanePlaysTheirControl)
{
    // Stopped, a lane holds nothing: send base reaches every control, the lane's own included.
    OfflineRun run(proc);
    setAsGesture(*proc.parameters().lane(0).target, 2);
    for (auto* step : proc.parameters().lane(0).step)
        setAsGesture(*step, 65);
    run.play(12800, 512);
    run.head.stop();
    run.block(256); // the stop
    proc.sendBase();
    EXPECT_EQ(nextBlock(run), powerUpBase(15));
}

TEST_F(Senders, AudioTriggerChangeSendsTheModeNotes)
{
    struct Case
    {
        int mode, c4, channel;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {2, 60, 16, {{0x9F, 60, 127}, {0x8F, 60, 0}, {0x9F, 63, 127}, {0x8F, 63, 0}}}, // Block AR
        {1, 72, 2, {{0x91, 73, 127}, {0x81, 73, 0}, {0x91, 74, 127}, {0x81, 74, 0}}},  // Block ADSR
        {3, 72, 16, {{0x9F, 73, 127}, {0x8F, 73, 0}, {0x9F, 75, 127}, {0x8F, 75, 0}}}, // Block both
        {0, 60, 5, {{0x94, 60, 127}, {0x84, 60, 0}, {0x94, 62, 127}, {0x84, 62, 0}}},  // Free
    };

    OfflineRun run(proc);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        proc.settings().setC4(c.c4);
        proc.settings().setChannel(c.channel);
        setAsGesture(*proc.parameters().trigger().audio, c.mode);
        proc.housekeeping().tick();
        EXPECT_EQ(nextBlock(run), c.expected);
        proc.housekeeping().tick();
        EXPECT_TRUE(run.block(256).empty());
    }
}

TEST_F(Senders, HostTrackQueueHoldsAtMost512UntilTheNextBlock)
{
    OfflineRun run(proc);
    std::vector<Bytes> expected;
    for (int i = 0; i < 600; ++i)
    {
        const auto out = tvq::noteOn(i % 128, 1 + i / 128);
        proc.output().send(out, 0.0);
        if (i < 512) expected.push_back(Bytes(out.data, out.data + out.size));
    }
    EXPECT_EQ(nextBlock(run), expected);

    // Drained: the queue takes messages again.
    proc.output().send(tvq::noteOff(1, 1), 0.0);
    EXPECT_EQ(nextBlock(run), (std::vector<Bytes>{{0x80, 1, 0}}));
}

TEST_F(Senders, TestTriggerNoteOffDueTwentyMsLater)
{
    const double start = TestClock::now();
    const auto on = tvq::noteOn(78, 16);
    const auto off = tvq::noteOff(78, 16);

    // Host track: both at sample 0 of the next block; the due time is not used there.
    {
        OfflineRun run(proc);
        proc.output().send(on, 0.0);
        proc.output().send(off, start + 20.0);
        EXPECT_EQ(nextBlock(run), (std::vector<Bytes>{{0x9F, 78, 127}, {0x8F, 78, 0}}));
    }

    // Hardware port: the note-off leaves only when the clock reaches its due time.
    chooseOutput(proc, kPort);
    proc.output().send(on, 0.0);
    proc.output().send(off, start + 20.0);
    ASSERT_TRUE(proc.midiDevices().waitForSent(device, 1, 5000));
    TestClock::now() = start + 19.9;
    juce::Thread::sleep(20); // gives the sender the chance to go early
    TestClock::now() = start + 20.0;
    ASSERT_TRUE(proc.midiDevices().waitForSent(device, 2, 5000));

    const auto sent = proc.midiDevices().sent(device);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bytesOf(sent), (std::vector<Bytes>{{0x9F, 78, 127}, {0x8F, 78, 0}}));
    EXPECT_DOUBLE_EQ(sent[0].ms, start);
    EXPECT_DOUBLE_EQ(sent[1].ms, start + 20.0);
}
