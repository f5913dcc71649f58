#pragma once

#include <array>
#include <cstdint>

struct AstroState;

// The nine-partial sky spectrum: one partial per body (body order), drawn from a sky state.
// Static functions over constant tables; no state.
class SkySpectrum
{
public:
    struct Partial
    {
        std::int32_t harmonic = 1;   // harmonic number (1 is the fundamental)
        float amplitude = 0.0f;      // the largest of the nine is 1
        float phase = 0.0f;          // starting phase, radians
        float pan = 0.0f;            // -1 left .. 1 right
    };

    // The harmonic each body sounds and how much it weighs, in body order (Sun .. Neptune).
    static constexpr std::int32_t harmonics[9] { 11, 16, 14, 12, 10, 6, 4, 2, 1 };
    static constexpr float weights[9] { 1.0f, 0.9f, 0.4f, 0.55f, 0.45f, 0.5f, 0.45f, 0.3f, 0.35f };

    // [any thread] pure, never fails. Reads aspects, sunspotNumber, eclLongDeg, retrograde, house,
    // altitudeDeg and ascendantDeg: loudness from weight, height, house and aspects, phase from
    // the longitude (half a turn more when retrograde), pan from the angle to the ascendant; the
    // more sunspots, the brighter the upper harmonics.
    static std::array<Partial, 9> computePartials (const AstroState& state);
};
