#pragma once

#include <array>
#include <cstdint>

// The nine-partial spectrum the sky wavetable sums: one partial per body, in body order (Sun ..
// Neptune). The sky-to-sound adapter draws it from a sky state.
struct SkySpectrum
{
    struct Partial
    {
        std::int32_t harmonic = 1;   // harmonic number (1 is the fundamental)
        float amplitude = 0.0f;      // the largest of the nine is 1
        float phase = 0.0f;          // starting phase, radians
        float pan = 0.0f;            // -1 left .. 1 right
    };

    using Partials = std::array<Partial, 9>;

    // The harmonic each body sounds, in body order.
    static constexpr std::int32_t harmonics[9] { 11, 16, 14, 12, 10, 6, 4, 2, 1 };
};
