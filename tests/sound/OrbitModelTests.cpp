// The page-side Orbit model: the Kepler table, the eccentricity cap, the spectrum analysis, the
// clocks, the tonic choice and the field evaluator.

#include "sound/Orbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
const float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (OrbitShapes, TableSolvesKeplersEquation)
{
    const Orbit::Shapes& table = Orbit::shapes();
    for (int row = 0; row < Orbit::Shapes::rows; ++row)
    {
        const double e = 0.05 * row;
        const double c = std::sqrt (1.0 - e * e);
        for (int column = 0; column <= Orbit::Shapes::columns; column += 37)
        {
            // Back from the position to the eccentric and the mean anomaly.
            const double x = table.x[row][column], y = table.y[row][column];
            const double E = std::atan2 (y / c, x + e);
            double M = E - e * std::sin (E);
            const double expected = std::fmod (twoPi * column / Orbit::Shapes::columns, twoPi);
            M = std::remainder (M - expected, twoPi);
            EXPECT_NEAR (M, 0.0, 2e-6) << "row " << row << " column " << column;
            EXPECT_NEAR ((x + e) * (x + e) + y * y / (c * c), 1.0, 2e-6);
        }
        EXPECT_FLOAT_EQ (table.x[row][Orbit::Shapes::columns], table.x[row][0]);
        EXPECT_NEAR (table.y[row][Orbit::Shapes::columns], table.y[row][0], 1e-6);
    }
}

