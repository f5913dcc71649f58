#include "processor/OutputBuses.h"

#include "looper/LoopStation.h"

#include <cmath>

namespace
{
// 0 at or below -100 dB.
float decibelsToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, -100.0f);
}

// Multiplies every channel by the straight line from g0 toward g1 over the block.
void applyGainLine (juce::AudioBuffer<float>& buffer, int numSamples, float g0, float g1) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (g0 == g1)
            buffer.applyGain (ch, 0, numSamples, g0);
        else
            buffer.applyGainRamp (ch, 0, numSamples, g0, g1);
    }
}
} // namespace

void OutputBuses::prepare (const juce::dsp::ProcessSpec& spec, float masterGainDb)
{
    synthFx.prepare (spec);
    captureFx.prepare (spec);

    const int length = juce::jmax (8192, (int) spec.maximumBlockSize);
    for (auto* bus : { &captureBuffer, &drumBus })
        if (bus->getNumChannels() != 2 || bus->getNumSamples() != length)
            bus->setSize (2, length);

    environmentMuted = false;
    synthTrimRamp.reset (spec.sampleRate, 0.02);
    masterGainRamp.reset (spec.sampleRate, 0.02);
    masterGainRamp.setCurrentAndTarget (decibelsToGain (masterGainDb));
}

void OutputBuses::setEffectParams (const FXChain::Params& fx) noexcept
{
    synthFx.setParams (fx);
    captureFx.setParams (fx);
}

void OutputBuses::applySynthTrim (juce::AudioBuffer<float>& output, int numSamples, float trimDb) noexcept
{
    synthTrimRamp.setTarget (decibelsToGain (trimDb));
    const float g0 = synthTrimRamp.getCurrentValue();
    const float g1 = synthTrimRamp.skip (numSamples);
    const auto outside = [] (float g) { return g < 0.9999f || g > 1.0001f; };
    if (outside (g0) || outside (g1))
        applyGainLine (output, numSamples, g0, g1);
}

bool OutputBuses::mixDrums (juce::AudioBuffer<float>& output, DrumKit& kit, const DrumKit::Hit* hits, int hitCount,
                            int numSamples, float send, bool drumsFrozen, const CaptureTap& capture) noexcept
{
    if (numSamples > drumBus.getNumSamples())
    {
        if (! drumsFrozen)
            kit.process (output, hits, hitCount);
        return false;
    }

    juce::AudioBuffer<float> drums (drumBus.getArrayOfWritePointers(), 2, numSamples);
    drums.clear();
    if (! drumsFrozen)
        kit.process (drums, hits, hitCount);

    if (capture.source >= 0)
    {
        for (int ch = 0; ch < juce::jmin (2, output.getNumChannels()); ++ch)
        {
            if (capture.source == LoopStation::drums)
                captureBuffer.copyFrom (ch, 0, drums, ch, 0, numSamples);
            else
                captureBuffer.copyFrom (ch, 0, output, ch, 0, numSamples);

            if (capture.source == LoopStation::mixWithoutEnvironment)
                captureBuffer.addFrom (ch, 0, drums, ch, 0, numSamples);
            else if (capture.source == LoopStation::mixWithEnvironment)
                captureBuffer.addFrom (ch, 0, drums, ch, 0, numSamples, 1.0f - send);
        }
    }

    if (! drums.hasBeenCleared())
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, drums, juce::jmin (ch, 1), 0, numSamples, send);

    return ! drumsFrozen;
}

bool OutputBuses::environmentSounds (bool mutedByLooper, bool worldFrozen) noexcept
{
    if (mutedByLooper && ! environmentMuted)
        synthFx.reset();
    environmentMuted = mutedByLooper;
    return ! mutedByLooper && ! worldFrozen;
}

void OutputBuses::runEffectChains (juce::AudioBuffer<float>& output, bool kitInDrumBus, int numSamples, bool noFx,
                                   float send, const CaptureTap& capture) noexcept
{
    if (! noFx)
        synthFx.process (output);

    if (send < 0.9999f && kitInDrumBus)
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, drumBus, juce::jmin (ch, 1), 0, numSamples, 1.0f - send);

    if (capture.source >= 0 && numSamples <= captureBuffer.getNumSamples())
    {
        if (capture.generation != captureFxGeneration)
            captureFx.reset();
        if (capture.source != LoopStation::mixWithEnvironment && ! noFx)
        {
            juce::AudioBuffer<float> bus (captureBuffer.getArrayOfWritePointers(), 2, numSamples);
            captureFx.process (bus);
        }
    }
    captureFxGeneration = capture.generation;
}

void OutputBuses::applyMasterGainAndCeiling (juce::AudioBuffer<float>& output, int numSamples, float masterDb,
                                             bool ceilingOn) noexcept
{
    masterGainRamp.setTarget (decibelsToGain (masterDb));
    const float g0 = masterGainRamp.getCurrentValue();
    const float g1 = masterGainRamp.skip (numSamples);
    if (! output.hasBeenCleared())
        applyGainLine (output, numSamples, g0, g1);

    if (! ceilingOn || output.hasBeenCleared())
        return;

    // Soft ceiling: above 0.85 the level bends along a tanh so that it never exceeds 1.0.
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        auto* x = output.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (x[i]);
            if (magnitude > 0.85f)
                x[i] = std::copysign (0.85f + 0.15f * std::tanh ((magnitude - 0.85f) / 0.15f), x[i]);
        }
    }
}

juce::AudioBuffer<float> OutputBuses::captureBus (int numSamples) noexcept
{
    const int length = captureBuffer.getNumSamples() >= numSamples ? numSamples : 0;
    return { captureBuffer.getArrayOfWritePointers(), 2, length };
}
