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
struct HousekeepingTick : ::testing::Test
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
            const double noticeBefore = proc.notices().shownUntil();
            proc.housekeeping().tick();
            if (proc.notices().shownUntil() != noticeBefore &&
                proc.notices().latest() == "BASE VALUES SENT TO THE TALVANE")
                sends.push_back(proc.notices().shownUntil() - 4000.0);
        }
        return sends;
    }
};
} // namespace

TEST_F(HousekeepingTick, WatchesTheBaseValuesThenTheAudioTriggerThenTheLengths)
{
    std::vector<juce::RangedAudioParameter*> expected;
    for (int i = 0; i < tvq::kControls; ++i)
        expected.push_back(proc.parameters().base(i));
    expected.push_back(proc.parameters().trigger().audio);
    for (auto& lane : proc.parameters().lanes())
        expected.push_back(lane.len);
    expected.push_back(proc.parameters().trigger().len);

    EXPECT_EQ(proc.housekeeping().watched(), expected);
}

TEST_F(HousekeepingTick, WatchesFireOncePerChangeInRegistrationOrder)
{
    std::vector<std::tuple<int, int, int>> calls; // watch, previous, current
    auto* glide = proc.parameters().lane(0).glide;
    auto* dir = proc.parameters().lane(1).dir;
    setAsGesture(*glide, 100);
    proc.housekeeping().watch(glide, [&](int p, int c) { calls.emplace_back(0, p, c); });
    proc.housekeeping().watch(dir, [&](int p, int c) { calls.emplace_back(1, p, c); });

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
        proc.housekeeping().tick();
        EXPECT_EQ(calls, s.expected);
    }

    // Moved and moved back between two ticks: nothing.
    calls.clear();
    setAsGesture(*glide, 999);
    setAsGesture(*glide, 300);
    proc.housekeeping().tick();
    EXPECT_TRUE(calls.empty());

    // The stored value is updated before the callback, so a callback that moves its own
    // parameter is seen as one more change at the next tick, not as a loop.
    proc.housekeeping().watch(proc.parameters().lane(2).hits,
                              [&](int, int c)
                              {
                                  if (c == 5) setAsGesture(*proc.parameters().lane(2).hits, 6);
                              });
    setAsGesture(*proc.parameters().lane(2).hits, 5);
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(2).hits->get(), 6);
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(2).hits->get(), 6);
}

TEST_F(HousekeepingTick, ConstructionSchedulesBaseValuesAndTheFirstUsableTickReschedules)
{
    EXPECT_DOUBLE_EQ(proc.housekeeping().baseSendDueAt(), kStart + 1500.0);
    chooseOutput(proc, kPort);
    // The first usable tick replaces the construction schedule by 500 ms from then.
    const auto sends = runUntil(kStart + 2500.0);
    EXPECT_EQ(sends, (std::vector<double>{kStart + 510.0}));
    ASSERT_TRUE(devices().waitForSent(0, 16, 5000));
}

TEST_F(HousekeepingTick, UnplugAndReplugWithAutoSend)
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
        chooseOutput(p, kPort);
        setAsGesture(*p.parameters().autosend(), c.autoSend ? 1 : 0);
        auto runTo = [&](double until)
        {
            std::vector<double> sends;
            while (TestClock::now() + 10.0 <= until + 1e-9)
            {
                TestClock::now() += 10.0;
                const double before = p.notices().shownUntil();
                p.housekeeping().tick();
                if (p.notices().shownUntil() != before) sends.push_back(p.notices().shownUntil() - 4000.0);
            }
            return sends;
        };

        // Connected. With Auto-send off only the construction schedule (1500 ms) goes out.
        const auto first = runTo(kStart + 3000.0);
        EXPECT_EQ(first, (std::vector<double>{c.autoSend ? kStart + 510.0 : kStart + 1500.0}));
        EXPECT_TRUE(p.output().warning().isEmpty());

        // Unplugged just after the check at 2010: noticed by the check at 4010, not before.
        ASSERT_TRUE(d.unplugOutput(kPort));
        EXPECT_TRUE(runTo(kStart + 4000.0).empty());
        EXPECT_TRUE(p.output().midi().outOpen.load());
        EXPECT_TRUE(runTo(kStart + 4010.0).empty());
        EXPECT_FALSE(p.output().midi().outOpen.load());
        EXPECT_TRUE(p.output().deviceMissing());
        EXPECT_EQ(p.output().warning(), kNotFound);
        EXPECT_EQ(d.openPorts(0), 0);

        // Still missing at the next checks; plugged back, the check at 8010 reopens it.
        EXPECT_TRUE(runTo(kStart + 7000.0).empty());
        EXPECT_EQ(p.output().warning(), kNotFound);
        const int again = d.plugOutput(kPort);
        EXPECT_TRUE(runTo(kStart + 8010.0).empty());
        EXPECT_TRUE(p.output().midi().outOpen.load());
        EXPECT_TRUE(p.output().warning().isEmpty());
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

