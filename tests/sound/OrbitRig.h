#pragma once

#include "sound/OrbitVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A headless render harness for one Orbit voice, driven the way the synth voice drives it: a
// control block every 32 samples, then the samples. Shared by the tests and the benchmark.
struct OrbitRig
{
    explicit OrbitRig (double rate = 48000.0) : sampleRate (rate)
    {
        voice.prepare (rate);
        refresh();
        voice.startNote (true);
    }

    // Only the listed body sounds.
    void solo (int bodyIndex)
    {
        for (int j = 0; j < Orbit::numBodies; ++j)
            params.level[j] = j == bodyIndex ? 1.0f : 0.0f;
    }

    // Re-analyses the spectrum when law, soften or frame changed, as the synth engine does.
    void refresh() { Orbit::refreshSpectrum (spectrum, analysedFor, params.law, params.soften, params.frame); }

    // Renders into left and right (the stereo output of the voice, unscaled). [no allocation]
    void renderInto (float* left, float* right, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (countdown <= 0)
            {
                voice.controlBlock (noteHz, params, sky, withSpectrum ? &spectrum : nullptr);
                countdown = 32;
            }
            --countdown;
            voice.processSample (left[i], right[i]);
        }
    }

    juce::AudioBuffer<float> render (int numSamples)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        renderInto (out.getWritePointer (0), out.getWritePointer (1), numSamples);
        return out;
    }

    double sampleRate;
    float noteHz = 220.0f;
    bool withSpectrum = true;
    Orbit::Params params;
    Orbit::Sky sky;
    Orbit::Spectrum spectrum;
    float analysedFor[3] { -1.0f, -1.0f, -1.0f };
    OrbitVoice voice;
    int countdown = 0;
};
