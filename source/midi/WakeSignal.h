#pragma once

#include <atomic>

#if defined(__APPLE__)
#include <dispatch/dispatch.h>
#elif !defined(_WIN32)
#include <semaphore.h>
#endif

/** Wakes one sleeping thread from any other, the audio thread included: signal() neither locks,
    allocates nor waits. Signals that arrive while a wake is still pending fold into it, so the
    sleeper wakes once however many producers signalled. */
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    /** Ends the current or next wait. Lock-free; safe on the audio thread. */
    void signal() noexcept;

    /** Sleeps until signalled. */
    void wait() noexcept;
    /** Sleeps until signalled or until `ms` milliseconds have passed; true when signalled. */
    bool waitFor(double ms) noexcept;

    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

private:
    void consumed() noexcept;

    // True from a signal until the sleeper has taken its wake: the semaphore then holds at
    // most one count, and a signal during that time needs no system call.
    std::atomic<bool> pending{false};

#if defined(__APPLE__)
    dispatch_semaphore_t semaphore;
#elif defined(_WIN32)
    void* semaphore;
#else
    sem_t semaphore;
#endif
};
