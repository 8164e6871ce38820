/*
 * Exercises MidiOut against in-memory devices: opening ports by name, the ring filled by post, the
 * locked queue filled by enqueue, listening for trigger notes, sleeping when idle, and shutting
 * down. Most tests send tagged messages and then read the device's log, where the third byte tells
 * which message arrived and the time stamp tells when. Since the sender runs on its own thread,
 * tests wait for a log length or for the ring to drain before checking. Tests that need a full or
 * untouched ring build the link without a sender and pop entries themselves.
 */
#include "MidiTestSupport.h"
#include "helpers/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace miditest;

namespace
{
double now()
{
    return MidiOut::hiResMs();
}

/** Returns once the sender has finished with everything posted or queued before the call:
    the pass that takes the second marker (tag 127) began after the first had left the ring. */
void settleSender(MidiOut& link)
{
    // An empty ring shows only that a marker was taken, not that its pass has ended, hence the
    // second marker. Ring messages leave in posting order, so one that is due much later holds
    // both markers back and makes this fail. With a port open the markers reach the device too,
    // which is why expected logs end in 127, 127. A failed assertion leaves only this helper; the
    // calling test carries on.
    for (int i = 0; i < 2; ++i)
    {
        link.post({tagged(127), 0.0});
        ASSERT_TRUE(eventually([&] { return link.waiting() == 0; }));
    }
}

/** A device set and a running link; the devices outlive the link. */
struct LinkFixture : ::testing::Test
{
    // Declared before the link because members are destroyed in reverse order; swapping the two
    // would leave the link holding destroyed devices during its own shutdown.
    VirtualMidiDevices devices;
    std::unique_ptr<MidiOut> link = std::make_unique<MidiOut>(devices);

    void settle() { settleSender(*link); }
};

using PortOpening = LinkFixture;
using RingSending = LinkFixture;
using QueueSending = LinkFixture;
using Listening = LinkFixture;
} // namespace

// ---------------------------------------------------------------------------------------------
// Opening the output by name

namespace
{
struct OpenCase
{
    const char* what;
    std::vector<const char*> plugged;
    // Null when every device in the row agrees to open.
    const char* refusing;
    const char* name;
    int expectedDevice; // index into plugged, or -1 for no port
};

// Duplicates resolve to the lowest index: with Talvane at 0 and 2, device 0 is expected. The last
// row plugs in a device whose name really is empty and still expects no port, so an empty name
// means closed rather than a match.
const OpenCase openCases[] = {
    {"exact name", {"Port A", "Talvane"}, nullptr, "Talvane", 1},
    {"first of two equal names", {"Talvane", "Port A", "Talvane"}, nullptr, "Talvane", 0},
    {"absent name", {"Port A"}, nullptr, "Talvane", -1},
    {"differs only in case", {"Talvane"}, nullptr, "talvane", -1},
    {"whole name only, not a prefix", {"Talvane 2"}, nullptr, "Talvane", -1},
    {"whole name only, not an extension", {"Talvane"}, nullptr, "Talvane 2", -1},
    {"trailing space matters", {"Talvane"}, nullptr, "Talvane ", -1},
    {"device refuses to open", {"Talvane"}, "Talvane", "Talvane", -1},
    {"empty name", {"Talvane", ""}, nullptr, "", -1},
};
} // namespace

