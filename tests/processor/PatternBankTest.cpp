// The pattern bank through the processor: switching at once while stopped and on the bar line
// while playing, the parameters following with one gesture each, the chain, program changes,
// and the bank in saved projects.

#include "helpers/AllocationCounter.h"
#include "helpers/GestureLog.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"
#include "processor/SafeXml.h"

#include <gtest/gtest.h>

#include <functional>

#include <map>

namespace
{
// A beat is 24000 samples, so a 1/16 step is 6000 and sixteen of them fill one bar. A pattern of
// 16 steps therefore starts again with its first step on each bar line, which is what lets the
// tests tell patterns apart there.
constexpr double kSamplesPerBeat = 24000.0; // 120 bpm at 48 kHz
// Four beats of 24000 samples. Bar lines fall at whole multiples, so bar 3 starts at 2 * kBar =
// 192000.
constexpr juce::int64 kBar = 96000;

TestSetup withoutSender()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

/** Lane 1 plays cc 1 every 1/16, `value` - 1 and `value` in turn, so every step is heard and
    each pattern's tens tell it apart; the rest is off. */
void setPattern(TalvaneSeqProcessor& proc, int value)
{
    // A step's parameter is one above the cc value it plays, with 0 meaning off. With `value` 20
    // the steps hold 20, 21, 20, 21 and are heard as 19, 20, 19, 20. The length is left alone, so
    // the pattern keeps whatever number of steps the slot already had.
    for (int l = 0; l < tvq::kLanes; ++l)
        setAsGesture(*proc.parameters().lane(l).on, l == 0 ? 1 : 0);
    setAsGesture(*proc.parameters().trigger().on, 0);
    const auto& lane = proc.parameters().lane(0);
    setAsGesture(*lane.target, 2); // F2 Cutoff: cc 1
    setAsGesture(*lane.rate, 2);   // 1/16
    for (int k = 0; k < 16; ++k)
        setAsGesture(*lane.step[static_cast<size_t>(k)], value + k % 2);
}

/** Which pattern a cc 1 value heard comes from: set at 20, it plays 19 and 20. */
int patternOf(int value)
{
    // Works for patterns set at multiples of ten. Heard 19 gives (19 + 1) / 10 = 2 and heard 20
    // gives 21 / 10 = 2 in whole numbers, so both come back as 20.
    return (value + 1) / 10 * 10;
}

/** cc 1 values heard, with their samples. */
std::vector<std::pair<juce::int64, int>> cc1(const std::vector<Heard>& heard)
{
    std::vector<std::pair<juce::int64, int>> values;
    // The mask drops the channel, so control changes count on whichever channel they go out. The
    // size is checked first because shorter messages have no third byte to read.
    for (const auto& h : heard)
        if (h.bytes.size() == 3 && (h.bytes[0] & 0xF0) == 0xB0 && h.bytes[1] == 1)
            values.push_back({h.sample, h.bytes[2]});
    return values;
}

/** The cc 1 value heard at a sample, or -1 when none is. */
int valueAt(const std::vector<Heard>& heard, juce::int64 sample)
{
    // The match is exact to the sample: a step that came one sample late would give -1 and fail
    // the caller's expectation. If several fall on the sample, the first one heard is returned.
    for (const auto& [at, value] : cc1(heard))
        if (at == sample) return value;
    return -1;
}

// A processor with an offline host around it. The test's own thread stands in for both threads:
// running a block is the audio thread's turn, and calling follow() is the message thread's.
// Leaving follow() out shows what is heard while the message thread is held up.
struct Playing
{
    // Declared before `run`, which is built from it. Members are constructed in the order they are
    // declared, so swapping the two would hand `run` a processor that does not exist yet.
    TestProcessor proc{withoutSender()};
    OfflineRun run{proc};

    /** Slot 1 holds a pattern at `current`, slot `other` + 1 one at `value`; slot 1 is current. */
    void twoSlots(int current, int other, int value)
    {
        // Nothing is playing yet, so choose() switches at once and the second setPattern() writes
        // into slot `other`. Going back to slot 0 at the end puts `current` back into the
        // parameters. Called during playback, the second pattern would overwrite the first.
        setPattern(proc, current);
        proc.patterns().choose(other);
        setPattern(proc, value);
        proc.patterns().choose(0);
    }

    /** Slots 1, 4 and 6 hold patterns at these values, slot 1 current, chained every `bars` bars. */
    void chained(int first, int fourth, int sixth, int bars)
    {
        setPattern(proc, first);
        proc.patterns().choose(3);
        setPattern(proc, fourth);
        proc.patterns().choose(5);
        setPattern(proc, sixth);
        proc.patterns().choose(0);
        proc.patterns().setChainBars(bars);
        proc.patterns().setChainOn(true);
    }

