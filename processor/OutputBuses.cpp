/*
 * Carries each block from the rendered sources to the output by way of two stereo scratch buses,
 * one for the drums and one for what a loop records. mixDrums leaves the drums in drumBus and the
 * block's send levels in sendLine; runEffectChains reads both, so it has to follow mixDrums in the
 * same block and at the same length. The capture bus is filled by mixDrums, processed in place by
 * runEffectChains and handed out by captureBus.
 */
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

// Multiplies every channel by the straight line from g0 toward g1 over the block. (Sources are
// added along such lines with addFromWithRamp, which takes a constant gain when both ends are
// equal: a held setting mixes exactly as a fixed gain would.)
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

bool outsideUnity (float g) noexcept { return g < 0.9999f || g > 1.0001f; }
} // namespace

void OutputBuses::prepare (const juce::dsp::ProcessSpec& spec, float masterGainDb)
{
    synthFx.prepare (spec);
    captureFx.prepare (spec);

    // A specification of 512 samples still gets 8192, so longer blocks fit up to that length.
    const int length = juce::jmax (8192, (int) spec.maximumBlockSize);
    for (auto* bus : { &captureBuffer, &drumBus })
        if (bus->getNumChannels() != 2 || bus->getNumSamples() != length)
            bus->setSize (2, length);

    environmentMuted = false;
    for (auto* ramp : { &synthTrimRamp, &masterGainRamp, &drumSendRamp, &constellationBlendRamp })
        ramp->reset (spec.sampleRate, 0.02);
    drumSendRamp.jumpToNextTarget();
    constellationBlendRamp.jumpToNextTarget();
    masterGainRamp.setCurrentAndTarget (decibelsToGain (masterGainDb));
}

void OutputBuses::setEffectParams (const FXChain::Params& fx) noexcept
{
    synthFx.setParams (fx);
    captureFx.setParams (fx);
}

bool OutputBuses::blendConstellation (juce::AudioBuffer<float>& output, ConstellationEngine& voices, int numSamples,
                                      float blend) noexcept
{
    const auto line = constellationBlendRamp.advanceBlock (blend, numSamples);

    // A blend gliding from 0 to 0.25 takes the bus from 1 to 0.75 while the voices rise from 0 to
    // 0.25, so the shares add up to 1 throughout.
    if (line.start > 0.0f || line.end > 0.0f)
        applyGainLine (output, numSamples, 1.0f - line.start, 1.0f - line.end);

    // The larger end decides, so the block in which the blend falls to 0 still renders the voices'
    // fade.
    if (std::max (line.start, line.end) > 0.00001f && voices.current.starCount > 0 && numSamples <= voices.capacity)
    {
        voices.render (numSamples);
        for (int ch = 0; ch < juce::jmin (2, output.getNumChannels()); ++ch)
            output.addFromWithRamp (ch, 0, voices.getOutput (ch), numSamples, line.start, line.end);
    }
    return line.end > 0.0f;
}

void OutputBuses::applySynthTrim (juce::AudioBuffer<float>& output, int numSamples, float trimDb) noexcept
{
    const auto line = synthTrimRamp.advanceBlock (decibelsToGain (trimDb), numSamples);
    if (outsideUnity (line.start) || outsideUnity (line.end))
        applyGainLine (output, numSamples, line.start, line.end);
}