TEST (OrbitShapes, BuiltOncePerProcessFromAnyThread)
{
    std::vector<const Orbit::Shapes*> seen (4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&seen, i] { seen[(size_t) i] = &Orbit::shapes(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ (s, &Orbit::shapes());
}

TEST (OrbitShapes, MaxEccentricityKeepsHarmonicsWithinCount)
{
    const Orbit::Shapes& table = Orbit::shapes();
    struct Case { float n; float expected; float tolerance; };
    // 2 harmonics: below the first row, 2 exp(-(8.06 + 1)); the others interpolate the table of
    // atanh(c) - c; 138 is the first whole count whose need (8.06 / 137) is below row 17's decay.
    const Case cases[] = { { 2.0f, 2.0f * std::exp (-9.06f), 2e-6f }, { 10.0f, 0.308f, 0.003f },
                           { 100.0f, 0.817f, 0.003f }, { 138.0f, 0.85f, 0.0f }, { 200.0f, 0.85f, 0.0f },
                           { 1.0f, 2.0f * std::exp (-(8.06f / 0.25f + 1.0f)), 1e-9f } };
    for (const auto& c : cases)
        EXPECT_NEAR (table.maxEccentricity (c.n), c.expected, c.tolerance) << "n = " << c.n;

    EXPECT_LT (table.maxEccentricity (137.0f), 0.85f);
    EXPECT_EQ (table.maxEccentricity (notANumber), 0.0f);

    float previous = 0.0f;
    for (float n = 0.0f; n < 300.0f; n += 0.5f)
    {
        const float e = table.maxEccentricity (n);
        EXPECT_GE (e, previous) << "n = " << n;
        previous = e;
    }
}

TEST (OrbitSpectrum, SunMoonAndPlanetsFollowTheirOrbits)
{
    Orbit::Spectrum s;
    s.analyse (0.0f, 0.0f, 0.25f);   // law 0: the plain vector

    // Sun and Moon: one component on a circle.
    for (int j = 0; j < 2; ++j)
        for (int bin = 0; bin < 32; ++bin)
            EXPECT_EQ (s.magnitude[j][bin], bin == 16 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ (s.cyclesPerYear[0][16], 0.75f);
    EXPECT_FLOAT_EQ (s.cyclesPerYear[1][16], 13.36875f - 0.25f);

    // Jupiter seen from the Earth, scaled by 1 / a: its own circle (harmonic 1) plus the Earth's
    // circle (harmonic 0) of size 1 / a.
    const float a = Orbit::body[5].semiMajorAU;
    for (int bin = 0; bin < 32; ++bin)
    {
        const float expected = bin == 16 ? 1.0f : (bin == 15 ? 1.0f / a : 0.0f);
        EXPECT_NEAR (s.magnitude[5][bin], expected, 1e-5f) << "bin " << bin;
        EXPECT_FLOAT_EQ (s.cyclesPerYear[5][bin], (float) (bin - 15) * (0.084299f - 1.0f) + 0.75f);
    }

    // Law 1 without softening keeps only the bearing: a unit vector, so the bins of a far
    // planet carry a total power of 1 (Parseval).
    s.analyse (1.0f, 0.0f, 0.0f);
    for (int k = 4; k < 9; ++k)
    {
        double power = 0.0;
        for (int bin = 0; bin < 32; ++bin)
            power += (double) s.magnitude[k][bin] * s.magnitude[k][bin];
        EXPECT_NEAR (power, 1.0, 1e-4) << "body " << k;
    }

    // Non-finite settings analyse as the defaults.
    Orbit::Spectrum defaults, fromNan;
    defaults.analyse (2.0f, 0.25f, 1.0f);
    fromNan.analyse (notANumber, notANumber, notANumber);
    for (int k = 0; k < 9; ++k)
        for (int bin = 0; bin < 32; ++bin)
        {
            EXPECT_EQ (fromNan.magnitude[k][bin], defaults.magnitude[k][bin]);
            EXPECT_EQ (fromNan.cyclesPerYear[k][bin], defaults.cyclesPerYear[k][bin]);
        }
}

TEST (OrbitSpectrum, RefreshAnalysesOnlyOnARealChange)
{
    Orbit::Spectrum s;
    float analysedFor[3] { -1.0f, -1.0f, -1.0f };
    EXPECT_TRUE (Orbit::refreshSpectrum (s, analysedFor, 2.0f, 0.25f, 1.0f));
    EXPECT_FALSE (Orbit::refreshSpectrum (s, analysedFor, 2.0f, 0.25f, 1.0f));
    EXPECT_TRUE (Orbit::refreshSpectrum (s, analysedFor, 2.5f, 0.25f, 1.0f));
    EXPECT_TRUE (Orbit::refreshSpectrum (s, analysedFor, 2.5f, 0.25f, 0.5f));

    // A value that is not a number analyses once (as its default), not on every call.
    EXPECT_TRUE (Orbit::refreshSpectrum (s, analysedFor, notANumber, 0.25f, 0.5f));
    EXPECT_FALSE (Orbit::refreshSpectrum (s, analysedFor, notANumber, 0.25f, 0.5f));
    EXPECT_FALSE (Orbit::refreshSpectrum (s, analysedFor, 2.0f, 0.25f, 0.5f));
}

TEST (OrbitClocks, RatesFollowTonicFrameAndFold)
{
    struct Case { int tonic; float frame; bool fold; int brightest; int body; float expectedRate; int expectedTonic; };
    const Case cases[] = {
        { 0, 0.0f, false, 0, 5, 220.0f, 0 },                 // tonic Year: every clock at the note
        { 0, 0.0f, true, 0, 5, 16.0f * 220.0f, 0 },          // Jupiter folded: log2(1 / 0.084299) = 3.57 -> 16
        { 0, 1.0f, false, 0, 3, 220.0f, 0 },                 // tonic Year stays noteHz / 1 in the Earth's frame
        { 1, 1.0f, false, 0, 2, 220.0f / 12.36875f, 1 },     // tonic Moon, frame 1
        { 9, 0.0f, false, 5, 0, 220.0f / 0.084299f, 5 },     // brightest body as tonic
        { -3, 0.0f, false, 5, 0, 220.0f, 0 },                // a negative tonic is the Year
        { 5, 0.07f, false, 0, 0, 220.0f / 0.05f, 5 },        // standing nearly still: rate limited
    };
    for (const auto& c : cases)
    {
        Orbit::Params p;
        p.tonic = c.tonic;
        p.frame = c.frame;
        p.fold = c.fold;
        Orbit::Clocks clocks;
        clocks.set (220.0f, p, c.brightest);
        EXPECT_EQ (clocks.tonic, c.expectedTonic);
        EXPECT_NEAR (clocks.rate[c.body], c.expectedRate, c.expectedRate * 1e-5f) << "tonic " << c.tonic;
    }

    // With fold every moving body's apparent frequency lies within half an octave of the note.
    for (float frame : { 0.0f, 0.3f, 1.0f })
        for (int tonic = 0; tonic <= 8; ++tonic)
        {
            Orbit::Params p;
            p.tonic = tonic;
            p.frame = frame;
            p.fold = true;
            Orbit::Clocks clocks;
            clocks.set (220.0f, p, 0);
            for (int j = 0; j < 9; ++j)
            {
                const float h = std::abs (Orbit::body[j].cyclesPerYear - frame);
                if (h <= 0.02f)
                    continue;
                const float apparent = h * clocks.rate[j];
                EXPECT_LE (std::abs (std::log2 (apparent / 220.0f)), 0.5001f)
                    << "frame " << frame << " tonic " << tonic << " body " << j;
            }
        }
}

TEST (OrbitBrightest, WeighsLevelsAndSkipsBodiesStandingStill)
{
    Orbit::Params p;
    Orbit::Sky sky;
    sky.brightness[0] = 4.0f;
    sky.brightness[5] = 2.0f;
    sky.brightness[6] = 2.0f;

    p.frame = 0.0f;
    EXPECT_EQ (Orbit::brightestBody (p, sky), 0);
    p.frame = 1.0f;   // the Sun stands still in the Earth's frame
    EXPECT_EQ (Orbit::brightestBody (p, sky), 5);   // tie with Saturn keeps the lower index
    sky.visibility[5] = 0.0f;   // below the horizon: a quarter of the weight
    EXPECT_EQ (Orbit::brightestBody (p, sky), 6);
    p.level[6] = 0.0f;
    EXPECT_EQ (Orbit::brightestBody (p, sky), 1);
    p.frame = 0.05f;   // Jupiter and Saturn within 0.05 of the frame
    sky.visibility[5] = 1.0f;
    p.level[6] = 1.0f;
    p.level[0] = 0.0f;
    EXPECT_EQ (Orbit::brightestBody (p, sky), 1);

    sky.brightness[1] = notANumber;   // a broken weight takes its default
    EXPECT_GE (Orbit::brightestBody (p, sky), 0);
}

TEST (OrbitField, VectorsFollowTheGeometry)
{
    Orbit::Params p;
    Orbit::Sky sky;
    double x = 0.0, y = 0.0;

    // The Sun at the Earth's perihelion, fixed frame, plain vector: opposite the perihelion.
    p.frame = 0.0f;
    p.law = 0.0f;
    p.ecc = 0.0f;
    Orbit::fieldAt (0, 0.0, p, sky, x, y);
    EXPECT_NEAR (x, -std::cos (1.7966488988323746), 1e-5);
    EXPECT_NEAR (y, -std::sin (1.7966488988323746), 1e-5);

    // In the Earth's turning frame a circular Sun stands still.
    p.frame = 1.0f;
    for (double t : { 0.0, 0.13, 0.61, 7.9 })
    {
        Orbit::fieldAt (0, t, p, sky, x, y);
        EXPECT_NEAR (x, -1.0, 1e-4) << t;
        EXPECT_NEAR (y, 0.0, 1e-4) << t;
    }

    // Law 1 without softening: every body's field is a unit bearing.
    p.law = 1.0f;
    p.soften = 0.0f;
    p.ecc = 3.0f;
    p.frame = 0.37f;
    sky.phase[4] = 0.3f;
    for (int j = 0; j < 9; ++j)
        for (double t : { 0.0, 0.21, 3.3 })
        {
            Orbit::fieldAt (j, t, p, sky, x, y);
            EXPECT_NEAR (std::hypot (x, y), 1.0, 1e-4) << "body " << j << " t " << t;
        }

    // Out-of-range bodies and broken settings give finite values.
    Orbit::fieldAt (9, 0.0, p, sky, x, y);
    EXPECT_EQ (x, 0.0);
    p.law = notANumber;
    p.frame = notANumber;
    sky.phase[3] = notANumber;
    Orbit::fieldAt (3, 0.5, p, sky, x, y);
    EXPECT_TRUE (std::isfinite (x) && std::isfinite (y));
}