    /** Plays from `fromSample` to `toSample` (absolute, from position 0) in blocks. */
    std::vector<Heard> play(juce::int64 fromSample, juce::int64 toSample, int blockSize)
    {
        std::vector<Heard> heard;
        for (juce::int64 at = fromSample; at < toSample;)
        {
            // The last block is cut short so that playing ends exactly at `toSample`, and the next
            // call can go on from there without a gap or overlap. The position is worked out from
            // `at` for each block: sample 96000 is beat 4.0.
            const int n = static_cast<int>(std::min<juce::int64>(blockSize, toSample - at));
            run.head.play(120.0, static_cast<double>(at) / kSamplesPerBeat);
            for (auto& h : run.block(n))
                heard.push_back(std::move(h));
            at += n;
        }
        return heard;
    }
};
} // namespace

// While stopped, choose() has finished its work when it returns, so the parameters can be read
// straight after it. The edits go through the parameters, and the test relies on the bank taking
// them into the slot being left: 99 has to survive the trip to slot 0 and back.
TEST(PatternBank, StoppedSwitchesAtOnceAndEachSlotKeepsItsPattern)
{
    TestProcessor proc(withoutSender());
    auto& bank = proc.patterns();
    auto& step = *proc.parameters().lane(0).step[0];
    setAsGesture(step, 10);
    EXPECT_EQ(bank.slotState(0), SlotState::current);
    EXPECT_EQ(bank.slotState(1), SlotState::empty);

    bank.choose(1);
    EXPECT_EQ(bank.currentSlot(), 1);
    EXPECT_EQ(step.get(), 10) << "an empty slot starts as a copy of the pattern switched from";
    EXPECT_EQ(bank.slotState(0), SlotState::filled);
    setAsGesture(step, 99);

    bank.choose(0);
    EXPECT_EQ(step.get(), 10);
    bank.choose(1);
    EXPECT_EQ(step.get(), 99);
    EXPECT_EQ(bank.slotState(2), SlotState::empty);

    bank.copy(1, 5);
    EXPECT_EQ(bank.slotState(5), SlotState::filled);
    bank.clear(1); // the current slot: back to the default pattern
    EXPECT_EQ(step.get(), 0);
    EXPECT_EQ(bank.slotState(1), SlotState::current);
    bank.choose(5);
    EXPECT_EQ(step.get(), 99) << "the copy kept the pattern as it was";
    // Slot 5 is current by now, so clearing slot 0 really empties it. Clearing slot 1 above, while
    // it was current, left it current with default values instead.
    bank.clear(0);
    EXPECT_EQ(bank.slotState(0), SlotState::empty);
    EXPECT_EQ(bank.queuedSlot(), -1);
}

// Slot 2 begins as a copy of slot 1, so the on switches, target and rate end up equal in both
// although setPattern() writes them again. The two slots differ in lane 1's length, end and
// sixteen steps, and those are the parameters the switch has to write.
TEST(PatternBank, ASwitchWritesEachChangedParameterAsOneGestureAndNoOther)
{
    TestProcessor proc(withoutSender());
    setPattern(proc, 10);
    proc.patterns().choose(1);
    setPattern(proc, 20);
    setAsGesture(*proc.parameters().lane(0).len, 1); // 32 steps: the end follows in the same switch
    setAsGesture(*proc.parameters().lane(0).last, 32);

    // Started after the patterns are set up, so that the gestures made by setAsGesture() are not
    // counted with those of the switch.
    GestureLog log(proc);
    proc.patterns().choose(0);
    EXPECT_EQ(log.begun, log.ended);
    // Maps a parameter's index to its number of gestures. Comparing whole maps catches a missing
    // parameter, a second gesture on one, and a gesture on a parameter that did not change. All
    // sixteen steps are listed because 20 and 21 become 10 and 11.
    std::map<int, int> expected;
    for (auto* p : {static_cast<juce::RangedAudioParameter*>(proc.parameters().lane(0).len),
                    static_cast<juce::RangedAudioParameter*>(proc.parameters().lane(0).last)})
        expected[p->getParameterIndex()] = 1;
    for (int k = 0; k < 16; ++k)
        expected[proc.parameters().lane(0).step[static_cast<size_t>(k)]->getParameterIndex()] = 1;
    EXPECT_EQ(log.begun, expected);
    // Housekeeping watches the length and could move the end after it changes. The switch has
    // already brought the end back from 32 to 16 with the length, so a tick afterwards must find
    // nothing to adjust.
    proc.housekeeping().tick();
    EXPECT_EQ(proc.parameters().lane(0).last->get(), 16) << "the length watch leaves the switched end alone";
}

