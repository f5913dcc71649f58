/*
 * Mixes a looping clip into the output, resampled by linear interpolation, faded at the loop ends
 * and smoothed by a one-pole low-pass. prepare sets the output rate before blocks run; setParams
 * then leaves a level target and a tone cut-off for process to read. The play position, the filter
 * states and the level ramp carry over between calls, so each block continues the last.
 */
#include "sound/AuxPlayer.h"

#include "sound/OnePole.h"

void AuxPlayer::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    level.reset (sampleRate, 0.05);
    reset();
}

void AuxPlayer::reset() noexcept
{
    position = 0.0;
    filterState[0] = filterState[1] = 0.0f;
}

void AuxPlayer::setParams (const Params& params) noexcept
{
    level.setTarget (params.level);
    toneHz = params.toneHz;
}

void AuxPlayer::process (juce::AudioBuffer<float>& output, const Clip* clip, int numSamples) noexcept
{
    if (clip != playing)
    {
        playing = clip;
        position = 0.0;
    }

    if (clip == nullptr || clip->length() < minimumLength
        || (level.getCurrentValue() < 0.0001f && level.getTargetValue() < 0.0001f))
    {
        level.skip (numSamples);
        return;
    }

    const float coefficient = OnePole::cutoffCoefficient (toneHz, (float) sampleRate);

    const int length = clip->length();
    const float* left = clip->audio.getReadPointer (0);
    // A mono clip's last channel is 0, so both pointers then read the same data.
    const float* right = clip->audio.getReadPointer (juce::jmin (1, clip->audio.getNumChannels() - 1));
    const double fadeLength = juce::jmin (0.45 * length, 0.05 * clip->sampleRate);
    const double increment = clip->sampleRate / sampleRate;
    const bool stereoOut = output.getNumChannels() > 1;

    for (int n = 0; n < numSamples; ++n)
    {
        const int i = juce::jlimit (0, length - 1, (int) position);
        const float f = (float) (position - i);
        // The last sample interpolates towards the first, so the read never passes the clip's end;
        // the fade is zero at that sample, which hides the join.
        const int j = (i + 1) % length;

        // The texture fades to silence at both ends of its loop.
        const float edge = (float) juce::jlimit (0.0, 1.0, juce::jmin (i, length - 1 - i) / fadeLength);
        const float gain = level.getNextValue() * edge * 0.8f;

        const float l = left[i] + f * (left[j] - left[i]);
        const float r = right[i] + f * (right[j] - right[i]);
        filterState[0] += coefficient * (l - filterState[0]);
        filterState[1] += coefficient * (r - filterState[1]);

        output.addSample (0, n, filterState[0] * gain);
        if (stereoOut)
            output.addSample (1, n, filterState[1] * gain);

        position += increment;
        if (position >= length)
            position -= length;
    }
}
