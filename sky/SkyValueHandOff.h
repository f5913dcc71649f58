#pragma once

#include "common/LatestValue.h"
#include "sky/AstroMapping.h"
#include "sky/AstroState.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// What the audio thread takes from the sky, handed over whole with every new sky: the 22 sky
// values with their glide time, and the aspect list the constellation is drawn from.
//
// The writers (the sky thread and the message thread) take a mutex among themselves, never taken
// by the audio thread, and publish one complete set through a LatestValue. A reader copies the
// newest complete set without blocking; a set that a writer was storing is never handed out.
class SkyValueHandOff
{
public:
    static constexpr int numValues = AstroMapping::numFeeds;
    static constexpr int maxAspects = AstroState::numBodies * (AstroState::numBodies - 1) / 2;

    struct Set
    {
        float values[numValues] {};            // AstroMapping::Feed order, each 0..1
        int glideMs = 50;                      // how long the audio thread glides to them
        int numAspects = 0;
        AstroState::Aspect aspects[maxAspects] {};   // strongest first, as the sky state lists them
    };

private:
    // Before feedVersion, which refers to its sequence.
    LatestValue<Set> latest;
    std::mutex writerLock;

public:
    // [sky thread or message thread; never the audio thread] Stores one complete set: the values,
    // the glide and the aspects (a sky state never has more than maxAspects).
    void publishSkyValues (const float (&values)[numValues], int glideMs,
                           const std::vector<AstroState::Aspect>& aspects = {})
    {
        Set set;
        std::copy (std::begin (values), std::end (values), set.values);
        set.glideMs = glideMs;
        set.numAspects = std::min ((int) aspects.size(), maxAspects);
        std::copy_n (aspects.begin(), set.numAspects, set.aspects);

        const std::lock_guard<std::mutex> lock (writerLock);
        latest.publish (set);
    }

    // [audio thread; any thread] Lock-free and allocation-free. Copies the newest complete set
    // and its version and returns true; when a writer kept the set busy for every attempt it
    // returns false and leaves the outputs untouched (the caller keeps its previous copy and
    // tries again on its next block).
    bool readSkySet (Set& out, int& version) const noexcept { return latest.read (out, &version); }

    // [audio thread; any thread] The same for the values and the glide alone.
    bool readSkyValues (float (&out)[numValues], int& glideMs, int& version) const noexcept
    {
        Set set;
        if (! latest.read (set, &version))
            return false;
        std::copy (std::begin (set.values), std::end (set.values), out);
        glideMs = set.glideMs;
        return true;
    }

    // [any thread but audio] The glide of the newest set, ms.
    int feedGlideMs() const
    {
        Set set;
        while (! latest.read (set))
            std::this_thread::yield();
        return set.glideMs;
    }

    // The version of the newest set: even, two more with every publication (odd only while one
    // is under way). A page that only wants to know whether the sky changed compares it with the
    // one it saw last.
    const std::atomic<int>& feedVersion = latest.sequenceCounter();
};