TEST(PatternBank, PlayingSwitchesOnTheNextBarLineAtEveryBlockSize)
{
    // The bar line has to be met both at the start of a block and inside one. After the 16-sample
    // block below, the line at 192000 is 47984 samples away: a whole number of blocks at size 16,
    // but in the middle of a block at the other sizes.
    for (const int blockSize : {16, 64, 100, 512, 1000, 4096})
    {
        SCOPED_TRACE(blockSize);
        Playing p;
        p.twoSlots(10, 1, 20); // stopped: slot 1 keeps 20, slot 0 plays 10

        auto heard = p.play(0, kBar + kBar / 2, blockSize);
        p.proc.patterns().choose(1);
        // During playback choose() only leaves a request, so the slot still reads as filled until
        // a block has run. The single block of 16 samples that follows is enough to turn it into
        // queued, well before the line.
        EXPECT_EQ(p.proc.patterns().slotState(1), SlotState::filled) << "queued by the next block";
        for (auto& h : p.play(kBar + kBar / 2, kBar + kBar / 2 + 16, 16))
            heard.push_back(std::move(h));
        EXPECT_EQ(p.proc.patterns().slotState(1), SlotState::queued);
        for (auto& h : p.play(kBar + kBar / 2 + 16, 3 * kBar, blockSize))
            heard.push_back(std::move(h));

        ASSERT_EQ(valueAt(heard, 0), 9);
        EXPECT_EQ(valueAt(heard, 2 * kBar), 19) << "the new step goes out on the line";
        for (const auto& [sample, value] : cc1(heard))
            EXPECT_EQ(patternOf(value), sample < 2 * kBar ? 10 : 20) << "at sample " << sample;
        EXPECT_EQ(p.proc.parameters().lane(0).step[0]->get(), 10)
            << "the parameters follow on the message thread";
        // The sound has changed already at this point. It is follow() that writes the new pattern
        // into the parameters and moves currentSlot(), so both are checked after it.
        p.proc.patterns().follow();
        EXPECT_EQ(p.proc.parameters().lane(0).step[0]->get(), 20);
        EXPECT_EQ(p.proc.patterns().currentSlot(), 1);
        EXPECT_EQ(p.proc.patterns().slotState(0), SlotState::filled);
    }
}

TEST(PatternBank, TheAudioThreadPlaysTheNewPatternBeforeTheParametersFollow)
{
    Playing p;
    p.twoSlots(10, 1, 20);
    p.play(0, kBar / 2, 512);
    p.proc.patterns().choose(1);
    const auto heard = p.play(kBar / 2, 4 * kBar, 512); // no follow() in between
    EXPECT_EQ(valueAt(heard, kBar), 19) << "the switch on the first line";
    for (const auto& [sample, value] : cc1(heard))
        EXPECT_EQ(patternOf(value), sample < kBar ? 10 : 20) << "at sample " << sample;

    // Read before follow(), on purpose: the slot states already tell what the audio thread plays
    // while the parameters still hold the old pattern.
    EXPECT_EQ(p.proc.patterns().slotState(1), SlotState::current) << "the face shows what plays";
    EXPECT_EQ(p.proc.patterns().slotState(0), SlotState::filled);

    // Then the parameters follow: each step that changed, once, as one gesture.
    GestureLog log(p.proc);
    p.proc.patterns().follow();
    std::map<int, int> expected;
    for (int k = 0; k < 16; ++k)
        expected[p.proc.parameters().lane(0).step[static_cast<size_t>(k)]->getParameterIndex()] = 1;
    EXPECT_EQ(log.begun, expected);
    EXPECT_EQ(log.ended, expected);
}

// The hardware clock in milliseconds, moved by hand. Being a static behind a function, it can be
// reached by the clock lambda without a capture and set by the test between blocks. It keeps its
// value from one use to the next, so the test sets it before each block.
double& hardwareNow()
{
    static double ms = 0.0;
    return ms;
}

TEST(PatternBank, ThroughAHardwarePortTheSwitchIsOnTheLineAtEveryBlockSize)
{
    for (const int blockSize : {16, 512, 4096})
    {
        SCOPED_TRACE(blockSize);
        TestSetup setup = withoutSender();
        setup.clock = [] { return hardwareNow(); };
        // The port has to exist under the very name chosen further down. Without it the output is
        // not usable and no message would reach the queue the test reads, hence the assertion
        // after choosing it.
        setup.plugIn = [](VirtualMidiDevices& d) { d.plugOutput("Talvane MIDI"); };
        TestProcessor proc(setup);
        OfflineRun run(proc);
        setPattern(proc, 10);
        proc.patterns().choose(1);
        setPattern(proc, 20);
        proc.patterns().choose(0);
        proc.output().chooseDevice("Talvane MIDI");
        ASSERT_TRUE(proc.output().usable());

        std::vector<std::pair<juce::int64, int>> values;
        // Empties the queue after a block and turns due times back into samples. With blocks of
        // 512, a step on sample 96000 lies 256 into the block that starts at 95744. It is due at
        // 96512 on the clock, and taking one block off gives 96000 again.
        const auto drain = [&]
        {
            MidiOut::Timed posted;
            while (proc.output().midi().pop(posted))
                if ((posted.msg.data[0] & 0xF0) == 0xB0 && posted.msg.data[1] == 1)
                    // Due one block after its sample: the block's start on the clock, plus the block.
                    values.push_back({juce::roundToInt(posted.ms * 48.0) - blockSize, posted.msg.data[2]});
        };
        for (juce::int64 at = 0; at < 3 * kBar; at += blockSize)
        {
            // The window is one block wide, so exactly one block start falls into it and the slot
            // is chosen once. A second choose() of the same slot would cancel the switch, as the
            // next test but one relies on.
            if (at >= kBar / 2 && at < kBar / 2 + blockSize) proc.patterns().choose(1);
            // The clock goes to the block's start before the block runs, since due times are
            // reckoned from it. At 48 samples to the millisecond, sample 96000 is 2000 ms.
            hardwareNow() = static_cast<double>(at) / 48.0;
            run.head.play(120.0, static_cast<double>(at) / kSamplesPerBeat);
            run.block(blockSize);
            drain();
        }
        ASSERT_FALSE(values.empty());
        bool onTheLine = false;
        for (const auto& [sample, value] : values)
        {
            EXPECT_EQ(patternOf(value), sample < kBar ? 10 : 20) << "at sample " << sample;
            // One sample either way is allowed, because the time went through milliseconds and
            // back. The loop over the values alone would pass if no step came out on the line at
            // all, so this is tracked separately.
            onTheLine = onTheLine || (std::abs(sample - kBar) <= 1 && value == 19);
        }
        EXPECT_TRUE(onTheLine) << "the new step goes out on the line";
    }
}

