#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The "Helio" oscillator kind: 36 resonators tuned like the Sun's acoustic oscillations (radial
// orders 17..22, degrees 0..2 with their rotational splitting), excited by low-passed noise. The
// solar frequencies in microhertz become ratios to 3090 (the strongest band), so the fundamental
// of the voice lands near the spectrum's centre.
//
// Each resonator is a complex one-pole (a decaying phasor): cheap, exactly tuned, with its decay
// set by the mode's quality. Owned by a voice; audio thread only; nothing allocates.
class HelioBank
{
public:
    static constexpr int numModes = 36;

    // Per mode (structure of arrays so the per-sample loop vectorises).
    alignas (16) float ratio[numModes] {};
    alignas (16) float amplitude[numModes] {};
    alignas (16) float quality[numModes] {};
    alignas (16) float skySensitivity[numModes] {};
    alignas (16) float leftGain[numModes] {};
    alignas (16) float rightGain[numModes] {};
    alignas (16) float cosine[numModes] {};
    alignas (16) float sine[numModes] {};
    alignas (16) float radius[numModes] {};
    alignas (16) float inputGain[numModes] {};
    alignas (16) float re[numModes] {};
    alignas (16) float im[numModes] {};

    juce::Random noise;
    float sampleRate = 44100.0f;
    float noiseState = 0.0f;
    float noiseCoefficient = 0.12f;
    float base = 0.0f;          // steady excitation while a note sounds
    float energy = 0.0f;        // decaying excitation from note starts and kicks
    float energyDecay = 1.0f;   // per sample, a 45 ms time constant
    float lastFundamental = -1.0f;
    float lastDrive = -1.0f;
    std::int32_t lastKickCount = 0;
    bool oscIsHelio[2] {};      // per oscillator of the voice: its wave is Helio

    // [audio thread] Builds the mode table for a sample rate, clears all state and seeds the
    // excitation noise; the next tune() retunes every mode.
    void prepare (float newSampleRate, std::int64_t noiseSeed) noexcept;

    // [audio thread] Silences the resonators, the noise filter and the excitation energy.
    void clear() noexcept;

    // [audio thread] Control block: retunes the modes when the fundamental or the drive moved by
    // 0.001 or more (drive stretches the spectrum by up to 0.4 % and lifts the upper modes), then
    // adds 4 x kick to the energy when kickCount differs from the last one seen.
    void tune (float fundamental, float drive, std::int32_t kickCount, float kick) noexcept;

    // [audio thread] A note start: an idle voice starts from silence; every start sets the
    // steady level from the velocity and adds a velocity-sized burst of energy.
    void startNote (float velocity, bool voiceWasIdle) noexcept;

    // [audio thread] One stereo sample of the bank (before the voice's oscillator levels).
    void processSample (float& left, float& right) noexcept
    {
        const float white = 2.0f * noise.nextFloat() - 1.0f;
        noiseState += (white - noiseState) * noiseCoefficient;
        energy *= energyDecay;
        const float excitation = (energy + base) * noiseState * 0.6f;

        // Four partial sums so the compiler can keep them in one vector register.
        float l[4] {}, r[4] {};
        for (int i = 0; i < numModes; i += 4)
        {
            for (int j = 0; j < 4; ++j)
            {
                const int m = i + j;
                const float nr = (re[m] * cosine[m] - im[m] * sine[m]) * radius[m] + inputGain[m] * excitation;
                const float ni = (re[m] * sine[m] + im[m] * cosine[m]) * radius[m];
                re[m] = nr;
                im[m] = ni;
                l[j] += leftGain[m] * nr;
                r[j] += rightGain[m] * nr;
            }
        }
        left = (l[0] + l[1]) + (l[2] + l[3]);
        right = (r[0] + r[1]) + (r[2] + r[3]);
    }

    // [any thread] The mode frequency in microhertz of the solar spectrum, for mode index 0..35
    // (six modes per radial order 17..22).
    static double solarFrequency (int modeIndex) noexcept;

private:
    void flushTinyStates() noexcept;
};
