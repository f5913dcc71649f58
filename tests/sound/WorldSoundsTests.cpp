// The world sounds as plain classes: quake thumps, rumble, rain, storm strikes and thunder
// playback, measured against the formulas they follow.

#include "tests/common/AudioMeasure.h"

#include "sound/WorldSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Frequency between successive upward zero crossings, at the time halfway between them.
struct Crossing
{
    double seconds, hz;
};

std::vector<Crossing> instantaneousFrequencies (const float* x, int n, double sampleRate)
{
    std::vector<Crossing> result;
    double last = -1.0;
    for (int i = 1; i < n; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (last >= 0.0)
                result.push_back ({ 0.5 * (t + last) / sampleRate, sampleRate / (t - last) });
            last = t;
        }
    }
    return result;
}

// The frequency measured nearest to a time.
double frequencyAt (const std::vector<Crossing>& crossings, double seconds)
{
    const Crossing* best = nullptr;
    for (const auto& c : crossings)
        if (best == nullptr || std::abs (c.seconds - seconds) < std::abs (best->seconds - seconds))
            best = &c;
    return best != nullptr ? best->hz : 0.0;
}

juce::AudioBuffer<float> renderThump (float strength, float quakeLevel, double seconds, float*& mono)
{
    QuakeThump thump;
    thump.start (strength, quakeLevel, rate);
    juce::AudioBuffer<float> out (3, (int) (seconds * rate));
    out.clear();
    const float attack = 1.0f - std::exp (-1.0f / (0.008f * (float) rate));
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = std::min (block, out.getNumSamples() - start);
        QuakeThump copy = thump;
        thump.render (out.getWritePointer (0, start), out.getWritePointer (1, start), n, rate, attack);
        copy.render (out.getWritePointer (2, start), nullptr, n, rate, attack);
    }
    mono = out.getWritePointer (2);
    return out;
}

// Renders rain for the given time, re-configuring it every block as the processor does.
juce::AudioBuffer<float> renderRain (RainState& rain, const RainState::Settings& settings, double seconds)
{
    juce::AudioBuffer<float> out (2, (int) (seconds * rate));
    out.clear();
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = std::min (block, out.getNumSamples() - start);
        rain.configure (settings);
        if (rain.isRunning())
            rain.render (out.getWritePointer (0, start), out.getWritePointer (1, start), n);
        else
            rain.skip (n);
    }
    return out;
}
} // namespace

TEST (WorldSounds, QuakeThumpsFollowTheirStrength)
{
    // Strength 2: 105 Hz, 0.22 x level, 0.6 s; strength 8: 50 Hz, 0.77 x level, 5.1 s; the pitch
    // glides to 26 Hz with a time constant of 0.12 s (faintest) to 0.37 s (strongest).
    struct Case { float strength, level, startHz, amplitude, decaySeconds, glideSeconds; };
    for (const auto c : { Case { 2.0f, 1.0f, 105.0f, 0.22f, 0.6f, 0.12f },
                          Case { 8.0f, 1.0f, 50.0f, 0.77f, 5.1f, 0.37f },
                          Case { 11.0f, 0.5f, 50.0f, 0.385f, 5.1f, 0.37f },
                          Case { 5.0f, 2.0f, 77.5f, 0.99f, 2.85f, 0.245f } })
    {
        SCOPED_TRACE (c.strength);
        float* mono = nullptr;
        const auto out = renderThump (c.strength, c.level, 3.0, mono);
        const auto crossings = instantaneousFrequencies (out.getReadPointer (0), out.getNumSamples(), rate);
        ASSERT_GT (crossings.size(), 10u);

        for (double t : { crossings.front().seconds, 0.3, 1.0, 2.0 })
        {
            const double expected = 26.0 + (c.startHz - 26.0) * std::exp (-t / c.glideSeconds);
            EXPECT_NEAR (frequencyAt (crossings, t), expected, expected * 0.015) << t;
        }

        // Amplitude: the envelope has settled after 50 ms; the peak over 40 ms (a period at
        // 26 Hz or more) stands for it.
        const auto peakNear = [&] (double t) { return AudioMeasure::peak (out, 0, (int) (t * rate), (int) (0.04 * rate)); };
        EXPECT_NEAR (peakNear (0.1), c.amplitude * std::exp (-0.1 / c.decaySeconds), c.amplitude * 0.04);
        EXPECT_NEAR (peakNear (1.0) / peakNear (0.1), std::exp (-0.9 / c.decaySeconds), 0.03);

        // Both sides alike; a mono output gets the thump once.
        for (int i = 0; i < out.getNumSamples(); i += 997)
        {
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
            ASSERT_EQ (mono[i], out.getSample (0, i));
        }
    }
}