bool OutputBuses::mixDrums (juce::AudioBuffer<float>& output, DrumKit& kit, const DrumKit::Hit* hits, int hitCount,
                            int numSamples, float send, bool drumsFrozen, const CaptureTap& capture) noexcept
{
    // The send moves even in a block whose drums go elsewhere, so it stays in time with the
    // setting.
    sendLine = drumSendRamp.advanceBlock (send, numSamples);

    // A block too long for the bus takes the kit at full level, without the send. Returning false
    // keeps runEffectChains from adding a dry share out of a bus this block did not fill.
    if (numSamples > drumBus.getNumSamples())
    {
        if (! drumsFrozen)
            kit.process (output, hits, hitCount);
        return false;
    }

    // A view on drumBus's memory, so runEffectChains finds the samples there afterwards. Its
    // cleared flag lets the later steps skip drums that nothing has written.
    juce::AudioBuffer<float> drums (drumBus.getArrayOfWritePointers(), 2, numSamples);
    drums.clear();
    if (! drumsFrozen)
        kit.process (drums, hits, hitCount);

    if (capture.source >= 0)
    {
        // Copied before the send share is added below, so output does not yet hold this block's
        // drum bus.
        for (int ch = 0; ch < juce::jmin (2, output.getNumChannels()); ++ch)
        {
            if (capture.source == LoopStation::drums)
                captureBuffer.copyFrom (ch, 0, drums, ch, 0, numSamples);
            else
                captureBuffer.copyFrom (ch, 0, output, ch, 0, numSamples);

            // A capture of the mix with the environment hears the dry share the output gets
            // after the effect chains, on the same line.
            if (capture.source == LoopStation::mixWithoutEnvironment)
                captureBuffer.addFrom (ch, 0, drums, ch, 0, numSamples);
            else if (capture.source == LoopStation::mixWithEnvironment && ! drums.hasBeenCleared())
                captureBuffer.addFromWithRamp (ch, 0, drums.getReadPointer (ch), numSamples, 1.0f - sendLine.start,
                                               1.0f - sendLine.end);
        }
    }

    // This share enters ahead of the synth chain: a send of 0.3 puts 0.3 of the drums through the
    // effects and leaves 0.7 to be added after them.
    if (! drums.hasBeenCleared())
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFromWithRamp (ch, 0, drums.getReadPointer (juce::jmin (ch, 1)), numSamples, sendLine.start, sendLine.end);

    return ! drumsFrozen;
}

bool OutputBuses::environmentSounds (bool mutedByLooper, bool worldFrozen) noexcept
{
    // environmentMuted still holds the previous block's state, so the chain is reset once at the
    // change and not in every muted block.
    if (mutedByLooper && ! environmentMuted)
        synthFx.reset();
    environmentMuted = mutedByLooper;
    return ! mutedByLooper && ! worldFrozen;
}

void OutputBuses::runEffectChains (juce::AudioBuffer<float>& output, bool kitInDrumBus, int numSamples, bool noFx,
                                   const CaptureTap& capture) noexcept
{
    if (! noFx)
        synthFx.process (output);

    // The smaller end decides, so a send gliding from 1 to 0.5 gets its dry share rising from 0 to
    // 0.5. noFx does not matter here: the two shares still make up the whole kit.
    if (juce::jmin (sendLine.start, sendLine.end) < 0.9999f && kitInDrumBus)
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFromWithRamp (ch, 0, drumBus.getReadPointer (juce::jmin (ch, 1)), numSamples, 1.0f - sendLine.start,
                                    1.0f - sendLine.end);

    if (capture.source >= 0 && numSamples <= captureBuffer.getNumSamples())
    {
        // Reset before processing, so the last capture's tail does not run into the new one. The
        // stored number starts at -1, which makes a first capture numbered 0 count as new.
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
    const auto line = masterGainRamp.advanceBlock (decibelsToGain (masterDb), numSamples);
    if (! output.hasBeenCleared())
        applyGainLine (output, numSamples, line.start, line.end);

    if (! ceilingOn || output.hasBeenCleared())
        return;

    // Soft ceiling: above 0.85 the level bends along a tanh so that it never exceeds 1.0.
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        auto* x = output.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (x[i]);
            // The curve leaves 0.85 with slope 1, so there is no kink. A magnitude of 1.0 becomes
            // 0.85 + 0.15 * tanh (1), about 0.964.
            if (magnitude > 0.85f)
                x[i] = std::copysign (0.85f + 0.15f * std::tanh ((magnitude - 0.85f) / 0.15f), x[i]);
        }
    }
}

juce::AudioBuffer<float> OutputBuses::captureBus (int numSamples) noexcept
{
    const int length = captureBuffer.getNumSamples() >= numSamples ? numSamples : 0;
    // Refers to captureBuffer's own memory, which the next captured block overwrites, so use it
    // within the block.
    return { captureBuffer.getArrayOfWritePointers(), 2, length };
}
