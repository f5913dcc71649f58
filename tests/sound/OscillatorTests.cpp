#include "sound/DPWOscillator.h"
#include "sound/SkyWavetable.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
DPWOscillator makeOscillator (int wave, float hz, float sampleRate = 48000.0f,
                              const SkyWavetable* table = nullptr)
{
    DPWOscillator osc;
    osc.prepare (sampleRate, table);
    osc.setWave (wave);
    osc.setFrequency (hz);
    osc.reset();
    return osc;
}

std::vector<float> renderMono (DPWOscillator& osc, int n)
{
    std::vector<float> out ((size_t) n);
    for (auto& x : out)
        x = osc.getNextSample();
    return out;
}

// A table of one sine (harmonic 1) in a flipped, fully faded bank.
void loadSine (SkyWavetable& table, float pan = 0.0f)
{
    SkyWavetable::Partials partials {};
    for (auto& p : partials)
        p.harmonic = 20;   // silent: above every level
    partials[0] = { 1, 1.0f, 0.0f, pan };
    table.regenerate (partials);
    table.advanceCrossfade (1, 48000.0);      // takes the flip
    table.advanceCrossfade (48000, 48000.0);  // ends the fade
}
} // namespace

TEST (Oscillator, SawAt100HzWarmsUpThenRampsFromMinusOneToOnePerPeriod)
{
    auto osc = makeOscillator (DPWOscillator::saw, 100.0f);
    const auto out = renderMono (osc, 4800);

    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);

    // The second difference is centred on the previous sample: sample n shows the ramp at n - 1.
    // The two samples whose stencil straddles a wrap are the band-limited step itself.
    int steps = 0;
    for (int n = 2; n < 4800; ++n)
    {
        if (n % 480 == 0 || n % 480 == 1)
        {
            steps += out[(size_t) n] < out[(size_t) n - 1] ? 1 : 0;
            continue;
        }
        const double expected = 2.0 * std::fmod ((n - 1) / 480.0, 1.0) - 1.0;
        ASSERT_NEAR (out[(size_t) n], expected, 2.0e-3) << "sample " << n;
    }
    EXPECT_GE (steps, 9);     // one step back per period (9 wraps in 4800 samples)
    EXPECT_LE (steps, 18);

    const auto [lo, hi] = std::minmax_element (out.begin() + 2, out.end());
    EXPECT_NEAR (*lo, -1.0f, 0.01f);
    EXPECT_NEAR (*hi, 1.0f, 0.01f);
}

TEST (Oscillator, PulseWidthSetsTheShareOfTheHighPart)
{
    for (const float width : { 0.5f, 0.25f, 0.75f, 0.1f })
    {
        auto osc = makeOscillator (DPWOscillator::pulse, 100.0f);
        osc.setWidth (width);
        const auto out = renderMono (osc, 2 + 4800);
        EXPECT_EQ (out[0], 0.0f);
        EXPECT_EQ (out[1], 0.0f);

        int high = 0, settled = 0;
        double sum = 0.0;
        for (size_t n = 2; n < out.size(); ++n)
        {
            sum += out[n];
            high += out[n] > 0.0f ? 1 : 0;
            settled += std::abs (std::abs (out[n]) - 1.0f) < 1.0e-3f ? 1 : 0;
        }
        const double count = (double) out.size() - 2;
        EXPECT_NEAR (high / count, width, 0.005) << "width " << width;
        EXPECT_NEAR (sum / count, 2.0 * width - 1.0, 0.01) << "width " << width;
        EXPECT_GT (settled / count, 0.98) << "width " << width;   // only the edges lie between
    }

    // The first quarter-width period: -1 for three quarters, then +1.
    auto osc = makeOscillator (DPWOscillator::pulse, 100.0f);
    osc.setWidth (0.25f);
    const auto out = renderMono (osc, 482);
    EXPECT_NEAR (out[100], -1.0f, 1.0e-3f);
    EXPECT_NEAR (out[355], -1.0f, 1.0e-3f);
    EXPECT_NEAR (out[370], 1.0f, 1.0e-3f);
    EXPECT_NEAR (out[475], 1.0f, 1.0e-3f);
}

TEST (Oscillator, WidthIsClampedAndAWaveChangeRestartsTheWarmUp)
{
    DPWOscillator osc;
    osc.setWidth (0.0f);
    EXPECT_EQ (osc.width, 0.05f);
    osc.setWidth (2.0f);
    EXPECT_EQ (osc.width, 0.95f);

    osc = makeOscillator (DPWOscillator::saw, 220.0f);
    renderMono (osc, 100);
    osc.setWave (DPWOscillator::pulse);
    EXPECT_EQ (osc.getNextSample(), 0.0f);
    EXPECT_EQ (osc.getNextSample(), 0.0f);
    EXPECT_NE (osc.getNextSample(), 0.0f);
    osc.setWave (DPWOscillator::pulse);   // the same wave again: no new warm-up
    EXPECT_NE (osc.getNextSample(), 0.0f);
}

TEST (Oscillator, EveryWaveSoundsAtItsFrequency)
{
    SkyWavetable table;
    loadSine (table);

    for (const int wave : { (int) DPWOscillator::saw, (int) DPWOscillator::sine, (int) DPWOscillator::pulse,
                            (int) DPWOscillator::sky })
    {
        for (const float hz : { 55.0f, 440.0f, 3000.0f })
        {
            auto osc = makeOscillator (wave, hz, 48000.0f, &table);
            const auto out = renderMono (osc, 48000);
            const double measured = AudioMeasure::zeroCrossingFrequency (out.data() + 2, 47998, 48000.0);
            EXPECT_NEAR (measured, hz, hz * 0.002) << "wave " << wave;
            const float peak = *std::max_element (out.begin(), out.end());
            EXPECT_GT (peak, 0.85f) << "wave " << wave << " at " << hz;   // 16 samples a period at 3 kHz
            EXPECT_LT (peak, 1.2f) << "wave " << wave << " at " << hz;
        }
    }
}

