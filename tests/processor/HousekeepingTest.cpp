#include "ProcessorTestClock.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
const juce::String kPort{"Talvane Port"};
const juce::String kInput{"Talvane Out"};
const juce::String kNotFound{"MIDI INTERFACE NOT FOUND: TALVANE PORT. PLUG IT IN, IT RECONNECTS BY ITSELF"};
const juce::String kPickPort{"PICK THE PORT GOING TO THE TALVANE'S MIDI IN: SETTINGS"};

constexpr double kStart = 100000.0;

/** A processor on the fake clock whose timer the test drives tick by tick. The output device
    is plugged in as id 0, the input as id 0. */
struct Housekeeping : ::testing::Test
{
    static TestSetup setup()
    {
        TestClock::now() = kStart;
        TestSetup s;
        s.clock = &TestClock::read;
        s.plugIn = [](VirtualMidiDevices& d)
        {
            d.plugOutput(kPort);
            d.plugInput(kInput);
        };
        return s;
    }

    TestProcessor proc{setup()};

    VirtualMidiDevices& devices() { return proc.midiDevices(); }

    /** Ticks every 10 ms up to and including `until`; returns the times sendBase() ran. */
    std::vector<double> runUntil(double until)
    {
        std::vector<double> sends;
        while (TestClock::now() + 10.0 <= until + 1e-9)
        {
            TestClock::now() += 10.0;
            const double noticeBefore = proc.noticeUntil;
            proc.tick();
            if (proc.noticeUntil != noticeBefore && proc.notice == "BASE VALUES SENT TO THE TALVANE")
                sends.push_back(proc.noticeUntil - 4000.0);
        }
        return sends;
    }
};
} // namespace

TEST_F(Housekeeping, WatchesTheBaseValuesThenTheAudioTriggerThenTheLengths)
{
    std::vector<juce::RangedAudioParameter*> expected(proc.base.begin(), proc.base.end());
    expected.push_back(proc.trig.audio);
    for (auto& lane : proc.lanes)
        expected.push_back(lane.len);
    expected.push_back(proc.trig.len);

    std::vector<juce::RangedAudioParameter*> watched;
    for (const auto& w : proc.watches)
        watched.push_back(w.parameter);
    EXPECT_EQ(watched, expected);
}

TEST_F(Housekeeping, WatchesFireOncePerChangeInRegistrationOrder)
{
    std::vector<std::tuple<int, int, int>> calls; // watch, previous, current
    auto* glide = proc.lanes[0].glide;
    auto* dir = proc.lanes[1].dir;
    setAsGesture(*glide, 100);
    proc.watch(glide, [&](int p, int c) { calls.emplace_back(0, p, c); });
    proc.watch(dir, [&](int p, int c) { calls.emplace_back(1, p, c); });

    struct Step
    {
        int glide, dir;
        std::vector<std::tuple<int, int, int>> expected;
    };
    const Step steps[] = {
        {100, 0, {}},                         // registering fires nothing
        {250, 0, {{0, 100, 250}}},            // one change, one call
        {250, 0, {}},                         // no change since
        {300, 3, {{0, 250, 300}, {1, 0, 3}}}, // both, in registration order
    };
    for (const auto& s : steps)
    {
        calls.clear();
        setAsGesture(*glide, s.glide);
        setAsGesture(*dir, s.dir);
        proc.tick();
        EXPECT_EQ(calls, s.expected);
    }

    // Moved and moved back between two ticks: nothing.
    calls.clear();
    setAsGesture(*glide, 999);
    setAsGesture(*glide, 300);
    proc.tick();
    EXPECT_TRUE(calls.empty());

    // The stored value is updated before the callback, so a callback that moves its own
    // parameter is seen as one more change at the next tick, not as a loop.
    proc.watch(proc.lanes[2].hits,
               [&](int, int c)
               {
                   if (c == 5) setAsGesture(*proc.lanes[2].hits, 6);
               });
    setAsGesture(*proc.lanes[2].hits, 5);
    proc.tick();
    EXPECT_EQ(proc.lanes[2].hits->get(), 6);
    proc.tick();
    EXPECT_EQ(proc.lanes[2].hits->get(), 6);
}

TEST_F(Housekeeping, ConstructionSchedulesBaseValuesAndTheFirstUsableTickReschedules)
{
    EXPECT_DOUBLE_EQ(proc.sendBaseAt, kStart + 1500.0);
    proc.setOutputPort(kPort);
    // The first usable tick replaces the construction schedule by 500 ms from then.
    const auto sends = runUntil(kStart + 2500.0);
    EXPECT_EQ(sends, (std::vector<double>{kStart + 510.0}));
    ASSERT_TRUE(devices().waitForSent(0, 16, 5000));
}