TEST (WorldSounds, AThumpEndsWhenItHasFaded)
{
    QuakeThump thump;
    thump.start (2.0f, 1.0f, rate);
    std::vector<float> scratch (block, 0.0f);
    int blocks = 0;
    while (thump.active && blocks < 2000)
    {
        thump.render (scratch.data(), nullptr, block, rate, 0.01f);
        ++blocks;
    }
    // 0.22 falls below 0.0001 after 0.6 x ln(2200) = 4.6 s, 432 blocks.
    EXPECT_NEAR (blocks, 432, 2);

    // Silence at quake level 0; the thump still runs its course.
    thump.start (8.0f, 0.0f, rate);
    std::fill (scratch.begin(), scratch.end(), 0.0f);
    thump.render (scratch.data(), nullptr, block, rate, 0.01f);
    EXPECT_FALSE (thump.active);
    EXPECT_EQ (*std::max_element (scratch.begin(), scratch.end()), 0.0f);
}

TEST (WorldSounds, RumbleFollowsBrightnessAtALevelledLoudness)
{
    const auto measure = [] (float amount, float brightness, double& rms, double& crossingHz)
    {
        RumbleState rumble;
        rumble.prepare (rate);
        rumble.setTargets (amount, brightness);
        juce::AudioBuffer<float> out (2, (int) (30.0 * rate));
        out.clear();
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            const int n = std::min (block, out.getNumSamples() - start);
            if (rumble.isRunning())
                rumble.render (out.getWritePointer (0, start), out.getWritePointer (1, start), n);
            else
                rumble.skip (n);
        }
        // The ramps reach their targets after 3 s; the loudness wanders every 1.2 to 3.7 s, so the
        // measurement spans many of its turns.
        const int from = (int) (3.5 * rate);
        rms = AudioMeasure::rms (out, 1, from);
        crossingHz = AudioMeasure::zeroCrossingFrequency (out.getReadPointer (1, from), out.getNumSamples() - from, rate);
    };

    double darkRms = 0.0, darkHz = 0.0, brightRms = 0.0, brightHz = 0.0, silentRms = 1.0, silentHz = 0.0;
    measure (1.0f, 0.0f, darkRms, darkHz);
    measure (1.0f, 1.0f, brightRms, brightHz);
    measure (0.0f, 1.0f, silentRms, silentHz);

    // Levelled by its envelope: about 0.5 rms before the gain of 0.3 x (0.55 .. 1) x amount.
    EXPECT_GT (darkRms, 0.05);
    EXPECT_LT (darkRms, 0.2);
    EXPECT_NEAR (brightRms / darkRms, 1.0, 0.35);
    // 28 Hz against about 138 Hz of low-pass behind the fixed 306 Hz one: by Rice's formula the
    // bright rumble crosses zero about twice as often (measured 1.9 to 2.1 times).
    EXPECT_GT (brightHz, 1.5 * darkHz);
    EXPECT_EQ (silentRms, 0.0);
}

TEST (WorldSounds, RainSoundsAtItsLevelInEveryModeAndNotAtLevelZero)
{
    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        double rmsAt[3] {};
        for (const int level : { 0, 1, 2 })
        {
            RainState rain;
            rain.prepare (rate);
            RainState::Settings s;
            s.amountTarget = 1.0f;
            s.level = (float) level;
            s.mode = mode;
            const auto out = renderRain (rain, s, 9.0);
            EXPECT_TRUE (AudioMeasure::allFinite (out));
            // After the 8 s amount ramp.
            rmsAt[level] = AudioMeasure::rms (out, 0, (int) (8.2 * rate));
        }
        EXPECT_EQ (rmsAt[0], 0.0);
        EXPECT_GT (rmsAt[1], 0.003);
        EXPECT_LT (rmsAt[1], 0.5);
        EXPECT_GT (rmsAt[2], 1.5 * rmsAt[1]);
    }
}

