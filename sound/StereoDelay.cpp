/*
 * Adds a feedback echo to a block in place, sample by sample. The delayed signal goes straight to
 * the output mix, while a second path blends it across the channels, filters it, scales it by the
 * feedback and writes it back to the line with the input. Settings arrive as ramp targets that the
 * sample loop steps through, except the tone cut-off, which is set directly. Delay times are held
 * in samples, so prepare() must run before setParams() when the rate changes.
 */
#include "sound/StereoDelay.h"

#include "sound/FXParts.h"

#include <cmath>

namespace
{
constexpr double lowCutHz = 60.0;
constexpr double wowRateHz = 0.57;
constexpr double wowDepthSeconds = 0.006;   // at full wow
constexpr float minToneHz = 100.0f;
constexpr float maxToneFraction = 0.45f;    // of the sample rate
} // namespace

StereoDelay::StereoDelay()
{
    tone.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    tone.setCutoffFrequency (1000.0f);
    lowCut.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    lowCut.setCutoffFrequency ((float) lowCutHz);
}

void StereoDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Read before the overwrite below, since the ratio that rescales the delay times needs both
    // rates.
    const auto oldRate = sampleRate;
    sampleRate = spec.sampleRate;
    numChannels = (int) juce::jmax (1u, spec.numChannels);

    const juce::dsp::ProcessSpec lineSpec { sampleRate, spec.maximumBlockSize, (juce::uint32) numChannels };

    // Lagrange3rd reads up to two samples past the nominal delay: the longest read
    // (2R - 2, see process) stays 6 samples inside the line.
    line.setMaximumDelayInSamples ((int) std::floor (2.0 * sampleRate) + 4);
    line.prepare (lineSpec);

    // A cut-off that was legal at a higher rate may sit above Nyquist at this one.
    tone.prepare (lineSpec);
    tone.setCutoffFrequency (clampSetting (tone.getCutoffFrequency(), minToneHz,
                                           maxToneFraction * (float) sampleRate));
    lowCut.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    lowCut.prepare (lineSpec);
    lowCut.setCutoffFrequency ((float) lowCutHz);

    // The time targets are in samples: keep them the same length in seconds at the new rate.
    const auto rateRatio = (float) (sampleRate / oldRate);
    for (auto* time : { &timeLeft, &timeRight })
    {
        // A 0.5 s delay is 22050 samples at 44100 Hz and becomes 48000 at 96000 Hz.
        time->setCurrentAndTarget (time->getTargetValue() * rateRatio);
        time->reset (sampleRate, 0.1);
    }
    wow.reset (sampleRate, 0.1);
    mix.reset (sampleRate, 0.05);
    feedback.reset (sampleRate, 0.05);
    cross.reset (sampleRate, 0.05);

    reset();
}

void StereoDelay::setParams (float timeLeftSeconds, float timeRightSeconds, float newFeedback,
                             float toneHz, float newMix, float newCross, float newWow) noexcept
{
    cross.setTarget (clampSetting (newCross, 0.0f, 1.0f));
    wow.setTarget (clampSetting (newWow, 0.0f, 1.0f));
    mix.setTarget (clampSetting (newMix, 0.0f, 1.0f));

    const auto rate = (float) sampleRate;
    timeLeft.setTarget (clampSetting (timeLeftSeconds, 0.001f, 2.0f) * rate);
    timeRight.setTarget (clampSetting (timeRightSeconds, 0.001f, 2.0f) * rate);

    // The ceiling stays below 1 so that each pass round the loop loses level and the repeats die
    // away.
    feedback.setTarget (clampSetting (newFeedback, 0.0f, 0.97f));

    // The tone takes effect at once; the TPT structure tolerates a per-block coefficient change.
    const auto cutoff = clampSetting (toneHz, minToneHz, maxToneFraction * rate);
    if (cutoff != tone.getCutoffFrequency())
        tone.setCutoffFrequency (cutoff);
}

void StereoDelay::reset() noexcept
{
    line.reset();
    tone.reset();
    lowCut.reset();
    wowPhase = 0.0;
}

void StereoDelay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels(), numChannels);
    const auto numSamples = buffer.getNumSamples();
    if (channels <= 0 || numSamples <= 0)
        return;

    const bool stereo = channels == 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    // At 48000 Hz this is 95998 samples, so a 2 s setting reads two samples short and upward wow
    // is held at this limit.
    const auto maxDelay = (float) (2.0 * sampleRate - 2.0);
    const auto phaseStep = wowRateHz / sampleRate;
    // Full wow at 48000 Hz sways each time by up to 288 samples either way.
    const auto depthPerWow = wowDepthSeconds * sampleRate;

    EqualPowerMix gains;

    for (int n = 0; n < numSamples; ++n)
    {
        gains.update (mix.getNextValue());
        const auto f = feedback.getNextValue();
        const auto c = cross.getNextValue();
        const auto w = wow.getNextValue();

        wowPhase += phaseStep;
        // The phase counts cycles, and one step is far below 1, so a single subtraction is enough
        // to wrap it.
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        const auto depth = (double) w * depthPerWow;
        const auto angle = juce::MathConstants<double>::twoPi * wowPhase;

        const auto xL = left[n];
        // A 1 ms delay at 48000 Hz is 48 samples, which full wow would push below zero; the lower
        // limit keeps the read on samples already written, as this sample is pushed only
        // afterwards.
        const auto timeL = juce::jlimit (1.0f, maxDelay, timeLeft.getNextValue() + (float) (depth * std::sin (angle)));
        const auto dL = line.popSample (0, timeL);
        // Stepped in mono too, so the right time keeps gliding in line with the other ramps.
        const auto timeRValue = timeRight.getNextValue();

        if (stereo)
        {
            const auto xR = right[n];
            const auto timeR = juce::jlimit (1.0f, maxDelay, timeRValue + (float) (depth * std::cos (angle)));
            const auto dR = line.popSample (1, timeR);

            // The two weights sum to 1, so cross-feed moves echo between the sides without raising
            // the loop gain. With c = 0.25, a left echo of 1 and a silent right one give 0.75 and
            // 0.25; c = 1 swaps the sides on every repeat.
            const auto eL = dL * (1.0f - c) + dR * c;
            const auto eR = dR * (1.0f - c) + dL * c;
            line.pushSample (0, xL + f * lowCut.processSample (0, tone.processSample (0, eL)));
            line.pushSample (1, xR + f * lowCut.processSample (1, tone.processSample (1, eR)));

            left[n] = xL * gains.dry + dL * gains.wet;
            right[n] = xR * gains.dry + dR * gains.wet;
        }
        else
        {
            // Mono: the cross-feed reads the same channel, so the feedback is the echo itself.
            line.pushSample (0, xL + f * lowCut.processSample (0, tone.processSample (0, dL)));
            left[n] = xL * gains.dry + dL * gains.wet;
        }
    }

    // Flushes tiny leftover filter states, which could otherwise decay into slow denormal numbers.
    tone.snapToZero();
    lowCut.snapToZero();
}