// Each row gets its own devices and link, so nothing carries over. The outcome is checked twice,
// by the open flag and by where a message ends up: the chosen device logs 1 and the two markers,
// and the other devices log nothing.
TEST_F(PortOpening, OpensTheFirstExactMatchAndOtherwiseEndsClosed)
{
    for (const auto& c : openCases)
    {
        SCOPED_TRACE(c.what);
        VirtualMidiDevices set;
        MidiOut port(set);

        // Every case starts with another port open, which any failure must close.
        const int previous = set.plugOutput("Previous");
        port.openOutput("Previous");
        ASSERT_TRUE(port.outOpen.load());

        std::vector<int> ids;
        for (const auto* name : c.plugged)
            ids.push_back(set.plugOutput(name));
        if (c.refusing != nullptr) set.setRefuses(c.refusing, true);

        port.openOutput(c.name);

        EXPECT_EQ(port.outOpen.load(), c.expectedDevice >= 0);
        EXPECT_EQ(set.openPorts(previous), 0);

        // Time 0 is due at once. In rows that end closed, this message and the markers are
        // discarded, leaving every log empty.
        port.enqueue({tagged(1), 0.0});
        settleSender(port);

        port.closeOutput();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const bool chosen = static_cast<int>(i) == c.expectedDevice;
            const std::vector<int> expected = chosen ? std::vector<int>{1, 127, 127} : std::vector<int>{};
            EXPECT_EQ(tagsOf(set.sent(ids[i])), expected) << "device " << i;
            EXPECT_EQ(set.openPorts(ids[i]), 0) << "device " << i;
        }
        EXPECT_TRUE(set.sent(previous).empty());
        // Messages that come due with no port open never reach the device set, so even the failing
        // rows leave this count at zero.
        EXPECT_EQ(set.lost(), 0);
    }
}

TEST_F(PortOpening, ReopeningTheSameNameConnectsAgainBeforeDroppingTheOldPort)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");
    link->openOutput("Talvane");

    EXPECT_TRUE(link->outOpen.load());
    // A peak of two shows that the new connection was made while the old one was still open; the
    // count of one below shows that the old one was then dropped.
    EXPECT_EQ(devices.peakOpenPorts(talvane), 2);
    EXPECT_EQ(devices.openPorts(talvane), 1);

    link->enqueue({tagged(5), 0.0});
    ASSERT_TRUE(devices.waitForSent(talvane, 1, kPatienceMs));
    settle();
    EXPECT_EQ(tagsOf(devices.sent(talvane)), (std::vector<int>{5, 127, 127}));
}

TEST_F(PortOpening, ClosingAndUnpluggingStopDeliveryWithoutHarm)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");
    link->closeOutput();
    EXPECT_FALSE(link->outOpen.load());
    EXPECT_EQ(devices.openPorts(talvane), 0);
    link->closeOutput(); // closing twice is harmless

    // A device that vanishes under an open port swallows what is sent; the link carries on.
    link->openOutput("Talvane");
    ASSERT_TRUE(devices.unplugOutput("Talvane"));
    link->enqueue({tagged(1), 0.0});
    link->post({tagged(2), 0.0});
    // One loss comes from the queue and one from the ring, so both paths must survive a vanished
    // device.
    ASSERT_TRUE(eventually([&] { return devices.lost() == 2; }));
    EXPECT_TRUE(devices.sent(talvane).empty());

    // Once it is back, opening it again delivers once more.
    const int back = devices.plugOutput("Talvane");
    // The link does not reconnect by itself here; delivery resumes through this explicit open, and
    // the log is read under the id that plugging in again returned.
    link->openOutput("Talvane");
    link->post({tagged(3), 0.0});
    ASSERT_TRUE(devices.waitForSent(back, 1, kPatienceMs));
    EXPECT_EQ(tagsOf(devices.sent(back)), std::vector<int>{3});
}

