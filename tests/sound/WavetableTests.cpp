#include "sound/DPWOscillator.h"
#include "sound/SkyWavetable.h"

#include "tests/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using Partials = SkyWavetable::Partials;

// Nine partials, all silent (harmonic above every level) except those given.
Partials partialsOf (std::initializer_list<SkySpectrum::Partial> sounding)
{
    Partials p {};
    for (auto& x : p)
        x = { 20, 1.0f, 0.0f, 0.0f };
    size_t i = 0;
    for (const auto& s : sounding)
        p[i++] = s;
    return p;
}

float tablePeak (const SkyWavetable& w, int bank, int table)
{
    float peak = 0.0f;
    for (const float x : w.tables[bank][table])
        peak = std::max (peak, std::abs (x));
    return peak;
}

// Regenerates and lets the audio side take the flip and finish the fade; returns the new bank.
int settle (SkyWavetable& w, const Partials& p)
{
    w.regenerate (p);
    w.advanceCrossfade (1, 48000.0);
    w.advanceCrossfade (2400, 48000.0);
    return w.getActiveBank();
}
} // namespace

TEST (Wavetable, StartsSilentOnBankZeroAndFlipsOnlyOnTheAudioSide)
{
    SkyWavetable w;
    EXPECT_EQ (w.getActiveBank(), 0);
    EXPECT_EQ (w.getCrossfade(), 1.0f);
    for (int t = 0; t < SkyWavetable::numTables; ++t)
        EXPECT_EQ (tablePeak (w, 0, t) + tablePeak (w, 1, t), 0.0f);

    w.regenerate (partialsOf ({ { 1, 1.0f, 0.0f, 0.0f } }));
    EXPECT_EQ (w.getActiveBank(), 0);   // written, waiting for the audio thread
    EXPECT_EQ (w.getCrossfade(), 1.0f);
    EXPECT_FALSE (w.hasPending());
    EXPECT_EQ (tablePeak (w, 1, 0), 1.0f);

    w.advanceCrossfade (480, 48000.0);
    EXPECT_EQ (w.getActiveBank(), 1);
    EXPECT_EQ (w.getCrossfade(), 0.0f);   // the new sky fades in from the old one

    // A linear fade of 50 ms (2400 samples at 48 kHz) in five blocks of 480.
    for (int block = 1; block <= 5; ++block)
    {
        w.advanceCrossfade (480, 48000.0);
        EXPECT_NEAR (w.getCrossfade(), 0.2f * (float) block, 1.0e-6f);
    }
    w.advanceCrossfade (480, 48000.0);
    EXPECT_EQ (w.getCrossfade(), 1.0f);
    EXPECT_EQ (w.getActiveBank(), 1);
}

TEST (Wavetable, HarmonicLimitsOfTheThreeLevels)
{
    struct Case
    {
        int harmonic;
        bool inLevel[3];
    };
    for (const auto& c : { Case { 1, { true, true, true } }, Case { 3, { true, true, true } },
                           Case { 4, { true, true, true } }, Case { 5, { true, true, false } },
                           Case { 8, { true, true, false } }, Case { 12, { true, false, false } },
                           Case { 16, { true, false, false } }, Case { 17, { false, false, false } },
                           Case { 20, { false, false, false } } })
    {
        SkyWavetable w;
        const int bank = settle (w, partialsOf ({ { c.harmonic, 0.5f, 0.3f, 0.2f } }));
        for (int level = 0; level < 3; ++level)
        {
            EXPECT_EQ (tablePeak (w, bank, level) > 0.0f, c.inLevel[level]) << "h " << c.harmonic << " level " << level;
            EXPECT_EQ (tablePeak (w, bank, 3 + level) > 0.0f, c.inLevel[level]) << "h " << c.harmonic;
        }
    }
}

