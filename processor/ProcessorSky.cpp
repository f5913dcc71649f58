// The audio-thread side of the sky values: once per block the processor notices a new version,
// glides its own copy of the 22 values towards the new ones, masks the switched-off feed groups
// and rebuilds the constellation when the sky changed.

#include "processor/PluginProcessor.h"

#include "processor/SkyToSound.h"

void MorvanelProcessor::setSkyLockMask (int mask)
{
    skyLockMask.store (mask);
    apvts.state.setProperty ("skyLockMask", mask, nullptr);
}

void MorvanelProcessor::setSkyFeedMask (int mask)
{
    skyFeedMask.store (mask);
    apvts.state.setProperty ("skyFeedMask", mask, nullptr);
}

void MorvanelProcessor::prepareSkyValues (double sampleRate)
{
    int version = 0;
    astroEngine.readSkySet (skySet, version);

    const int length = (int) std::floor (0.05 * sampleRate);
    for (int i = 0; i < AstroMapping::numFeeds; ++i)
        skyRamps[i] = { skySet.values[i], skySet.values[i], 0.0f, 0, length };
    skyRampVersion = version;
}

void MorvanelProcessor::advanceSkyValues (int numSamples) noexcept
{
    int version = skyRampVersion;
    const bool fresh = astroEngine.readSkySet (skySet, version);
    const float* values = skySet.values;
    const int glideMs = skySet.glideMs;

    // 2. A new version retargets every ramp from wherever it stands.
    if (fresh && version != skyRampVersion)
    {
        skyRampVersion = version;
        const int glide = glideMs < 2 ? 1 : glideMs;
        const int length = (int) std::floor (glide / 1000.0 * currentSampleRate);

        for (int i = 0; i < AstroMapping::numFeeds; ++i)
        {
            auto& ramp = skyRamps[i];
            const float x = values[i];
            ramp.length = length;
            ramp.target = ramp.current;
            ramp.remaining = 0;

            if (LinearRamp<float>::approximatelyEqual (x, ramp.current))
                continue;
            if (length < 1)
            {
                ramp.current = ramp.target = x;
                continue;
            }
            ramp.target = x;
            ramp.remaining = length;
            ramp.step = (x - ramp.current) / (float) length;
        }
    }

    // 3. The constellation follows the sky unless it is held.
    const bool held = params.constHold->load (std::memory_order_relaxed) > 0.5f;
    if (held != constellationHoldSeen)
    {
        constellationHoldSeen = held;
        if (held)
            heldConstellation = constellation.current;
    }
    if (held)
    {
        constellation.takeOver (heldConstellation);
    }
    else if (skyRampVersion != constellationVersion)
    {
        // The sky set carries the aspects of the sky it came with.
        constellationVersion = skyRampVersion;
        constellation.takeOver (SkyToSound::constellation (skySet, 0.15f));
    }

    // 4. Advance once per block: the block's value is the one at its end.
    for (int i = 0; i < AstroMapping::numFeeds; ++i)
    {
        auto& ramp = skyRamps[i];
        if (ramp.remaining > numSamples)
        {
            ramp.current += ramp.step * (float) numSamples;
            ramp.remaining -= numSamples;
        }
        else
        {
            ramp.current = ramp.target;
            ramp.remaining = 0;
        }
        skyValues[i] = ramp.current;
    }

    // 5. Switched-off groups read their neutral values; the ramps go on following the sky.
    AstroMapping::applyFeedMask (skyValues, skyFeedMask.load (std::memory_order_relaxed));
}
