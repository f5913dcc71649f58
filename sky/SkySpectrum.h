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

    // [any thread] pure, never fails
    static std::array<Partial, 9> computePartials (const AstroState& state);
};
