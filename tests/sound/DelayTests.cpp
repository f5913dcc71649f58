#include "tests/sound/FXTestRig.h"
#include "tests/common/AudioMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace FXTestRig;

// The first echo is the unfiltered input, delay-time samples later (0.35 s and 0.5 s at 48 kHz);
// the repeats go through the feedback path, with or without the other channel's echo.
TEST (DelayEchoes, FirstEchoOnTheSampleAndRepeatsFollowTheCrossFeed)
{
    struct Case { float cross; int secondLeftEcho; };
    // Left repeats its own echo at 2 x 16800; with full cross-feed it repeats the right echo
    // (24000) one left time later.
    for (const auto c : { Case { 0.0f, 33600 }, Case { 1.0f, 40800 } })
    {
        auto params = delayOnly (0.35f, 0.5f, 0.5f, 0.5f);
        params.delayCross = c.cross;
        auto chain = settledChain (48000.0, 2, params);

        auto buffer = impulse (2, 48000);
        EXPECT_EQ (render (*chain, buffer, params), 0);

        const auto wet = std::sin (0.5f * juce::MathConstants<float>::halfPi);
        EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-6f, 1), 16800) << "cross " << c.cross;
        EXPECT_NEAR (buffer.getSample (0, 16800), wet, 1.0e-6f);
        EXPECT_EQ (AudioMeasure::onsetSample (buffer, 1, 1.0e-6f, 1), 24000);
        EXPECT_NEAR (buffer.getSample (1, 24000), wet, 1.0e-6f);

        // The filtered repeat: nothing between the first echo and its own arrival.
        EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-4f, 16801), c.secondLeftEcho)
            << "cross " << c.cross;
    }
}

// Feedback is held in 0..0.97: the ratio of successive repeats of a 1 kHz burst is the clamped
// feedback times the feedback filters' gain at 1 kHz (tone 21.6 kHz low-pass: 0.99995, 60 Hz
// high-pass: 0.9982, both first-order TPT at 48 kHz).
TEST (DelayClamps, FeedbackIsHeldBetweenZeroAndPointNineSeven)
{
    struct Case { float feedback; double ratio; };
    for (const auto c : { Case { 1.0f, 0.97 * 0.99815 }, Case { 0.5f, 0.5 * 0.99815 }, Case { -1.0f, 0.0 } })
    {
        auto params = delayOnly (0.02f, 0.02f, c.feedback, 1.0f);
        params.delayTone = 30000.0f;
        auto chain = settledChain (48000.0, 2, params);

        const int period = 960, burst = 480;
        juce::AudioBuffer<float> buffer (2, period * 5);
        buffer.clear();
        for (int i = 0; i < burst; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f));
        render (*chain, buffer, params);

        // Middle halves of the bursts, away from the filters' edges.
        const auto first = AudioMeasure::rms (buffer, 0, period + burst / 4, burst / 2);
        const auto second = AudioMeasure::rms (buffer, 0, 2 * period + burst / 4, burst / 2);
        ASSERT_GT (first, 0.3);
        EXPECT_NEAR (second / first, c.ratio, 0.003) << "feedback " << c.feedback;
    }
}

// Tone is held in 100 Hz .. 0.45 x rate and takes effect at once.
TEST (DelayClamps, ToneIsHeldBetweenHundredHertzAndNearNyquist)
{
    struct Case { float tone; float expected; };
    for (const auto c : { Case { 50.0f, 100.0f }, Case { 30000.0f, 21600.0f }, Case { 2500.0f, 2500.0f },
                          Case { std::nanf (""), 100.0f } })
    {
        FXChain chain;
        chain.prepare ({ 48000.0, blockSize, 2 });
        auto params = delayOnly (0.35f, 0.5f, 0.35f, 0.2f);
        params.delayTone = c.tone;
        chain.setParams (params);
        EXPECT_FLOAT_EQ (chain.delay.getToneCutoffHz(), c.expected) << "tone " << c.tone;
    }
}

// Times are held in 1 ms .. 2 s, and with the wow the read never leaves 1 .. 2R - 2 samples.
TEST (DelayClamps, TimeIsHeldInsideTheLine)
{
    struct Case { float time; float wow; int firstEcho; };
    // 0 s reads 1 ms back; 5 s is 2 s, read at 2R - 2; 2 s with full wow (about +0.77 x 288
    // samples at the echo) is held at 2R - 2 as well.
    for (const auto c : { Case { 0.0f, 0.0f, 48 }, Case { 5.0f, 0.0f, 95998 }, Case { 2.0f, 1.0f, 95998 } })
    {
        auto params = delayOnly (c.time, c.time, 0.0f, 1.0f);
        params.delayWow = c.wow;
        auto chain = settledChain (48000.0, 2, params);
        EXPECT_LE (chain->delay.getTimeTargetSamples (0), 96000.0f);

        auto buffer = impulse (2, 100000);
        render (*chain, buffer, params);
        EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-3f), c.firstEcho) << "time " << c.time;
        EXPECT_TRUE (AudioMeasure::allFinite (buffer));
    }
}

// One channel: the delay runs in mono; a second channel the chain was not prepared for is left
// alone.
TEST (DelayChannels, MonoChainEchoesTheLeftChannelOnly)
{
    const auto params = delayOnly (0.01f, 0.3f, 0.3f, 0.5f);
    auto chain = settledChain (48000.0, 1, params);

    auto mono = impulse (1, 4800);
    render (*chain, mono, params);
    EXPECT_EQ (AudioMeasure::onsetSample (mono, 0, 1.0e-6f, 1), 480);
    EXPECT_EQ (AudioMeasure::onsetSample (mono, 0, 1.0e-4f, 481), 960);

    chain->delay.reset();
    auto stereo = impulse (2, 4800);
    render (*chain, stereo, params);
    EXPECT_EQ (AudioMeasure::onsetSample (stereo, 0, 1.0e-6f, 1), 480);
    EXPECT_EQ (AudioMeasure::onsetSample (stereo, 1, 1.0e-9f, 1), -1);
    EXPECT_EQ (stereo.getSample (1, 0), 1.0f);
}
