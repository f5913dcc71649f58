// The world sounds inside the processor: quake scheduling and thumps, the sag, strike requests and
// the thunder accent, rain and rumble from the accents, accent decay, and no allocation.

#include "tests/common/ParameterSetter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// Only what the test asks for sounds: no rain, no random storm, and dry effect chains, so the
// world sound reaches the output as it was rendered.
void quietWorld (MorvanelProcessor& p)
{
    setParameter (p, "rain_level", 0.0f);
    setParameter (p, "storm_level", 0.0f);
    setParameter (p, "dly_on", 0.0f);
    setParameter (p, "rev_on", 0.0f);
}

int playingThunderVoices (const MorvanelProcessor& p)
{
    int n = 0;
    for (const auto& v : p.world.thunder.voices)
        n += v.playing ? 1 : 0;
    return n;
}

// Renders blocks until the thunder worker has handed over every clap asked for (the time-out
// only ends a test that hangs).
bool renderUntilClapsStart (ProcessorHost& host)
{
    auto& p = host.as<MorvanelProcessor>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (p.world.thunderWorker.isBusy())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        host.renderBlock();
    }
    return true;
}

// The first free slots' contents, to show that a call changed nothing.
struct SlotCopy
{
    juce::int64 countdown;
    float strength;
};
} // namespace

class WorldProcessor : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
    }
};

TEST_F (WorldProcessor, AStrongQuakeThumpsFrom50HzTowards26HzAndBendsTheSynthDown)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);
    setParameter (p, "quake_level", 1.0f);
    host.renderBlock();
    ASSERT_EQ (p.quakeSag, 0.0f);

    p.triggerQuake (8.0f, 0.0f);
    const auto out = host.render ((int) (2.5 * host.sampleRate()));

    // Strength 8: 50 Hz gliding to 26 Hz with a 0.37 s time constant. Measured period by period
    // from the upward zero crossings.
    std::vector<double> times, hz;
    double last = -1.0;
    const float* x = out.getReadPointer (0);
    for (int i = 1; i < out.getNumSamples(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (last >= 0.0)
            {
                times.push_back (0.5 * (t + last) / host.sampleRate());
                hz.push_back (host.sampleRate() / (t - last));
            }
            last = t;
        }
    }
    ASSERT_GT (hz.size(), 40u);
    const auto expected = [] (double t) { return 26.0 + 24.0 * std::exp (-t / 0.37); };
    EXPECT_NEAR (hz.front(), expected (times.front()), 1.0);
    EXPECT_GT (hz.front(), 47.0);
    for (size_t k = 0; k < hz.size(); k += 7)
        EXPECT_NEAR (hz[k], expected (times[k]), 0.02 * expected (times[k])) << times[k];
    EXPECT_NEAR (hz.back(), 26.0, 0.5);

    // The starting quake raised the sag by 0.7 x min(quake level, 1).
    ProcessorHost second;
    auto& q = second.as<MorvanelProcessor>();
    quietWorld (q);
    setParameter (q, "quake_level", 1.0f);
    q.triggerQuake (8.0f, 0.0f);
    second.renderBlock();
    EXPECT_NEAR (q.quakeSag, 0.7f, 1.0e-6f);
}

TEST_F (WorldProcessor, AScheduledQuakeStartsInTheBlockItsCountdownRunsOut)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);

    // 0.05 s is 2400 samples: four blocks of 512 leave 352, so the fifth block starts it.
    p.triggerQuake (6.0f, 0.05f);
    EXPECT_EQ (p.pendingQuakes[0].countdownSamples.load(), 2400);
    for (int b = 0; b < 4; ++b)
        ASSERT_EQ (AudioMeasure::peakAll (host.renderBlock()), 0.0f) << b;
    EXPECT_EQ (p.pendingQuakes[0].countdownSamples.load(), 352);
    EXPECT_GT (AudioMeasure::peak (host.renderBlock(), 0, 0, 64), 0.0f);
    EXPECT_LT (p.pendingQuakes[0].countdownSamples.load(), 0);
}

