#pragma once

#include <array>
#include <atomic>

/** Hands the latest of a value from one writer thread to one reader thread without locks or
    waiting: the writer fills its own buffer and publishes it; the reader takes the newest
    published one, never one being written. */
template <typename T>
class TripleBuffer
{
public:
    /** Starts all three buffers as `initial`. */
    explicit TripleBuffer(const T& initial) { buffers.fill(initial); }

    /** The writer's buffer: fill it, then publish(). */
    T& back() noexcept { return buffers[static_cast<size_t>(backIndex)]; }
    void publish() noexcept { backIndex = middle.exchange(backIndex | kFresh) & kIndex; }

    /** The reader's buffer: the newest published, good until the next call. */
    const T& front() noexcept
    {
        if ((middle.load() & kFresh) != 0) frontIndex = middle.exchange(frontIndex) & kIndex;
        return buffers[static_cast<size_t>(frontIndex)];
    }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    std::array<T, 3> buffers;
    int backIndex = 0;
    int frontIndex = 1;
    std::atomic<int> middle{2};
};
