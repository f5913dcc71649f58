/*
 * Builds a reverb tail by circulating a diffused mono sum through eight delay lines that feed each
 * other, and adds a separate echo fed from their outputs. setCharacter only stores values;
 * setParams turns them, with size, tone and mix, into ramp targets, and process steps those ramps
 * once per sample. prepare must come first, as it sizes the buffers that limit the lengths. Within
 * a sample all lines are read before any is written, since each write needs the sum of the eight
 * outputs.
 */
#include "sound/CavityReverb.h"

#include "sound/OnePole.h"

#include <cmath>

namespace
{
// Line lengths relative to the first, spread so that no two lines share low-order ratios.
constexpr std::array<float, CavityReverb::numLines> ratios { 1.0f, 1.17f, 1.31f, 1.42f,
                                                             1.56f, 1.69f, 1.83f, 1.97f };
constexpr int minLineLength = 32;
constexpr int minEchoTap = 256;
constexpr float inputGain = 0.35f;
constexpr float outputGain = 0.58f;
constexpr float echoOutputGain = 0.21f;
// The Householder mix keeps the energy of the eight outputs, so it is a gain below 1 that makes
// the tail die away.
constexpr float maxFeedback = 0.93f;

float onePoleCoefficient (double cutoffHz, double sampleRate)
{
    return (float) OnePole::cutoffCoefficient (cutoffHz, sampleRate);
}

// Clamps a length to [low, high]; the upper bound (the buffer) wins when they cross.
float clampLength (float length, float low, float high) noexcept
{
    return juce::jmin (juce::jmax (length, low), high);
}
} // namespace

CavityReverb::CavityReverb() = default;

void CavityReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The old rate is saved before it is overwritten because lengths are held in samples: going
    // from 48000 to 96000 Hz must double them to keep their times.
    const auto oldRate = sampleRate;
    sampleRate = spec.sampleRate;
    const auto R = sampleRate;

    for (auto& line : lines)
        line.setSize ((int) std::floor (0.22 * R) + 8);
    dampingStates.fill (0.0f);
    lowCutStates.fill (0.0f);
    lowCutCoefficient = onePoleCoefficient (70.0, R);
    echoCoefficient = onePoleCoefficient (1100.0, R);

    // The longest tap setParams asks for is 0.65 s, so 0.8 s leaves room.
    echoLine.setSize ((int) std::floor (0.8 * R) + 8);
    inputAllpassA.setSize ((int) std::floor (0.0053 * R) + 4);
    inputAllpassB.setSize ((int) std::floor (0.0079 * R) + 4);
    echoState = 0.0f;

    // Lengths set at another rate are the same times here, and must read inside these buffers
    // from the first sample on, before the next setParams retargets them.
    const auto rateRatio = (float) (R / oldRate);
    const auto maxLength = (float) (getLineCapacity() - 4);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        targetLengths[i] = clampLength (lengthRamps[i].getTargetValue() * rateRatio,
                                        (float) minLineLength, maxLength);
        lengthRamps[i].setCurrentAndTarget (targetLengths[i]);
        lengthRamps[i].reset (R, 0.25);
    }
    // Before the first setParams the tap is a plain default in samples, not a chosen time, so it
    // is clamped but not scaled.
    if (initialised)
        echoTap = (int) ((float) echoTap * rateRatio);
    echoTap = juce::jmin (juce::jmax (echoTap, minEchoTap), getEchoCapacity() - 4);

    mix.reset (R, 0.05);
    feedback.reset (R, 0.35);
    for (auto& ramp : dampingRamps)
    {
        // Damping coefficients depend on the sample rate, so the old ones are dropped and 0.3
        // holds until setParams sets new targets.
        ramp.reset (R, 0.35);
        ramp.setCurrentAndTarget (0.3f);
    }

    reset();
}

void CavityReverb::setCharacter (float newDarkness, float newDeadness, float newSpread) noexcept
{
    darkness = clampSetting (newDarkness, 0.0f, 1.0f);
    deadness = clampSetting (newDeadness, 0.0f, 1.0f);
    spread = clampSetting (newSpread, 0.0f, 1.0f);
}

