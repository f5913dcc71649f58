/*
 * Checks the sound of a single oscillator and of the unison oscillator that runs several copies at
 * once. Two helpers carry the single-oscillator tests: one returns an oscillator set up and
 * restarted, the other collects its samples, which are then held against values worked out by
 * hand, such as ramps, duty shares, peaks and table levels. The unison tests drive two setups with
 * identical settings block by block and compare their samples, exactly wherever the arithmetic
 * allows it. Wavetables are filled and faded by the tests themselves, and must outlive the
 * oscillators that point at them.
 */
#include "sound/DPWOscillator.h"
#include "sound/SkyWavetable.h"
#include "sound/UnisonOscillator.h"

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Prepares first, so the frequency is set against the right sample rate, and resets last, so the
// returned oscillator starts at phase 0 with its warm-up still ahead. Without a table argument the
// Sky wave has nothing to read.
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

// Takes the oscillator by reference and moves it on by n samples, so a later read continues where
// this one stopped.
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
    // The flip and the fade need separate calls, because the call that takes the flip leaves the
    // crossfade at 0. One second is ample: a later test sees the fade complete within 2400
    // samples.
    table.advanceCrossfade (48000, 48000.0);  // ends the fade
}
} // namespace

TEST (Oscillator, SawAt100HzWarmsUpThenRampsFromMinusOneToOnePerPeriod)
{
    // At 48000 Hz a 100 Hz period is exactly 480 samples, so the 4800 samples below are ten whole
    // periods.
    auto osc = makeOscillator (DPWOscillator::saw, 100.0f);
    const auto out = renderMono (osc, 4800);

    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);

    // The second difference is centred on the previous sample: sample n shows the ramp at n - 1.
    // The two samples whose stencil straddles a wrap are the band-limited step itself.
    int steps = 0;
    for (int n = 2; n < 4800; ++n)
    {
        // Sample n is computed from phases n, n - 1 and n - 2. With a wrap between 479 and 480,
        // samples 480 and 481 mix both sides, while 482 is back on the plain ramp.
        if (n % 480 == 0 || n % 480 == 1)
        {
            steps += out[(size_t) n] < out[(size_t) n - 1] ? 1 : 0;
            continue;
        }
        // For n = 2 this gives 2 x 1 / 480 - 1 = -0.9958, and for n = 241 it gives 0, the middle
        // of the ramp.
        const double expected = 2.0 * std::fmod ((n - 1) / 480.0, 1.0) - 1.0;
        ASSERT_NEAR (out[(size_t) n], expected, 2.0e-3) << "sample " << n;
    }
    EXPECT_GE (steps, 9);     // one step back per period (9 wraps in 4800 samples)
    // Two samples are examined at each of the 9 wraps and each can count once, hence 18 at the
    // most.
    EXPECT_LE (steps, 18);

    const auto [lo, hi] = std::minmax_element (out.begin() + 2, out.end());
    // The ramp is sampled, so it need not touch its ends: the last point before a wrap is 2 x 479
    // / 480 - 1 = 0.9958, which the tolerance of 0.01 admits.
    EXPECT_NEAR (*lo, -1.0f, 0.01f);
    EXPECT_NEAR (*hi, 1.0f, 0.01f);
}

