#include "tests/common/ParameterSetter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "processor/PluginProcessor.h"

namespace
{
// A clock the test moves by hand.
juce::int64 fakeTicks = 0;
juce::int64 readFakeTicks() noexcept { return fakeTicks; }
} // namespace

class ProcessorCore : public TempHomeTest {};

TEST_F (ProcessorCore, AnswersTheHostAndAcceptsMonoOrStereo)
{
    MorvanelProcessor p;
    EXPECT_EQ (p.getName(), "Velquorin");
    EXPECT_EQ (p.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.supportsMPE());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "Default");

    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        if (! in.isDisabled())
            l.inputBuses.add (in);
        if (! out.isDisabled())
            l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::disabled())));
}

TEST_F (ProcessorCore, StartsWithTheDocumentedState)
{
    MorvanelProcessor p;
    EXPECT_EQ (p.currentSampleRate, 44100.0);
    EXPECT_EQ (p.skyFeedMask.load(), 31);
    EXPECT_EQ (p.skyLockMask.load(), 0);
    EXPECT_EQ (p.seqPlayStep.load(), -1);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ (p.seqLength[s].load(), 16);
        for (int l = 0; l < 8; ++l)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (p.seqProb[s][l][i].load(), 100);
    }
    EXPECT_STREQ (MorvanelProcessor::seqLaneName (4), "C HAT");
    EXPECT_EQ (MorvanelProcessor::seqLaneNote (6), 46);
    EXPECT_EQ (MorvanelProcessor::seqLaneNote (7), -1);
    EXPECT_EQ (p.apvts.state.getType().toString(), "Morvanel");
}

TEST_F (ProcessorCore, DrumModeTurnsNoteOnsIntoHitsAtTheirSample)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "engine_mode", 1.0f);

    // Note 61 at sample 17 plays the rim (37); the first sound lands on that sample.
    host.queue (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 17);
    const auto& out = host.renderBlock();
    const int onset = AudioMeasure::onsetSample (out, 0, 1.0e-6f);
    EXPECT_EQ (onset, 17);

    // A note-on of velocity 0 makes no hit.
    ProcessorHost quiet;
    setParameter (quiet.as<MorvanelProcessor>(), "engine_mode", 1.0f);
    quiet.queue (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0), 17);
    EXPECT_EQ (AudioMeasure::peakAll (quiet.renderBlock()), 0.0f);
}

TEST_F (ProcessorCore, CountsLateCallbacksOnly)
{
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    p.tickSource = readFakeTicks;
    const auto ticksPerMs = juce::Time::getHighResolutionTicksPerSecond() / 1000;

    struct Gap { double ms; int counted; };
    fakeTicks = 1000;
    host.renderBlock();   // the first block never counts
    for (auto gap : { Gap { 12.0, 0 }, Gap { 25.0, 1 }, Gap { 1200.0, 0 } })
    {
        const int before = p.lateCallbacks.load();
        fakeTicks += (juce::int64) (gap.ms * (double) ticksPerMs);
        host.renderBlock();
        EXPECT_EQ (p.lateCallbacks.load() - before, gap.counted) << gap.ms;
    }
}

TEST_F (ProcessorCore, ProcessBlockAllocatesNothingAndEmptiesTheMidi)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "engine_mode", 1.0f);
    for (int i = 0; i < 4; ++i)
        host.renderBlock();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int i = 0; i < 40; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) 90), i * 10);

    AllocationCounter::arm();
    p.processBlock (buffer, midi);
    EXPECT_EQ (AllocationCounter::disarm(), 0);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ProcessorCore, OversizedBlocksRenderInPreparedChunks)
{
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "engine_mode", 1.0f);

    juce::AudioBuffer<float> buffer (2, 1300);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 120), 1100);
    const auto before = p.processedBlocks.load();
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.processedBlocks.load() - before, 3);
    EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-6f), 1100);
    EXPECT_TRUE (midi.isEmpty());
}
