#pragma once

#include "standalone/Pace.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

/** A clock that moves only when the test moves it. The own clock's thread sleeps on it until the
    test moves time past its next block, or until it is woken. */
class SteppedPace : public Pace
{
public:
    double nowMs() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return now;
    }

    void waitUntil(double ms) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        sleepingUntil = ms;
        changed.notify_all();
        changed.wait(lock, [&] { return now >= ms || woken; });
        woken = false;
        sleepingUntil = -1.0;
    }

    void wake() override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        changed.notify_all();
    }

    /** Moves time on by `ms` without waiting for anyone. */
    void jump(double ms)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        now += ms;
        changed.notify_all();
    }

    /** Moves time on by `ms` a millisecond at a time, as real time goes, each time waiting for
        the clock's thread to run the blocks due and sleep again; false if it did not within a
        few seconds of real time. */
    bool advance(double ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (double left = ms; left > 0.0; left -= 1.0)
        {
            now += std::min(1.0, left);
            changed.notify_all();
            if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return sleepingUntil > now; }))
                return false;
        }
        return true;
    }

    /** Waits until the clock's thread sleeps; false if it did not within a few seconds. */
    bool sleeping()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return sleepingUntil > now; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    double now = 1000.0;
    double sleepingUntil = -1.0;
    bool woken = false;
};