TEST (Oscillator, PulseWidthSetsTheShareOfTheHighPart)
{
    for (const float width : { 0.5f, 0.25f, 0.75f, 0.1f })
    {
        auto osc = makeOscillator (DPWOscillator::pulse, 100.0f);
        osc.setWidth (width);
        // Two warm-up samples plus ten whole periods: a partial period would bias both the share
        // and the mean.
        const auto out = renderMono (osc, 2 + 4800);
        EXPECT_EQ (out[0], 0.0f);
        EXPECT_EQ (out[1], 0.0f);

        int high = 0, settled = 0;
        double sum = 0.0;
        for (size_t n = 2; n < out.size(); ++n)
        {
            sum += out[n];
            high += out[n] > 0.0f ? 1 : 0;
            // Counts samples lying on one of the two flat levels, +1 or -1.
            settled += std::abs (std::abs (out[n]) - 1.0f) < 1.0e-3f ? 1 : 0;
        }
        const double count = (double) out.size() - 2;
        // 0.005 of 4800 samples is 24, or about two samples of edge uncertainty per period.
        EXPECT_NEAR (high / count, width, 0.005) << "width " << width;
        // High for a share w and low for the rest, the mean is w - (1 - w) = 2w - 1. Width 0.25
        // gives -0.5, so the offset must stay in the signal.
        EXPECT_NEAR (sum / count, 2.0 * width - 1.0, 0.01) << "width " << width;
        // A period has two edges of at most two samples each, so about 4 of 480 samples, or 0.8 %,
        // are unsettled.
        EXPECT_GT (settled / count, 0.98) << "width " << width;   // only the edges lie between
    }

    // The first quarter-width period: -1 for three quarters, then +1.
    auto osc = makeOscillator (DPWOscillator::pulse, 100.0f);
    osc.setWidth (0.25f);
    const auto out = renderMono (osc, 482);
    EXPECT_NEAR (out[100], -1.0f, 1.0e-3f);
    // The rise falls at 0.75 x 480 = 360. The probes at 355 and 370 bracket it closely while
    // staying clear of the edge samples, and 475 is still ahead of the fall at 480.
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
    // Runs well past the first warm-up, so the zeros that follow can only come from the change of
    // wave.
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
    // The table holds harmonic 1 alone, so the Sky wave has one clear pitch to measure, like the
    // other waves.
    loadSine (table);

    for (const int wave : { (int) DPWOscillator::saw, (int) DPWOscillator::sine, (int) DPWOscillator::pulse,
                            (int) DPWOscillator::sky })
    {
        for (const float hz : { 55.0f, 440.0f, 3000.0f })
        {
            auto osc = makeOscillator (wave, hz, 48000.0f, &table);
            const auto out = renderMono (osc, 48000);
            // Leaves out the two warm-up zeros, which are not part of the waveform and could
            // disturb the crossing count.
            const double measured = AudioMeasure::zeroCrossingFrequency (out.data() + 2, 47998, 48000.0);
            EXPECT_NEAR (measured, hz, hz * 0.002) << "wave " << wave;
            const float peak = *std::max_element (out.begin(), out.end());
            // The lower bound allows for coarse sampling: a plain ramp of 16 steps peaks at 2 x 15
            // / 16 - 1 = 0.875.
            EXPECT_GT (peak, 0.85f) << "wave " << wave << " at " << hz;   // 16 samples a period at 3 kHz
            EXPECT_LT (peak, 1.2f) << "wave " << wave << " at " << hz;
        }
    }
}