TEST_F(Housekeeping, UnplugAndReplugWithAutoSend)
{
    struct Case
    {
        bool autoSend;
    };
    for (const auto c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.autoSend);
        TestProcessor p{setup()};
        auto& d = p.midiDevices();
        p.setOutputPort(kPort);
        setAsGesture(*p.autosend, c.autoSend ? 1 : 0);
        auto runTo = [&](double until)
        {
            std::vector<double> sends;
            while (TestClock::now() + 10.0 <= until + 1e-9)
            {
                TestClock::now() += 10.0;
                const double before = p.noticeUntil;
                p.tick();
                if (p.noticeUntil != before) sends.push_back(p.noticeUntil - 4000.0);
            }
            return sends;
        };

        // Connected. With Auto-send off only the construction schedule (1500 ms) goes out.
        const auto first = runTo(kStart + 3000.0);
        EXPECT_EQ(first, (std::vector<double>{c.autoSend ? kStart + 510.0 : kStart + 1500.0}));
        EXPECT_TRUE(p.warning().isEmpty());

        // Unplugged just after the check at 2010: noticed by the check at 4010, not before.
        ASSERT_TRUE(d.unplugOutput(kPort));
        EXPECT_TRUE(runTo(kStart + 4000.0).empty());
        EXPECT_TRUE(p.midiOut.outOpen.load());
        EXPECT_TRUE(runTo(kStart + 4010.0).empty());
        EXPECT_FALSE(p.midiOut.outOpen.load());
        EXPECT_TRUE(p.outMissing);
        EXPECT_EQ(p.warning(), kNotFound);
        EXPECT_EQ(d.openPorts(0), 0);

        // Still missing at the next checks; plugged back, the check at 8010 reopens it.
        EXPECT_TRUE(runTo(kStart + 7000.0).empty());
        EXPECT_EQ(p.warning(), kNotFound);
        const int again = d.plugOutput(kPort);
        EXPECT_TRUE(runTo(kStart + 8010.0).empty());
        EXPECT_TRUE(p.midiOut.outOpen.load());
        EXPECT_TRUE(p.warning().isEmpty());
        EXPECT_EQ(d.openPorts(again), 1);

        // 500 ms after the tick that finds it back, with Auto-send on; nothing with it off.
        const auto after = runTo(kStart + 10000.0);
        if (c.autoSend)
        {
            EXPECT_EQ(after, (std::vector<double>{kStart + 8520.0}));
            EXPECT_TRUE(d.waitForSent(again, 16, 5000));
        }
        else
        {
            EXPECT_TRUE(after.empty());
        }
    }
}

TEST_F(Housekeeping, HostTrackTransitions)
{
    // Nothing open, then the host track: no warning, base values 500 ms later into the track.
    {
        TestProcessor p{setup()};
        OfflineRun run(p); // chooses the host track
        EXPECT_TRUE(p.warning().isEmpty());
        p.tick();
        EXPECT_DOUBLE_EQ(p.sendBaseAt, TestClock::now() + 500.0);
        TestClock::now() += 490.0;
        p.tick();
        EXPECT_TRUE(run.block(256).empty());
        TestClock::now() += 10.0;
        p.tick();
        EXPECT_EQ(run.block(256).size(), 16u);
    }

    // A device port open, then the host track: the port closes at once, nothing is scheduled.
    {
        TestProcessor p{setup()};
        p.setOutputPort(kPort);
        p.tick();
        TestClock::now() += 500.0;
        p.tick(); // the base send of the port's arrival
        EXPECT_EQ(p.sendBaseAt, 0.0);

        p.setOutputPort(TalvaneSeqProcessor::trackPort);
        EXPECT_FALSE(p.midiOut.outOpen.load());
        EXPECT_EQ(p.midiDevices().openPorts(0), 0);
        EXPECT_TRUE(p.toTrack.load());
        p.tick();
        EXPECT_EQ(p.sendBaseAt, 0.0);

        // And back to a device that opens at once: still no transition.
        p.setOutputPort(kPort);
        p.tick();
        EXPECT_EQ(p.sendBaseAt, 0.0);
        EXPECT_FALSE(p.toTrack.load());

        // Nothing chosen: closed, the warning asks for a port; the host track again is a transition.
        p.setOutputPort({});
        EXPECT_FALSE(p.midiOut.outOpen.load());
        EXPECT_EQ(p.warning(), kPickPort);
        p.tick();
        EXPECT_FALSE(p.portUp);
        p.setOutputPort(TalvaneSeqProcessor::trackPort);
        p.tick();
        EXPECT_DOUBLE_EQ(p.sendBaseAt, TestClock::now() + 500.0);
    }
}