TEST (Wavetable, ALoneHarmonicNormalisesToPeakOneOnBothSides)
{
    SkyWavetable w;
    const int bank = settle (w, partialsOf ({ { 1, 1.0f, 0.0f, 0.0f } }));
    // Before normalisation each side is a sine of peak cos(pi/4) = 0.7071; one division by that
    // peak makes the full-band tables (and the identical levels 1 and 2) exactly 1 at the crest.
    for (int t = 0; t < SkyWavetable::numTables; ++t)
    {
        EXPECT_EQ (w.tables[bank][t][128], 1.0f) << "table " << t;
        EXPECT_EQ (tablePeak (w, bank, t), 1.0f) << "table " << t;
        for (int i = 0; i < SkyWavetable::tableSize; ++i)
            ASSERT_NEAR (w.tables[bank][t][i], std::sin (2.0 * std::numbers::pi * i / 512.0), 1.0e-6);
    }
}

TEST (Wavetable, PanAndTheSharedNormalisation)
{
    SkyWavetable w;
    int bank = settle (w, partialsOf ({ { 2, 1.0f, 0.0f, -1.0f }, { 6, 0.5f, 1.0f, -1.0f } }));
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ (tablePeak (w, bank, 3 + level), 0.0f) << "right level " << level;
    EXPECT_EQ (tablePeak (w, bank, 0), 1.0f);
    EXPECT_GT (tablePeak (w, bank, 2), 0.0f);

    // Levels are divided by the full-band peak: a level without the upper partial peaks below 1.
    bank = settle (w, partialsOf ({ { 1, 1.0f, 0.0f, 0.0f }, { 12, 1.0f, 0.0f, 0.0f } }));
    EXPECT_EQ (tablePeak (w, bank, 0), 1.0f);
    EXPECT_LT (tablePeak (w, bank, 1), 0.6f);   // sin x alone against the peak of sin x + sin 12x
    EXPECT_EQ (tablePeak (w, bank, 1), tablePeak (w, bank, 2));

    // Nine partials above every limit: silent, nothing divided.
    bank = settle (w, partialsOf ({}));
    for (int t = 0; t < SkyWavetable::numTables; ++t)
        EXPECT_EQ (tablePeak (w, bank, t), 0.0f);
}

TEST (Wavetable, ANewSkyDuringAFadeWaitsAndTheNewestWins)
{
    SkyWavetable w;
    settle (w, partialsOf ({ { 1, 1.0f, 0.0f, 0.0f } }));   // bank 1
    w.regenerate (partialsOf ({ { 2, 1.0f, 0.0f, 0.0f } }));
    w.advanceCrossfade (480, 48000.0);                        // bank 0 active, fading in
    ASSERT_EQ (w.getActiveBank(), 0);

    // Two skies arrive mid-fade: neither touches the bank the fade still reads.
    float before[512];
    std::copy (std::begin (w.tables[1][0]), std::end (w.tables[1][0]), before);
    w.regenerate (partialsOf ({ { 3, 1.0f, 0.0f, 0.0f } }));
    w.regenerate (partialsOf ({ { 4, 1.0f, 0.0f, 0.0f } }));
    EXPECT_TRUE (w.hasPending());
    EXPECT_FALSE (w.writePending());
    EXPECT_TRUE (std::equal (std::begin (before), std::end (before), std::begin (w.tables[1][0])));
    w.advanceCrossfade (480, 48000.0);
    EXPECT_NEAR (w.getCrossfade(), 0.2f, 1.0e-6f);   // the running fade goes on undisturbed

    w.advanceCrossfade (2400, 48000.0);
    EXPECT_TRUE (w.writePending());   // e.g. from a poll on the message thread
    EXPECT_FALSE (w.hasPending());
    w.advanceCrossfade (1, 48000.0);
    EXPECT_EQ (w.getActiveBank(), 1);

    SkyWavetable newest;
    const int nb = settle (newest, partialsOf ({ { 4, 1.0f, 0.0f, 0.0f } }));
    for (int t = 0; t < SkyWavetable::numTables; ++t)
        EXPECT_TRUE (std::equal (std::begin (w.tables[1][t]), std::end (w.tables[1][t]), std::begin (newest.tables[nb][t])));

    // Two skies before the audio side took the first flip: the second replaces the first in the
    // same bank, and there is one flip.
    w.advanceCrossfade (2400, 48000.0);
    w.regenerate (partialsOf ({ { 5, 1.0f, 0.0f, 0.0f } }));
    w.regenerate (partialsOf ({ { 1, 1.0f, 0.0f, 0.0f } }));
    EXPECT_FALSE (w.hasPending());
    w.advanceCrossfade (1, 48000.0);
    EXPECT_EQ (w.getActiveBank(), 0);
    EXPECT_EQ (w.tables[0][0][128], 1.0f);   // the sine of harmonic 1 at its crest
    w.advanceCrossfade (2400, 48000.0);
    w.advanceCrossfade (2400, 48000.0);
    EXPECT_EQ (w.getActiveBank(), 0);   // no second flip
}

