/*
 * Pins down the parameter list that saved projects and host automation depend on. A table holds
 * the expected position, ID, name, range and default of chosen parameters, and one test compares
 * each row with a new processor's list. The total is checked first, so a parameter added or
 * removed anywhere fails even if no row covers it.
 */
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct Expected
{
    // Position in getParameters(). Twelve base values come first and each lane then takes 75
    // places, so the target of lane 3 is at 12 + 2 * 75 + 1 = 163.
    int index;
    const char* id;
    const char* name;
    // Plain values as a user sees them, not the 0 to 1 form that hosts exchange.
    float min, max, def;
};

// Spot checks across the whole list: the order, IDs, names, ranges and defaults hosts rely on.
const Expected expectedParameters[] = {
    {0, "base_0", "Base F1 Cutoff", 0, 127, 32},
    {1, "base_1", "Base F1 Resonance", 0, 127, 0},
    {6, "base_6", "Base VCA Bias", 0, 127, 127},
    {11, "base_11", "Base AR Release", 0, 127, 63},
    {12, "l1_on", "Lane 1 on", 0, 1, 1},
    {13, "l1_target", "Lane 1 target", 0, 11, 0},
    {14, "l1_dir", "Lane 1 direction", 0, 3, 0},
    {15, "l1_off", "Lane 1 off steps", 0, 1, 0},
    {16, "l1_s1", "Lane 1 step 1", 0, 128, 0},
    {25, "l1_s10", "Lane 1 step 10", 0, 128, 0},
    {79, "l1_s64", "Lane 1 step 64", 0, 128, 0},
    {80, "l1_len", "Lane 1 length", 0, 2, 0},
    {81, "l1_first", "Lane 1 start", 1, 64, 1},
    {82, "l1_last", "Lane 1 end", 1, 64, 16},
    {83, "l1_rate", "Lane 1 rate", 0, 5, 4},
    {84, "l1_glide", "Lane 1 glide ms", 0, 1000, 0},
    {85, "l1_hits", "Lane 1 euclid hits", 0, 16, 0},
    {86, "l1_rot", "Lane 1 euclid rotate", 0, 15, 0},
    {87, "l2_on", "Lane 2 on", 0, 1, 1},
    {88, "l2_target", "Lane 2 target", 0, 11, 1},
    {163, "l3_target", "Lane 3 target", 0, 11, 4},
    {238, "l4_target", "Lane 4 target", 0, 11, 11},
    {311, "l4_rot", "Lane 4 euclid rotate", 0, 15, 0},
    {312, "t_on", "Trigger on", 0, 1, 1},
    {313, "t_fires", "Trigger fires", 0, 2, 0},
    {314, "t_audio", "Audio trigger", 0, 3, 0},
    {315, "t_p1", "Trigger step 1", 0, 3, 0},
    {378, "t_p64", "Trigger step 64", 0, 3, 0},
    {379, "t_len", "Trigger length", 0, 2, 0},
    {380, "t_last", "Trigger end", 1, 64, 16},
    {381, "t_rate", "Trigger rate", 0, 5, 4},
    {382, "t_hits", "Trigger euclid hits", 0, 16, 0},
    {383, "t_rot", "Trigger euclid rotate", 0, 15, 0},
    {384, "autosend", "Auto-send", 0, 1, 1},
};
} // namespace

TEST(Parameters, CountOrderIdsNamesRangesAndDefaults)
{
    TestProcessor proc;
    const auto& params = proc.getParameters();
    // Fatal, because the rows below index the list up to 384.
    ASSERT_EQ(params.size(), 385);

    for (const auto& e : expectedParameters)
    {
        SCOPED_TRACE(e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[e.index]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), e.id);
        // The 100 is a length limit, well above the longest name, so nothing is cut off.
        EXPECT_EQ(p->getName(100), e.name);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().start, e.min);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().end, e.max);
        // The default is kept in 0 to 1 form and must be converted back before it can be compared.
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), e.def);
        // Checks that a new processor really starts at the default. All the defaults are whole
        // numbers, so the cast loses nothing.
        EXPECT_EQ(currentValue(*p), static_cast<int>(e.def));
    }
}
