#include "sound/AnalogSVF.h"

#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <numbers>

namespace
{
constexpr float sampleRate = 48000.0f;

// Gain in dB of a sine through the filter, measured as output RMS over input RMS once settled.
// The level is small so the saturating integrator stays in its linear range.
double gainDb (AnalogSVF filter, double hz, int channel = 0, float amplitude = 0.01f)
{
    filter.reset();
    const int settle = 24000, measure = 48000;
    double in2 = 0.0, out2 = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const auto x = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * n / sampleRate);
        const float y = filter.processSample (channel, x);
        if (n >= settle)
        {
            in2 += (double) x * x;
            out2 += (double) y * y;
        }
    }
    return 10.0 * std::log10 (out2 / in2);
}

AnalogSVF makeFilter (float cutoff, float q, int mode, int stages)
{
    AnalogSVF f;
    f.prepare (sampleRate);
    f.setParams (cutoff, q, mode, stages);
    return f;
}
} // namespace

TEST (Filter, ResponseAtTheCutOffForQ0707)
{
    struct Case
    {
        int mode;
        int stages;
        double expectedDb;
    };
    // Butterworth (Q = 1/sqrt 2): half power at the cut-off; the band-pass peaks at Q there.
    for (const auto& c : { Case { AnalogSVF::lowPass, 1, -3.01 }, Case { AnalogSVF::highPass, 1, -3.01 },
                           Case { AnalogSVF::bandPass, 1, -3.01 }, Case { AnalogSVF::lowPass, 2, -6.02 } })
    {
        for (const float cutoff : { 250.0f, 1000.0f, 6000.0f })
        {
            const auto f = makeFilter (cutoff, 0.70710678f, c.mode, c.stages);
            EXPECT_NEAR (gainDb (f, cutoff), c.expectedDb, 0.15) << "mode " << c.mode << " stages " << c.stages
                                                                 << " at " << cutoff;
            EXPECT_NEAR (gainDb (f, cutoff, 1), c.expectedDb, 0.15) << "right channel";
        }
    }
}

TEST (Filter, LowPassSlopesAreTwelveAndTwentyFourDbPerOctave)
{
    const auto one = makeFilter (100.0f, 0.70710678f, AnalogSVF::lowPass, 1);
    const auto two = makeFilter (100.0f, 0.70710678f, AnalogSVF::lowPass, 2);
    // Three and four octaves above the cut-off the slope has settled; the bilinear map adds
    // 20 log10 of tan(pi 2000 / 48000) / tan(pi 1000 / 48000) / 2, about 0.04 dB per stage.
    EXPECT_NEAR (gainDb (one, 2000.0) - gainDb (one, 1000.0), -12.1, 0.3);
    EXPECT_NEAR (gainDb (two, 2000.0) - gainDb (two, 1000.0), -24.2, 0.6);
    EXPECT_NEAR (gainDb (one, 20.0), 0.0, 0.05);   // the pass band is flat

    const auto high = makeFilter (4000.0f, 0.70710678f, AnalogSVF::highPass, 1);
    EXPECT_NEAR (gainDb (high, 250.0) - gainDb (high, 500.0), -12.0, 0.3);
}

TEST (Filter, ZeroStagesPassTheInputThrough)
{
    auto f = makeFilter (1000.0f, 0.7f, AnalogSVF::lowPass, 0);
    for (const float x : { -2.0f, 0.0f, 0.25f, 7.0f })
        EXPECT_EQ (f.processSample (0, x), x);
}

TEST (Filter, HotResonantInputStaysBoundedAndFinite)
{
    // A loud square at the resonance of a high-Q filter: a linear filter would ring at Q times
    // the input (about 20 x 4 = 80); the saturating integrator keeps it near the input level.
    for (const int stages : { 1, 2 })
    {
        auto f = makeFilter (500.0f, 20.0f, AnalogSVF::lowPass, stages);
        float peak = 0.0f;
        bool finite = true;
        for (int n = 0; n < 96000; ++n)
        {
            const float x = (n / 48) % 2 == 0 ? 4.0f : -4.0f;   // 500 Hz square
            const float y = f.processSample (0, x);
            finite = finite && std::isfinite (y);
            peak = std::max (peak, std::abs (y));
        }
        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 16.0f) << stages << " stages";
    }
}

TEST (Filter, SilentTailNeverTurnsSubnormalAndAllocatesNothing)
{
    auto f = makeFilter (2000.0f, 2.0f, AnalogSVF::lowPass, 2);
    AllocationCounter::Scope scope;
    f.processSample (0, 1.0f);
    f.processSample (1, -1.0f);
    int subnormal = 0;
    for (int n = 0; n < 48000 * 20; ++n)
    {
        if (n % 32 == 0)
            f.setParams (2000.0f, 2.0f, AnalogSVF::lowPass, 2);   // once per control block
        for (int c = 0; c < 2; ++c)
        {
            const float y = f.processSample (c, 0.0f);
            subnormal += std::fpclassify (y) == FP_SUBNORMAL ? 1 : 0;
            for (int s = 0; s < 2; ++s)
                subnormal += (std::fpclassify (f.ic1[c][s]) == FP_SUBNORMAL ? 1 : 0)
                             + (std::fpclassify (f.ic2[c][s]) == FP_SUBNORMAL ? 1 : 0);
        }
    }
    EXPECT_EQ (subnormal, 0);
    EXPECT_EQ (f.ic1[0][1], 0.0f);
    EXPECT_EQ (f.ic2[1][1], 0.0f);
    EXPECT_EQ (scope.count(), 0);
}

TEST (Filter, NonFiniteSettingsKeepTheOutputFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [cutoff, q] : { std::pair { nan, 0.7f }, std::pair { 1000.0f, nan }, std::pair { inf, -inf },
                                     std::pair { -5.0f, 0.0f } })
    {
        auto f = makeFilter (cutoff, q, AnalogSVF::lowPass, 2);
        bool finite = true;
        for (int n = 0; n < 4800; ++n)
            finite = finite && std::isfinite (f.processSample (n & 1, (n / 24) % 2 == 0 ? 0.5f : -0.5f));
        EXPECT_TRUE (finite) << cutoff << ", " << q;
    }
}
