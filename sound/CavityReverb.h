#pragma once

#include "sound/FXParts.h"
#include "sound/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// A dense room of eight feedback delay lines mixed through a Householder matrix, each line
// damped by its own one-pole low-pass and cleared of rumble by a 70 Hz one-pole high-pass, with
// two input all-passes and a filtered late echo. The sky darkens, deadens and spreads it through
// setCharacter. The loop gain is chosen per block so that a round of the middle lines falls by
// 60 dB in the decay time, and never exceeds 0.93.
class CavityReverb
{
public:
    static constexpr int numLines = 8;

    CavityReverb();

    // Sizes the lines (220 ms), the late echo (800 ms) and the all-passes for the given sample rate, sets
    // the ramp lengths and clears all state. Lengths already set keep their times in seconds and
    // are held inside the new buffers. [message thread while audio is stopped, may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec);

    // The sky's influence, each 0..1 (clamped); used by the next setParams. [audio thread]
    void setCharacter (float darkness, float deadness, float spread) noexcept;

    // size, tone and mix 0..1 (clamped): computes the line lengths, the late-echo tap, the
    // damping and the feedback gain. The first call after construction sets the lengths at once,
    // later calls glide them. [audio thread]
    void setParams (float size, float tone, float mix) noexcept;

    // Processes in place: stereo when the buffer has two or more channels, else the left channel
    // alone from a mono input. [audio thread]
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Clears the lines, the echo line, both all-passes and the filter states; positions and ramps
    // keep their values. [audio thread]
    void reset() noexcept;

    // Read-outs for tests. [audio thread]
    int getLineCapacity() const noexcept { return lines[0].size(); }
    int getEchoCapacity() const noexcept { return echoLine.size(); }
    float getLineLength (int line) const noexcept { return lengthRamps[(size_t) line].getCurrentValue(); }
    float getLineTargetLength (int line) const noexcept { return targetLengths[(size_t) line]; }
    int getEchoTap() const noexcept { return echoTap; }
    float getFeedbackTarget() const noexcept { return feedback.getTargetValue(); }

private:
    std::array<FXDelayBuffer, numLines> lines;
    std::array<float, numLines> targetLengths {};
    std::array<LinearRamp<float>, numLines> lengthRamps;
    bool initialised = false;
    std::array<float, numLines> dampingStates {}, lowCutStates {};
    float lowCutCoefficient = 0.0f;
    float tone = 0.5f;
    std::array<LinearRamp<float>, numLines> dampingRamps;
    LinearRamp<float> feedback, mix;
    FXDelayBuffer echoLine, inputAllpassA, inputAllpassB;
    int echoTap = 4096;
    float echoState = 0.0f;
    float echoCoefficient = 0.0f;
    float decaySeconds = 3.0f;
    double sampleRate = 44100.0;

    float darkness = 0.5f, deadness = 0.0f, spread = 0.0f;
};
