#pragma once

#include "sound/FXChain.h"
#include "tests/common/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// A small harness for the effect chain: builds a prepared chain whose ramps have landed on the
// given settings with clear tails, and renders buffers through it in blocks as the processor
// does (setParams, then process, every block), with the allocation trap armed.
namespace FXTestRig
{
constexpr int blockSize = 512;

// Settings with both stages off; tests switch on what they look at.
inline FXChain::Params allOff()
{
    FXChain::Params p;
    p.delayOn = false;
    p.reverbOn = false;
    return p;
}

// Delay only, no wow (a steady time), full tone, the given mix.
inline FXChain::Params delayOnly (float timeL, float timeR, float feedback, float mix)
{
    auto p = allOff();
    p.delayOn = true;
    p.delayTimeL = timeL;
    p.delayTimeR = timeR;
    p.delayFeedback = feedback;
    p.delayMix = mix;
    p.delayWow = 0.0f;
    return p;
}

inline FXChain::Params reverbOnly (std::int32_t mode, float size, float mix)
{
    auto p = allOff();
    p.reverbOn = true;
    p.reverbMode = mode;
    p.reverbSize = size;
    p.reverbMix = mix;
    return p;
}

// Called before each block with the block's first sample index; may change the settings.
using Automation = std::function<void (int, FXChain::Params&)>;

// Renders the buffer in place in blocks; returns the allocations seen inside setParams/process.
inline std::int64_t render (FXChain& chain, juce::AudioBuffer<float>& buffer, FXChain::Params params,
                            const Automation& automation = {}, int block = blockSize)
{
    std::int64_t allocations = 0;
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        const auto n = juce::jmin (block, buffer.getNumSamples() - start);
        if (automation)
            automation (start, params);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        AllocationCounter::arm();
        chain.setParams (params);
        chain.process (view);
        allocations += AllocationCounter::disarm();
    }
    return allocations;
}

// A chain prepared at the rate, given the settings, run on silence until every glide has landed
// (the slowest is 0.35 s) and then cleared, so a test starts from settled settings and empty tails.
inline std::unique_ptr<FXChain> settledChain (double rate, int channels, const FXChain::Params& params)
{
    auto chain = std::make_unique<FXChain>();
    chain->prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    juce::AudioBuffer<float> silence (channels, (int) (0.5 * rate));
    silence.clear();
    render (*chain, silence, params);
    chain->cavity.reset();
    chain->delay.reset();
    chain->plate.reset();
    return chain;
}

// A buffer with a unit impulse at sample 0 of every channel.
inline juce::AudioBuffer<float> impulse (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, 0, 1.0f);
    return b;
}

inline juce::AudioBuffer<float> noise (int channels, int length, float level = 0.5f, juce::int64 seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return b;
}
} // namespace FXTestRig
