#pragma once

#include "sky/AstroMapping.h"

#include <atomic>
#include <mutex>

// The 22 sky values and their glide time, handed from the writers (the sky thread and the
// message thread) to the audio thread as one consistent set: a sequence lock.
//
// feedVersion is the sequence: odd while a writer stores, even when the set is complete. Writers
// take a mutex among themselves (never taken by the audio thread), make the version odd, store
// the values and the glide, and make it even again. A reader copies the set between two loads of
// the version and keeps the copy only when both loads saw the same even number. The values are
// relaxed atomics so that a reader racing a writer is well defined (and only ever discarded).
class SkyValueHandOff
{
public:
    static constexpr int numValues = AstroMapping::numFeeds;

    SkyValueHandOff() noexcept
    {
        for (auto& v : feedValues)
            v.store (0.0f, std::memory_order_relaxed);
    }

    // [sky thread or message thread; never the audio thread] Stores one complete set.
    void publishSkyValues (const float (&values)[numValues], int glideMs)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        const auto start = static_cast<unsigned> (feedVersion.load (std::memory_order_relaxed));
        feedVersion.store (static_cast<int> (start + 1u), std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (int i = 0; i < numValues; ++i)
            feedValues[i].store (values[i], std::memory_order_relaxed);
        feedGlideMs.store (glideMs, std::memory_order_relaxed);

        feedVersion.store (static_cast<int> (start + 2u), std::memory_order_release);
    }

    // [audio thread; any thread] Lock-free and allocation-free. Copies the newest complete set
    // into out, glideMs and version and returns true; when a writer kept the set busy for every
    // attempt it returns false and leaves the outputs untouched (the caller keeps its previous
    // copy and tries again on its next block).
    bool readSkyValues (float (&out)[numValues], int& glideMs, int& version) const noexcept
    {
        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const int before = feedVersion.load (std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;

            float copy[numValues];
            for (int i = 0; i < numValues; ++i)
                copy[i] = feedValues[i].load (std::memory_order_relaxed);
            const int glide = feedGlideMs.load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);
            if (feedVersion.load (std::memory_order_relaxed) != before)
                continue;

            for (int i = 0; i < numValues; ++i)
                out[i] = copy[i];
            glideMs = glide;
            version = before;
            return true;
        }
        return false;
    }

    // The shared set itself, in AstroMapping::Feed order, each 0..1. Written only through
    // publishSkyValues; read through readSkyValues (a page that only wants to know whether
    // something changed may compare feedVersion on its own).
    std::atomic<float> feedValues[numValues];
    std::atomic<int> feedGlideMs { 50 };
    std::atomic<int> feedVersion { 0 };

private:
    // A writer holds the set for a few dozen stores; a handful of attempts rides over one.
    static constexpr int maxReadAttempts = 8;

    std::mutex writerLock;
};