TEST_F (WorldProcessor, TriggerQuakeIgnoresNonFiniteInputClampsItsDelayAndDropsThe33rd)
{
    MorvanelProcessor p;
    p.prepareToPlay (48000.0, 512);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [strength, delay] : { std::pair { nan, 0.0f }, std::pair { 8.0f, nan }, std::pair { inf, 1.0f },
                                          std::pair { 8.0f, -inf } })
        p.triggerQuake (strength, delay);
    for (const auto& slot : p.pendingQuakes)
        ASSERT_LT (slot.countdownSamples.load(), 0);

    // Delays outside 0..30 s are clamped.
    struct Case { float delay; juce::int64 countdown; };
    const Case cases[] { { 45.0f, 1440000 }, { -5.0f, 0 }, { 1.5f, 72000 } };
    for (int k = 0; k < 3; ++k)
    {
        p.triggerQuake (6.0f, cases[k].delay);
        EXPECT_EQ (p.pendingQuakes[k].countdownSamples.load(), cases[k].countdown) << cases[k].delay;
        EXPECT_EQ (p.pendingQuakes[k].strength.load(), 6.0f);
    }

    for (int k = 3; k < 32; ++k)
        p.triggerQuake (2.0f + 0.1f * (float) k, 10.0f);

    SlotCopy before[32];
    for (int k = 0; k < 32; ++k)
        before[k] = { p.pendingQuakes[k].countdownSamples.load(), p.pendingQuakes[k].strength.load() };
    p.triggerQuake (9.0f, 0.0f);
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ (p.pendingQuakes[k].countdownSamples.load(), before[k].countdown) << k;
        EXPECT_EQ (p.pendingQuakes[k].strength.load(), before[k].strength) << k;
    }
}

TEST_F (WorldProcessor, NonFiniteQuakesMakeNoSound)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);
    p.triggerQuake (std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_EQ (AudioMeasure::peakAll (host.render (48000)), 0.0f);
    EXPECT_EQ (p.quakeSag, 0.0f);
}

TEST_F (WorldProcessor, AStrikeRequestStartsOneThunderVoiceAndClearsItsSlot)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);
    host.renderBlock();

    // 2 km away on the listener's right.
    auto& request = p.strikeRequests[2];
    request.distanceKm = 2.0f;
    request.strength = 1.0f;
    request.azimuthDeg = 90.0f;
    request.pending = true;

    host.renderBlock();
    EXPECT_FALSE (request.pending.load());
    ASSERT_TRUE (renderUntilClapsStart (host));
    EXPECT_EQ (playingThunderVoices (p), 1);
    for (const auto& other : p.strikeRequests)
        EXPECT_FALSE (other.pending.load());

    const auto out = host.render (48000);
    const double left = AudioMeasure::rms (out, 0), right = AudioMeasure::rms (out, 1);
    EXPECT_GT (right, 1.0e-3);
    EXPECT_GT (right, 1.5 * left);
    EXPECT_TRUE (AudioMeasure::allFinite (out));

    // A second request plays in a second voice beside the first.
    p.strikeRequests[0].distanceKm = 100.0f;   // clamped to 40 km
    p.strikeRequests[0].pending = true;
    host.renderBlock();
    EXPECT_FALSE (p.strikeRequests[0].pending.load());
    ASSERT_TRUE (renderUntilClapsStart (host));
    EXPECT_EQ (playingThunderVoices (p), 2);
}

TEST_F (WorldProcessor, TheThunderAccentFiresOnceEachTimeItRisesThroughHalf)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);

    const auto raiseTo = [&] (float value)
    {
        p.worldAccents[2] = value;
        host.renderBlock();
        return renderUntilClapsStart (host);
    };

    ASSERT_TRUE (raiseTo (0.9f));
    EXPECT_EQ (playingThunderVoices (p), 1);
    ASSERT_TRUE (raiseTo (0.95f));   // held above 0.5: no second clap
    EXPECT_EQ (playingThunderVoices (p), 1);
    ASSERT_TRUE (raiseTo (0.4f));
    ASSERT_TRUE (raiseTo (0.8f));    // fell to 0.5 or below, rose again: a clap
    EXPECT_EQ (playingThunderVoices (p), 2);
}