TEST (WorldSounds, RainResonatorsRingOnTheColoursHarmonics)
{
    const auto poleHz = [] (const RainResonator& r)
    {
        return std::acos (r.a1 / (2.0 * std::sqrt (r.a2))) * rate / juce::MathConstants<double>::twoPi;
    };

    // Colour 0: C = 300 Hz, below the 375 Hz where the base leaves 55 Hz: 4, 6, 11 and 16 x 55 Hz,
    // detuned by 0.997 and 1.003. Colour 1: C = 7.8 kHz, h = 1.19, the base is 220 Hz.
    struct Case { float colour; double base; };
    for (const auto c : { Case { 0.0f, 55.0 }, Case { 1.0f, 220.0 } })
    {
        RainState rain;
        rain.prepare (rate);
        RainState::Settings s;
        s.amountTarget = 1.0f;
        s.mode = RainState::resonant;
        s.colour = c.colour;
        s.toneHz = 12000.0f;
        rain.configure (s);
        const double expected[] { 4 * 0.997 * c.base, 6 * 1.003 * c.base, 11 * 0.997 * c.base, 16 * 1.003 * c.base };
        for (int k = 0; k < RainState::numResonators; ++k)
            EXPECT_NEAR (poleHz (rain.resonator (k)), expected[k], 0.05) << k;

        // The sound rings there: the strongest frequency of each second of rain, lowest
        // resonator's band, by median (the resonators are driven by noise).
        const auto out = renderRain (rain, s, 14.0);
        std::vector<double> peaks;
        for (int second = 8; second < 14; ++second)
            peaks.push_back (AudioMeasure::dominantFrequency (out.getReadPointer (0, second * (int) rate), (int) rate, rate,
                                                              0.8 * expected[0], 1.2 * expected[0], 2.0));
        std::sort (peaks.begin(), peaks.end());
        EXPECT_NEAR (0.5 * (peaks[2] + peaks[3]), expected[0], 2.5) << c.colour;
    }
}

TEST (WorldSounds, RainInOffModeDiesAwayAndStops)
{
    RainState rain;
    rain.prepare (rate);
    RainState::Settings s;
    s.amountTarget = 1.0f;
    s.mode = RainState::noise;
    renderRain (rain, s, 4.0);
    ASSERT_TRUE (rain.isRunning());

    s.mode = RainState::off;
    const auto tail = renderRain (rain, s, 0.5);
    EXPECT_GT (AudioMeasure::peak (tail, 0, 0, 64), 0.0f);
    EXPECT_LT (AudioMeasure::peak (tail, 0, (int) (0.2 * rate)), 1.0e-5f);
    EXPECT_FALSE (rain.isRunning());

    // Without any rain at all nothing runs from the start.
    RainState dry;
    dry.prepare (rate);
    dry.configure ({});
    EXPECT_FALSE (dry.isRunning());
}

