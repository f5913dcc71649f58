#pragma once

#include "sound/FXParts.h"
#include "sound/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// Figure-of-eight plate after Dattorro's 1997 plate reverberator: a pre-delay, a one-pole band
// limit and four input all-passes diffuse the mono sum into two cross-coupled tanks (modulated
// all-pass, delay, damping, decay all-pass, delay); fourteen taps across the tanks build a
// decorrelated stereo output. All lengths are Dattorro's, given at 29761 Hz and scaled to the
// sample rate.
class PlateReverb
{
public:
    PlateReverb();

    // Sizes every buffer for the given sample rate, sets the ramps (decay 0.75, damping 0.4, mix 0.2,
    // pre-delay 20 ms) and clears all state. [message thread while audio is stopped, may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec);

    // size, tone and mix 0..1, pre-delay in seconds (1 ms .. 200 ms); clamped. [audio thread]
    void setParams (float size, float tone, float mix, float predelaySeconds) noexcept;

    // Processes in place: stereo when prepared for two or more channels and the buffer has them,
    // else the left channel alone from a mono input. [audio thread]
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Clears the band limit, damping, tank outputs, modulation phases and the all-pass and tank
    // buffers; the pre-delay line and the write positions keep their content. [audio thread]
    void reset() noexcept;

    // Read-outs for tests. [audio thread]
    float getPredelaySamples() const noexcept { return predelay.getCurrentValue(); }
    int getPredelayCapacity() const noexcept { return predelayLine.size(); }

private:
    // Tank A: modulated all-pass, delay, damping, decay all-pass, delay; tank B likewise.
    struct Tank
    {
        FXDelayBuffer modulated, firstLine, decayAllpass, secondLine;
        int modulatedBase = 0, decayLength = 0;
        float damping = 0.0f, phase = 0.0f, output = 0.0f;
    };

    // Delay of a tank's modulated all-pass for an excursion of -1..1.
    float modulatedDelay (const Tank& tank, float excursion) const noexcept;
    float runTank (Tank& tank, float in, float excursion, float decay, float dampingAmount) noexcept;
    void sizeBuffers();

    int scaled (int lengthAt29761) const noexcept;

    std::array<int, 4> tankLengths {};        // 4453, 3720, 4217, 3163 scaled
    std::array<int, 14> tapLengths {};        // left seven, then right seven
    double sampleRate = 44100.0;
    float scale = 1.48f;

    FXDelayBuffer predelayLine;
    float bandLimit = 0.0f;
    std::array<FXDelayBuffer, 4> inputAllpasses;
    std::array<int, 4> inputAllpassLengths {};
    Tank tankA, tankB;
    float excursionSamples = 0.0f;            // E = 12 s
    float excursionOffset = 0.0f;             // [E] + 4 - E

    LinearRamp<float> decay, damping, mix, predelay;
    int numChannels = 1;
};
