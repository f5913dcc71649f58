#include "tests/sound/FXTestRig.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace FXTestRig;

namespace
{
double energyDb (const juce::AudioBuffer<float>& b, int channel, double rate, double from, double to)
{
    const auto rms = AudioMeasure::rms (b, channel, (int) (from * rate), (int) ((to - from) * rate));
    return 20.0 * std::log10 (rms + 1.0e-30);
}
} // namespace

// The cavity's shortest line (ratio 1.0) carries the first wet sound on the left: its length is
// (24 + 52 size) ms. The all-passes pass their direct part at once and nothing else is shorter.
TEST (ReverbCavity, FirstWetSoundArrivesAtTheFirstLineLength)
{
    struct Case { double rate; float size; int firstLine; };
    for (const auto c : { Case { 48000.0, 0.5f, 2400 }, Case { 44100.0, 0.5f, 2205 },
                          Case { 48000.0, 0.0f, 1152 }, Case { 48000.0, 1.0f, 3648 } })
    {
        const auto params = reverbOnly (FXChain::cavityMode, c.size, 1.0f);
        auto chain = settledChain (c.rate, 2, params);
        EXPECT_NEAR (chain->cavity.getLineTargetLength (0), (float) c.firstLine, 0.01f);

        auto buffer = impulse (2, c.firstLine * 2);
        render (*chain, buffer, params);
        EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-3f), c.firstLine)
            << c.rate << " Hz, size " << c.size;
        EXPECT_GT (AudioMeasure::peak (buffer, 1), 1.0e-3f);
    }
}

// The plate's first wet sound: the pre-delay, then the nearest output tap of the first tank line
// of each side (266 and 353 samples at 29761 Hz, 429 and 569 at 48 kHz).
TEST (ReverbPlate, FirstWetSoundArrivesAfterPredelayAndNearestTap)
{
    auto params = reverbOnly (0, 0.5f, 1.0f);
    params.reverbPredelay = 0.02f;
    auto chain = settledChain (48000.0, 2, params);

    auto buffer = impulse (2, 4800);
    render (*chain, buffer, params);
    EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-3f), 960 + 429);
    EXPECT_EQ (AudioMeasure::onsetSample (buffer, 1, 1.0e-3f), 960 + 569);
}

// The cavity's loop gain stays in 0.2..0.93 for every setting and rate, including non-finite
// pushes, and its longest, brightest, liveliest tail still dies away.
TEST (ReverbCavity, FeedbackNeverExceedsTheCeilingAndTheTailDecays)
{
    const float values[] = { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, std::nanf (""), INFINITY };
    for (const auto rate : { 8000.0, 44100.0, 96000.0, 192000.0 })
    {
        FXChain chain;
        chain.prepare ({ rate, blockSize, 2 });
        auto p = reverbOnly (FXChain::cavityMode, 0.5f, 0.5f);
        for (const auto size : values)
            for (const auto darkness : values)
                for (const auto deadness : values)
                {
                    p.reverbSize = size;
                    p.cavityDarkness = darkness;
                    p.cavityDeadness = deadness;
                    chain.setParams (p);
                    const auto g = chain.cavity.getFeedbackTarget();
                    ASSERT_TRUE (g >= 0.2f && g <= 0.93f)
                        << rate << " Hz size " << size << " dark " << darkness << " dead " << deadness << ": " << g;
                }
    }

    auto params = reverbOnly (FXChain::cavityMode, 1.0f, 1.0f);
    params.reverbTone = 1.0f;
    params.cavityDarkness = 0.0f;
    params.cavityDeadness = 0.0f;
    const double rate = 48000.0;
    auto chain = settledChain (rate, 2, params);
    auto buffer = impulse (2, (int) (8.0 * rate));
    render (*chain, buffer, params);

    // Decay time 7.7 s for 60 dB: six seconds later the tail is at least 30 dB down.
    const auto early = energyDb (buffer, 0, rate, 0.5, 1.0);
    const auto late = energyDb (buffer, 0, rate, 6.5, 7.0);
    EXPECT_GT (early, -60.0);
    EXPECT_LT (late, early - 30.0);
}

// A larger plate rings longer; both reverbs give a decorrelated stereo tail.
TEST (ReverbTails, LargerSizeRingsLongerInBothReverbs)
{
    const double rate = 48000.0;
    for (const std::int32_t mode : { 0, FXChain::cavityMode })
    {
        double tailDb[2] {};
        for (int i = 0; i < 2; ++i)
        {
            const auto params = reverbOnly (mode, (float) i, 1.0f);
            auto chain = settledChain (rate, 2, params);
            auto buffer = impulse (2, (int) (2.0 * rate));
            render (*chain, buffer, params);
            ASSERT_TRUE (AudioMeasure::allFinite (buffer));
            tailDb[i] = energyDb (buffer, 0, rate, 1.5, 2.0);

            int differing = 0;
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                differing += buffer.getSample (0, n) != buffer.getSample (1, n) ? 1 : 0;
            EXPECT_GT (differing, buffer.getNumSamples() / 2) << "mode " << mode;
        }
        EXPECT_GT (tailDb[1], tailDb[0] + 10.0) << "mode " << mode;
    }
}

// A stage that is switched off keeps its tail and resumes it: the plate, interrupted by the cavity,
// carries on where it stopped.
TEST (ReverbTails, SwitchingModesFreezesThePlateTail)
{
    const double rate = 48000.0;
    auto params = reverbOnly (0, 1.0f, 1.0f);
    auto chain = settledChain (rate, 2, params);

    auto before = noise (2, (int) (0.3 * rate));
    render (*chain, before, params);
    const auto tailLevel = AudioMeasure::rms (before, 0, before.getNumSamples() - 4800, 4800);

    // The cavity has heard nothing, so it is silent while the plate waits.
    params.reverbMode = FXChain::cavityMode;
    juce::AudioBuffer<float> gap (2, (int) rate);
    gap.clear();
    render (*chain, gap, params);
    EXPECT_EQ (AudioMeasure::peakAll (gap), 0.0f);

    params.reverbMode = 0;
    juce::AudioBuffer<float> after (2, 4800);
    after.clear();
    render (*chain, after, params);
    const auto resumed = AudioMeasure::rms (after, 0);
    EXPECT_GT (resumed, 0.3 * tailLevel);
}

// Mono: the plate and the cavity read the one channel and write only it; a chain prepared for one
// channel leaves a second channel of the plate's buffer alone.
TEST (ReverbChannels, MonoInputWritesTheLeftChannelOnly)
{
    for (const std::int32_t mode : { 0, FXChain::cavityMode })
    {
        const auto params = reverbOnly (mode, 0.5f, 0.5f);
        auto chain = settledChain (48000.0, 1, params);
        auto mono = impulse (1, 9600);
        render (*chain, mono, params);
        EXPECT_GT (AudioMeasure::rms (mono, 0, 4800, 4800), 1.0e-4) << "mode " << mode;
        EXPECT_TRUE (AudioMeasure::allFinite (mono));
    }

    const auto params = reverbOnly (0, 0.5f, 0.5f);
    auto chain = settledChain (48000.0, 1, params);
    auto stereo = impulse (2, 9600);
    render (*chain, stereo, params);
    EXPECT_GT (AudioMeasure::rms (stereo, 0, 4800, 4800), 1.0e-4);
    EXPECT_EQ (AudioMeasure::onsetSample (stereo, 1, 1.0e-9f, 1), -1);
}
