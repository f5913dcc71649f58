/*
 * Runs a bus in place through the delay and then one of two reverbs, so the echoes are
 * reverberated too. Each setParams() call reaches all three stages, while process() runs only
 * those switched on.
 */
#include "sound/FXChain.h"

// Each bool takes four bytes because the float after it must be aligned: 2 x 4 + 15 x 4 = 68.
static_assert (sizeof (FXChain::Params) == 17 * 4, "FXChain::Params is seventeen four-byte values");

FXChain::FXChain() = default;

void FXChain::prepare (const juce::dsp::ProcessSpec& spec)
{
    cavity.prepare (spec);
    delay.prepare (spec);
    plate.prepare (spec);

    cavity.reset();
    delay.reset();
    plate.reset();
    prepared = true;
}

void FXChain::setParams (const Params& newParams) noexcept
{
    params = newParams;

    delay.setParams (params.delayTimeL, params.delayTimeR, params.delayFeedback, params.delayTone,
                     params.delayMix, params.delayCross, params.delayWow);
    // Both reverbs get the shared size, tone and mix, so a change of reverbMode finds the other
    // one holding current targets.
    plate.setParams (params.reverbSize, params.reverbTone, params.reverbMix, params.reverbPredelay);
    cavity.setCharacter (params.cavityDarkness, params.cavityDeadness, params.cavitySpread);
    cavity.setParams (params.reverbSize, params.reverbTone, params.reverbMix);
}

void FXChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! prepared || buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return;

    // The tails decay towards zero through long feedback loops: flush subnormals instead of
    // letting them slow the recursion.
    const juce::ScopedNoDenormals noDenormals;

    if (params.delayOn)
        delay.process (buffer);

    // A skipped stage is not reset here; reset() does that.
    if (params.reverbOn)
    {
        if (params.reverbMode == cavityMode)
            cavity.process (buffer);
        else
            plate.process (buffer);
    }
}