TEST (Oscillator, FrequencyIsClampedAndPicksTheSkyTableLevel)
{
    struct Case
    {
        float hz;
        float expectedHz;
        int level;
    };
    // At 44100 Hz the harmonics of a level must stay below 0.45 x 44100 = 19845 Hz.
    for (const auto& c : { Case { 1000.0f, 1000.0f, 0 }, Case { 1240.0f, 1240.0f, 0 },
                           Case { 1500.0f, 1500.0f, 1 }, Case { 2480.0f, 2480.0f, 1 },
                           Case { 3000.0f, 3000.0f, 2 }, Case { 2.0f, 8.0f, 0 },
                           Case { 30000.0f, 19845.0f, 2 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 8.0f, 0 } })
    {
        auto osc = makeOscillator (DPWOscillator::sky, c.hz, 44100.0f);
        EXPECT_FLOAT_EQ (osc.frequency, c.expectedHz) << c.hz;
        EXPECT_FLOAT_EQ (osc.increment, c.expectedHz / 44100.0f) << c.hz;
        EXPECT_EQ (osc.level, c.level) << c.hz;
    }
}

TEST (Oscillator, SkyWaveFollowsPanAndTheBankCrossfade)
{
    SkyWavetable table;
    loadSine (table, -1.0f);

    auto osc = makeOscillator (DPWOscillator::sky, 100.0f, 48000.0f, &table);
    float peakLeft = 0.0f, peakRight = 0.0f;
    for (int i = 0; i < 960; ++i)
    {
        float l = 0.0f, r = 0.0f;
        osc.getNextStereo (l, r);
        peakLeft = std::max (peakLeft, std::abs (l));
        peakRight = std::max (peakRight, std::abs (r));
    }
    EXPECT_NEAR (peakLeft, 1.0f, 1.0e-3f);
    EXPECT_EQ (peakRight, 0.0f);

    // A new, louder-on-the-right sky: at crossfade 0 the oscillator still sounds exactly the
    // previous bank, at 1 exactly the new one.
    SkyWavetable reference;
    loadSine (reference, -1.0f);
    SkyWavetable::Partials next {};
    for (auto& p : next)
        p.harmonic = 20;
    next[0] = { 3, 1.0f, 0.5f, 1.0f };
    table.regenerate (next);
    table.advanceCrossfade (64, 48000.0);
    ASSERT_EQ (table.getCrossfade(), 0.0f);

    auto a = makeOscillator (DPWOscillator::sky, 100.0f, 48000.0f, &table);
    auto b = makeOscillator (DPWOscillator::sky, 100.0f, 48000.0f, &reference);
    for (int i = 0; i < 480; ++i)
    {
        float la, ra, lb, rb;
        a.getNextStereo (la, ra);
        b.getNextStereo (lb, rb);
        ASSERT_EQ (la, lb);
        ASSERT_EQ (ra, rb);
    }

    table.advanceCrossfade (2400, 48000.0);
    ASSERT_EQ (table.getCrossfade(), 1.0f);
    float peakLeftNew = 0.0f, peakRightNew = 0.0f;
    for (int i = 0; i < 480; ++i)
    {
        float l, r;
        a.getNextStereo (l, r);
        peakLeftNew = std::max (peakLeftNew, std::abs (l));
        peakRightNew = std::max (peakRightNew, std::abs (r));
    }
    EXPECT_LT (peakLeftNew, 1.0e-7f);   // cos(pi / 2) of the pan law
    EXPECT_NEAR (peakRightNew, 1.0f, 1.0e-3f);
}

TEST (Oscillator, HelioOrbitAndAMissingWavetableAreSilent)
{
    for (const int wave : { (int) DPWOscillator::helio, (int) DPWOscillator::orbit, (int) DPWOscillator::sky })
    {
        auto osc = makeOscillator (wave, 440.0f);   // no wavetable
        for (int i = 0; i < 100; ++i)
        {
            float l = 1.0f, r = 1.0f;
            osc.getNextStereo (l, r);
            ASSERT_EQ (l, 0.0f);
            ASSERT_EQ (r, 0.0f);
        }
        if (wave != DPWOscillator::sky)
        {
            EXPECT_EQ (osc.phase, 0.0);
        }   // the voice synthesises these kinds; the phase rests
    }
}

TEST (Oscillator, RenderingAllocatesNothing)
{
    SkyWavetable table;
    loadSine (table);
    std::vector<DPWOscillator> oscillators;
    for (int wave = 0; wave <= 5; ++wave)
        oscillators.push_back (makeOscillator (wave, 330.0f, 48000.0f, &table));

    float sum = 0.0f;
    AllocationCounter::Scope scope;
    for (auto& osc : oscillators)
    {
        for (int i = 0; i < 4096; ++i)
        {
            if (i % 32 == 0)
                osc.setFrequency (330.0f + (float) i * 0.01f);
            float l, r;
            osc.getNextStereo (l, r);
            sum += l + r + osc.getNextSample();
        }
    }
    EXPECT_EQ (scope.count(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