TEST(PatternBank, ChoosingTheQueuedOrTheCurrentSlotCancels)
{
    // First the waiting slot is chosen a second time, then the one that is playing. Either has to
    // drop the queued switch. The assertion before it makes sure that there was a switch to
    // cancel.
    for (const int again : {1, 0})
    {
        SCOPED_TRACE(again);
        Playing p;
        p.twoSlots(10, 1, 20);
        p.play(0, kBar / 2, 512);
        p.proc.patterns().choose(1);
        p.play(kBar / 2, kBar / 2 + 512, 512);
        ASSERT_EQ(p.proc.patterns().queuedSlot(), 1);
        p.proc.patterns().choose(again);
        const auto heard = p.play(kBar / 2 + 512, 3 * kBar, 512);
        EXPECT_EQ(p.proc.patterns().queuedSlot(), -1);
        EXPECT_EQ(valueAt(heard, kBar), 9) << "the line passes with the pattern as it was";
        EXPECT_EQ(valueAt(heard, 2 * kBar), 9);
        for (const auto& [sample, value] : cc1(heard))
            EXPECT_EQ(patternOf(value), 10) << "at sample " << sample;
    }
}

TEST(PatternBank, StoppingWithASwitchQueuedSwitchesAtTheStop)
{
    Playing p;
    p.twoSlots(10, 1, 20);
    p.play(0, kBar / 2, 512);
    p.proc.patterns().choose(1);
    p.play(kBar / 2, kBar / 2 + 512, 512);
    p.run.head.stop();
    // The stop reaches the processor with this block. No bar line will come any more, so the
    // waiting switch is carried out here, and follow() then brings it to the parameters.
    p.run.block(512);
    p.proc.patterns().follow();
    EXPECT_EQ(p.proc.patterns().currentSlot(), 1);
    EXPECT_EQ(p.proc.parameters().lane(0).step[0]->get(), 20);
    EXPECT_EQ(p.proc.patterns().queuedSlot(), -1);
}

// Program numbers count from 0 as the slot indices do, so program 2 is slot 3. Program 20 is
// beyond the sixteen slots and has to be ignored without disturbing the valid change after it in
// the same block. The channels 7 and 5 show that the channel plays no part.
TEST(PatternBank, AProgramChangeOnAnyChannelChoosesItsSlotOnTheBarLine)
{
    Playing p;
    p.twoSlots(10, 2, 30);
    p.play(0, kBar / 2, 512);

    p.run.midi.clear();
    p.run.midi.addEvent(juce::MidiMessage::programChange(7, 20), 0); // no such slot
    p.run.midi.addEvent(juce::MidiMessage::programChange(5, 2), 10);
    p.run.midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 20);
    p.run.head.play(120.0, static_cast<double>(kBar / 2) / kSamplesPerBeat);
    const auto first = p.run.block(512);
    for (const auto& h : first)
        EXPECT_NE(h.bytes[0] & 0xF0, 0x90) << "incoming MIDI is not passed on";
    EXPECT_EQ(p.proc.patterns().queuedSlot(), 2);
    const auto heard = p.play(kBar / 2 + 512, 2 * kBar, 512);
    EXPECT_EQ(valueAt(heard, kBar), 29) << "slot 3 from the line on";
    for (const auto& [sample, value] : cc1(heard))
        EXPECT_EQ(patternOf(value), sample < kBar ? 10 : 30) << "at sample " << sample;
}

