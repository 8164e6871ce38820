#include "helpers/AllocationCounter.h"

// Sanitizers bring their own allocator; counting is left to the ordinary build there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TVQ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define TVQ_SANITIZED 1
#endif
#endif

#include <atomic>
#include <cstdlib>
#include <new>

#ifndef TVQ_SANITIZED
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);

#endif

namespace
{
// Only the thread that called start() counts: timers and other threads of the runtime may
// allocate while a test measures the audio path.
thread_local bool counting = false;
std::atomic<std::size_t> counted{0};

void note()
{
    if (counting) counted.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace allocations
{
bool available()
{
#ifdef TVQ_SANITIZED
    return false;
#else
    return true;
#endif
}

void start()
{
    counted = 0;
    counting = true;
}

std::size_t stop()
{
    counting = false;
    return counted.load();
}
} // namespace allocations

#ifndef TVQ_SANITIZED
// malloc and friends, so that allocations from C code and the runtime count too.
extern "C" void* malloc(std::size_t size)
{
    note();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t size)
{
    note();
    return __libc_realloc(p, size);
}

void* operator new(std::size_t size)
{
    note();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, std::align_val_t align)
{
    note();
    if (void* p = __libc_memalign(static_cast<std::size_t>(align), size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
#endif
