#pragma once

#include "sky/SkyValueHandOff.h"
#include "sound/LinearRamp.h"

// The 22 sky values as the audio thread plays them. Once per block it takes the newest set the sky
// published; a new set retargets every value from wherever it stands, gliding over the set's
// glide time, and the block's value is the one at its end. Switched-off feed groups read their
// neutral values while the ramps go on following the sky. [audio thread unless said]
class SkyValueRamps
{
public:
    static constexpr int numValues = SkyValueHandOff::numValues;

    explicit SkyValueRamps (const SkyValueHandOff& handOff) noexcept : source (handOff) {}

    // Lands every value on the newest set (its glide at 50 ms). [message thread, audio stopped]
    void prepare (double sampleRate) noexcept;

    // Takes a new set if one arrived, moves every ramp over the block and masks the switched-off
    // feed groups.
    void advance (int numSamples, int feedMask) noexcept;

    // The block's values, AstroMapping::Feed order, each 0..1.
    const float* values() const noexcept { return blockValues; }

    // The newest set taken and its version (what else came with the values: the aspects).
    const SkyValueHandOff::Set& set() const noexcept { return latest; }
    int version() const noexcept { return takenVersion; }

private:
    const SkyValueHandOff& source;
    double sampleRate = 44100.0;
    SkyValueHandOff::Set latest;
    int takenVersion = 0;
    LinearRamp<float> ramps[numValues];
    float blockValues[numValues] {};
};