void CavityReverb::setParams (float size, float newTone, float newMix) noexcept
{
    const auto z = clampSetting (size, 0.0f, 1.0f);
    tone = clampSetting (newTone, 0.0f, 1.0f);
    const auto R = sampleRate;

    mix.setTarget (clampSetting (newMix, 0.0f, 1.0f));

    // Lengths: 24 .. 76 ms for the first line, the others in fixed ratios.
    const auto baseMs = 24.0 + 52.0 * (double) z;
    const auto maxLength = (float) (getLineCapacity() - 4);
    // At size 0.5 and 48000 Hz the base is 50 ms: the first line gets 2400 samples and the last,
    // at 1.97 times that, 4728.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        targetLengths[i] = clampLength ((float) ((double) ratios[i] * baseMs * 0.001 * R),
                                        (float) minLineLength, maxLength);
        if (initialised)
            lengthRamps[i].setTarget (targetLengths[i]);
        else
            lengthRamps[i].setCurrentAndTarget (targetLengths[i]);
    }
    initialised = true;

    decaySeconds = 1.2f + 6.5f * z;

    echoTap = juce::jmin (juce::jmax ((int) ((0.35 + 0.3 * (double) z) * R), minEchoTap),
                          getEchoCapacity() - 4);

    // Damping: the sky darkens and deadens the room; spread opens the short lines and closes
    // the long ones.
    const auto cutoff = std::pow (2.0, ((double) tone - 0.5) * 1.6)
                        * (6800.0 - 3900.0 * (double) darkness - 2000.0 * (double) deadness);
    // Tone 0.5 leaves the cut-off unscaled, while 0 and 1 multiply it by about 0.57 and 1.74. With
    // tone 0.5, darkness 0.5 and deadness 0 it is 4850 Hz; full spread then gives 6790 Hz to the
    // first four lines and 2910 Hz to the last four.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto tilt = i < numLines / 2 ? 1.0 + 0.4 * (double) spread : 1.0 - 0.4 * (double) spread;
        dampingRamps[i].setTarget (onePoleCoefficient (juce::jlimit (500.0, 9000.0, cutoff * tilt), R));
    }

    // Feedback: the gain that makes a round of the middle lines (4 and 5) fall by 60 dB in T.
    const auto decayTime = juce::jmax (0.3, (1.0 - 0.15 * (double) darkness) * (1.0 - 0.4 * (double) deadness)
                                                * (double) decaySeconds);
    const auto loopSamples = 0.5 * ((double) targetLengths[3] + (double) targetLengths[4]);
    // This relies on the target lengths and decaySeconds set earlier in the call. At size 0.5,
    // darkness 0.5 and deadness 0 the middle lines average 74.5 ms and the decay time is about
    // 4.12 s, so the gain is 10^(-3 x 0.0745 / 4.12), about 0.88.
    const auto gain = std::pow (10.0, -3.0 * (loopSamples / R) / decayTime);
    feedback.setTarget ((float) juce::jlimit (0.2, (double) maxFeedback, gain));
}

void CavityReverb::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    echoLine.clear();
    inputAllpassA.clear();
    inputAllpassB.clear();
    dampingStates.fill (0.0f);
    lowCutStates.fill (0.0f);
    echoState = 0.0f;
}

void CavityReverb::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    const bool stereo = buffer.getNumChannels() >= 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    const auto allpassLengthA = inputAllpassA.size();
    const auto allpassLengthB = inputAllpassB.size();
    EqualPowerMix gains;

    for (int n = 0; n < numSamples; ++n)
    {
        // The dry input is copied first because the output overwrites it in place.
        const auto dryL = left[n];
        const auto dryR = stereo ? right[n] : dryL;

        const auto a = inputAllpassB.allpass (inputAllpassA.allpass ((dryL + dryR) * 0.5f, 0.68f, allpassLengthA),
                                              0.62f, allpassLengthB);
        const auto g = feedback.getNextValue();

        std::array<float, numLines> outputs;
        float sum = 0.0f;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const auto delayed = lines[i].readLinear (lengthRamps[i].getNextValue());
            auto& y = dampingStates[i];
            y += dampingRamps[i].getNextValue() * (delayed - y);
            auto& h = lowCutStates[i];
            // h follows only the slow part of y, so subtracting it below leaves the high-pass
            // output.
            h += lowCutCoefficient * (y - h);
            outputs[i] = y - h;
            sum += outputs[i];
        }

        // Householder feedback (I - 2/N of the sum for N = 8), the input alternating in sign.
        const auto mixDown = 0.25f * sum;
        // If all eight outputs are 1, the sum is 8 and mixDown is 2, so each line receives -1
        // before the gain: the signs flip but the energy stays.
        for (size_t i = 0; i < lines.size(); ++i)
            lines[i].write ((outputs[i] - mixDown) * g + ((i & 1) == 0 ? inputGain : -inputGain) * a);

        const auto echo = echoLine.read (echoTap);
        // The echo feeds back into its own line at a quarter of its level, through the low-pass,
        // so repeats get quieter and duller. It never enters the eight lines.
        echoState += echoCoefficient * (0.12f * sum + 0.25f * echo - echoState);
        echoLine.write (echoState);

        gains.update (mix.getNextValue());
        // Even lines go left and odd lines right. With a mono buffer the odd lines are not heard
        // directly, but they still shape the sound through the feedback mix.
        const auto wetL = outputGain * (outputs[0] + outputs[2] + outputs[4] + outputs[6]) + echoOutputGain * echo;
        left[n] = dryL * gains.dry + wetL * gains.wet;

        if (stereo)
        {
            const auto wetR = outputGain * (outputs[1] + outputs[3] + outputs[5] + outputs[7]) + echoOutputGain * echo;
            right[n] = dryR * gains.dry + wetR * gains.wet;
        }
    }

    for (size_t i = 0; i < lines.size(); ++i)
    {
        snapStateToZero (dampingStates[i]);
        snapStateToZero (lowCutStates[i]);
    }
    snapStateToZero (echoState);
}
