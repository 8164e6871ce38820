#include "midi/WakeLead.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
WakeLead after(const std::vector<double>& lateness, int rounds = 1)
{
    WakeLead lead;
    for (int r = 0; r < rounds; ++r)
        for (const double late : lateness)
            lead.learn(late);
    return lead;
}
} // namespace

TEST(WakeLead, StartsCautiousAndStaysInsideItsBounds)
{
    EXPECT_EQ(WakeLead{}.ms(), WakeLead::kStartMs);

    struct Case
    {
        const char* what;
        std::vector<double> lateness;
    };
    const Case cases[] = {
        {"prompt wake-ups", {0.0}},
        {"early wake-ups count as prompt", {-3.0}},
        {"a machine that wakes late every time", {5.0}},
        {"not a number", {std::numeric_limits<double>::quiet_NaN()}},
        {"infinitely late", {std::numeric_limits<double>::infinity()}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto lead = after(c.lateness, 200);
        EXPECT_GE(lead.ms(), WakeLead::kMinMs);
        EXPECT_LE(lead.ms(), WakeLead::kMaxMs);
    }
}

TEST(WakeLead, LearnsTheUsualLatenessWithRoomForItsSpread)
{
    // Steady wake-ups 60 microseconds late: the lead covers them, and little more.
    const auto steady = after({0.06}, 100);
    EXPECT_GE(steady.ms(), 0.06);
    EXPECT_LT(steady.ms(), 0.08);

    // Wake-ups that vary get a wider margin than steady ones of the same mean.
    const auto varied = after({0.02, 0.10}, 100);
    EXPECT_GT(varied.ms(), steady.ms());
    EXPECT_GE(varied.ms(), 0.10) << "covers the later wake-ups";
}

TEST(WakeLead, OneStallOfTheMachineIsForgottenSoon)
{
    auto lead = after({0.05}, 100);
    const double before = lead.ms();
    lead.learn(250.0);
    EXPECT_LE(lead.ms(), WakeLead::kMaxMs) << "never a lead past the spin limit";
    for (int i = 0; i < 100; ++i)
        lead.learn(0.05);
    EXPECT_NEAR(lead.ms(), before, 0.01);
}
