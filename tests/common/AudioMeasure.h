#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Measurements of rendered audio: levels, onsets and pitch. Tests compare these with what the
// formulas of the sound say, never with stored sample data.
namespace AudioMeasure
{
// Root mean square and absolute peak of one channel over [start, start + length)
// (length < 0: to the end).
double rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1);
float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1);
float peakAll (const juce::AudioBuffer<float>& buffer);

// True when every sample of every channel is finite.
bool allFinite (const juce::AudioBuffer<float>& buffer);

// First sample at or after `from` whose magnitude reaches the threshold; -1 if none.
int onsetSample (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from = 0);

// Fundamental frequency of a periodic signal from its upward zero crossings, with linear
// interpolation of each crossing. Returns 0 when fewer than two crossings are found.
double zeroCrossingFrequency (const float* samples, int numSamples, double sampleRate);

// Magnitude of the DFT of the signal at one frequency (Hann window, amplitude-normalised so a
// full-scale sine gives about 1).
double dftMagnitude (const float* samples, int numSamples, double sampleRate, double frequency);

// The strongest frequency between lowHz and highHz, searched with dftMagnitude at the given
// step and refined around the best bin.
double dominantFrequency (const float* samples, int numSamples, double sampleRate,
                          double lowHz, double highHz, double stepHz = 1.0);
} // namespace AudioMeasure
