#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The one-pole low-pass y += c (x - y), the smoother and leaky integrator of the sound units, and
// the exponential decay it implies. Each function is computed in the type it is given, so a unit
// keeps the precision it was tuned in. [any thread]
namespace OnePole
{
// The coefficient for a cut-off given as an angle per sample, w = 2 pi fc / fs: c = 1 - exp(-w).
// A filter whose cut-off moves every sample works out 2 pi / fs once and passes w here.
template <typename T>
T angularCoefficient (T radiansPerSample) noexcept
{
    return T (1) - std::exp (-radiansPerSample);
}

// The coefficient for a cut-off frequency: c = 1 - exp(-2 pi fc / fs).
template <typename T>
T cutoffCoefficient (T cutoffHz, T sampleRate) noexcept
{
    return angularCoefficient (juce::MathConstants<T>::twoPi * cutoffHz / sampleRate);
}

// The coefficient for a time constant of `samples` samples: c = 1 - exp(-1 / samples).
template <typename T>
T timeCoefficient (T samples) noexcept
{
    return T (1) - std::exp (T (-1) / samples);
}

// The factor by which an exponential decay with a time constant of `samples` samples falls in
// one sample: exp(-1 / samples), that is 1 - timeCoefficient.
template <typename T>
T decayFactor (T samples) noexcept
{
    return std::exp (T (-1) / samples);
}
} // namespace OnePole
