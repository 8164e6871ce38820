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
    EXPECT_EQ(names.size(), static_cast<size_t>(proc.getNumPrograms())) << "each name once";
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
        EXPECT_EQ(proc.parameters().currentPattern(), factory::pattern(i, proc.parameters()));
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

TEST(FactoryPrograms, EachPlaysOnTheUnitButTheEmptyOne)
{
    for (int i = 0; i < factory::count(); ++i)
    {
        SCOPED_TRACE(factory::name(i));
        TestProcessor proc(withoutSender());
        OfflineRun run(proc);
        proc.setCurrentProgram(i);
        const auto heard = run.play(2 * 96000, 512);
        // Only a new instance's own pattern plays nothing.
        const bool empty = factory::pattern(i, proc.parameters()) ==
                           TestProcessor(withoutSender()).parameters().currentPattern();
        EXPECT_EQ(heard.empty(), empty) << heard.size() << " messages in two bars";
    }
}
