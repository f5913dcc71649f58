#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The newest state of something, handed from the thread that writes it to the threads that read
// it: the one way a latest-state hand-off crosses threads (events go through SpscRing).
//
// A sequence lock over relaxed atomic words. The sequence is odd while the writer stores and
// even when the value is complete; it grows by two with every publication. The writer makes the
// sequence odd, stores the value's bytes word by word and makes the sequence even again. A
// reader copies the words between two loads of the sequence and keeps the copy only when both
// loads saw the same even number; a copy that a writer disturbed is discarded and taken again,
// and after a few disturbed attempts the read gives up (returns false) instead of waiting. Every
// shared word is an atomic, so a reader racing the writer is well defined (and only ever
// discarded): a thread sanitizer run stays clean. Neither side blocks, allocates or locks.
//
// One writer at a time: threads that both publish serialise among themselves (the sky engine's
// writers take a mutex of their own); when the audio thread writes, it is the only writer. Any
// number of threads may read. T must be trivially copyable; a copy costs one relaxed store or
// load per eight bytes.
template <typename T>
class LatestValue
{
    static_assert (std::is_trivially_copyable_v<T>);

public:
    LatestValue() noexcept : LatestValue (T {}) {}

    // The first value, at version 0. [construction]
    explicit LatestValue (const T& initial) noexcept { storeWords (initial); }

    LatestValue (const LatestValue&) = delete;
    LatestValue& operator= (const LatestValue&) = delete;

    // [the writing thread] Publishes a copy of value. Never blocks, never allocates.
    void publish (const T& value) noexcept
    {
        const auto start = static_cast<unsigned> (sequence.load (std::memory_order_relaxed));
        sequence.store (static_cast<int> (start + 1u), std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        storeWords (value);
        sequence.store (static_cast<int> (start + 2u), std::memory_order_release);
    }

    // [any thread] Copies the newest complete value into out and, when given, its version into
    // version, and returns true. Returns false and leaves both untouched when a writer disturbed
    // every attempt (the caller keeps what it had and reads again later).
    bool read (T& out, int* version = nullptr) const noexcept
    {
        for (int attempt = 0; attempt < maxAttempts; ++attempt)
        {
            const int before = sequence.load (std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;

            std::uint64_t copy[numWords];
            for (size_t i = 0; i < numWords; ++i)
                copy[i] = words[i].load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) != before)
                continue;

            std::memcpy (&out, copy, sizeof (T));
            if (version != nullptr)
                *version = before;
            return true;
        }
        return false;
    }

    // [any thread] The version of the newest publication: 0 for the first value, two more with
    // every publish. A reader that only wants to know whether something new arrived compares it
    // with the one it saw last.
    int version() const noexcept { return sequence.load (std::memory_order_acquire) & ~1; }

    // [any thread] The sequence itself (odd while a publication is under way), for owners that
    // show it under a name of their own.
    const std::atomic<int>& sequenceCounter() const noexcept { return sequence; }

private:
    static constexpr size_t numWords = (sizeof (T) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);

    // A reader disturbed this often in a row has met a writer that publishes back to back.
    static constexpr int maxAttempts = 8;

    void storeWords (const T& value) noexcept
    {
        std::uint64_t copy[numWords] {};
        std::memcpy (copy, &value, sizeof (T));
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (copy[i], std::memory_order_relaxed);
    }

    std::array<std::atomic<std::uint64_t>, numWords> words {};
    std::atomic<int> sequence { 0 };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