TEST (Wavetable, RegeneratingEvery5msWhileRenderingNeverTearsTheWave)
{
    SkyWavetable w;
    settle (w, partialsOf ({ { 1, 1.0f, 0.0f, 0.0f } }));

    // Any wave in the tables is a trigonometric sum of degree <= 16 with peak 1, so its slope is
    // at most 16 per radian (Bernstein's inequality): one sample at 20 Hz moves it by at most
    // 16 x 2 pi x 20 / 48000. The crossfade adds at most its step (16 / 2400) times the distance
    // between two waves (2). A sample taken from a bank being written (cleared, or summed but
    // not yet normalised) breaks these bounds.
    constexpr float hz = 20.0f;
    constexpr int block = 16;
    const float maxStep = 16.0f * 2.0f * std::numbers::pi_v<float> * hz / 48000.0f * 1.02f + 2.0f * block / 2400.0f;

    std::atomic<bool> stop { false };
    std::atomic<long> samples { 0 };
    float worstStep = 0.0f, worstValue = 0.0f;
    int allocations = 0;

    std::thread audio ([&] {
        AllocationCounter::Scope scope;
        DPWOscillator osc;
        osc.prepare (48000.0f, &w);
        osc.setWave (DPWOscillator::sky);
        osc.setFrequency (hz);
        float lastL = 0.0f, lastR = 0.0f;
        bool first = true;
        long n = 0;
        while (! stop.load (std::memory_order_relaxed))
        {
            w.advanceCrossfade (block, 48000.0);
            samples.store (n, std::memory_order_relaxed);
            for (int i = 0; i < block; ++i, ++n)
            {
                float l, r;
                osc.getNextStereo (l, r);
                if (! first)
                    worstStep = std::max ({ worstStep, std::abs (l - lastL), std::abs (r - lastR) });
                worstValue = std::max ({ worstValue, std::abs (l), std::abs (r) });
                first = false;
                lastL = l;
                lastR = r;
            }
        }
        samples = n;
        allocations = (int) scope.count();
    });

    // At least 150 regenerations while at least a second of audio renders; however slowly a
    // loaded machine runs the two threads, the time-out only ends a test that hangs.
    juce::Random random (1234);
    const auto timeOut = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    int regenerations = 0;
    while ((regenerations < 150 || samples.load (std::memory_order_relaxed) < 48000)
           && std::chrono::steady_clock::now() < timeOut)
    {
        Partials p {};
        for (auto& x : p)
            x = { 1 + random.nextInt (16), 0.05f + random.nextFloat(), random.nextFloat() * 6.28f,
                  random.nextFloat() * 2.0f - 1.0f };
        w.regenerate (p);
        ++regenerations;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        w.writePending();
    }
    stop = true;
    audio.join();

    EXPECT_GE (regenerations, 150);
    EXPECT_GE (samples.load(), 48000);
    EXPECT_LE (worstStep, maxStep);
    EXPECT_LE (worstValue, 1.02f);
    EXPECT_EQ (allocations, 0);
}
