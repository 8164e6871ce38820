// The factory patterns as the host's programs: named, each playing something, and loading one
// changes the current slot's pattern and nothing else.

#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"
#include "patterns/FactoryPatterns.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TestSetup withoutSender()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

// Takes a snapshot of the parameter values, keyed by ID, so that two snapshots taken around a call
// can be compared entry by entry. Parameters that are not ranged fail the cast and are left out.
std::map<juce::String, int> valuesOf(TalvaneSeqProcessor& proc)
{
    std::map<juce::String, int> values;
    for (auto* p : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            values[ranged->getParameterID()] = currentValue(*ranged);
    return values;
}
} // namespace

TEST(FactoryPrograms, TwelveOrMoreNamedForWhatTheyDo)
{
    TestProcessor proc(withoutSender());
    ASSERT_GE(proc.getNumPrograms(), 12);
    std::set<juce::String> names;
    for (int i = 0; i < proc.getNumPrograms(); ++i)
    {
        const auto name = proc.getProgramName(i);
        EXPECT_TRUE(name.isNotEmpty()) << i;
        names.insert(name);
    }
    // The set drops duplicates, so the two counts agree only if no name is repeated.
    EXPECT_EQ(names.size(), static_cast<size_t>(proc.getNumPrograms())) << "each name once";
    // One past the last valid index must give an empty name.
    EXPECT_TRUE(proc.getProgramName(proc.getNumPrograms()).isEmpty());
}

TEST(FactoryPrograms, LoadingOneChangesTheCurrentSlotOnly)
{
    TestProcessor proc(withoutSender());
    setAsGesture(*proc.parameters().base(4), 99);
    setAsGesture(*proc.parameters().trigger().audio, 2);
    setAsGesture(*proc.parameters().lane(0).step[0], 33);
    proc.patterns().choose(3); // slot 1 keeps step 33; slot 4 current
    proc.settings().setChannel(7);

    for (int i = 0; i < proc.getNumPrograms(); ++i)
    {
        SCOPED_TRACE(proc.getProgramName(i).toStdString());
        const auto before = valuesOf(proc);
        proc.setCurrentProgram(i);
        EXPECT_EQ(proc.getCurrentProgram(), i);
        const auto after = valuesOf(proc);
        for (const auto& [id, value] : after)
        {
            const bool inPattern = std::any_of(proc.parameters().patternParameters().begin(),
                                               proc.parameters().patternParameters().end(),
                                               [&](auto* p) { return p->getParameterID() == id; });
            if (!inPattern)
            {
                EXPECT_EQ(value, before.at(id)) << id << " is not part of a pattern";
            }
        }
        EXPECT_EQ(proc.patterns().currentSlot(), 3);
        EXPECT_EQ(proc.settings().channel(), 7);
    }
    proc.patterns().choose(0);
    EXPECT_EQ(proc.parameters().lane(0).step[0]->get(), 33) << "the other slots are untouched";
    EXPECT_EQ(proc.patterns().slotState(5), SlotState::empty);
}

TEST(FactoryPrograms, EachPlaysWhatItsNameSays)
{
    // What each is heard to play in two bars at 120 bpm, as its name promises: the controls its
    // lanes move (as the unit's table puts them on the wire) and how many envelope triggers fire
    // (-1: some).
    struct Case
    {
        const char* name;
        std::set<juce::String> controls;
        int triggers;
    };
    const Case cases[] = {
        {"Init (empty pattern)", {}, 0},
        {"Slow cutoff sweep", {"pitch bend"}, 0},
        {"Resonance pump", {"pressure"}, 0},
        {"Sixteenth gate on the VCA", {"cc 7"}, 0},
        {"Euclid 5 of 16 on the ADSR", {}, 10},
        {"Euclid 3 of 8 on the AR", {}, 6},
        {"Trigger groove with fast and cut accents", {}, -1},
        {"Pitch-bend glide line", {"pitch bend"}, 0},
        {"Two filters spread apart", {"pitch bend", "cc 1"}, 0},
        {"FM wobble in triplets", {"cc 4"}, 0},
        {"Ring-mod stabs on the off-beats", {"cc 11"}, 8},
        {"Bouncing second-filter sweep", {"cc 1"}, 0},
        {"Random cutoff drift", {"pitch bend"}, 0},
        {"Decay that grows over the bar", {"cc 16"}, 8},
        // Eight pads a bar fire once, pad 8 twice and pad 16 three times.
        {"Swung sixteenths with rolls", {"cc 7"}, -1},
        {"Ghost triggers by chance", {"pitch bend"}, -1},
        // The fill waits for the fourth bar, its lane resting on the base value till then; each
        // bar's fourth quarter rolls four hits.
        {"Resonance fill every fourth bar", {"pitch bend", "pressure"}, 14},
    };
    TestProcessor names(withoutSender());
    ASSERT_EQ(names.getNumPrograms(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < names.getNumPrograms(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.getProgramName(i), juce::String(c.name));
        TestProcessor proc(withoutSender());
        OfflineRun run(proc);
        proc.setCurrentProgram(i);
        std::set<juce::String> controls;
        int triggers = 0;
        for (const auto& h : run.play(2 * 96000, 512))
        {
            const int kind = h.bytes[0] & 0xF0;
            if (kind == 0xE0) controls.insert("pitch bend");
            if (kind == 0xD0) controls.insert("pressure");
            if (kind == 0xB0) controls.insert("cc " + juce::String(h.bytes[1]));
            if (kind == 0x90 && h.bytes[2] > 0) ++triggers;
        }
        EXPECT_EQ(controls, c.controls);
        if (c.triggers < 0)
            EXPECT_GT(triggers, 0);
        else
            EXPECT_EQ(triggers, c.triggers);
    }
}
