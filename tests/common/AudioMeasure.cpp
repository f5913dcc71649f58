/*
 * Reduces rendered samples to single figures that a test can compare: level, onset position and
 * pitch. The level functions share one range rule and work on a channel of a buffer, while the
 * pitch functions take a bare sample pointer and length. Pitch is found either by timing upward
 * zero crossings or by scanning candidate frequencies with a windowed single-frequency transform.
 * Nothing is kept between calls.
 */
#include "tests/common/AudioMeasure.h"

#include "common/AudioFileOpen.h"

#include <cmath>

namespace AudioMeasure
{
namespace
{
// Exclusive end of the range, clamped to the buffer: with 512 samples, start 500 and length 100
// give 512, not 600. The result can lie at or before start, which callers treat as an empty range.
int rangeEnd (const juce::AudioBuffer<float>& b, int start, int length)
{
    return length < 0 ? b.getNumSamples() : juce::jmin (b.getNumSamples(), start + length);
}
} // namespace

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    const int end = rangeEnd (buffer, start, length);
    // An empty range has no mean; returning here also avoids dividing by zero below.
    if (end <= start)
        return 0.0;
    double sum = 0.0;
    const float* x = buffer.getReadPointer (channel);
    for (int i = start; i < end; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (end - start));
}

float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    const int end = rangeEnd (buffer, start, length);
    float p = 0.0f;
    const float* x = buffer.getReadPointer (channel);
    for (int i = start; i < end; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

float peakAll (const juce::AudioBuffer<float>& buffer)
{
    float p = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        p = std::max (p, peak (buffer, ch));
    return p;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    return AudioFileOpen::samplesAreNumbers (buffer);
}

int onsetSample (const juce::AudioBuffer<float>& buffer, int channel, float threshold, int from)
{
    const float* x = buffer.getReadPointer (channel);
    for (int i = juce::jmax (0, from); i < buffer.getNumSamples(); ++i)
        if (std::abs (x[i]) >= threshold)
            return i;
    return -1;
}

double zeroCrossingFrequency (const float* x, int n, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Fraction of a sample from i - 1 to the zero of the straight line between the two:
            // -0.25 followed by 0.75 gives -0.25 / -1.0 = 0.25. The divisor cannot be zero, since
            // the first value is negative and the second is not.
            const double frac = x[i - 1] / (double) (x[i - 1] - x[i]);
            const double t = (i - 1) + frac;
            if (crossings == 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // N crossings enclose N - 1 whole periods: 11 crossings spread over 1000 samples at 48000 Hz
    // give 10 * 48000 / 1000 = 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

double dftMagnitude (const float* x, int n, double sampleRate, double frequency)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (int i = 0; i < n; ++i)
    {
        // The window is zero at both ends, so n must be at least 3 for the weights to have a sum
        // to divide by.
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        re += hann * x[i] * std::cos (w * i);
        im -= hann * x[i] * std::sin (w * i);
        windowSum += hann;
    }
    // A real sine splits its amplitude between the positive and negative frequency, hence the
    // factor 2; dividing by the window's sum undoes its attenuation.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

double dominantFrequency (const float* x, int n, double sampleRate, double lowHz, double highHz, double stepHz)
{
    // Starting below any magnitude lets the first candidate win even on silence, and the strict
    // comparison keeps the lower frequency on a tie. stepHz must be positive for the scan to
    // advance.
    double best = lowHz, bestMag = -1.0;
    for (double f = lowHz; f <= highHz; f += stepHz)
    {
        const double m = dftMagnitude (x, n, sampleRate, f);
        if (m > bestMag)
            bestMag = m, best = f;
    }
    // Refine to a tenth of the step around the coarse maximum.
    const double fine = stepHz / 10.0;
    // bestMag carries over, so the coarse result stands unless a finer candidate is stronger. With
    // a step of 1 and a best of 440, this pass covers 439 to 441 in steps of 0.1; it may reach one
    // step outside lowHz to highHz.
    double refined = best;
    for (double f = best - stepHz; f <= best + stepHz; f += fine)
    {
        const double m = dftMagnitude (x, n, sampleRate, f);
        if (m > bestMag)
            bestMag = m, refined = f;
    }
    return refined;
}
} // namespace AudioMeasure