TEST (Oscillator, FrequencyIsClampedAndPicksTheSkyTableLevel)
{
    // The frequencies sit on both sides of each level change. 16 x 1240 = 19840 still fits under
    // 19845, but 16 x 1500 = 24000 does not, so level 1 takes over; 8 x 2480 = 19840 fits there,
    // and 8 x 3000 = 24000 moves on to level 2. The last three rows cover the floor of 8 Hz, the
    // ceiling, and NaN, which must land on the floor.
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
    // 960 samples are two periods at 100 Hz, enough to meet the peak of the sine.
    for (int i = 0; i < 960; ++i)
    {
        float l = 0.0f, r = 0.0f;
        osc.getNextStereo (l, r);
        peakLeft = std::max (peakLeft, std::abs (l));
        peakRight = std::max (peakRight, std::abs (r));
    }
    EXPECT_NEAR (peakLeft, 1.0f, 1.0e-3f);
    // An exact zero is demanded on this side, whereas the opposite pan further down must allow for
    // the rounding of cos(pi / 2).
    EXPECT_EQ (peakRight, 0.0f);

    // A new, louder-on-the-right sky: at crossfade 0 the oscillator still sounds exactly the
    // previous bank, at 1 exactly the new one.
    SkyWavetable reference;
    // A second table keeps the old sky with its fade finished, as the yardstick for the first
    // table in mid-change.
    loadSine (reference, -1.0f);
    SkyWavetable::Partials next {};
    for (auto& p : next)
        p.harmonic = 20;
    next[0] = { 3, 1.0f, 0.5f, 1.0f };
    table.regenerate (next);
    table.advanceCrossfade (64, 48000.0);
    // The sample comparison below means something only while the fade has not begun, so the test
    // stops here otherwise.
    ASSERT_EQ (table.getCrossfade(), 0.0f);

    auto a = makeOscillator (DPWOscillator::sky, 100.0f, 48000.0f, &table);
    auto b = makeOscillator (DPWOscillator::sky, 100.0f, 48000.0f, &reference);
    for (int i = 0; i < 480; ++i)
    {
        float la, ra, lb, rb;
        a.getNextStereo (la, ra);
        b.getNextStereo (lb, rb);
        // Both oscillators start at phase 0 and run in step, so equality is exact: even a trace of
        // the new bank would fail.
        ASSERT_EQ (la, lb);
        ASSERT_EQ (ra, rb);
    }

    // 2400 samples are 50 ms, which must be enough to finish the fade.
    table.advanceCrossfade (2400, 48000.0);
    ASSERT_EQ (table.getCrossfade(), 1.0f);
    float peakLeftNew = 0.0f, peakRightNew = 0.0f;
    // Oscillator a carries on from its current phase; 480 samples are a full period from wherever
    // it stands, so the peaks are still found.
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
            // Starting at 1 shows that silence is actually written, rather than the outputs being
            // left untouched.
            float l = 1.0f, r = 1.0f;
            osc.getNextStereo (l, r);
            ASSERT_EQ (l, 0.0f);
            ASSERT_EQ (r, 0.0f);
        }
        // A resting phase is required of Helio and Orbit only, so Sky is left out of this check.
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
    // Counting starts after the table and the vector have been built, since those do allocate.
    // Only retuning and rendering fall inside the scope.
    AllocationCounter::Scope scope;
    for (auto& osc : oscillators)
    {
        for (int i = 0; i < 4096; ++i)
        {
            // Retunes every 32 samples, from 330 Hz up to 370.64 Hz at i = 4064, so that frequency
            // changes are covered by the count as well.
            if (i % 32 == 0)
                osc.setFrequency (330.0f + (float) i * 0.01f);
            float l, r;
            osc.getNextStereo (l, r);
            // Each pass takes a stereo and a mono sample, covering both entry points. The sum uses
            // the results and reveals an infinity or NaN at the end.
            sum += l + r + osc.getNextSample();
        }
    }
    EXPECT_EQ (scope.count(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (UnisonOscillator, CopiesSoundAsSeparateOscillatorsBlockByBlock)
{
    // Each copy is a DPWOscillator laid out as a vector lane. Driven block by block like a voice
    // drives it (the copy count, the frequencies and once the wave changing; some blocks
    // skipped, as at level 0) every copy gives the samples of a separate oscillator driven the
    // same way: exactly until the first skip, then to within the rounding of the skip's phase
    // arithmetic.
    SkyWavetable table;
    SkyWavetable::Partials partials {};
    // Odd harmonics 1, 3 .. 17, panned from -0.8 to 0.8, make the two channels differ, so a mix-up
    // of left and right would show.
    for (int h = 1; h <= 9; ++h)
        partials[(size_t) h - 1] = { 2 * h - 1, 1.0f / (float) h, 0.4f * (float) h, 0.2f * (float) (h - 5) };
    table.regenerate (partials);
    table.advanceCrossfade (1, 48000.0);   // the fade stays at 0: both banks are read

    for (const int wave : { (int) DPWOscillator::saw, (int) DPWOscillator::sine, (int) DPWOscillator::pulse,
                            (int) DPWOscillator::sky })
    {
        UnisonOscillator unison;
        unison.prepare (48000.0f, &table);
        DPWOscillator separate[UnisonOscillator::maxCopies];
        for (int c = 0; c < UnisonOscillator::maxCopies; ++c)
        {
            separate[c].prepare (48000.0f, &table);
            // The start phases run from 0 to 0.78, distinct for each copy and equal on both sides,
            // so a sample taken from the wrong lane cannot pass unnoticed.
            unison.reset (c, 0.13 * c);
            separate[c].reset (0.13 * c);
        }

        UnisonOscillator::Block block;
        const float ratio[UnisonOscillator::maxCopies] { 1.0f, 1.01f, 0.99f, 1.02f, 0.98f, 1.03f, 0.97f };
        bool skipped = false;
        double worst = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            // Copies 3 to 6 join at block 20 and must start from their reset state; from block 40
            // only copies 0 and 1 are still driven, on both sides alike.
            const int count = b < 20 ? 3 : (b < 40 ? 7 : 2);
            const int w = b >= 30 && b < 45 ? (int) DPWOscillator::pulse : wave;
            // Climbs from 180 to 2363 Hz. That passes 1350 Hz, where 16 harmonics reach 0.45 x
            // 48000 = 21600 Hz, so the Sky copies are compared on more than one table level.
            const float hz = 180.0f + 37.0f * (float) b;
            unison.tune (count, w, 0.3f, ratio, hz);
            for (int c = 0; c < count; ++c)
            {
                separate[c].setWave (w);
                separate[c].setWidth (0.3f);
                separate[c].setFrequency (ratio[c] * hz);
            }

            float l = 0.0f, r = 0.0f;
            // Blocks 4, 13, 22 and so on are skipped. The exact comparison therefore covers blocks
            // 0 to 3, and the tolerance has to cover what follows.
            if (b % 9 == 4)
            {
                // The unison side jumps ahead without producing samples, while the separate
                // oscillators render 32 and drop them; both must end at the same phase.
                unison.skip (count, 32);
                for (int c = 0; c < count; ++c)
                    for (int s = 0; s < 32; ++s)
                        separate[c].getNextStereo (l, r);
                skipped = true;
                continue;
            }

            const auto out = unison.render (count, 32, block);
            for (int c = 0; c < count; ++c)
                for (int s = 0; s < 32; ++s)
                {
                    separate[c].getNextStereo (l, r);
                    const float ul = block.samples[0][c][s];
                    // Unless the render reports stereo, channel 0 stands for both sides and
                    // channel 1 must not be read.
                    const float ur = block.samples[out == UnisonOscillator::Output::stereo ? 1 : 0][c][s];
                    if (! skipped)
                    {
                        ASSERT_EQ (ul, l) << wave << " block " << b << " copy " << c << " sample " << s;
                        ASSERT_EQ (ur, r) << wave << " block " << b << " copy " << c << " sample " << s;
                    }
                    // Tracks the largest error over the whole run of a wave, so drift that builds
                    // up from repeated skips is caught too.
                    worst = std::max ({ worst, (double) std::abs (ul - l), (double) std::abs (ur - r) });
                }
        }
        EXPECT_LT (worst, 1.0e-6) << wave;
    }
}

TEST (UnisonOscillator, TwoOscillatorsRenderedTogetherMatchRenderedApart)
{
    for (const int wave : { (int) DPWOscillator::saw, (int) DPWOscillator::pulse })
    {
        UnisonOscillator a, b, c, d;
        for (auto* o : { &a, &b, &c, &d })
            o->prepare (48000.0f, nullptr);
        // A single ratio is enough because each oscillator here is tuned with a copy count of 1.
        const float one = 1.0f;
        UnisonOscillator::Block together[2], apart[2];
        for (int block = 0; block < 20; ++block)
        {
            // a and c share one tuning, b and d another. Pitches and widths differ between the
            // pairs, so swapped results would be noticed, and the new pitch in each block tests
            // that state carries over.
            a.tune (1, wave, 0.3f, &one, 110.0f + (float) block);
            c.tune (1, wave, 0.3f, &one, 110.0f + (float) block);
            b.tune (1, wave, 0.7f, &one, 163.0f - (float) block);
            d.tune (1, wave, 0.7f, &one, 163.0f - (float) block);
            // The joint render must accept this pair, since its blocks are compared only on that
            // condition.
            ASSERT_TRUE (UnisonOscillator::renderTogether (a, b, 32, together[0], together[1]));
            c.render (1, 32, apart[0]);
            d.render (1, 32, apart[1]);
            // One copy of a mono wave fills just channel 0, lane 0, so nothing else is compared.
            for (int o = 0; o < 2; ++o)
                for (int s = 0; s < 32; ++s)
                    ASSERT_EQ (together[o].samples[0][0][s], apart[o].samples[0][0][s]) << wave << " " << block << " " << s;
        }
    }

    // Different waves are not rendered together.
    UnisonOscillator saw, sky;
    saw.prepare (48000.0f, nullptr);
    sky.prepare (48000.0f, nullptr);
    const float one = 1.0f;
    saw.tune (1, DPWOscillator::saw, 0.5f, &one, 100.0f);
    sky.tune (1, DPWOscillator::sky, 0.5f, &one, 100.0f);
    UnisonOscillator::Block x, y;
    // Only the refusal matters here; the two blocks are not read afterwards.
    EXPECT_FALSE (UnisonOscillator::renderTogether (saw, sky, 32, x, y));
}
