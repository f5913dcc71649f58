/*
 * Turns the mono sum of the input into a stereo reverb tail, sample by sample. The signal passes
 * the pre-delay, a one-pole low-pass and four all-passes in series, then enters both tanks, which
 * feed each other and so keep the tail circulating. The wet sound is a signed sum of taps inside
 * the tank buffers, not the tank outputs themselves. prepare has to run before process, because it
 * sizes the buffers and derives the lengths that runTank and the taps use; setParams only moves
 * ramp targets, which process follows per sample.
 */
#include "sound/PlateReverb.h"

#include <cmath>

namespace
{
constexpr double referenceRate = 29761.0;

constexpr std::array<int, 4> inputAllpassBase { 142, 107, 379, 277 };
constexpr std::array<float, 4> inputAllpassGain { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr float modulatedGain = 0.7f;
constexpr float decayGain = 0.5f;
constexpr int tankAModulated = 672, tankADecay = 1800;
constexpr int tankBModulated = 908, tankBDecay = 2656;
// Tank A uses the first two as its first and second line, tank B the last two.
constexpr std::array<int, 4> tankLineBase { 4453, 3720, 4217, 3163 };

// Output taps, in the order the sums below read them.
constexpr std::array<int, 14> tapBase { 266, 2974, 1913, 1996, 1990, 187, 1066,
                                        353, 3627, 1228, 2673, 2111, 335, 121 };

constexpr float modRateA = 0.55f, modRateB = 0.4565f;   // Hz
constexpr float outputGain = 0.6f;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

PlateReverb::PlateReverb() = default;

int PlateReverb::scaled (int lengthAt29761) const noexcept
{
    // At 44100 Hz scale is about 1.4818, so 142 becomes 210; the floor of 2 keeps a usable delay
    // at very low rates.
    return juce::jmax (2, (int) std::lround ((double) lengthAt29761 * (double) scale));
}

void PlateReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    scale = (float) (sampleRate / referenceRate);
    numChannels = spec.numChannels < 2 ? 1 : (int) spec.numChannels;

    sizeBuffers();

    decay.reset (sampleRate, 0.1);
    damping.reset (sampleRate, 0.1);
    mix.reset (sampleRate, 0.05);
    predelay.reset (sampleRate, 0.2);
    decay.setCurrentAndTarget (0.75f);
    damping.setCurrentAndTarget (0.4f);
    mix.setCurrentAndTarget (0.2f);
    predelay.setCurrentAndTarget ((float) (0.02 * sampleRate));

    reset();
}

void PlateReverb::sizeBuffers()
{
    // Covers the longest pre-delay setParams admits, 0.2 s, plus the extra sample process adds
    // when reading: at 44100 Hz about 9710 samples for a read at 8821.
    predelayLine.setSize ((int) std::floor (0.22 * sampleRate) + 8);
    bandLimit = 0.0f;

    for (size_t i = 0; i < inputAllpasses.size(); ++i)
    {
        inputAllpassLengths[i] = scaled (inputAllpassBase[i]);
        inputAllpasses[i].setSize (inputAllpassLengths[i] + 8);
    }

    for (size_t i = 0; i < tankLengths.size(); ++i)
        tankLengths[i] = scaled (tankLineBase[i]);
    for (size_t i = 0; i < tapLengths.size(); ++i)
        tapLengths[i] = scaled (tapBase[i]);

    // The modulated all-passes sway by E = 12 s samples around N + [E] + 4 - E.
    excursionSamples = 12.0f * scale;
    const auto wholeExcursion = (int) excursionSamples;
    // At 44100 Hz E is about 17.78, so the offset is 17 + 4 - 17.78 = 3.22 and the delay sways
    // between N - 14.56 and N + 21. The upper end is N + [E] + 4, which leaves eight samples spare
    // in the buffer sized below.
    excursionOffset = (float) wholeExcursion + 4.0f - excursionSamples;

    auto sizeTank = [&] (Tank& tank, int modulatedLength, int firstLine, int decayLength, int secondLine)
    {
        tank.modulatedBase = scaled (modulatedLength);
        tank.modulated.setSize (tank.modulatedBase + wholeExcursion + 12);
        tank.firstLine.setSize (firstLine);
        tank.decayLength = scaled (decayLength);
        tank.decayAllpass.setSize (tank.decayLength + 8);
        tank.secondLine.setSize (secondLine);
    };
    sizeTank (tankA, tankAModulated, tankLengths[0], tankADecay, tankLengths[1]);
    sizeTank (tankB, tankBModulated, tankLengths[2], tankBDecay, tankLengths[3]);
}

void PlateReverb::setParams (float size, float tone, float newMix, float predelaySeconds) noexcept
{
    // Gives a decay of 0.45 to 0.97. It is applied twice in each tank, so a trip round both scales
    // by its fourth power, at most about 0.89, and the tail dies away.
    decay.setTarget (0.45f + 0.52f * clampSetting (size, 0.0f, 1.0f));
    // Tone works inversely: 0 gives the strongest damping, 0.75, and 1 the weakest, 0.05.
    damping.setTarget (0.75f - 0.7f * clampSetting (tone, 0.0f, 1.0f));
    mix.setTarget (clampSetting (newMix, 0.0f, 1.0f));
    predelay.setTarget ((float) sampleRate * clampSetting (predelaySeconds, 0.001f, 0.2f));
}

void PlateReverb::reset() noexcept
{
    bandLimit = 0.0f;
    for (auto& allpass : inputAllpasses)
        allpass.clear();

    for (auto* tank : { &tankA, &tankB })
    {
        tank->modulated.clear();
        tank->firstLine.clear();
        tank->decayAllpass.clear();
        tank->secondLine.clear();
        // output must be cleared as well, because tank A adds tank B's last output before tank B
        // runs again.
        tank->damping = tank->phase = tank->output = 0.0f;
    }
}

float PlateReverb::modulatedDelay (const Tank& tank, float excursion) const noexcept
{
    return (float) tank.modulatedBase + excursionOffset + excursionSamples * excursion;
}

// Leaves its result in output for the other tank. A call writes to the tank's buffers, so each
// tank must run exactly once per sample. k is the decay factor, b the damping amount.
float PlateReverb::runTank (Tank& tank, float in, float excursion, float k, float b) noexcept
{
    // Modulated all-pass, read with linear interpolation at its swaying delay.
    const auto z = tank.modulated.readLinear (modulatedDelay (tank, excursion));
    const auto w = in - modulatedGain * z;
    tank.modulated.write (w);
    const auto diffused = modulatedGain * w + z;

    // Each tank line holds exactly its length and delivers its oldest sample after the write.
    tank.firstLine.write (diffused);
    const auto delayed = tank.firstLine.read (tank.firstLine.size());

    // One-pole low-pass: b is the share of the old state that is kept, so 0 would pass the signal
    // unchanged and 0.75 follows only a quarter of each difference.
    tank.damping += (1.0f - b) * (delayed - tank.damping);
    const auto decayed = tank.decayAllpass.allpass (k * tank.damping, decayGain, tank.decayLength);

    tank.secondLine.write (decayed);
    tank.output = k * tank.secondLine.read (tank.secondLine.size());
    return tank.output;
}

void PlateReverb::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    // Without two channels on both sides only channel 0 is processed, and dryR copies dryL so that
    // the mono sum below equals the input.
    const bool stereo = numChannels >= 2 && buffer.getNumChannels() >= 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    const auto phaseStepA = modRateA / (float) sampleRate;
    const auto phaseStepB = modRateB / (float) sampleRate;

