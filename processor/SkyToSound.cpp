/*
 * Turns a sky state into plain data for the sound units, keeping no state between calls.
 * wavetablePartials gathers aspect strengths per body, derives each partial from them and from the
 * body's position, then scales all the amplitudes together. orbitData copies what OrbitSky::build
 * returns, and both constellation overloads end in Constellation::fromAspects.
 */
#include "processor/SkyToSound.h"

#include "sky/AngleMath.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace
{
// Angular houses (1, 4, 7, 10) sound louder, cadent ones (3, 6, 9, 12) softer.
float houseFactor (std::int32_t house) noexcept
{
    // House 0 gives -1 % 3 = -1, which falls to the default case.
    switch ((house - 1) % 3)   // truncating: an uncomputed house 0 counts as cadent
    {
        case 0: return 1.18f;
        case 1: return 1.0f;
        default: return 0.82f;
    }
}

// Keeps NaN and infinity out of the clamp and sine below.
double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

// How much each body weighs in the spectrum, in body order.
constexpr float weights[9] { 1.0f, 0.9f, 0.4f, 0.55f, 0.45f, 0.5f, 0.45f, 0.3f, 0.35f };
} // namespace

namespace SkyToSound
{
Orbit::Sky orbitData (const AstroState& state, OrbitSky::Detail* detail) noexcept
{
    const auto bodies = OrbitSky::build (state, detail);
    Orbit::Sky sky;
    // Each copy runs for the source array's length, so the arrays in Orbit::Sky must be at least
    // as long.
    std::copy (std::begin (bodies.phase), std::end (bodies.phase), sky.phase);
    std::copy (std::begin (bodies.brightness), std::end (bodies.brightness), sky.brightness);
    std::copy (std::begin (bodies.visibility), std::end (bodies.visibility), sky.visibility);
    sky.ascendantAngle = bodies.ascendantAngle;
    return sky;
}

SkySpectrum::Partials wavetablePartials (const AstroState& state) noexcept
{
    constexpr int numBodies = AstroState::numBodies;

    float aspectSum[numBodies] {};
    for (const auto& aspect : state.aspects)
    {
        // The cast turns a negative index into a huge one, so a single comparison rejects both
        // ends before aspectSum is indexed.
        const bool known = static_cast<unsigned> (aspect.a) < numBodies && static_cast<unsigned> (aspect.b) < numBodies;
        if (known && std::isfinite (aspect.strength))
        {
            aspectSum[aspect.a] += aspect.strength;
            aspectSum[aspect.b] += aspect.strength;
        }
    }

    // Spectral tilt: 1.1 without sunspots down to 0.5 at 250 or more.
    const float c = std::isfinite (state.sunspotNumber) ? state.sunspotNumber / 250.0f : 0.48f;
    // A non-finite sunspot number takes c = 0.48, a tilt of about 0.81.
    const float tilt = c < 0.0f ? 1.1f : 1.1f - 0.6f * std::min (c, 1.0f);

    SkySpectrum::Partials partials {};

    for (int i = 0; i < numBodies; ++i)
    {
        auto& p = partials[static_cast<size_t> (i)];
        const double longitude = finiteOrZero (state.eclLongDeg[i]);

        p.harmonic = SkySpectrum::harmonics[i];
        p.phase = static_cast<float> (longitude * AngleMath::degToRad) + (state.retrograde[i] ? 3.1415927f : 0.0f);

        // A body 8 deg below the horizon or lower counts 0, one 32 deg up or higher counts 1.
        const auto visibility = static_cast<float> (std::clamp ((finiteOrZero (state.altitudeDeg[i]) + 8.0) / 40.0, 0.0, 1.0));
        // The aspect sum is capped at 2.5, and a body that has set keeps 0.15 of its height
        // factor. With sum 1, altitude 12 deg, weight 1 and house 1: 1.9 x 0.575 x 1.18, about
        // 1.29.
        const float raw = (std::min (aspectSum[i], 2.5f) * 0.9f + 1.0f) * (visibility * 0.85f + 0.15f)
                          * weights[i] * houseFactor (state.house[i]);

        // At tilt 0.5 a 4th harmonic is halved; at 1.1 it is divided by about 4.6.
        p.amplitude = raw / std::pow (static_cast<float> (p.harmonic), tilt);
        // Zero at the ascendant and opposite it, 1 at 90 deg further in longitude, -1 at 270.
        p.pan = static_cast<float> (std::sin ((longitude - finiteOrZero (state.ascendantDeg)) * AngleMath::degToRad));
    }

    float largest = 0.0f;
    for (const auto& p : partials)
        largest = std::max (largest, p.amplitude);

    // The loudest partial becomes 1 and the ratios stay; the threshold avoids dividing by zero.
    if (largest > 1e-9f)
        for (auto& p : partials)
            p.amplitude /= largest;

    return partials;
}

Constellation constellation (const AstroState& state, float leastStrength) noexcept
{
    return Constellation::fromAspects (state.aspects, leastStrength);
}

Constellation constellation (const SkyValueHandOff::Set& set, float leastStrength) noexcept
{
    // Clamped before the cast, as a negative count would become a huge span length.
    const auto count = (size_t) std::clamp (set.numAspects, 0, SkyValueHandOff::maxAspects);
    return Constellation::fromAspects (std::span (set.aspects, count), leastStrength);
}
} // namespace SkyToSound
