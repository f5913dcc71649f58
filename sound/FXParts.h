#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Small building blocks shared by the stages of the effect chain (StereoDelay, PlateReverb,
// CavityReverb).

// The circular float buffer behind every line of the reverbs (plate all-passes and tank lines,
// cavity lines, all-passes and late echo). One write per sample; reads are counted in samples
// behind the write position: before this sample's write, read (d) is the sample written d
// samples ago; right after it, read (1) is the sample just written.
//
// setSize allocates; everything else is allocation-free.
class FXDelayBuffer
{
public:
    // [message thread while audio is stopped, may allocate]
    void setSize (int numSamples)
    {
        data.assign ((size_t) juce::jmax (1, numSamples), 0.0f);
        writePos = 0;
    }

    // The rest: [audio thread]
    void clear() noexcept { std::fill (data.begin(), data.end(), 0.0f); }

    int size() const noexcept { return (int) data.size(); }

    void write (float x) noexcept
    {
        data[(size_t) writePos] = x;
        if (++writePos == size())
            writePos = 0;
    }

    // d in 1 .. size().
    float read (int d) const noexcept
    {
        jassert (d >= 1 && d <= size());
        auto index = writePos - d;
        if (index < 0)
            index += size();
        return data[(size_t) index];
    }

    // Linear interpolation between read (floor d) and read (floor d + 1); d in 1 .. size() - 1.
    float readLinear (float d) const noexcept
    {
        const auto whole = (int) d;
        const auto frac = d - (float) whole;
        const auto a = read (whole);
        return a + frac * (read (whole + 1) - a);
    }

    // The all-pass used throughout both reverbs: z is the sample this buffer delivers (delay d),
    // w = in - g z is written and g w + z goes on.
    float allpass (float in, float g, int d) noexcept
    {
        const auto z = read (d);
        const auto w = in - g * z;
        write (w);
        return g * w + z;
    }

private:
    std::vector<float> data = std::vector<float> (1, 0.0f);
    int writePos = 0;
};

// One-pole filter states fed by zero can stop short of zero: once the coefficient times the
// state flushes to zero, the state no longer moves. Called at block ends on the recursive states,
// as juce::dsp does for its filters (juce::dsp::util::snapToZero, same threshold). [audio thread]
inline void snapStateToZero (float& state) noexcept
{
    juce::dsp::util::snapToZero (state);
}

// Clamps a setting into [low, high]; NaN falls to low, so a non-finite push only saturates and can
// never reach a read position or a ramp.
inline float clampSetting (float value, float low, float high) noexcept
{
    if (! (value >= low))
        return low;
    return value > high ? high : value;
}

// Equal-power dry/wet gains (dry cos, wet sin of mix x pi/2), recomputed only when the mix moves.
// At mix 0 the gains are exactly 1 and 0, so the dry signal passes bit for bit. [audio thread]
struct EqualPowerMix
{
    float dry = 1.0f, wet = 0.0f;

    void update (float mix) noexcept
    {
        if (mix == lastMix)
            return;
        lastMix = mix;
        wet = std::sin (mix * juce::MathConstants<float>::halfPi);
        dry = std::cos (mix * juce::MathConstants<float>::halfPi);
    }

private:
    float lastMix = 0.0f;
};
