#include "sound/HelioBank.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;

// Renders a struck bank for `seconds`, tuning it every 32 samples as a voice does.
void renderBank (HelioBank& bank, float fundamental, float drive, int numSamples, std::vector<float>& left,
                 std::vector<float>& right)
{
    left.assign ((size_t) numSamples, 0.0f);
    right.assign ((size_t) numSamples, 0.0f);
    for (int n = 0; n < numSamples; ++n)
    {
        if (n % 32 == 0)
            bank.tune (fundamental, drive, 0, 0.0f);
        bank.processSample (left[(size_t) n], right[(size_t) n]);
    }
}

// Where a mode of the bank sounds at fundamental F: its solar frequency scaled so that 3090
// microhertz (the strongest band of the solar p-modes) lands on F, stretched by up to 0.4 % by
// drive.
double modeHz (double microhertz, double fundamental, double drive = 0.0)
{
    return microhertz / 3090.0 * fundamental * (1.0 + 0.004 * drive);
}
} // namespace

TEST (Helio, ModeTableFollowsTheSolarSpectrum)
{
    HelioBank bank;
    bank.prepare (sampleRate, 1);

    // Radial order 21, degree 0: (21 + 1.4) x 135.1 = 3026.24 microhertz.
    EXPECT_NEAR (HelioBank::solarFrequency (4 * 6), 3026.24, 1.0e-9);
    EXPECT_NEAR (bank.ratio[4 * 6], 3026.24 / 3090.0, 1.0e-6);
    for (int m = 0; m < HelioBank::numModes; ++m)
    {
        EXPECT_GE (bank.quality[m], 400.0f);
        EXPECT_LE (bank.quality[m], 6000.0f);
        EXPECT_GE (bank.skySensitivity[m], 0.0f);
        EXPECT_LE (bank.skySensitivity[m], 1.0f);
        EXPECT_NEAR (bank.leftGain[m] * bank.leftGain[m] + bank.rightGain[m] * bank.rightGain[m], 1.0f, 1.0e-6f);
    }
    EXPECT_NEAR (bank.energyDecay, std::exp (-1.0 / (48000.0 * 0.045)), 1.0e-7);
}

TEST (Helio, SpectralPeaksSitAtTheModeFrequencies)
{
    struct Case
    {
        double microhertz;   // the mode (a degree-1 pair is 2.1 microhertz wide, heard as one)
        float fundamental;
        float drive;
        double toleranceHz;
    };
    // (n + 1.4) x 135.1 for degree 0; (n + 1.9) x 135.1 - 3 for the centre of a degree-1 pair.
    // A noise-driven resonance peaks somewhere within its width (f / Q, about 0.14 Hz here); the
    // two members of a degree-1 pair lie 0.15 Hz either side of its centre.
    for (const auto& c : { Case { 3026.24, 440.0f, 0.0f, 0.2 },     // about 431 Hz
                           Case { 2891.14, 440.0f, 0.0f, 0.2 },     // n = 20, degree 0
                           Case { 3161.34, 440.0f, 0.0f, 0.2 },     // n = 22, degree 0
                           Case { 3090.79, 440.0f, 0.0f, 0.3 },     // n = 21, degree 1
                           Case { 3026.24, 220.0f, 0.0f, 0.2 },
                           Case { 3026.24, 440.0f, 1.0f, 0.2 } })   // drive stretches by 0.4 %
    {
        HelioBank bank;
        bank.prepare (sampleRate, 77);
        bank.tune (c.fundamental, c.drive, 0, 0.0f);
        bank.startNote (1.0f, true);

        std::vector<float> left, right;
        renderBank (bank, c.fundamental, c.drive, 9 * 48000, left, right);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] += right[i];

        // The nearest other modes lie 1 Hz or more away at these fundamentals; 8 s resolve them.
        const double expected = modeHz (c.microhertz, c.fundamental, c.drive);
        const int skip = 48000;   // let the narrow resonances build up
        const int length = (int) left.size() - skip;
        const double found = AudioMeasure::dominantFrequency (left.data() + skip, length, 48000.0, expected - 0.5,
                                                              expected + 0.5, 0.02);
        EXPECT_NEAR (found, expected, c.toleranceHz) << c.microhertz << " at " << c.fundamental;

        // Between two modes the spectrum is far below the peak.
        const double between = modeHz (c.microhertz + 30.0, c.fundamental, c.drive);
        const double atPeak = AudioMeasure::dftMagnitude (left.data() + skip, length, 48000.0, found);
        const double atGap = AudioMeasure::dftMagnitude (left.data() + skip, length, 48000.0, between);
        EXPECT_GT (atPeak, 10.0 * atGap) << c.microhertz;
    }
}