TEST(PatternBank, TheChainPlaysTheFilledSlotsInTurn)
{
    for (const int bars : {1, 2})
    {
        SCOPED_TRACE(bars);
        Playing p;
        p.chained(10, 40, 60, bars);

        std::vector<Heard> heard;
        // Plays a quarter of a bar at a time and lets the message thread catch up in between, so
        // the parameters trail the chain by a quarter bar at most.
        for (juce::int64 at = 0; at < 6 * kBar; at += kBar / 4)
        {
            for (auto& h : p.play(at, at + kBar / 4, 512))
                heard.push_back(std::move(h));
            p.proc.patterns().follow();
        }
        // Slots 2, 3 and 5 are empty and must be passed over. With two bars to a slot, bars 1 and
        // 2 play 10, bars 3 and 4 play 40, and bars 5 and 6 play 60. With one bar the three come
        // round twice.
        const int order[] = {10, 40, 60};
        for (int bar = 0; bar < 6; ++bar)
            EXPECT_EQ(valueAt(heard, bar * kBar), order[(bar / bars) % 3] - 1) << "at bar " << bar + 1;
        for (const auto& [sample, value] : cc1(heard))
            EXPECT_EQ(patternOf(value), order[(sample / kBar / bars) % 3]) << "at sample " << sample;
    }
}

TEST(PatternBank, SavedWithTheProjectAndSafeAgainstDamagedBanks)
{
    TestProcessor saved(withoutSender());
    setPattern(saved, 10);
    saved.patterns().choose(4);
    setPattern(saved, 50);
    // Slot 10 is empty, so it takes a copy of the pattern at 50. Clearing slot 5 afterwards must
    // leave that copy intact, which is why the loaded project is expected to show 50 with slot 5
    // empty.
    saved.patterns().choose(9);
    saved.patterns().clear(4);
    saved.patterns().setChainOn(true);
    saved.patterns().setChainBars(8);
    juce::MemoryBlock blob;
    saved.getStateInformation(blob);

    TestProcessor loaded(withoutSender());
    loaded.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(loaded.patterns().currentSlot(), 9);
    EXPECT_EQ(loaded.patterns().slotState(0), SlotState::filled);
    EXPECT_EQ(loaded.patterns().slotState(4), SlotState::empty);
    EXPECT_TRUE(loaded.patterns().chainOn());
    EXPECT_EQ(loaded.patterns().chainBars(), 8);
    EXPECT_EQ(loaded.parameters().lane(0).step[0]->get(), 50);
    loaded.patterns().choose(0);
    EXPECT_EQ(loaded.parameters().lane(0).step[0]->get(), 10);

    // Damaged banks: each loads what it can; nothing crashes.
    const auto values = [](int count, const char* word)
    {
        juce::String s;
        for (int i = 0; i < count; ++i)
            s << (i > 0 ? " " : "") << word;
        return s;
    };
    // A slot's values are kept only when there is one for each pattern parameter. Taking the
    // number from the processor keeps the cases right when parameters are added: n - 1 stays one
    // too few.
    const int n = static_cast<int>(loaded.parameters().patternParameters().size());
    struct Case
    {
        const char* what;
        juce::String bank;
        int current;
        SlotState slot3;
    };
    // Damage is dealt with piece by piece. A current slot that does not exist falls back to the
    // first, and a slot with an index past 15 or too few values is left out. A slot with the right
    // count is kept even if its values are words or far too large.
    const Case cases[] = {
        {"current out of range", "<Bank current=\"99\"/>", 0, SlotState::empty},
        {"a slot out of range", "<Bank><Slot index=\"16\" values=\"" + values(n, "1") + "\"/></Bank>", 0,
         SlotState::empty},
        {"too few values", "<Bank><Slot index=\"3\" values=\"" + values(n - 1, "1") + "\"/></Bank>", 0,
         SlotState::empty},
        {"values out of range are clamped",
         "<Bank current=\"2\"><Slot index=\"3\" values=\"" + values(n, "99999") + "\"/></Bank>", 2,
         SlotState::filled},
        {"words for values", "<Bank><Slot index=\"3\" values=\"" + values(n, "x") + "\"/></Bank>", 0,
         SlotState::filled},
        {"chain bars not offered", "<Bank chain=\"1\" chainBars=\"3\"/>", 0, SlotState::empty},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::String xml = "<TalvaneSeq version=\"1\">" + c.bank + "</TalvaneSeq>";
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), damaged);
        TestProcessor p(withoutSender());
        p.setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
        EXPECT_EQ(p.patterns().currentSlot(), c.current);
        EXPECT_EQ(p.patterns().slotState(3), c.slot3);
        EXPECT_TRUE(p.patterns().chainBars() == 1 || p.patterns().chainBars() == 2 ||
                    p.patterns().chainBars() == 4 || p.patterns().chainBars() == 8);
        // Choosing the slot while stopped writes its values into the parameters, so their ranges
        // can be checked there.
        if (c.slot3 == SlotState::filled)
        {
            p.patterns().choose(3);
            for (const auto* parameter : p.parameters().patternParameters())
            {
                const float v = parameter->convertFrom0to1(parameter->getValue());
                EXPECT_TRUE(v >= parameter->getNormalisableRange().start &&
                            v <= parameter->getNormalisableRange().end);
            }
        }
    }
}

