// Groove in the instance: its parameters drive the engine, every slot keeps its own, a saved
// project carries it (and one that does not use it saves exactly as before), out-of-range values
// are clamped, and a grooved pattern plays the same at any block size and after a relocation.

#include "StateBlobs.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
TestSetup withoutSender()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

constexpr int kBar = 96000; // samples in a 4/4 bar at 120 bpm and 48 kHz

void set(juce::RangedAudioParameter& p, int value)
{
    setAsGesture(p, value);
}

/** A busy grooved pattern: every lane and the trigger row with chance, a condition and swing,
    pads that roll and pads that fire only sometimes; lane 2 glides. */
void groove(TalvaneSeqProcessor& proc, bool glide = true)
{
    const auto& params = proc.parameters();
    const tvq::Condition conditions[] = {tvq::Condition::always, tvq::Condition::firstOfTwo,
                                         tvq::Condition::notFirst, tvq::Condition::thirdOfFour};
    for (int l = 0; l < tvq::kLanes; ++l)
    {
        const auto& lane = params.lane(l);
        set(*lane.on, 1);
        set(*lane.target, l * 3);
        set(*lane.rate, 2 + l % 3);
        for (int k = 0; k < 16; ++k)
            set(*lane.step[static_cast<size_t>(k)], 1 + (k * 37 + l * 11) % 128);
        set(*lane.chance, 40 + 15 * l);
        set(*lane.condition, tvq::choiceOf(conditions[l]));
        set(*lane.swing, 50 + 8 * l);
        set(*lane.glide, glide && l == 1 ? 60 : 0);
    }
    const auto& trig = params.trigger();
    set(*trig.on, 1);
    set(*trig.rate, 2);
    for (int k = 0; k < 16; ++k)
    {
        set(*trig.pad[static_cast<size_t>(k)], 1 + k % 3);
        set(*trig.padGroove[static_cast<size_t>(k)], tvq::padGrooveIndex({k % 2 == 0 ? 100 : 50, 1 + k % 4}));
    }
    set(*trig.chance, 85);
    set(*trig.swing, 66);
    set(*params.seed(), 4711);
}

/** Where two runs part, or empty when they are the same. */
std::string firstDifference(const std::vector<Heard>& a, const std::vector<Heard>& b)
{
    const auto text = [](const std::vector<Heard>& v, size_t i)
    {
        if (i >= v.size()) return std::string("nothing");
        std::string s = "sample " + std::to_string(v[i].sample) + ":";
        for (const auto byte : v[i].bytes)
            s += " " + std::to_string(byte);
        return s;
    };
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || !(a[i] == b[i]))
            return "message " + std::to_string(i) + ": " + text(a, i) + " against " + text(b, i);
    return {};
}

std::vector<Heard> notesOf(const std::vector<Heard>& heard)
{
    std::vector<Heard> notes;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(notes),
                 [](const Heard& h) { return (h.bytes[0] & 0xE0) == 0x80; });
    return notes;
}

std::vector<Heard> playedAt(int blockSize, juce::int64 samples, double fromPpq = 0.0, bool glide = true)
{
    TestProcessor proc(withoutSender());
    groove(proc, glide);
    OfflineRun run(proc);
    return run.play(samples, blockSize, 120.0, fromPpq);
}

std::unique_ptr<juce::XmlElement> stateXml(TalvaneSeqProcessor& proc)
{
    const auto blob = stateblobs::save(proc);
    return juce::AudioProcessor::getXmlFromBinary(blob.data(), static_cast<int>(blob.size()));
}
} // namespace

TEST(GrooveInstance, ABusyGroovedPatternPlaysTheSameAtEveryBlockSize)
{
    const auto reference = playedAt(32, 8 * kBar);
    ASSERT_GT(notesOf(reference).size(), 100u) << "the pattern plays";
    for (const int block : {100, 512, 1024, 4096})
    {
        SCOPED_TRACE(block);
        EXPECT_EQ(firstDifference(playedAt(block, 8 * kBar), reference), "");
    }
}

