#include "processor/SkyToSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Every body high up in an angular house, no aspects, no sunspots.
AstroState spectrumSky()
{
    AstroState s;
    s.sunspotNumber = 0.0f;
    for (int b = 0; b < 9; ++b)
    {
        s.altitudeDeg[b] = 40.0;
        s.house[b] = 1 + 3 * (b % 4);   // 1, 4, 7, 10
        s.eclLongDeg[b] = 20.0 * b;
    }
    return s;
}
} // namespace

TEST (SkyToSound, WavetablePartialAmplitudesPhasesAndPans)
{
    const auto partials = SkyToSound::wavetablePartials (spectrumSky());
    // Worked by hand: with no aspects, full visibility and an angular house each raw amplitude is
    // weight x 1.18; over harmonic^1.1 (no sunspots) and normalised by Neptune's 0.35 x 1.18 / 1.
    const float expected[9] { 0.2044f, 0.1218f, 0.0627f, 0.1021f, 0.1021f, 0.199f, 0.2798f, 0.3999f, 1.0f };
    const int harmonics[9] { 11, 16, 14, 12, 10, 6, 4, 2, 1 };
    for (size_t b = 0; b < 9; ++b)
    {
        EXPECT_NEAR (partials[b].amplitude, expected[b], 1e-4f) << AstroState::bodyName (static_cast<int> (b));
        EXPECT_EQ (partials[b].harmonic, harmonics[b]);
    }

    struct Case
    {
        const char* what;
        void (*change) (AstroState&);
        size_t body;
        float rawFactor;   // the body's amplitude against the base sky (Neptune stays the largest)
    };

    const Case cases[] {
        { "8 deg below", [] (AstroState& s) { s.altitudeDeg[3] = -8.0; }, 3, 0.15f },
        { "far below", [] (AstroState& s) { s.altitudeDeg[3] = -60.0; }, 3, 0.15f },
        { "succedent house", [] (AstroState& s) { s.house[3] = 5; }, 3, 1.0f / 1.18f },
        { "cadent house", [] (AstroState& s) { s.house[3] = 12; }, 3, 0.82f / 1.18f },
        { "uncomputed house", [] (AstroState& s) { s.house[3] = 0; }, 3, 0.82f / 1.18f },
        { "aspect sum 1", [] (AstroState& s) { s.aspects.push_back ({ 2, 3, 3, 1.0f }); }, 3, 1.9f },
        { "aspect sum 3 counts 2.5", [] (AstroState& s) { s.aspects.assign (3, { 2, 3, 3, 1.0f }); }, 3, 3.25f },
    };

    for (const auto& c : cases)
    {
        auto s = spectrumSky();
        c.change (s);
        const auto changed = SkyToSound::wavetablePartials (s);
        EXPECT_NEAR (changed[c.body].amplitude / partials[c.body].amplitude, c.rawFactor, 1e-4f) << c.what;
    }

    {
        auto s = spectrumSky();
        s.eclLongDeg[2] = 0.0;
        s.retrograde[2] = true;
        s.ascendantDeg = 0.0;
        s.eclLongDeg[5] = 180.0;
        s.eclLongDeg[6] = 90.0;
        s.eclLongDeg[7] = 270.0;
        const auto p = SkyToSound::wavetablePartials (s);
        EXPECT_FLOAT_EQ (p[2].phase, 3.1415927f);
        EXPECT_NEAR (p[5].pan, 0.0f, 1e-6f);
        EXPECT_NEAR (p[6].pan, 1.0f, 1e-6f);
        EXPECT_NEAR (p[7].pan, -1.0f, 1e-6f);
        EXPECT_NEAR (p[6].phase, 1.5707964f, 1e-6f);
    }

    {
        // A missing sunspot number tilts by 0.812: Sun against Neptune = (1/0.35) / 11^0.812.
        auto s = spectrumSky();
        s.sunspotNumber = std::numeric_limits<float>::quiet_NaN();
        const auto p = SkyToSound::wavetablePartials (s);
        EXPECT_NEAR (p[0].amplitude / p[8].amplitude, (1.0 / 0.35) / std::pow (11.0, 0.812), 1e-4);
    }

    {
        // Aspects with bodies outside the table are ignored, not indexed.
        auto s = spectrumSky();
        s.aspects.push_back ({ 99, -3, 0, 1.0f });
        const auto p = SkyToSound::wavetablePartials (s);
        for (size_t b = 0; b < 9; ++b)
            EXPECT_EQ (p[b].amplitude, partials[b].amplitude);
    }
}