TEST (WorldSounds, StormStrikesFollowTheStormAndTheWetness)
{
    struct Case { float influence, cloud, rain, storm; double perMinute; };
    constexpr double minutes = 100.0;
    const int blocks = (int) (minutes * 60.0 * rate / block);

    for (const auto c : { Case { 1.0f, 0.0f, 1.0f, 1.0f, 3.0 },      // full drive: 3 a minute
                          Case { 0.5f, 1.0f, 0.2f, 1.0f, 1.5 },      // half the influence
                          Case { 1.0f, 0.5f, 0.0f, 0.725f, 0.6 },    // w 0.4, storm half way: 0.2 drive
                          Case { 1.0f, 1.0f, 1.0f, 0.45f, 0.0 },     // storm at 0.45: none
                          Case { 1.0f, 0.0f, 0.0f, 1.0f, 0.0 },      // dry: none
                          Case { 0.0f, 1.0f, 1.0f, 1.0f, 0.0 } })    // no influence: none
    {
        SCOPED_TRACE (c.perMinute);
        StormStrikes storm { c.influence, c.cloud, c.rain, c.storm, 1.0f };
        juce::Random random (1234);
        int strikes = 0;
        double distanceSum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            ThunderClap clap;
            if (! storm.draw (random, block, rate, clap))
                continue;
            ++strikes;
            distanceSum += clap.distanceKm;
            ASSERT_GE (clap.distanceKm, 0.8f);
            ASSERT_LE (clap.distanceKm, 30.0f);
            ASSERT_GE (clap.intensity, 0.5f);
            ASSERT_LE (clap.intensity, 1.0f);
            ASSERT_GE (clap.azimuthDeg, 0.0f);
            ASSERT_LT (clap.azimuthDeg, 360.0f);
            ASSERT_EQ (clap.gain, 1.0f);
        }
        const double expected = c.perMinute * minutes;
        EXPECT_NEAR (strikes, expected, 4.0 * std::sqrt (expected) + 0.5);   // Poisson, 4 sigma

        // Mean distance 0.8 + (12 - 9w) x E[-ln(1 - 0.98u)] = 0.8 + 0.92 (12 - 9w) km.
        if (strikes > 0)
        {
            const double scale = 12.0 - 9.0 * storm.wetness();
            EXPECT_NEAR (distanceSum / strikes, 0.8 + 0.9202 * scale, 4.0 * 0.9 * scale / std::sqrt (strikes));
        }
    }

    // The clap's gain is the storm level, up to 2; no level, no strikes.
    juce::Random random (7);
    ThunderClap clap;
    StormStrikes loud { 1.0f, 1.0f, 1.0f, 1.0f, 2.6f };
    bool struck = false;
    for (int i = 0; i < 1000 && ! struck; ++i)
        struck = loud.draw (random, 48000, rate, clap);
    ASSERT_TRUE (struck);
    EXPECT_EQ (clap.gain, 2.0f);
    StormStrikes muted { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f };
    for (int i = 0; i < 10000; ++i)
        ASSERT_FALSE (muted.draw (random, 48000, rate, clap));
}

TEST (WorldSounds, ThunderVoicesPlayToTheirEndAndSumIntoMono)
{
    ThunderModel thunder;
    thunder.prepare (rate);
    auto& v = thunder.voices[1];
    v.buffer.clear();
    for (int i = 0; i < 700; ++i)
    {
        v.buffer.setSample (0, i, 0.25f);
        v.buffer.setSample (1, i, 0.5f);
    }
    v.length = 700;
    v.position = 0;
    v.playing = true;
    EXPECT_TRUE (anyThunderPlaying (thunder));

    std::vector<float> left (block, 0.0f), right (block, 0.0f), mono (block, 0.0f);
    playThunderVoices (thunder, left.data(), right.data(), block);
    EXPECT_EQ (v.position, block);
    EXPECT_EQ (left[511], 0.25f);
    EXPECT_EQ (right[0], 0.5f);

    // The last 188 samples, then the voice stops; a mono output takes both sides.
    playThunderVoices (thunder, mono.data(), mono.data(), block);
    EXPECT_EQ (mono[187], 0.75f);
    EXPECT_EQ (mono[188], 0.0f);
    EXPECT_FALSE (v.playing);
    EXPECT_FALSE (anyThunderPlaying (thunder));
}

TEST (WorldSounds, ResetSilencesThumpsAndThunderAtOnce)
{
    WorldSounds world;
    world.prepare ({ rate, (juce::uint32) block, 2 });
    world.setParams ({}, block);

    // A thump and a playing thunder voice sound; after the reset the next block stays silent.
    world.startThump (6.0f, 1.0f);
    auto& v = world.thunder.voices[0];
    v.buffer.clear();
    for (int i = 0; i < 4 * block; ++i)
        v.buffer.setSample (0, i, 0.5f);
    v.length = 4 * block;
    v.position = 0;
    v.playing = true;

    juce::AudioBuffer<float> bus (2, block);
    bus.clear();
    world.process (bus, block);
    EXPECT_GT (AudioMeasure::peakAll (bus), 0.1f);

    world.reset();
    EXPECT_FALSE (anyThunderPlaying (world.thunder));
    bus.clear();
    world.process (bus, block);
    EXPECT_EQ (AudioMeasure::peakAll (bus), 0.0f);

    // A thump started after the reset sounds as on a freshly prepared engine.
    WorldSounds fresh;
    fresh.prepare ({ rate, (juce::uint32) block, 2 });
    fresh.setParams ({}, block);
    juce::AudioBuffer<float> a (2, block), b (2, block);
    a.clear();
    b.clear();
    world.startThump (4.0f, 1.0f);
    fresh.startThump (4.0f, 1.0f);
    world.process (a, block);
    fresh.process (b, block);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    world.stop();
    fresh.stop();
}
