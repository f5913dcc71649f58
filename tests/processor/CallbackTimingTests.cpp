// The callback's own timing (late callbacks, DSP load) follows the rate it was prepared with,
// also under a host that only calls prepareToPlay and never tells the processor its rate
// through the framework's play configuration.

#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
// A clock the test moves by hand: `stepTicks` further on every reading.
juce::int64 fakeTicks = 0, stepTicks = 0;
juce::int64 readFakeTicks() noexcept { return fakeTicks += stepTicks; }
} // namespace

class CallbackTiming : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        processor.reset (dynamic_cast<MorvanelProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
        processor->prepareToPlay (48000.0, 512);   // no setPlayConfigDetails: getSampleRate() stays 0
        processor->tickSource = readFakeTicks;
        fakeTicks = 1000;
        stepTicks = 0;
    }

    void TearDown() override
    {
        processor.reset();
        TempHomeTest::TearDown();
    }

    void block()
    {
        buffer.clear();
        midi.clear();
        processor->processBlock (buffer, midi);
    }

    const juce::int64 ticksPerMs = juce::Time::getHighResolutionTicksPerSecond() / 1000;
    std::unique_ptr<MorvanelProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};

TEST_F (CallbackTiming, LateCallbacksCountAgainstThePreparedBlockTime)
{
    ASSERT_EQ (processor->getSampleRate(), 0.0);
    block();
    fakeTicks += 25 * ticksPerMs;   // more than 1.5 x 10.667 ms + 2 ms
    block();
    EXPECT_EQ (processor->lateCallbacks.load(), 1);
}

TEST_F (CallbackTiming, DspLoadIsTheShareOfThePreparedBlockTime)
{
    // Every clock reading moves a third of a 512-sample block on: the callback reads it at its
    // start and at the cost measurement, two readings apart, so the cost is two thirds of a block.
    stepTicks = (juce::int64) (512.0 / 48000.0 * 1000.0 * (double) ticksPerMs / 3.0);
    block();
    EXPECT_NEAR (processor->dspPeak.load(), 2.0 / 3.0, 0.01);
}