// The engine can get a pattern in two ways, from the live parameters or from a captured pattern,
// and both must give the same settings. If they drifted apart, a switch would sound different once
// the parameters had followed. The seed is fixed, so a failure comes back on the next run.
TEST(PatternBank, ThePatternReadsAsTheEngineReadsTheParameters)
{
    TestProcessor proc(withoutSender());
    juce::Random random(7);
    for (auto* p : proc.parameters().patternParameters())
        p->setValueNotifyingHost(random.nextFloat());
    tvq::Snapshot fromParameters;
    proc.parameters().read(fromParameters);
    tvq::Snapshot fromPattern = fromParameters;
    Parameters::readPattern(proc.parameters().currentPattern(), fromPattern);
    for (size_t l = 0; l < fromParameters.lanes.size(); ++l)
    {
        const auto& a = fromParameters.lanes[l];
        const auto& b = fromPattern.lanes[l];
        EXPECT_TRUE(a.on == b.on && a.target == b.target && a.dir == b.dir && a.offBase == b.offBase &&
                    a.steps == b.steps && a.length == b.length && a.first == b.first && a.last == b.last &&
                    a.rate == b.rate && a.glide == b.glide && a.hits == b.hits && a.rot == b.rot)
            << "lane " << l;
    }
    const auto& a = fromParameters.trig;
    const auto& b = fromPattern.trig;
    EXPECT_TRUE(a.on == b.on && a.fires == b.fires && a.pads == b.pads && a.length == b.length &&
                a.last == b.last && a.rate == b.rate && a.hits == b.hits && a.rot == b.rot);
}

