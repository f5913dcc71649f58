#include "tests/common/ParameterSetter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <vector>

namespace
{
// A clock the test moves by hand.
juce::int64 fakeTicks = 0;
juce::int64 readFakeTicks() noexcept { return fakeTicks; }
} // namespace

class ProcessorCore : public TempHomeTest {};

TEST_F (ProcessorCore, PlaysIntoStereoOrMonoAndRefusesOtherLayouts)
{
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

    MorvanelProcessor p;
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::disabled(), Set::create5point1())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layout (Set::stereo(), Set::disabled())));

    // On a mono output the whole instrument renders into the one channel: a kick sounds there.
    ASSERT_TRUE (p.setBusesLayout (layout (Set::disabled(), Set::mono())));
    p.prepareToPlay (48000.0, 512);
    setParameter (p, "engine_mode", 1.0f);
    juce::AudioBuffer<float> mono (1, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 120), 0);
    float loudest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        mono.clear();
        p.processBlock (mono, midi);
        ASSERT_TRUE (AudioMeasure::allFinite (mono));
        loudest = std::max (loudest, AudioMeasure::peakAll (mono));
    }
    EXPECT_GT (loudest, 0.01f);
}

TEST_F (ProcessorCore, TheSoundRingsOutWithinTheTailItAnnounces)
{
    // The default patch (delay and reverb on) without the world sounds: a chord released after
    // half a second still sounds through its 1.1 s release and the effects, and is gone once the
    // announced tail has passed after that.
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    for (const char* id : { "rain_level", "storm_level", "quake_level" })
        setParameter (p, id, 0.0f);
    setParameter (p, "astro_influence", 0.0f);

    juce::MidiBuffer midi;
    for (const int note : { 48, 55, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 24000);
    const double releaseEnd = 0.5 + 1.1;
    const double tail = p.getTailLengthSeconds();
    const auto out = host.render ((int) ((releaseEnd + tail + 0.5) * 48000.0), midi);

    const auto level = [&out] (double from) { return AudioMeasure::rms (out, 0, (int) (from * 48000.0), 24000); };
    EXPECT_GT (level (releaseEnd), 1.0e-3);
    EXPECT_LT (level (releaseEnd + tail), 1.0e-4);
}

TEST_F (ProcessorCore, ProgramsChangeNothing)
{
    // The instrument has one program; choosing or renaming another leaves its state alone.
    MorvanelProcessor p;
    setParameter (p, "filt_cutoff", 2345.0f);
    juce::MemoryBlock before, after;
    p.getStateInformation (before);
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    p.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST_F (ProcessorCore, EachDrumLaneOfTheSequencerPlaysItsNote)
{
    // Lane 0 .. 6, one hit each on steps 0, 2, .., 12: the hits come out in lane order on their
    // General MIDI drum notes; the SYNTH lane (7) has no drum note. No step shows before the
    // clock runs.
    struct Lane { const char* name; int note; };
    const Lane lanes[] { { "KICK", 36 }, { "RIM", 37 }, { "SNARE", 38 }, { "L TOM", 41 },
                         { "C HAT", 42 }, { "H TOM", 45 }, { "O HAT", 46 }, { "SYNTH", -1 } };
    for (int lane = 0; lane < 8; ++lane)
    {
        EXPECT_STREQ (MorvanelProcessor::seqLaneName (lane), lanes[lane].name);
        EXPECT_EQ (MorvanelProcessor::seqLaneNote (lane), lanes[lane].note);
    }

    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "engine_mode", 1.0f);
    setParameter (p, "seq_on", 1.0f);
    setParameter (p, "seq_bpm", 120.0f);
    for (int lane = 0; lane < 7; ++lane)
        p.seqLevel[0][lane][2 * lane] = 1.0f;
    host.renderBlock();
    EXPECT_EQ (p.seqPlayStep.load(), -1);

    p.seqClockRunning = true;
    std::vector<int> played;
    for (int block = 0; block < 90000 / 512; ++block)   // steps 0 .. 14 at 6000 samples a step
    {
        host.renderBlock();
        for (const auto m : p.drumHitMidi)
            played.push_back (m.data[1]);
    }
    EXPECT_EQ (played, (std::vector<int> { 36, 37, 38, 41, 42, 45, 46 }));
}

TEST_F (ProcessorCore, DrumModeTurnsNoteOnsIntoHitsAtTheirSample)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "engine_mode", 1.0f);
    setParameter (p, "astro_influence", 0.0f);   // the sky's first values cannot reshape the hit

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
    // The sky thread's first values may arrive in any block; without influence they cannot
    // reshape the hit (whose first sample decides the onset).
    setParameter (p, "astro_influence", 0.0f);

    juce::AudioBuffer<float> buffer (2, 1300);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 120), 1100);
    const auto before = p.processedBlocks.load();
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.processedBlocks.load() - before, 3);
    EXPECT_EQ (AudioMeasure::onsetSample (buffer, 0, 1.0e-6f), 1100);
    EXPECT_TRUE (midi.isEmpty());
}