TEST(GrooveInstance, ARelocationPlaysTheBarsAsTheFirstPassDid)
{
    // Bars 5 to 8 played from the song's start, and played after jumping straight to bar 5.
    // Without glides: after a jump a lane has no value of its own to glide from.
    const auto whole = playedAt(512, 8 * kBar, 0.0, false);
    const auto fromBar5 = playedAt(512, 4 * kBar, 16.0, false);
    std::vector<Heard> lateBars;
    for (const auto& h : whole)
        if (h.sample >= 4 * kBar) lateBars.push_back({h.sample - 4 * kBar, h.bytes});
    ASSERT_GT(notesOf(lateBars).size(), 50u);
    EXPECT_EQ(firstDifference(notesOf(fromBar5), notesOf(lateBars)), "")
        << "the same triggers, rolls and gates";
    // The lanes too, once the jump's own bar is over (a lane jumps to its step there instead of
    // gliding from the last, and sends what it already held): everything heard on the way plays.
    int missing = 0;
    for (const auto& h : lateBars)
        if (h.sample >= kBar && std::find(fromBar5.begin(), fromBar5.end(), h) == fromBar5.end() &&
            ++missing < 5)
            ADD_FAILURE() << "not played after the jump: sample " << h.sample << " status "
                          << int(h.bytes[0]);
}

TEST(GrooveInstance, EverySlotKeepsItsGrooveThroughASavedProject)
{
    TestProcessor proc(withoutSender());
    groove(proc);
    proc.patterns().copy(0, 2);
    proc.patterns().choose(2);
    set(*proc.parameters().lane(0).chance, 10);
    set(*proc.parameters().seed(), 99);
    proc.patterns().choose(0);
    const auto blob = stateblobs::save(proc);

    TestProcessor loaded(withoutSender());
    stateblobs::load(loaded, blob);
    for (const int slot : {0, 2})
        EXPECT_EQ(loaded.patterns().patternIn(slot), proc.patterns().patternIn(slot)) << "slot " << slot + 1;
    EXPECT_EQ(loaded.patterns().seedOf(2), 99);
    EXPECT_EQ(loaded.parameters().lane(0).chance->get(), 40);

    OfflineRun a(proc), b(loaded);
    EXPECT_EQ(firstDifference(a.play(4 * kBar, 512), b.play(4 * kBar, 512)), "");
}

TEST(GrooveInstance, UnusedGrooveIsNotSavedAndALaterStateWithoutItPlaysStraight)
{
    TestProcessor plain(withoutSender());
    plain.patterns().copy(0, 5);
    const auto xml = stateXml(plain);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements() - 1, 385) << "only the first builds' parameters, then the bank";
    const auto* slot = xml->getChildByName("Bank")->getChildByName("Slot");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(juce::StringArray::fromTokens(slot->getStringAttribute("values"), " ", "").size(), 371)
        << "a slot as earlier builds wrote it";

    // Loading it into an instance that has groove everywhere takes all of that away.
    TestProcessor grooved(withoutSender());
    groove(grooved);
    grooved.patterns().copy(0, 5);
    stateblobs::load(grooved, stateblobs::save(plain));
    for (const auto* p : grooved.parameters().grooveParameters())
        EXPECT_EQ(currentValue(*p), defaultValue(*p)) << p->getParameterID();
    EXPECT_EQ(grooved.patterns().patternIn(5), plain.patterns().patternIn(5));
}

TEST(GrooveInstance, OutOfRangeGrooveInAStateIsClamped)
{
    struct Case
    {
        const char* id;
        int saved;
        int loaded;
    };
    const Case cases[] = {
        {"l1_chance", 250, 100}, {"l2_chance", -3, 0},   {"l3_swing", 10, 50},
        {"t_swing", 99, 75},     {"l4_cond", 42, 8},     {"t_g5", 99, 15},
        {"t_g6", -1, 0},         {"seed", 123456, 9999}, {"seed", -5, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id + juce::String(" = ") + juce::String(c.saved));
        TestProcessor proc(withoutSender());
        auto xml = stateXml(proc);
        auto* p = xml->createNewChildElement("P");
        p->setAttribute("id", c.id);
        p->setAttribute("v", c.saved);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary(*xml, blob);
        proc.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        for (const auto* param : proc.parameters().grooveParameters())
        {
            if (param->getParameterID() == c.id)
            {
                EXPECT_EQ(currentValue(*param), c.loaded);
            }
        }
    }
}
