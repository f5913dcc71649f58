#pragma once

#include "sound/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Plays the aux texture: a clip of audio looped at its own rate, fading to silence at both ends
// of the loop, through a one-pole tone low-pass, at a level that glides over 50 ms. The clip is
// handed in each block (the owner keeps clips alive while they may be read); a different clip
// starts from its first sample. Nothing here allocates or locks.
class AuxPlayer
{
public:
    // One clip: 1 or 2 channels at the file's own rate.
    struct Clip
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 44100.0;

        int length() const noexcept { return audio.getNumSamples(); }
    };

    // Nothing plays from a clip shorter than this.
    static constexpr int minimumLength = 256;

    struct Params
    {
        float level = 0.0f;        // 0..1.5
        float toneHz = 4500.0f;    // 200..12000 Hz
    };

    // [message thread, while audio is stopped]
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Back to the clip's start with the filter cleared. [audio thread]
    void reset() noexcept;

    // The block's level target and tone. [audio thread]
    void setParams (const Params& params) noexcept;

    // Adds the block of the clip (null: none) into the output; with no clip, a clip too short or
    // the level silent only the level ramp moves. [audio thread]
    void process (juce::AudioBuffer<float>& output, const Clip* clip, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    const Clip* playing = nullptr;   // compared only, never read through after its block
    double position = 0.0;
    LinearRamp<float> level;
    float toneHz = 4500.0f;
    float filterState[2] {};
};
