#include "processor/SkyValueRamps.h"

#include <cmath>

void SkyValueRamps::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    int version = 0;
    source.readSkySet (latest, version);

    const int length = (int) std::floor (0.05 * sampleRate);
    for (int i = 0; i < numValues; ++i)
    {
        ramps[i].setCurrentAndTarget (latest.values[i]);
        ramps[i].reset (length);
    }
    takenVersion = version;
}

void SkyValueRamps::advance (int numSamples, int feedMask) noexcept
{
    // A new version retargets every ramp from wherever it stands. The set is copied only when the
    // version moved on.
    int version = takenVersion;
    if (source.feedVersion.load (std::memory_order_acquire) != takenVersion && source.readSkySet (latest, version)
        && version != takenVersion)
    {
        takenVersion = version;
        const int glide = latest.glideMs < 2 ? 1 : latest.glideMs;
        const int length = (int) std::floor (glide / 1000.0 * sampleRate);

        for (int i = 0; i < numValues; ++i)
        {
            auto& ramp = ramps[i];
            ramp.setCurrentAndTarget (ramp.getCurrentValue());
            ramp.reset (length);
            ramp.setTarget (latest.values[i]);
        }
    }

    // Advance once per block: the block's value is the one at its end.
    for (int i = 0; i < numValues; ++i)
        blockValues[i] = ramps[i].skip (numSamples);

    AstroMapping::applyFeedMask (blockValues, feedMask);
}