    // Taps read "t samples behind the newest", i.e. read (t + 1) once this sample is written.
    auto tap = [this] (const FXDelayBuffer& source, size_t tapIndex)
    {
        // Each tap is shorter than the line it reads, e.g. 3627 in a line of 4453, so the scaled
        // reads stay inside.
        return source.read (tapLengths[tapIndex] + 1);
    };

    EqualPowerMix gains;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto k = decay.getNextValue();
        const auto b = damping.getNextValue();
        const auto m = mix.getNextValue();
        const auto p = predelay.getNextValue();

        const auto dryL = left[n];
        const auto dryR = stereo ? right[n] : dryL;

        predelayLine.write ((dryL + dryR) * 0.5f);
        // The newest sample is read 1, so p + 1 delays by p, e.g. 882 samples for 20 ms at 44100
        // Hz. Interpolation lets the ramp glide through fractional delays.
        const auto delayed = predelayLine.readLinear (p + 1.0f);
        bandLimit += 0.75f * (delayed - bandLimit);

        auto diffused = bandLimit;
        for (size_t i = 0; i < inputAllpasses.size(); ++i)
            diffused = inputAllpasses[i].allpass (diffused, inputAllpassGain[i], inputAllpassLengths[i]);

        tankA.phase += phaseStepA;
        if (tankA.phase >= 1.0f)
            tankA.phase -= 1.0f;
        tankB.phase += phaseStepB;
        if (tankB.phase >= 1.0f)
            tankB.phase -= 1.0f;

        // Tank A hears tank B's output of the previous sample, tank B hears tank A's of this one.
        const auto fromB = tankB.output;
        // Sine and cosine start the two sways a quarter cycle apart, and their different rates
        // keep shifting them against each other.
        const auto outA = runTank (tankA, diffused + fromB, std::sin (twoPi * tankA.phase), k, b);
        runTank (tankB, diffused + outA, std::cos (twoPi * tankB.phase), k, b);

        // Read after both tanks have run, so the taps include this sample. Left takes four of its
        // seven taps from tank B, right four from tank A, which makes the sides differ although
        // the tanks get a mono input.
        const auto wetL = outputGain * (tap (tankB.firstLine, 0) + tap (tankB.firstLine, 1)
                                        - tap (tankB.decayAllpass, 2) + tap (tankB.secondLine, 3)
                                        - tap (tankA.firstLine, 4) - tap (tankA.decayAllpass, 5)
                                        - tap (tankA.secondLine, 6));

        gains.update (m);
        left[n] = dryL * gains.dry + wetL * gains.wet;

        if (stereo)
        {
            const auto wetR = outputGain * (tap (tankA.firstLine, 7) + tap (tankA.firstLine, 8)
                                            - tap (tankA.decayAllpass, 9) + tap (tankA.secondLine, 10)
                                            - tap (tankB.firstLine, 11) - tap (tankB.decayAllpass, 12)
                                            - tap (tankB.secondLine, 13));
            right[n] = dryR * gains.dry + wetR * gains.wet;
        }
    }

    snapStateToZero (bandLimit);
    snapStateToZero (tankA.damping);
    snapStateToZero (tankB.damping);
}
