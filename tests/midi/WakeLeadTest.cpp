/*
 * Feeds made-up wake-up delays, in milliseconds, to WakeLead::learn() and checks the lead it
 * settles on. The lead has to stay within its bounds, cover about nine wake-ups in ten and shrug
 * off a single stall.
 */
#include "midi/WakeLead.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Learns the whole list once per round: ten values over 100 rounds make 1000 wake-ups.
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
        // 200 repeats push the lead as far as it will go. A lead that had become NaN would fail
        // both comparisons.
        const auto lead = after(c.lateness, 200);
        EXPECT_GE(lead.ms(), WakeLead::kMinMs);
        EXPECT_LE(lead.ms(), WakeLead::kMaxMs);
    }
}

TEST(WakeLead, SettlesWhereNineWakeUpsInTenComeInside)
{
    // Steady wake-ups 60 microseconds late: the lead covers them, and little more.
    const auto steady = after({0.06}, 300);
    EXPECT_GE(steady.ms(), 0.05);
    EXPECT_LE(steady.ms(), 0.075);

    // Wake-ups spread evenly from 20 to 110 microseconds late: the lead reaches the later ones.
    std::vector<double> spread;
    for (int i = 0; i < 10; ++i)
        spread.push_back(0.02 + 0.01 * i);
    const auto varied = after(spread, 100);
    // The ninth of the ten delays is 0.10 ms, so the accepted range lies around it.
    EXPECT_GE(varied.ms(), 0.09);
    EXPECT_LE(varied.ms(), 0.125);
    EXPECT_GT(varied.ms(), steady.ms()) << "a wider spread gets a wider margin";
}

TEST(WakeLead, OneStallOfTheMachineIsForgottenSoon)
{
    auto lead = after({0.05}, 300);
    const double before = lead.ms();
    // One delay 5000 times the usual 0.05 ms may raise the lead by no more than 0.02 ms.
    lead.learn(250.0);
    EXPECT_LE(lead.ms(), before + 0.02) << "one stall moves it a little";
    for (int i = 0; i < 100; ++i)
        lead.learn(0.05);
    EXPECT_NEAR(lead.ms(), before, 0.01);
}