TEST_F(HousekeepingTick, HostTrackTransitions)
{
    // Nothing open, then the host track: no warning, base values 500 ms later into the track.
    {
        TestProcessor p{setup()};
        OfflineRun run(p); // chooses the host track
        EXPECT_TRUE(p.output().warning().isEmpty());
        p.housekeeping().tick();
        EXPECT_DOUBLE_EQ(p.housekeeping().baseSendDueAt(), TestClock::now() + 500.0);
        TestClock::now() += 490.0;
        p.housekeeping().tick();
        EXPECT_TRUE(run.block(256).empty());
        TestClock::now() += 10.0;
        p.housekeeping().tick();
        EXPECT_EQ(run.block(256).size(), 16u);
    }

    // A device port open, then the host track: the port closes at once, nothing is scheduled.
    {
        TestProcessor p{setup()};
        chooseOutput(p, kPort);
        p.housekeeping().tick();
        TestClock::now() += 500.0;
        p.housekeeping().tick(); // the base send of the port's arrival
        EXPECT_EQ(p.housekeeping().baseSendDueAt(), 0.0);

        p.output().chooseHostTrack();
        EXPECT_FALSE(p.output().midi().outOpen.load());
        EXPECT_EQ(p.midiDevices().openPorts(0), 0);
        EXPECT_TRUE((p.output().route() == tvq::OutputRoute::hostTrack));
        p.housekeeping().tick();
        EXPECT_EQ(p.housekeeping().baseSendDueAt(), 0.0);

        // And back to a device that opens at once: still no transition.
        chooseOutput(p, kPort);
        p.housekeeping().tick();
        EXPECT_EQ(p.housekeeping().baseSendDueAt(), 0.0);
        EXPECT_FALSE((p.output().route() == tvq::OutputRoute::hostTrack));

        // Nothing chosen: closed, the warning asks for a port; the host track again is a transition.
        chooseOutput(p, {});
        EXPECT_FALSE(p.output().midi().outOpen.load());
        EXPECT_EQ(p.output().warning(), kPickPort);
        p.housekeeping().tick();
        EXPECT_FALSE(p.housekeeping().outputWasUsable());
        p.output().chooseHostTrack();
        p.housekeeping().tick();
        EXPECT_DOUBLE_EQ(p.housekeeping().baseSendDueAt(), TestClock::now() + 500.0);
    }
}

TEST_F(HousekeepingTick, HeardOctaveSetsC4OnceWithItsNotice)
{
    proc.output().chooseInput(kInput);
    ASSERT_TRUE(proc.output().midi().inOpen.load());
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
        proc.settings().setC4(c.c4Before);
        proc.notices().clear();
        TestClock::now() += 10.0;
        hear(c.note);
        proc.housekeeping().tick();
        EXPECT_EQ(proc.settings().c4(), c.c4After);
        EXPECT_EQ(proc.output().midi().heardC4.load(), 0);
        if (c.notice)
        {
            EXPECT_EQ(proc.notices().latest(),
                      "HEARD THE TALVANE: TRIGGER NOTES SET TO C4 = " + juce::String(c.c4After));
            EXPECT_DOUBLE_EQ(proc.notices().shownUntil(), TestClock::now() + 6000.0);
            EXPECT_EQ(savedSettings(proc)->getIntValue("c4"), c.c4After);
        }
        else
        {
            EXPECT_TRUE(proc.notices().latest().isEmpty());
            EXPECT_EQ(proc.notices().shownUntil(), 0.0);
        }
    }
}

TEST_F(HousekeepingTick, PortCheckComparesNamesExactly)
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
        chooseOutput(p, c.name);
        EXPECT_EQ(p.output().midi().outOpen.load(), !c.missing);
        p.housekeeping().tick();
        EXPECT_EQ(p.output().deviceMissing(), c.missing);
        EXPECT_EQ(p.output().midi().outOpen.load(), !c.missing);
        EXPECT_EQ(p.output().warning().isNotEmpty(), c.missing);
        if (c.missing)
        {
            EXPECT_EQ(p.output().warning(),
                      "MIDI INTERFACE NOT FOUND: " + juce::String(c.name).toUpperCase() +
                          ". PLUG IT IN, IT RECONNECTS BY ITSELF");
        }
    }
}

TEST_F(HousekeepingTick, ListedPortThatRefusesIsRetriedWithoutWarning)
{
    devices().setRefuses(kPort, true);
    chooseOutput(proc, kPort);
    EXPECT_EQ(proc.output().warning(), kNotFound); // the setter's own open failed
    proc.housekeeping().tick();
    EXPECT_TRUE(proc.output().warning().isEmpty()); // listed, so not missing
    EXPECT_FALSE(proc.output().midi().outOpen.load());

    devices().setRefuses(kPort, false);
    runUntil(kStart + 1990.0);
    EXPECT_FALSE(proc.output().midi().outOpen.load());
    runUntil(kStart + 2000.0);
    EXPECT_TRUE(proc.output().midi().outOpen.load());
    EXPECT_TRUE(proc.output().warning().isEmpty());
}

TEST_F(HousekeepingTick, InputFollowsItsDeviceAndEmptyIsLeftAlone)
{
    proc.output().chooseInput(kInput);
    proc.housekeeping().tick(); // check at kStart
    ASSERT_TRUE(proc.output().midi().inOpen.load());

    ASSERT_TRUE(devices().unplugInput(kInput));
    runUntil(kStart + 2000.0);
    EXPECT_FALSE(proc.output().midi().inOpen.load());
    EXPECT_EQ(proc.output().warning(), kPickPort); // the input never warns; only the unchosen output does

    const int again = devices().plugInput(kInput);
    runUntil(kStart + 4000.0);
    EXPECT_TRUE(proc.output().midi().inOpen.load());
    EXPECT_EQ(devices().listeningPorts(again), 1);

    // No input chosen: closed at once and never reopened by the check.
    proc.output().chooseInput({});
    EXPECT_FALSE(proc.output().midi().inOpen.load());
    runUntil(kStart + 6000.0);
    EXPECT_FALSE(proc.output().midi().inOpen.load());
    EXPECT_EQ(devices().listeningPorts(again), 0);
}