// Letting a port go, by any route, must send a note-off for each note still sounding on it, and to
// that port rather than the next one. Each case plays its messages, lets go, and compares whatever
// the log gained with what is owed.
TEST(PortLetGo, EndsEveryNoteStartedOnThePortBeforeItGoes)
{
    using Bytes = std::vector<int>;
    struct Case
    {
        const char* what;
        std::vector<tvq::Out> sent; // through the port before it is let go
        std::function<void(MidiOut&)> letGo;
        std::vector<Bytes> owed; // what the port gets as it goes
    };
    const auto toOther = [](MidiOut& m) { m.openOutput("Other"); };
    // A note counts as ended by a note-off or by a note-on with velocity 0. In the last case note
    // 78 is started twice but owed one note-off, and the controller message owes nothing. The
    // result is sorted by channel, then note: 60 on channel 1 comes first, then 78 and 81 on
    // channel 16, although 81 was played first.
    const Case cases[] = {
        {"another port chosen", {bytes3(0x9F, 78, 127)}, toOther, {{0x8F, 78, 0}}},
        {"closed", {bytes3(0x9F, 78, 127)}, [](MidiOut& m) { m.closeOutput(); }, {{0x8F, 78, 0}}},
        {"reopened under the same name",
         {bytes3(0x9F, 78, 127)},
         [](MidiOut& m) { m.openOutput("Talvane"); },
         {{0x8F, 78, 0}}},
        {"a name that fails",
         {bytes3(0x9F, 78, 127)},
         [](MidiOut& m) { m.openOutput("Gone"); },
         {{0x8F, 78, 0}}},
        {"ended notes owe nothing",
         {bytes3(0x9F, 78, 127), bytes3(0x8F, 78, 0), bytes3(0x9F, 79, 127), bytes3(0x9F, 79, 0)},
         toOther,
         {}},
        {"each on its own channel, in channel and note order",
         {bytes3(0x9F, 81, 127), bytes3(0x90, 60, 100), bytes3(0x9F, 78, 127), bytes3(0x9F, 78, 127),
          bytes3(0xB0, 60, 127)},
         toOther,
         {{0x80, 60, 0}, {0x8F, 78, 0}, {0x8F, 81, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VirtualMidiDevices set;
        const int talvane = set.plugOutput("Talvane");
        const int other = set.plugOutput("Other");
        MidiOut link(set);
        link.openOutput("Talvane");
        for (const auto& out : c.sent)
            link.enqueue({out, 0.0});
        // The notes must have reached the port before it is let go; one still queued would not yet
        // have started there and might go out through the next port.
        ASSERT_TRUE(set.waitForSent(talvane, c.sent.size(), kPatienceMs));

        c.letGo(link);
        link.closeOutput(); // nothing is owed twice, and the next port owes nothing it never got

        std::vector<Bytes> got;
        const auto log = set.sent(talvane);
        // Entries past the count sent are the ones the release added. Reopening under the same
        // name writes to this same log, so a note-off repeated by the second close would show up
        // here as well.
        for (size_t i = c.sent.size(); i < log.size(); ++i)
            got.push_back(Bytes(log[i].message.getRawData(),
                                log[i].message.getRawData() + log[i].message.getRawDataSize()));
        EXPECT_EQ(got, c.owed);
        EXPECT_TRUE(set.sent(other).empty());
    }
}

// B is plugged in twice and must be listed twice, around A: the list is neither sorted nor
// stripped of duplicates, and inputs stay out of it.
TEST_F(PortOpening, ListsDeviceNamesInTheSystemsOrder)
{
    devices.plugOutput("B");
    devices.plugOutput("A");
    devices.plugOutput("B");
    devices.plugInput("In");
    EXPECT_EQ(link->outputNames(), juce::StringArray({"B", "A", "B"}));
    EXPECT_EQ(link->inputNames(), juce::StringArray({"In"}));
}

// ---------------------------------------------------------------------------------------------
// The ring from the audio thread

TEST_F(RingSending, MessagesGoOutNoEarlierThanTheirTimeAndInPostingOrder)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    // Already late, then 10 ms ahead, then one due earlier that must wait behind it, then 25 ms.
    const double t = now();
    // Message 1 may leave at once and 2 at t + 10. Message 3 is due at t + 2 but stands behind 2,
    // so it also leaves no earlier than t + 10; 4 waits for t + 25. Only lower bounds are checked,
    // because thread scheduling can delay a send by an unknown amount.
    const MidiOut::Timed posted[] = {
        {tagged(1), t - 100.0},
        {tagged(2), t + 10.0},
        {tagged(3), t + 2.0},
        {tagged(4), t + 25.0},
    };
    for (const auto& p : posted)
        link->post(p);

    ASSERT_TRUE(devices.waitForSent(talvane, 4, kPatienceMs));
    const auto log = devices.sent(talvane);
    EXPECT_EQ(tagsOf(log), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_GE(log[1].ms, posted[1].ms);
    EXPECT_GE(log[2].ms, posted[1].ms) << "a message waits behind an earlier-posted later one";
    EXPECT_GE(log[3].ms, posted[3].ms);
    for (const auto& s : log)
        EXPECT_EQ(s.message.getRawDataSize(), 3);
}

TEST_F(RingSending, SendsOnlyTheBytesTheMessageHolds)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    // The third byte, 99, lies beyond the size set on the next line and must not be sent.
    auto programChange = bytes3(0xCF, 0, 99);
    programChange.size = 2;
    auto empty = bytes3(0x90, 60, 100);
    empty.size = 0;
    link->post({programChange, 0.0});
    link->post({empty, 0.0});
    link->post({tagged(7), 0.0});

    ASSERT_TRUE(devices.waitForSent(talvane, 2, kPatienceMs));
    settle();
    const auto log = devices.sent(talvane);
    // Four entries are the program change, tag 7 and the two markers from settle; the message of
    // size 0 leaves no entry.
    ASSERT_EQ(log.size(), 4u) << "an empty message sends nothing";
    EXPECT_EQ(log[0].message.getRawDataSize(), 2);
    EXPECT_TRUE(log[0].message.isProgramChange());
    EXPECT_EQ(log[1].message.getRawData()[2], 7);
}

TEST_F(RingSending, ManyLateMessagesAllLeaveInOrder)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    const double t = now();
    // Due times run from t - 50 to t - 40.1, so all hundred are overdue when posted and the sender
    // can take them in a burst. Tags 0 to 99 fit in a data byte, so each position can be checked
    // directly.
    for (int i = 0; i < 100; ++i)
        link->post({tagged(i), t - 50.0 + i * 0.1});

    ASSERT_TRUE(devices.waitForSent(talvane, 100, kPatienceMs));
    const auto tags = tagsOf(devices.sent(talvane));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(tags[static_cast<size_t>(i)], i);
}

TEST(RingLimits, AFullRingDropsTheNewMessageAndKeepsTheWaitingOnes)
{
    VirtualMidiDevices devices;
    // With no sender running, nothing leaves the ring except through the pops below, so the fill
    // level is exact.
    MidiOut link(devices, &MidiOut::hiResMs, false);

    // One slot fewer than kRingSize is usable. The tag keeps just the low seven bits, so entry 130
    // carries tag 2; the time field holds the full index and tells such entries apart.
    for (int i = 0; i < MidiOut::kRingSize - 1; ++i)
        link.post({tagged(i), static_cast<double>(i)});
    ASSERT_EQ(link.waiting(), MidiOut::kRingSize - 1);

    // The distinctive time would show up in the loop below if this message had replaced a waiting
    // one.
    link.post({tagged(0x55), 99999.0});
    EXPECT_EQ(link.waiting(), MidiOut::kRingSize - 1);

    for (int i = 0; i < MidiOut::kRingSize - 1; ++i)
    {
        MidiOut::Timed entry;
        ASSERT_TRUE(link.pop(entry));
        ASSERT_EQ(entry.ms, static_cast<double>(i));
        ASSERT_EQ(entry.msg.data[2], i & 0x7F);
    }
    MidiOut::Timed entry;
    EXPECT_FALSE(link.pop(entry));

    // Room again after reading, across the wrap-around.
    for (int i = 0; i < 10; ++i)
        link.post({tagged(i), 1.0 + i});
    EXPECT_EQ(link.waiting(), 10);
}

TEST(RingLimits, PostingNeverAllocates)
{
    VirtualMidiDevices devices;
    MidiOut link(devices, &MidiOut::hiResMs, false);

    if (!allocations::available()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    allocations::start();
    // The ring holds kRingSize - 1 entries and nothing drains it, so the last 11 posts are
    // dropped: both the storing and the dropping path are measured.
    for (int i = 0; i < MidiOut::kRingSize + 10; ++i)
        link.post({tagged(i), 1.0});
    EXPECT_EQ(allocations::stop(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The locked queue from other threads

TEST_F(QueueSending, EntriesLeaveInQueueingOrderNoEarlierThanTheFront)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    const double t = now();
    // The queue is not sorted by time. This entry stands at the front, so it holds back the one
    // due at t + 10 and even the one due at once, and all three leave at t + 50 or later.
    link->enqueue({tagged(50), t + 50.0});
    link->enqueue({tagged(10), t + 10.0});
    link->enqueue({tagged(0), 0.0});

    ASSERT_TRUE(devices.waitForSent(talvane, 3, kPatienceMs));
    const auto log = devices.sent(talvane);
    EXPECT_EQ(tagsOf(log), (std::vector<int>{50, 10, 0}));
    for (const auto& s : log)
        EXPECT_GE(s.ms, t + 50.0);
}

TEST_F(QueueSending, TimeZeroLeavesWhileTheRingWaitsForLater)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    // A minute ahead, so it stays at the head of the ring for the whole test. Settling is no use
    // here, since the markers would be stuck behind it.
    link->post({tagged(2), now() + 60000.0});
    link->enqueue({tagged(1), 0.0});

    ASSERT_TRUE(devices.waitForSent(talvane, 1, kPatienceMs));
    EXPECT_EQ(tagsOf(devices.sent(talvane)), std::vector<int>{1});
    // The later message is still in the ring, so the queue was served without disturbing it.
    EXPECT_EQ(link->waiting(), 1);
}

TEST_F(QueueSending, ProducersOnSeveralThreadsKeepTheirOwnOrder)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    constexpr int perThread = 60;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p)
        producers.emplace_back(
            [&, p]
            {
                // The status byte names the thread, 0xB0 or 0xB1, and the last byte counts its
                // messages. perThread must not exceed 128 or the count would no longer fit in a
                // data byte.
                for (int i = 0; i < perThread; ++i)
                    link->enqueue({bytes3(0xB0 + p, 20, i), 0.0});
            });
    for (auto& t : producers)
        t.join();

    ASSERT_TRUE(devices.waitForSent(talvane, 2 * perThread, kPatienceMs));
    int next[2] = {0, 0};
    for (const auto& s : devices.sent(talvane))
    {
        const int p = s.message.getRawData()[0] - 0xB0;
        // The threads may interleave in any way; each one's own count must simply rise by one
        // every time, which also rules out gaps and repeats.
        ASSERT_EQ(s.message.getRawData()[2], next[p]++);
    }
}

// ---------------------------------------------------------------------------------------------
// No output open

TEST_F(PortOpening, MessagesDueWithNoPortAreLostAndNeverReplayed)
{
    const int talvane = devices.plugOutput("Talvane");

    link->enqueue({tagged(1), 0.0});
    link->post({tagged(2), 0.0});
    link->post({tagged(3), now() - 10.0});
    // Without this, the sender might get to the three messages only after the port opens and
    // deliver them. The markers posted here are lost too, so the two in the final log come from
    // the second settle.
    settle();

    link->openOutput("Talvane");
    link->enqueue({tagged(9), 0.0});
    ASSERT_TRUE(devices.waitForSent(talvane, 1, kPatienceMs));
    settle();
    EXPECT_EQ(tagsOf(devices.sent(talvane)), (std::vector<int>{9, 127, 127}));
}

// ---------------------------------------------------------------------------------------------
// Listening to the unit

namespace
{
struct HeardCase
{
    std::vector<int> bytes;
    int expected; // 0 = nothing stored
};

// Notes 66 and 70 with status 0x9F store 60; 78 and 82, an octave up, store 72, even at velocity
// 1. The rows expecting 0 vary one thing at a time: velocity 0, another channel, a note-off, a
// controller, a neighbouring note, or a message of a single byte.
const HeardCase heardCases[] = {
    {{0x9F, 66, 100}, 60}, {{0x9F, 70, 100}, 60}, {{0x9F, 78, 100}, 72}, {{0x9F, 82, 1}, 72},
    {{0x9F, 74, 100}, 0},  {{0x9F, 66, 0}, 0},    {{0x90, 66, 100}, 0},  {{0x9F, 68, 100}, 0},
    {{0x8F, 66, 100}, 0},  {{0x9E, 82, 100}, 0},  {{0x9F, 67, 100}, 0},  {{0x9F, 81, 100}, 0},
    {{0xFE}, 0},           {{0xBF, 66, 100}, 0},
};

juce::MidiMessage rawMessage(const std::vector<int>& bytes)
{
    // The table holds ints, so the bytes are narrowed into a buffer first. juce::MidiMessage
    // copies them, so the buffer may go when this returns.
    std::vector<juce::uint8> raw(bytes.begin(), bytes.end());
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}
} // namespace

TEST_F(Listening, StoresTheOctaveOnlyForTheUnitsTriggerNotes)
{
    devices.plugInput("Talvane out");
    link->openInput("Talvane out");
    ASSERT_TRUE(link->inOpen.load());

    for (const auto& c : heardCases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // Cleared for every row, because an ignored message leaves the previous value in place and
        // a row expecting 0 would then see it.
        link->heardC4.store(0);
        devices.deliver("Talvane out", rawMessage(c.bytes));
        ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
        EXPECT_EQ(link->heardC4.load(), c.expected);
    }
}

TEST_F(Listening, ALaterNoteOverwritesAnUntakenOne)
{
    devices.plugInput("Talvane out");
    link->openInput("Talvane out");

    devices.deliver("Talvane out", juce::MidiMessage::noteOn(16, 66, juce::uint8(100)));
    devices.deliver("Talvane out", juce::MidiMessage::noteOn(16, 82, juce::uint8(100)));
    devices.deliver("Talvane out", juce::MidiMessage::noteOn(16, 74, juce::uint8(100)));
    ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
    // Note 66 stores 60, note 82 replaces it with 72, and note 74 is ignored without clearing it.
    // The exchange reads the value and resets it in one step.
    EXPECT_EQ(link->heardC4.exchange(0), 72);
}

TEST_F(Listening, OnlyTheOpenStartedInputIsHeard)
{
    const int unit = devices.plugInput("Talvane out");
    const int other = devices.plugInput("Keyboard");
    const auto trigger = juce::MidiMessage::noteOn(16, 66, juce::uint8(100));

    // Missing, refusing and empty names leave the input closed.
    for (const char* name : {"Nothing", "talvane out", ""})
    {
        link->openInput(name);
        EXPECT_FALSE(link->inOpen.load()) << name;
    }
    // The name matches here, so only the refusal can keep the input closed.
    devices.setRefuses("Talvane out", true);
    link->openInput("Talvane out");
    EXPECT_FALSE(link->inOpen.load());
    devices.setRefuses("Talvane out", false);

    // Opening replaces the previous input, and the new one is started.
    link->openInput("Keyboard");
    link->openInput("Talvane out");
    EXPECT_TRUE(link->inOpen.load());
    EXPECT_EQ(devices.listeningPorts(unit), 1);
    EXPECT_EQ(devices.listeningPorts(other), 0);

    // The same note stores 60 when it arrives on an open input, so a zero below means the replaced
    // input is no longer heard.
    devices.deliver("Keyboard", trigger);
    ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
    EXPECT_EQ(link->heardC4.load(), 0);

    link->closeInput();
    EXPECT_FALSE(link->inOpen.load());
    EXPECT_EQ(devices.listeningPorts(unit), 0);
    devices.deliver("Talvane out", trigger);
    ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
    EXPECT_EQ(link->heardC4.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Destruction

TEST(SenderClock, ReadsDueTimesOnTheGivenClock)
{
    // The held time is shared by every test that uses HeldClock, so it is set before anything
    // reads it.
    HeldClock::now.store(1000.0);
    VirtualMidiDevices devices(&HeldClock::read);
    const int talvane = devices.plugOutput("Talvane");
    MidiOut link(devices, &HeldClock::read);
    link.openOutput("Talvane");

    link.post({tagged(1), 1000.5});
    link.enqueue({tagged(2), 1003.0});
    link.post({tagged(3), 1010.0});
    // Real time passes while the held clock does not, so a sender that timed its waits by the real
    // clock would send something here.
    juce::Thread::sleep(30);
    EXPECT_TRUE(devices.sent(talvane).empty()) << "nothing is due while the clock stands at 1000";

    HeldClock::now.store(1005.0);
    // At 1005 both the ring message due at 1000.5 and the queue entry due at 1003 are overdue.
    // Which of them goes first is left open; only the third entry's tag is checked.
    ASSERT_TRUE(devices.waitForSent(talvane, 2, kPatienceMs));
    HeldClock::now.store(1010.0);
    ASSERT_TRUE(devices.waitForSent(talvane, 3, kPatienceMs));

    const auto log = devices.sent(talvane);
    // The devices stamp their log with the same held clock, so exact equality is possible.
    EXPECT_EQ(log[0].ms, 1005.0);
    EXPECT_EQ(log[2].ms, 1010.0);
    EXPECT_EQ(tagsOf(log)[2], 3);
}

// ---------------------------------------------------------------------------------------------
// An idle sender sleeps until something arrives

namespace
{
/** Lets the sender run out of work and go to sleep. */
void goIdle(MidiOut& link)
{
    // Settling must come first, since the pause alone would not show that earlier messages are
    // gone. Nothing due later may be left in the ring, or the markers could not get through.
    settleSender(link);
    juce::Thread::sleep(200);
}
} // namespace

using IdleSending = LinkFixture;

// Tried with and without a port because the sender also has to take and discard messages when
// nothing is open, and must sleep afterwards in both states.
TEST_F(IdleSending, MakesNoPassesWhileNothingWaits)
{
    devices.plugOutput("Talvane");
    for (const bool portOpen : {true, false})
    {
        SCOPED_TRACE(portOpen ? "port open" : "no port");
        if (portOpen)
            link->openOutput("Talvane");
        else
            link->closeOutput();
        settle();

        // The last marker's pass and one spare wake at most; a polling loop makes hundreds.
        const auto before = link->senderPasses();
        juce::Thread::sleep(300);
        EXPECT_LE(link->senderPasses() - before, 2u);
    }
}

TEST_F(IdleSending, AMessageAfterALongIdleLeavesOnTime)
{
    struct Case
    {
        const char* what;
        bool ring;
        double leadMs; // 0: due at once
    };
    const Case cases[] = {
        {"ring, due at once", true, 0.0},
        {"ring, due in 5 ms", true, 5.0},
        {"queue, due at once", false, 0.0},
        {"queue, due in 30 ms", false, 30.0},
    };

    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");
    int tag = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        goIdle(*link);
        // Taken after goIdle, whose two markers are already part of the log, so the next entry is
        // the message under test.
        const size_t count = devices.sent(talvane).size();

        const double t = now();
        // A lead of 0 becomes time 0, meaning at once, and the check below then falls back to t as
        // the earliest time. With a lead of 30 the bound is t + 30.
        const MidiOut::Timed entry{tagged(++tag), c.leadMs > 0.0 ? t + c.leadMs : 0.0};
        const auto passesBefore = link->senderPasses();
        if (c.ring)
            link->post(entry);
        else
            link->enqueue(entry);

        ASSERT_TRUE(devices.waitForSent(talvane, count + 1, kPatienceMs));
        const auto sent = devices.sent(talvane).back();
        EXPECT_EQ(sent.message.getRawData()[2], tag);
        EXPECT_GE(sent.ms, juce::jmax(t, entry.ms)) << "never early";
        // The ring has a pass limit of its own in the next test.
        if (!c.ring)
        {
            EXPECT_LE(link->senderPasses() - passesBefore, 5u)
                << "a later queue entry is slept for in one wait, not polled for";
        }
    }
}

TEST_F(IdleSending, ALaterRingMessageIsSleptForNotPolledFor)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");
    goIdle(*link);

    const size_t count = devices.sent(talvane).size();
    const double due = now() + 40.0;
    // Read just before posting so that the passes made for the markers are not counted. Checking
    // every millisecond over the 40 ms lead would take about 40 passes, far above the limit of 6.
    const auto passesBefore = link->senderPasses();
    link->post({tagged(1), due});
    ASSERT_TRUE(devices.waitForSent(talvane, count + 1, kPatienceMs));
    EXPECT_GE(devices.sent(talvane).back().ms, due) << "never early";
    EXPECT_LE(link->senderPasses() - passesBefore, 6u) << "one wait, and a short spin at its end";
}

TEST_F(IdleSending, EveryMessageIntoAnEmptyRingOrQueueWakesIt)
{
    // Each message arrives just as the sender finishes the one before and heads for sleep: a
    // wake lost there leaves the round waiting.
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");
    for (int i = 0; i < 1000; ++i)
    {
        // Even rounds use the ring and odd rounds the queue. No markers are posted, so the log
        // must hold exactly i + 1 entries after round i.
        if (i % 2 == 0)
            link->post({tagged(i), 0.0});
        else
            link->enqueue({tagged(i), 0.0});
        ASSERT_TRUE(devices.waitForSent(talvane, static_cast<size_t>(i + 1), kPatienceMs)) << "round " << i;
    }
}

TEST_F(IdleSending, BothProducersAtOnceLoseNothing)
{
    const int talvane = devices.plugOutput("Talvane");
    link->openOutput("Talvane");

    constexpr int posts = 3000, enqueues = 1000;
    std::thread audio(
        [&]
        {
            for (int i = 0; i < posts; ++i)
            {
                // A full ring drops new messages, which would look like a loss. This is the only
                // thread that posts, so room seen here cannot be used up before the post below.
                while (link->waiting() >= MidiOut::kRingSize - 1)
                    std::this_thread::yield();
                link->post({bytes3(0xB0, 20, i & 0x7F), 0.0});
                // The pauses on both sides let the sender run dry now and then, so wakes from ring
                // and queue overlap with steady traffic.
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    for (int i = 0; i < enqueues; ++i)
    {
        link->enqueue({bytes3(0xB1, 20, i & 0x7F), 0.0});
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // No assertion that could return early stands between the thread's start and this join;
    // destroying a std::thread that is still joinable terminates the program.
    audio.join();

    EXPECT_TRUE(devices.waitForSent(talvane, posts + enqueues, kPatienceMs));
}

TEST(RingLimits, WakingASleepingSenderNeverAllocates)
{
    VirtualMidiDevices devices;
    MidiOut link(devices);
    if (!allocations::available()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    size_t count = 0;
    for (int i = 0; i < 50; ++i)
    {
        // No port is open, yet the ring still drains because due messages are taken and discarded.
        // The short sleep that follows gives the sender time to doze off, so the counted post has
        // to wake it.
        ASSERT_TRUE(eventually([&] { return link.waiting() == 0; }));
        juce::Thread::sleep(1);
        allocations::start();
        link.post({tagged(i), 0.0});
        count += allocations::stop();
    }
    EXPECT_EQ(count, 0u);
}

TEST(SenderExit, DestroyingALinkReturnsPromptlySendsNothingMoreAndClosesItsPorts)
{
    struct Case
    {
        const char* what;
        bool stillClock; // time stands still: the sender waits for a message due just ahead
        std::function<void(MidiOut&, double now)> load;
    };
    const Case cases[] = {
        {"nothing waiting", false, [](MidiOut&, double) {}},
        {"a queue entry a minute ahead", false,
         [](MidiOut& link, double at) {
             link.enqueue({tagged(1), at + 60000.0});
         }},
        {"a hundred messages a minute ahead in the ring and the queue", false,
         [](MidiOut& link, double at)
         {
             for (int i = 0; i < 100; ++i)
             {
                 link.post({tagged(i), at + 60000.0 + i});
                 link.enqueue({tagged(i), at + 60000.0 + i});
             }
         }},
        {"messages due just ahead on a clock that stands still", true,
         [](MidiOut& link, double at)
         {
             // Half a millisecond ahead on a clock that never moves, this never comes due, so the
             // sender has to notice the exit while it is still waiting.
             link.post({tagged(1), at + 0.5});
             link.post({tagged(2), at + 5.0});
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Devices and link share one clock. The loads are given as offsets from its current
        // reading, so whatever time an earlier test left on the held clock does not matter.
        const auto clock = c.stillClock ? &HeldClock::read : &MidiOut::hiResMs;
        VirtualMidiDevices devices(clock);
        const int talvane = devices.plugOutput("Talvane");
        const int unit = devices.plugInput("Talvane out");
        auto link = std::make_unique<MidiOut>(devices, clock);
        link->openOutput("Talvane");
        link->openInput("Talvane out");
        c.load(*link, clock());
        juce::Thread::sleep(50); // the sender is asleep or waiting by now

        // Measured on the real clock even when the link runs on the held one, which would always
        // show zero elapsed time.
        const double before = now();
        link.reset();
        EXPECT_LT(now() - before, 1500.0) << "the sender must notice the exit promptly";
        // The devices outlive the link, so their logs and port counts can still be read. Whatever
        // was waiting must have been dropped, not flushed on the way out.
        EXPECT_TRUE(devices.sent(talvane).empty());
        EXPECT_EQ(devices.openPorts(talvane), 0);
        EXPECT_EQ(devices.listeningPorts(unit), 0);
    }
}