// Two filled slots chained one bar each switch at each line. Just processBlock() lies between
// start() and stop(): follow() belongs to the message thread and is left outside the count.
TEST(PatternBank, NoAllocationOnTheAudioThreadWithASwitchAtEveryBar)
{
    if (!allocations::available()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    Playing p;
    p.twoSlots(10, 1, 20);
    p.proc.patterns().setChainBars(1);
    p.proc.patterns().setChainOn(true);
    p.play(0, kBar, 512); // warm up
    // processBlock() is called directly below, without run.block(), so the buffer gets its size
    // here, before counting begins.
    p.run.audio.setSize(2, 512);

    std::size_t counted = 0;
    int switches = 0;
    for (juce::int64 at = kBar; at < 40 * kBar; at += 512)
    {
        p.run.head.play(120.0, static_cast<double>(at) / kSamplesPerBeat);
        p.run.midi.clear();
        p.run.midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        allocations::start();
        p.proc.processBlock(p.run.audio, p.run.midi);
        counted += allocations::stop();
        // Read before follow(), which is what moves currentSlot(). The last block starts at sample
        // 3839744 and reaches past 3840000, the line of bar 41, so that switch is counted too: 40
        // lines in all.
        const int before = p.proc.patterns().currentSlot();
        p.proc.patterns().follow();
        switches += p.proc.patterns().currentSlot() != before ? 1 : 0;
    }
    EXPECT_EQ(counted, 0u);
    EXPECT_EQ(switches, 40) << "one at every bar line from bar 2 to bar 41";
}

TEST(PatternBank, ABankWithBrokenTextInItsValuesLoadsSafely)
{
    // Found by the fuzzer: broken UTF-8 in a slot's values made JUCE's tokeniser copy a negative
    // length.
    juce::MemoryBlock blob;
    ASSERT_TRUE(juce::File(TVQ_SOURCE_DIR)
                    .getChildFile("fuzz/corpus/regression-broken-utf8-in-bank")
                    .loadFileAsData(blob));
    TestProcessor proc(withoutSender());
    proc.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
    {
        // A damaged slot may be dropped or kept, but one that is kept must have a value for each
        // pattern parameter.
        if (const auto pattern = proc.patterns().patternIn(slot))
        {
            EXPECT_EQ(pattern->size(), proc.parameters().patternParameters().size());
        }
    }

    // The byte c3 announces a second byte that 28 cannot be. The pair still counts as a word, so
    // the four are 1, the broken one, 2 and 3. The double space adds no empty word.
    EXPECT_EQ(splitWords(juce::String::fromUTF8("1 \xc3\x28 2  3")).size(), 4);
    EXPECT_EQ(splitWords("  ").size(), 0);
}

TEST(PatternBank, SwitchesTheAudioThreadMakesAreNoStepToUndo)
{
    Playing p;
    p.twoSlots(10, 1, 20);
    p.play(0, kBar / 2, 512);
    // Setting up the two slots leaves steps that can be undone. They are cleared here so that
    // canUndo() answers for the switch alone.
    p.proc.history().clear();
    p.proc.patterns().choose(1); // queued for the bar line: nothing changes yet
    p.play(kBar / 2, 2 * kBar, 512);
    p.proc.patterns().follow();
    ASSERT_EQ(p.proc.patterns().currentSlot(), 1);
    ASSERT_EQ(p.proc.parameters().lane(0).step[0]->get(), 20);
    EXPECT_FALSE(p.proc.history().canUndo());
}

namespace
{
/** A program change on the host's MIDI, and the sample it comes at. */
struct ProgramChange
{
    juce::int64 sample;
    int slot;
};

/** Half a beat before bar `bar`'s line (1-based), as a user places a program change for it. */
juce::int64 beforeBar(int bar)
{
    // For bar 2 this is 96000 - 12000 = 84000. Bar 1 would give a sample before the start, so the
    // earliest useful bar is 2.
    return (bar - 1) * kBar - static_cast<juce::int64>(kSamplesPerBeat / 2);
}

/** Plays from the start of bar `from` to the start of bar `to` (1-based) in blocks, with the
    program changes at their samples; the message thread runs between blocks as in real time,
    or not at all as in a fast export. */
std::vector<Heard> session(Playing& p, int blockSize, int from, int to,
                           const std::vector<ProgramChange>& programs, bool messageThreadRuns,
                           const std::function<void(juce::int64 blockStart)>& beforeBlock = {})
{
    std::vector<Heard> heard;
    const juce::int64 end = (to - 1) * kBar;
    for (juce::int64 at = (from - 1) * kBar; at < end;)
    {
        const int n = static_cast<int>(std::min<juce::int64>(blockSize, end - at));
        if (beforeBlock) beforeBlock(at);
        // Emptied for each block, then filled with the changes that fall inside it at their
        // offset. With blocks of 512, the change at 84000 goes into the block from 83968 at offset
        // 32. As the blocks join without overlap, a change is delivered once.
        p.run.midi.clear();
        for (const auto& pc : programs)
            if (pc.sample >= at && pc.sample < at + n)
                p.run.midi.addEvent(juce::MidiMessage::programChange(1, pc.slot),
                                    static_cast<int>(pc.sample - at));
        p.run.head.play(120.0, static_cast<double>(at) / kSamplesPerBeat);
        for (auto& h : p.run.block(n))
            heard.push_back(std::move(h));
        if (messageThreadRuns)
        {
            p.proc.patterns().follow();
            p.proc.housekeeping().tick();
        }
        at += n;
    }
    return heard;
}
} // namespace

TEST(PatternBank, ProgramChangesPlayEachSlotsLatestEditsWithOrWithoutTheMessageThread)
{
    // Slot 1 is edited while current, slot 2 is edited after the bank last saw it; slot 6 is empty
    // and starts as a copy of slot 1 when switched to.
    const auto build = [](Playing& p)
    {
        // The first patterns, 10 and 20, are both replaced by later edits. Hearing either of them
        // would mean that the audio thread played an outdated copy of a slot.
        p.twoSlots(10, 1, 20);
        p.proc.patterns().choose(1);
        setPattern(p.proc, 50);
        p.proc.patterns().choose(0);
        setPattern(p.proc, 30);
    };
    const std::vector<ProgramChange> programs = {
        {beforeBar(2), 1}, {beforeBar(3), 0}, {beforeBar(4), 1}, {beforeBar(5), 0}, {beforeBar(6), 5},
    };
    // Bar by bar: slot 1 at 30, slot 2 at 50, the same two again, slot 1 at bar 5, then slot 6 as
    // a copy of it. Bar 7 has no change of its own and plays on.
    const int expected[] = {30, 50, 30, 50, 30, 30, 30};

    for (const int blockSize : {100, 512, 4096})
    {
        SCOPED_TRACE(blockSize);
        Playing fast;
        build(fast);
        const auto withoutMessages = session(fast, blockSize, 1, 8, programs, false);
        Playing live;
        build(live);
        const auto realTime = session(live, blockSize, 1, 8, programs, true);

        for (int bar = 0; bar < 7; ++bar)
            EXPECT_EQ(valueAt(withoutMessages, bar * kBar), expected[bar] - 1)
                << "on the line of bar " << bar + 1;
        for (const auto& [sample, value] : cc1(withoutMessages))
            EXPECT_EQ(patternOf(value), expected[sample / kBar]) << "at sample " << sample;
        EXPECT_TRUE(withoutMessages == realTime) << "the same with the message thread running";

        // Once the message thread comes round, the bank stands where the audio thread went.
        fast.proc.patterns().follow();
        EXPECT_EQ(fast.proc.patterns().currentSlot(), 5);
        EXPECT_EQ(fast.proc.parameters().lane(0).step[0]->get(), 30);
        EXPECT_EQ(fast.proc.patterns().patternIn(1), live.proc.patterns().patternIn(1));
        EXPECT_EQ(fast.proc.patterns().patternIn(0), live.proc.patterns().patternIn(0));
        EXPECT_EQ(fast.proc.patterns().slotState(5), SlotState::current);
    }
}

TEST(PatternBank, TheHostsAutomationAfterASwitchIsHeardWithOrWithoutTheMessageThread)
{
    // Switched to slot 2 at bar 2; halfway through that bar the host moves its step 12 to 77
    // (as it sets values, without a gesture), before the parameters have followed the switch.
    const std::vector<ProgramChange> programs = {{beforeBar(2), 1}};
    const juce::int64 automateFrom = kBar + kBar / 2;
    // Step 12 has index 11 and starts 66000 samples into the bar. Slot 2 would play 20 there, so
    // hearing 76 proves that the host's 77 got through. In the stalled run the parameters still
    // hold slot 1, yet only the moved step may change, which the step before it, still at 19,
    // confirms.
    const juce::int64 step12 = kBar + 11 * kBar / 16;
    for (const int blockSize : {100, 512, 4096})
    {
        SCOPED_TRACE(blockSize);
        const auto played = [&](bool messageThreadRuns)
        {
            Playing p;
            p.twoSlots(10, 1, 20);
            bool moved = false;
            return session(p, blockSize, 1, 4, programs, messageThreadRuns,
                           [&](juce::int64 at)
                           {
                               // Acts once, at the first block starting at or after the middle of
                               // the bar. Even with blocks of 4096 that is sample 147456, early
                               // enough for both steps checked below.
                               if (moved || at < automateFrom) return;
                               auto& step = *p.proc.parameters().lane(0).step[11];
                               step.setValueNotifyingHost(step.convertTo0to1(77.0f));
                               moved = true;
                           });
        };
        const auto withoutMessages = played(false);
        const auto realTime = played(true);
        EXPECT_EQ(valueAt(realTime, step12), 76) << "heard in real time";
        EXPECT_EQ(valueAt(withoutMessages, step12), 76) << "heard with the message thread stalled";
        EXPECT_EQ(valueAt(withoutMessages, kBar + 10 * kBar / 16), 19) << "the rest of slot 2 plays on";
        EXPECT_TRUE(withoutMessages == realTime);
    }
}

TEST(PatternBank, TheChainPlaysTheSameWithOrWithoutTheMessageThread)
{
    const auto build = [](Playing& p)
    {
        p.chained(40, 60, 70, 1);
        // Slot 1 held 40 when the chain was set up and is now edited to 10 while current. Bars 1,
        // 4 and 7 must play 10; a 39 on the line would be the older copy.
        setPattern(p.proc, 10); // after the bank last saw slot 1
    };
    for (const int blockSize : {100, 512, 4096})
    {
        SCOPED_TRACE(blockSize);
        Playing fast;
        build(fast);
        const auto withoutMessages = session(fast, blockSize, 1, 8, {}, false);
        Playing live;
        build(live);
        const auto realTime = session(live, blockSize, 1, 8, {}, true);

        const int order[] = {10, 60, 70};
        for (int bar = 0; bar < 7; ++bar)
            EXPECT_EQ(valueAt(withoutMessages, bar * kBar), order[bar % 3] - 1)
                << "on the line of bar " << bar + 1;
        EXPECT_TRUE(withoutMessages == realTime);
    }
}

TEST(PatternBank, ASwitchInFlightOrWaitingNeverOutlivesALoadOrAnUndo)
{
    juce::MemoryBlock saved;
    {
        TestProcessor other(withoutSender());
        setPattern(other, 80);
        other.patterns().choose(2);
        setPattern(other, 90);
        other.getStateInformation(saved); // slot 3 current at 90, slot 1 at 80
    }

    {
        SCOPED_TRACE("a switch made on the audio thread, then a load before the bank followed");
        Playing p;
        p.twoSlots(10, 1, 20);
        const auto before = session(p, 512, 1, 3, {{beforeBar(2), 1}}, false);
        ASSERT_EQ(valueAt(before, kBar), 19) << "switched to slot 2 on the line of bar 2";
        // The switch to slot 2 has been played but not yet followed when the project is replaced.
        // It must be forgotten: the loaded pattern is heard from the next block, and the follow()
        // further down must not bring the old switch into the new bank.
        p.proc.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        const auto heard = session(p, 512, 3, 4, {}, false);
        ASSERT_EQ(valueAt(heard, 2 * kBar), 89);
        for (const auto& [sample, value] : cc1(heard))
            EXPECT_EQ(patternOf(value), 90) << "the loaded pattern plays at once";
        p.proc.patterns().follow();
        EXPECT_EQ(p.proc.patterns().currentSlot(), 2);
        EXPECT_EQ(p.proc.parameters().lane(0).step[0]->get(), 90);
        EXPECT_EQ(p.proc.patterns().slotState(1), SlotState::empty) << "the loaded bank's, not the old one's";
    }
    {
        SCOPED_TRACE("a program change waiting for the line, then an undo");
        Playing p;
        p.twoSlots(10, 1, 20);
        // Gives the history a step to undo that has nothing to do with patterns, so the undo is
        // seen to work by this value changing back.
        setAsGesture(*p.proc.parameters().base(2), 99);
        // The change comes at sample 95400, in the last block but one before the line, so the
        // switch is still waiting when playing pauses there.
        session(p, 512, 1, 2, {{kBar - 600, 1}}, true); // waits for the line of bar 2
        ASSERT_EQ(p.proc.patterns().queuedSlot(), 1);
        ASSERT_TRUE(p.proc.history().undo());
        EXPECT_NE(p.proc.parameters().base(2)->get(), 99);
        const auto after = session(p, 512, 2, 4, {}, true);
        EXPECT_EQ(valueAt(after, kBar), 9) << "the line passes with slot 1 playing on";
        for (const auto& [sample, value] : cc1(after))
            EXPECT_EQ(patternOf(value), 10) << "at sample " << sample;
        EXPECT_EQ(p.proc.patterns().currentSlot(), 0);
    }
}
