#include "midi/WakeSignal.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

namespace
{
/** A wait's length in ms: never negative, and short enough that no conversion overflows. */
double boundedMs(double ms)
{
    return std::fmin(std::fmax(ms, 0.0), 1.0e7);
}
} // namespace

#if defined(__APPLE__)

WakeSignal::WakeSignal()
    : semaphore(dispatch_semaphore_create(0))
{
}

WakeSignal::~WakeSignal()
{
    dispatch_release(semaphore);
}

void WakeSignal::signal() noexcept
{
    if (!pending.exchange(true)) dispatch_semaphore_signal(semaphore);
}

void WakeSignal::wait() noexcept
{
    dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER);
    consumed();
}

bool WakeSignal::waitFor(double ms) noexcept
{
    const auto ns = static_cast<int64_t>(boundedMs(ms) * 1.0e6);
    if (dispatch_semaphore_wait(semaphore, dispatch_time(DISPATCH_TIME_NOW, ns)) != 0) return false;
    consumed();
    return true;
}

#elif defined(_WIN32)

WakeSignal::WakeSignal()
    : semaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr))
{
}

WakeSignal::~WakeSignal()
{
    CloseHandle(semaphore);
}

void WakeSignal::signal() noexcept
{
    if (!pending.exchange(true)) ReleaseSemaphore(semaphore, 1, nullptr);
}

void WakeSignal::wait() noexcept
{
    WaitForSingleObject(semaphore, INFINITE);
    consumed();
}

bool WakeSignal::waitFor(double ms) noexcept
{
    // Whole milliseconds, rounded up: a wait that ends early only costs the caller another look.
    const auto timeout = static_cast<DWORD>(std::ceil(boundedMs(ms)));
    if (WaitForSingleObject(semaphore, timeout) != WAIT_OBJECT_0) return false;
    consumed();
    return true;
}

#else

namespace
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30))
// The monotonic clock, as due times are: setting the wall clock must not stretch or cut a wait.
constexpr clockid_t kWaitClock = CLOCK_MONOTONIC;
int waitUntil(sem_t* s, const timespec& at)
{
    return sem_clockwait(s, CLOCK_MONOTONIC, &at);
}
#else
constexpr clockid_t kWaitClock = CLOCK_REALTIME;
int waitUntil(sem_t* s, const timespec& at)
{
    return sem_timedwait(s, &at);
}
#endif
} // namespace

WakeSignal::WakeSignal()
{
    sem_init(&semaphore, 0, 0);
}

WakeSignal::~WakeSignal()
{
    sem_destroy(&semaphore);
}

void WakeSignal::signal() noexcept
{
    // sem_post is an atomic increment plus, only when someone sleeps, one futex wake.
    if (!pending.exchange(true)) sem_post(&semaphore);
}

void WakeSignal::wait() noexcept
{
    while (sem_wait(&semaphore) != 0)
        if (errno != EINTR) return;
    consumed();
}

bool WakeSignal::waitFor(double ms) noexcept
{
    timespec at{};
    clock_gettime(kWaitClock, &at);
    const auto ns = static_cast<long long>(boundedMs(ms) * 1.0e6);
    at.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    at.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (at.tv_nsec >= 1000000000L)
    {
        at.tv_nsec -= 1000000000L;
        ++at.tv_sec;
    }

    while (waitUntil(&semaphore, at) != 0)
        if (errno != EINTR) return false;
    consumed();
    return true;
}

#endif

void WakeSignal::consumed() noexcept
{
    // Cleared only once the count is taken, so a signal after this point posts again and one
    // before it finds the sleeper already on its way.
    pending.store(false);
}