TEST_F(Housekeeping, HeardOctaveSetsC4OnceWithItsNotice)
{
    proc.setInputPort(kInput);
    ASSERT_TRUE(proc.midiOut.inOpen.load());
    const auto hear = [&](int note)
    {
        devices().deliver(kInput, juce::MidiMessage::noteOn(16, note, static_cast<juce::uint8>(100)));
        ASSERT_TRUE(devices().waitUntilDelivered(5000));
    };

    struct Case
    {
        int c4Before, note, c4After;
        bool notice;
    };
    const Case cases[] = {
        {60, 78, 72, true},
        {72, 82, 72, false}, // already 72: nothing happens
        {72, 66, 60, true},
        {60, 70, 60, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.note);
        proc.c4 = c.c4Before;
        proc.notice = {};
        proc.noticeUntil = 0.0;
        TestClock::now() += 10.0;
        hear(c.note);
        proc.tick();
        EXPECT_EQ(proc.c4.load(), c.c4After);
        EXPECT_EQ(proc.midiOut.heardC4.load(), 0);
        if (c.notice)
        {
            EXPECT_EQ(proc.notice, "HEARD THE TALVANE: TRIGGER NOTES SET TO C4 = " + juce::String(c.c4After));
            EXPECT_DOUBLE_EQ(proc.noticeUntil, TestClock::now() + 6000.0);
            EXPECT_EQ(proc.settings->getIntValue("c4"), c.c4After);
        }
        else
        {
            EXPECT_TRUE(proc.notice.isEmpty());
            EXPECT_EQ(proc.noticeUntil, 0.0);
        }
    }
}

TEST_F(Housekeeping, PortCheckComparesNamesExactly)
{
    struct Case
    {
        const char* name;
        juce::StringArray listed;
        bool missing;
    };
    const Case cases[] = {
        {"Talvane Port", {"Other", "Talvane Port"}, false},
        {"talvane port", {"Talvane Port"}, true},
        {"Talvane Port", {"Talvane Port "}, true},
        {"Talvane Port", {"Talvane Port 2"}, true},
        {"Talvane Port", {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSetup s = setup();
        s.plugIn = [&c](VirtualMidiDevices& d)
        {
            for (const auto& n : c.listed)
                d.plugOutput(n);
        };
        TestProcessor p{s};
        p.setOutputPort(c.name);
        EXPECT_EQ(p.midiOut.outOpen.load(), !c.missing);
        p.tick();
        EXPECT_EQ(p.outMissing, c.missing);
        EXPECT_EQ(p.midiOut.outOpen.load(), !c.missing);
        EXPECT_EQ(p.warning().isNotEmpty(), c.missing);
        if (c.missing)
        {
            EXPECT_EQ(p.warning(), "MIDI INTERFACE NOT FOUND: " + juce::String(c.name).toUpperCase() +
                                       ". PLUG IT IN, IT RECONNECTS BY ITSELF");
        }
    }
}

TEST_F(Housekeeping, ListedPortThatRefusesIsRetriedWithoutWarning)
{
    devices().setRefuses(kPort, true);
    proc.setOutputPort(kPort);
    EXPECT_EQ(proc.warning(), kNotFound); // the setter's own open failed
    proc.tick();
    EXPECT_TRUE(proc.warning().isEmpty()); // listed, so not missing
    EXPECT_FALSE(proc.midiOut.outOpen.load());

    devices().setRefuses(kPort, false);
    runUntil(kStart + 1990.0);
    EXPECT_FALSE(proc.midiOut.outOpen.load());
    runUntil(kStart + 2000.0);
    EXPECT_TRUE(proc.midiOut.outOpen.load());
    EXPECT_TRUE(proc.warning().isEmpty());
}

TEST_F(Housekeeping, InputFollowsItsDeviceAndEmptyIsLeftAlone)
{
    proc.setInputPort(kInput);
    proc.tick(); // check at kStart
    ASSERT_TRUE(proc.midiOut.inOpen.load());

    ASSERT_TRUE(devices().unplugInput(kInput));
    runUntil(kStart + 2000.0);
    EXPECT_FALSE(proc.midiOut.inOpen.load());
    EXPECT_EQ(proc.warning(), kPickPort); // the input never warns; only the unchosen output does

    const int again = devices().plugInput(kInput);
    runUntil(kStart + 4000.0);
    EXPECT_TRUE(proc.midiOut.inOpen.load());
    EXPECT_EQ(devices().listeningPorts(again), 1);

    // No input chosen: closed at once and never reopened by the check.
    proc.setInputPort({});
    EXPECT_FALSE(proc.midiOut.inOpen.load());
    runUntil(kStart + 6000.0);
    EXPECT_FALSE(proc.midiOut.inOpen.load());
    EXPECT_EQ(devices().listeningPorts(again), 0);
}