TEST_F (WorldProcessor, AccentsDecayWithAFiveSecondTimeConstant)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);
    p.worldAccents[0] = 0.8f;
    p.worldAccents[1] = 0.5f;
    constexpr int blocks = 470;
    for (int b = 0; b < blocks; ++b)
        host.renderBlock();
    const double decay = std::exp (-blocks * 512.0 / (5.0 * 48000.0));
    EXPECT_NEAR (p.worldAccents[0].load(), 0.8 * decay, 1.0e-4);
    EXPECT_NEAR (p.worldAccents[1].load(), 0.5 * decay, 1.0e-4);
    EXPECT_EQ (p.worldAccents[2].load(), 0.0f);
}

TEST_F (WorldProcessor, TheRainAccentBringsRainScaledByItsLevelAndNoneAtLevelZero)
{
    const auto rainRms = [] (float level, float influence)
    {
        ProcessorHost host;
        auto& p = host.as<MorvanelProcessor>();
        quietWorld (p);
        setParameter (p, "rain_level", level);
        setParameter (p, "astro_influence", influence);
        p.worldAccents[0] = 1.0f;
        p.world.seedNoise (7);   // each run draws the same noise, so the levels compare exactly
        const auto out = host.render (2 * 48000);
        EXPECT_TRUE (AudioMeasure::allFinite (out));
        return AudioMeasure::rms (out, 0, 72000) + AudioMeasure::rms (out, 1, 72000);
    };

    // With influence 0 the sky gives no rain; the accent alone brings it. In the default "Noise"
    // mode the rain's gain is its level times its amount: half the level, half the sound; twice
    // the level, twice the sound (the same noise in every run).
    const double atOne = rainRms (1.0f, 0.0f);
    EXPECT_GT (atOne, 1.0e-3);
    EXPECT_NEAR (rainRms (0.5f, 0.0f) / atOne, 0.5, 0.025);
    EXPECT_NEAR (rainRms (2.0f, 0.0f) / atOne, 2.0, 0.1);
    EXPECT_EQ (rainRms (0.0f, 0.0f), 0.0);
    EXPECT_EQ (rainRms (0.0f, 2.0f), 0.0);
}

TEST_F (WorldProcessor, TheQuakeAccentBringsTheRumble)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    quietWorld (p);
    EXPECT_EQ (AudioMeasure::peakAll (host.render (4800)), 0.0f);

    // The accent sets the rumble to half its amount, reached over 3 s.
    p.worldAccents[1] = 1.0f;
    const auto out = host.render (48000);
    EXPECT_GT (AudioMeasure::rms (out, 0, 24000), 2.0e-3);
    EXPECT_GT (AudioMeasure::rms (out, 0, 24000), 2.0 * AudioMeasure::rms (out, 0, 0, 4800));
}

TEST_F (WorldProcessor, RainRumbleThumpsAndThunderAllocateNothing)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "rain_mode", 2.0f);   // resonators and noise
    p.worldAccents[0] = 1.0f;
    p.worldAccents[1] = 1.0f;
    p.strikeRequests[0].pending = true;
    host.renderBlock();
    ASSERT_TRUE (renderUntilClapsStart (host));
    ASSERT_EQ (playingThunderVoices (p), 1);
    for (int b = 0; b < 20; ++b)
        host.renderBlock();

    AllocationCounter::arm();
    for (int b = 0; b < 200; ++b)
    {
        if (b == 10)
        {
            p.triggerQuake (8.0f, 0.0f);
            p.strikeRequests[1].pending = true;
            p.worldAccents[2] = 1.0f;
        }
        host.renderBlock();
    }
    const bool started = renderUntilClapsStart (host);
    EXPECT_EQ (AllocationCounter::disarm(), 0);
    EXPECT_TRUE (started);
    EXPECT_EQ (playingThunderVoices (p), 3);
}
