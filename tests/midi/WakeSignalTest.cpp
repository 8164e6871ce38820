/*
 * Exercises WakeSignal, which lets one thread sleep until another signals it, first on a single
 * thread and then between two. A signal is remembered until a wait uses it up, and several signals
 * before that wait count as one. Timed waits return true for a signal and false when the time runs
 * out.
 */
#include "midi/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

TEST(WakeSignal, ASignalBeforeTheWaitIsKept)
{
    WakeSignal wake;
    wake.signal();
    EXPECT_TRUE(wake.waitFor(5000.0));
    wake.signal();
    wake.wait(); // returns at once, or the test hangs
}

TEST(WakeSignal, SignalsBeforeOneWakeFoldIntoIt)
{
    WakeSignal wake;
    for (int i = 0; i < 10; ++i)
        wake.signal();
    EXPECT_TRUE(wake.waitFor(5000.0));
    EXPECT_FALSE(wake.waitFor(20.0)) << "ten signals wake the sleeper once";

    wake.signal();
    EXPECT_TRUE(wake.waitFor(5000.0)) << "a signal after the wake counts again";
}

TEST(WakeSignal, ATimedWaitWithoutSignalEndsNoEarlierThanAsked)
{
    WakeSignal wake;
    for (const double ms : {0.0, 1.0, 5.0, 30.0})
    {
        SCOPED_TRACE(ms);
        const double before = now();
        EXPECT_FALSE(wake.waitFor(ms));
        // Allows a microsecond of slack when comparing clock readings.
        EXPECT_GE(now() - before, ms - 0.001);
    }
    EXPECT_FALSE(wake.waitFor(-5.0)) << "a wait that is already over returns";
}

TEST(WakeSignal, ASignalFromAnotherThreadEndsAnUntimedWait)
{
    WakeSignal wake;
    // Read before the thread starts, so its 20 ms sleep lies inside the measured time; 19 leaves a
    // millisecond of slack.
    const double before = now();
    std::thread other(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            wake.signal();
        });
    wake.wait();
    EXPECT_GE(now() - before, 19.0) << "the wait lasted until the signal";
    other.join();
}

TEST(WakeSignal, NoWakeIsLostBetweenTwoThreadsTakingTurns)
{
    // Each side signals the other the moment it wakes, so every signal meets a sleeper that
    // has only just been woken itself.
    WakeSignal ping, pong;
    constexpr int rounds = 20000;
    std::atomic<int> answered{0};
    std::thread other(
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                // The time limit turns a lost wake into a failure instead of a hang: this thread
                // leaves, the other side's wait runs out too, and join() can return.
                if (!ping.waitFor(5000.0)) return;
                answered.fetch_add(1);
                pong.signal();
            }
        });
    bool allAnswered = true;
    for (int i = 0; i < rounds && allAnswered; ++i)
    {
        ping.signal();
        allAnswered = pong.waitFor(5000.0);
    }
    other.join();
    EXPECT_TRUE(allAnswered);
    EXPECT_EQ(answered.load(), rounds);
}
