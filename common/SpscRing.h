#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

// A fixed-capacity ring that hands items from one producer thread to one consumer thread
// without locks or allocation: the way events cross between the message thread and the audio
// thread.
//
// The producer writes the slot first and then publishes it by moving the write count on
// (release); the consumer sees the slot only after reading that count (acquire), copies it out
// and then frees it by moving the read count on (release), which the producer reads (acquire)
// before it reuses the slot. The counts run freely in 64 bits (they never wrap in practice), so
// every one of the Capacity slots can be used. Items are copied, so they must be trivially
// copyable.
template <typename T, int Capacity>
class SpscRing
{
    static_assert (Capacity > 0);
    static_assert (std::is_trivially_copyable_v<T>);

public:
    static constexpr int capacity = Capacity;

    // [producer thread] Queues a copy of the item; false (and nothing queued) when the ring is
    // full. Never blocks, never allocates.
    bool push (const T& item) noexcept
    {
        const auto write = writeCount.load (std::memory_order_relaxed);
        if (write - readCount.load (std::memory_order_acquire) >= (std::uint64_t) Capacity)
            return false;
        slots[(std::size_t) (write % (std::uint64_t) Capacity)] = item;
        writeCount.store (write + 1, std::memory_order_release);
        return true;
    }

    // [consumer thread] Takes the oldest item into `item`; false (item untouched) when the ring
    // is empty. Never blocks, never allocates.
    bool pop (T& item) noexcept
    {
        const auto read = readCount.load (std::memory_order_relaxed);
        if (read == writeCount.load (std::memory_order_acquire))
            return false;
        item = slots[(std::size_t) (read % (std::uint64_t) Capacity)];
        readCount.store (read + 1, std::memory_order_release);
        return true;
    }

    // [producer thread] How many more items a push would take now. The consumer only frees
    // slots, so the room can only grow until the producer pushes again.
    int room() const noexcept
    {
        const auto used = writeCount.load (std::memory_order_relaxed) - readCount.load (std::memory_order_acquire);
        return Capacity - (int) used;
    }

    // [consumer thread] Whether an item waits.
    bool isEmpty() const noexcept
    {
        return readCount.load (std::memory_order_relaxed) == writeCount.load (std::memory_order_acquire);
    }

private:
    std::array<T, (std::size_t) Capacity> slots {};
    std::atomic<std::uint64_t> writeCount { 0 };   // written by the producer only
    std::atomic<std::uint64_t> readCount { 0 };    // written by the consumer only
};