TEST (Helio, NoteStartsAndKicksFeedTheExcitation)
{
    HelioBank bank;
    bank.prepare (sampleRate, 5);
    bank.tune (440.0f, 0.3f, 0, 0.0f);

    bank.startNote (0.8f, true);
    EXPECT_NEAR (bank.base, 0.15f + 0.85f * 0.8f, 1.0e-6f);
    EXPECT_NEAR (bank.energy, 2.0f, 1.0e-6f);

    std::vector<float> left, right;
    renderBank (bank, 440.0f, 0.3f, 4800, left, right);
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.0f);
    EXPECT_GT (*std::max_element (right.begin(), right.end()), 0.0f);

    // A sounding voice that restarts keeps its ringing resonators and adds energy.
    const float ringing = bank.re[24];
    const float energy = bank.energy;
    bank.startNote (0.5f, false);
    EXPECT_EQ (bank.re[24], ringing);
    EXPECT_NEAR (bank.energy, energy + 1.25f, 1.0e-6f);
    EXPECT_NEAR (bank.base, 0.15f + 0.85f * 0.5f, 1.0e-6f);

    // A changed kick count adds 4 x kick once.
    const float beforeKick = bank.energy;
    bank.tune (440.0f, 0.3f, 3, 0.5f);
    EXPECT_NEAR (bank.energy, beforeKick + 2.0f, 1.0e-6f);
    bank.tune (440.0f, 0.3f, 3, 0.5f);
    EXPECT_NEAR (bank.energy, beforeKick + 2.0f, 1.0e-6f);

    // An idle voice starts from silence.
    bank.startNote (1.0f, true);
    EXPECT_EQ (bank.re[24], 0.0f);
    EXPECT_NEAR (bank.energy, 2.5f, 1.0e-6f);
}

TEST (Helio, RetunesOnlyWhenFundamentalOrDriveMoves)
{
    HelioBank bank;
    bank.prepare (sampleRate, 9);
    bank.tune (440.0f, 0.0f, 0, 0.0f);
    const float cosine = bank.cosine[10];
    bank.tune (440.0005f, 0.0005f, 0, 0.0f);
    EXPECT_EQ (bank.cosine[10], cosine);
    EXPECT_EQ (bank.lastFundamental, 440.0f);
    bank.tune (441.0f, 0.0f, 0, 0.0f);
    EXPECT_NE (bank.cosine[10], cosine);

    // Mode frequencies are clamped to 8 Hz .. 0.45 x sample rate: extreme and non-finite
    // fundamentals leave every resonator stable.
    for (const float f : { 30000.0f, 0.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        bank.tune (f, 1.0f, 0, 0.0f);
        for (int m = 0; m < HelioBank::numModes; ++m)
        {
            EXPECT_LT (bank.radius[m], 1.0f) << f;
            EXPECT_TRUE (std::isfinite (bank.cosine[m])) << f;
        }
    }
}

TEST (Helio, SilentTailNeverTurnsSubnormalAndAllocatesNothing)
{
    HelioBank bank;
    bank.prepare (sampleRate, 3);
    bank.tune (880.0f, 0.5f, 0, 0.0f);

    AllocationCounter::Scope scope;
    bank.startNote (1.0f, true);
    bank.base = 0.0f;   // only the decaying burst excites the bank
    int subnormal = 0;
    bool finite = true;
    for (int n = 0; n < 48000 * 60; ++n)
    {
        if (n % 32 == 0)
            bank.tune (880.0f, 0.5f, 0, 0.0f);
        float l, r;
        bank.processSample (l, r);
        finite = finite && std::isfinite (l) && std::isfinite (r);
        if (n % 32 == 31)
        {
            subnormal += std::fpclassify (bank.energy) == FP_SUBNORMAL ? 1 : 0;
            for (int m = 0; m < HelioBank::numModes; ++m)
                subnormal += (std::fpclassify (bank.re[m]) == FP_SUBNORMAL ? 1 : 0)
                             + (std::fpclassify (bank.im[m]) == FP_SUBNORMAL ? 1 : 0);
        }
    }
    EXPECT_EQ (scope.count(), 0);
    EXPECT_TRUE (finite);
    EXPECT_EQ (subnormal, 0);
    EXPECT_EQ (bank.energy, 0.0f);
}
