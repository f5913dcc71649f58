#include "tests/sound/FXTestRig.h"
#include "tests/common/AudioMeasure.h"

#include "sound/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace FXTestRig;

// Mix 0 passes the input bit for bit through each stage (dry gain cos 0 = 1), while the delay
// line and the tanks keep running: raising the mix afterwards plays a tail already there.
TEST (FXChainMix, MixZeroIsBitExactDryWhileTheTailsKeepRunning)
{
    for (const std::int32_t mode : { 0, FXChain::cavityMode })
    {
        auto params = FXChain::Params();
        params.reverbMode = mode;
        params.delayFeedback = 0.6f;
        params.delayMix = 0.0f;
        params.reverbMix = 0.0f;
        auto chain = settledChain (48000.0, 2, params);

        const auto input = noise (2, 48000);
        auto buffer = input;
        EXPECT_EQ (render (*chain, buffer, params), 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                ASSERT_EQ (buffer.getSample (ch, n), input.getSample (ch, n)) << "mode " << mode << " ch " << ch << " n " << n;

        params.delayMix = 1.0f;
        params.reverbMix = 1.0f;
        juce::AudioBuffer<float> after (2, 9600);
        after.clear();
        render (*chain, after, params);
        EXPECT_GT (AudioMeasure::rms (after, 0, 4800, 4800), 1.0e-3) << "mode " << mode;
    }
}

// After a prepare at a lower rate every read length lies inside its new buffer at once, before
// any setParams, and stays there while the next settings glide in; lengths keep their times.
TEST (FXChainPrepare, ReprepareAtALowerRateKeepsEveryReadInsideItsBuffer)
{
    auto params = FXChain::Params();
    params.reverbMode = FXChain::cavityMode;
    params.reverbSize = 1.0f;
    params.reverbPredelay = 0.2f;
    params.delayTimeL = 2.0f;
    params.delayTimeR = 0.35f;
    params.delayWow = 0.0f;   // a steady time, so the echo below lands on its sample

    FXChain chain;
    chain.prepare ({ 96000.0, blockSize, 2 });
    auto loud = noise (2, 96000);
    render (chain, loud, params);

    chain.prepare ({ 44100.0, blockSize, 2 });

    auto checkBounds = [&chain] (const char* when)
    {
        const auto& cavity = chain.cavity;
        for (int i = 0; i < CavityReverb::numLines; ++i)
        {
            // A linear read at length L touches floor (L) + 1 samples back.
            ASSERT_GE (cavity.getLineLength (i), 32.0f) << when;
            ASSERT_LE (cavity.getLineLength (i) + 1.0f, (float) cavity.getLineCapacity()) << when << " line " << i;
            ASSERT_LE (cavity.getLineTargetLength (i) + 1.0f, (float) cavity.getLineCapacity()) << when;
        }
        ASSERT_LE (cavity.getEchoTap(), cavity.getEchoCapacity()) << when;
        ASSERT_LE (chain.plate.getPredelaySamples() + 2.0f, (float) chain.plate.getPredelayCapacity()) << when;
        // The delay clamps its reads to 2R - 2 itself; its targets stay within 2 s.
        ASSERT_LE (chain.delay.getTimeTargetSamples (0) + 4.0f, (float) chain.delay.getLineCapacity()) << when;
    };
    checkBounds ("right after prepare");

    // The same times in seconds at the new rate: 2 s and the cavity's longest line (149.7 ms).
    EXPECT_NEAR (chain.delay.getTimeTargetSamples (0), 2.0f * 44100.0f, 0.5f);
    EXPECT_NEAR (chain.delay.getTimeTargetSamples (1), 0.35f * 44100.0f, 0.5f);
    EXPECT_NEAR (chain.cavity.getLineTargetLength (7), 1.97f * 0.076f * 44100.0f, 0.5f);

    // Without a new setParams the right echo arrives at 0.35 s at the new rate.
    {
        auto echo = impulse (2, 20000);
        chain.delay.reset();
        chain.delay.process (echo);
        EXPECT_EQ (AudioMeasure::onsetSample (echo, 1, 1.0e-3f, 1), 15435);
    }

    // Then the settings glide in from the old record with every block.
    for (int block = 0; block < 200; ++block)
    {
        auto buffer = noise (2, blockSize, 0.5f, block);
        params.reverbSize = (float) (block % 3) * 0.5f;
        params.reverbMode = block < 100 ? FXChain::cavityMode : 0;
        render (chain, buffer, params);
        ASSERT_TRUE (AudioMeasure::allFinite (buffer));
        checkBounds ("while gliding");
    }
}

// Every setting moving every block, extreme and non-finite values, odd block sizes and more than
// two channels: no allocation, finite output, and channels past the second untouched.
TEST (FXChainBounds, ExtremeSettingsEveryBlockStayFiniteAndAllocateNothing)
{
    juce::Random random (7);
    const float extremes[] = { -1.0e9f, -1.0f, 0.0f, 0.5f, 1.0f, 3.0f, 1.0e9f, std::nanf (""), INFINITY, -INFINITY };
    auto pick = [&] { return random.nextBool() ? extremes[random.nextInt (10)] : random.nextFloat(); };

    for (const int channels : { 1, 2, 3 })
    {
        FXChain chain;
        chain.prepare ({ 44100.0, 256, (juce::uint32) juce::jmin (channels, 2) });

        auto buffer = noise (channels, 44100 * 3);
        const auto input = buffer;
        const auto allocations = render (chain, buffer, FXChain::Params(),
            [&] (int, FXChain::Params& p)
            {
                p.delayOn = random.nextBool();
                p.reverbOn = random.nextBool();
                p.reverbMode = random.nextInt (3);
                p.delayTimeL = pick() * 2.5f;
                p.delayTimeR = pick() * 2.5f;
                p.delayFeedback = pick();
                p.delayTone = pick() * 30000.0f;
                p.delayMix = pick();
                p.delayCross = pick();
                p.delayWow = pick();
                p.reverbSize = pick();
                p.reverbMix = pick();
                p.reverbPredelay = pick() * 0.3f;
                p.reverbTone = pick();
                p.cavityDarkness = pick();
                p.cavityDeadness = pick();
                p.cavitySpread = pick();
            },
            700);   // longer than the prepared block size

        EXPECT_EQ (allocations, 0) << channels << " channels";
        EXPECT_TRUE (AudioMeasure::allFinite (buffer)) << channels << " channels";
        if (channels == 3)
        {
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                ASSERT_EQ (buffer.getSample (2, n), input.getSample (2, n));
        }
    }

    // An empty buffer and a chain that was never prepared change nothing.
    FXChain unprepared;
    auto buffer = noise (2, 64);
    const auto input = buffer;
    unprepared.setParams (FXChain::Params());
    unprepared.process (buffer);
    EXPECT_EQ (AudioMeasure::peak (buffer, 0), AudioMeasure::peak (input, 0));
    juce::AudioBuffer<float> empty (2, 0);
    unprepared.process (empty);
}

// The tails fall through the subnormal range to exact zeros instead of lingering there.
TEST (FXChainDenormals, DecayingTailsAreFlushedToZero)
{
    const double rate = 48000.0;
    auto delay = delayOnly (0.001f, 0.001f, 0.05f, 1.0f);
    auto plate = reverbOnly (0, 0.0f, 1.0f);
    auto cavity = reverbOnly (FXChain::cavityMode, 0.0f, 1.0f);
    cavity.cavityDarkness = 1.0f;
    cavity.cavityDeadness = 1.0f;

    struct Case { const char* name; FXChain::Params params; };
    for (const auto& c : { Case { "delay", delay }, Case { "plate", plate }, Case { "cavity", cavity } })
    {
        auto chain = settledChain (rate, 2, c.params);
        auto buffer = impulse (2, blockSize);

        // About 760 dB of decay from the impulse to the smallest normal float; a minute is ample.
        int subnormals = 0, blocks = 0;
        const int maxBlocks = (int) (60.0 * rate) / blockSize;
        for (; blocks < maxBlocks; ++blocks)
        {
            render (*chain, buffer, c.params);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    subnormals += std::fpclassify (buffer.getSample (ch, n)) == FP_SUBNORMAL ? 1 : 0;
            // Past the pre-delay and the first reflections, a silent block means the tail is gone.
            if (blocks * blockSize > (int) rate && AudioMeasure::peakAll (buffer) == 0.0f)
                break;
            buffer.clear();
        }
        EXPECT_EQ (subnormals, 0) << c.name;
        EXPECT_LT (blocks, maxBlocks) << c.name << " never fell silent";
    }
}

// The ramp walks in equal steps and lands exactly; an almost equal target leaves a glide alone;
// without a ramp length the value jumps.
TEST (FXLinearRamp, GlidesInEqualStepsAndIgnoresAlmostEqualTargets)
{
    LinearRamp<float> ramp (1.0f);
    ramp.reset (48000.0, 0.0001);   // floor (4.8) = 4 samples
    EXPECT_EQ (ramp.getRampLength(), 4);

    ramp.setTarget (3.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 1.5f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 2.0f);

    // A recomputed target one rounding step away does not restart the glide.
    ramp.setTarget (std::nextafter (3.0f, 4.0f));
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 2.5f);
    EXPECT_EQ (ramp.getNextValue(), 3.0f);
    EXPECT_FALSE (ramp.isGliding());
    EXPECT_EQ (ramp.getNextValue(), 3.0f);

    // A real change restarts it from where the value is.
    ramp.setTarget (2.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 2.75f);
    EXPECT_EQ (ramp.skip (10), 2.0f);

    LinearRamp<double> jump;
    jump.setTarget (5.0);
    EXPECT_EQ (jump.getCurrentValue(), 5.0);
    EXPECT_FALSE (jump.isGliding());
}
