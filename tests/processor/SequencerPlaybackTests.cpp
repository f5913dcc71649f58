#include "tests/common/ParameterSetter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <set>

namespace
{
constexpr int blockSize = 512;
constexpr int stepSamples = 6000;   // one sixteenth at 120 BPM and 48 kHz: 48000 * 60 / 120 / 4

struct Event
{
    juce::int64 time;   // samples since the host started
    int block;          // index of the block that carried it
    int note;
    int velocity;       // 0 for a note-off
};

// A processor in drum mode with the sequencer on at 120 BPM, its clock stopped. Every rendered
// block's drum hits (the channel-10 note-ons handed to the loop capture) and SYNTH-lane MIDI
// are collected with their absolute times.
class SequencerPlayback : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        host = std::make_unique<ProcessorHost> (48000.0, blockSize);
        set ("engine_mode", 1.0f);
        set ("seq_on", 1.0f);
        set ("seq_bpm", 120.0f);
        set ("seq_swing", 0.0f);
    }

    void TearDown() override
    {
        host.reset();
        TempHomeTest::TearDown();
    }

    MorvanelProcessor& p() { return host->as<MorvanelProcessor>(); }

    void set (const char* id, float value) { setParameter (p(), id, value); }

    // Renders whole blocks until at least numSamples more have passed; returns the output.
    juce::AudioBuffer<float> play (int numSamples)
    {
        const int blocks = (numSamples + blockSize - 1) / blockSize;
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            const auto start = host->position();
            const auto& rendered = host->renderBlock();
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, rendered, ch, 0, blockSize);

            for (const auto m : p().drumHitMidi)
            {
                EXPECT_EQ (m.data[0], 0x99);
                hits.push_back ({ start + m.samplePosition, blockIndex, m.data[1], m.data[2] });
            }
            for (const auto m : p().drumModeSynthMidi)
            {
                const auto message = m.getMessage();
                if (message.isNoteOnOrOff())
                    notes.push_back ({ start + m.samplePosition, blockIndex, message.getNoteNumber(),
                                       message.isNoteOn() ? message.getVelocity() : 0 });
            }
            ++blockIndex;
        }
        return out;
    }

    std::vector<juce::int64> hitTimes (int note) const
    {
        std::vector<juce::int64> times;
        for (const auto& h : hits)
            if (h.note == note)
                times.push_back (h.time);
        return times;
    }

    void startClock() { p().seqClockRunning = true; }

    std::unique_ptr<ProcessorHost> host;
    std::vector<Event> hits, notes;
    int blockIndex = 0;
};
} // namespace

TEST_F (SequencerPlayback, KickOnEveryBeatLandsEvery24000Samples)
{
    for (const int step : { 0, 4, 8, 12 })
        p().seqLevel[0][0][step] = 1.0f;
    startClock();
    play (100000);

    const auto times = hitTimes (36);
    ASSERT_EQ (times.size(), 5u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR ((double) times[i], 24000.0 * (double) i, 1.0);
    EXPECT_EQ (hits.size(), 5u);
    EXPECT_EQ (hits.front().velocity, 127);
}

TEST_F (SequencerPlayback, KickOnTheSecondBeatSoundsAt24000)
{
    // Measured on the output: nothing sounds before the step, the kick starts on its sample (the
    // world sounds are silenced so that only the kit can sound).
    for (const char* id : { "rain_level", "storm_level", "quake_level" })
        set (id, 0.0f);
    p().seqLevel[0][0][4] = 1.0f;
    startClock();
    const auto out = play (30000);
    EXPECT_NEAR (AudioMeasure::onsetSample (out, 0, 1.0e-6f), 24000, 1);
}

TEST_F (SequencerPlayback, SwingMovesOddStepsHalfAStepLate)
{
    set ("seq_swing", 0.5f);
    for (int step = 0; step < 16; ++step)
        p().seqLevel[0][4][step] = 0.6f;
    startClock();
    play (16 * stepSamples - 1000);   // steps 0 to 15

    const auto times = hitTimes (42);
    ASSERT_EQ (times.size(), 16u);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR ((double) times[(size_t) k], k * stepSamples + (k % 2 == 1 ? 3000.0 : 0.0), 1.0) << k;
}

TEST_F (SequencerPlayback, RatchetsPlayEvenlyThroughTheQueueAndFade)
{
    p().seqLevel[0][0][0] = 1.0f;
    p().seqRatchet[0][0][0] = 3;
    startClock();
    play (stepSamples);

    ASSERT_EQ (hits.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (hits[(size_t) i].time, 2000 * i);
        EXPECT_NEAR (hits[(size_t) i].velocity, 127.0 * std::pow (0.8, i), 0.51) << i;
    }
    // The further hits come from the queue, in later blocks.
    EXPECT_GT (hits[1].block, hits[0].block);
}

TEST_F (SequencerPlayback, TiedSynthNoteHoldsAcrossStepsAndEndsInALaterBlock)
{
    for (int step = 0; step < 4; ++step)
        p().seqLevel[0][7][step] = 0.8f;
    p().seqNote[0][0] = 5.0f;
    p().seqTie[0][0] = 1;
    p().seqTie[0][1] = 1;
    startClock();
    const auto out = play (4 * stepSamples);

    // Step 0 starts root 36 + 5 and holds 2.8 steps; steps 1 and 2 start nothing; step 3 starts
    // a fresh note for 0.8 of a step.
    ASSERT_EQ (notes.size(), 4u);
    EXPECT_EQ (notes[0].time, 0);
    EXPECT_EQ (notes[0].note, 41);
    EXPECT_EQ (notes[0].velocity, 102);
    EXPECT_EQ (notes[1].time, (juce::int64) (2.8 * stepSamples));
    EXPECT_EQ (notes[1].note, 41);
    EXPECT_EQ (notes[1].velocity, 0);
    EXPECT_GT (notes[1].block, notes[0].block);
    EXPECT_EQ (notes[2].time, 3 * stepSamples);
    EXPECT_EQ (notes[2].note, 36);
    EXPECT_EQ (notes[3].time, 3 * stepSamples + (juce::int64) (0.8 * stepSamples));
    EXPECT_EQ (notes[3].velocity, 0);

    // The note sounds on through steps 1 and 2.
    EXPECT_GT (AudioMeasure::rms (out, 0, stepSamples, 2 * stepSamples), 1.0e-3);
}

TEST_F (SequencerPlayback, MuteAndSoloPickTheLanes)
{
    for (int lane = 0; lane < 7; ++lane)
        p().seqLevel[0][lane][0] = 0.5f;

    struct Case
    {
        int solo, mute;
        std::set<int> notes;
    };
    const Case cases[] = {
        { 0, 0, { 36, 37, 38, 41, 42, 45, 46 } },
        { 0, 0b101, { 37, 41, 42, 45, 46 } },
        { 0b10, 0b10, { 37 } },                  // solo wins over mute
        { 0b1001, 0b1, { 36, 41 } },
        { 0b10000000, 0, {} },                   // only the SYNTH lane soloed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "solo " << c.solo << " mute " << c.mute);
        p().seqSoloMask = c.solo;
        p().seqMuteMask = c.mute;
        hits.clear();
        startClock();
        play (blockSize);
        p().seqClockRunning = false;
        play (blockSize);

        std::set<int> played;
        for (const auto& h : hits)
            played.insert (h.note);
        EXPECT_EQ (played, c.notes);
    }
}

TEST_F (SequencerPlayback, ChainWalksTheSlotsInTurn)
{
    p().seqLength[0] = 16;
    p().seqLength[2] = 8;
    p().seqLevel[0][0][0] = 1.0f;   // A: kick on step 0
    p().seqLevel[2][2][0] = 1.0f;   // C: snare on step 0
    p().seqChain[0] = 0;
    p().seqChain[1] = 2;
    p().seqChainLength = 2;
    p().seqChainOn = 1;
    startClock();
    play (24 * stepSamples + 1000);   // steps 0 to 24

    EXPECT_EQ (hitTimes (36), (std::vector<juce::int64> { 0, 24 * stepSamples }));
    EXPECT_EQ (hitTimes (38), (std::vector<juce::int64> { 16 * stepSamples }));
    EXPECT_EQ (p().seqPlaySlot.load(), 0);
    EXPECT_EQ (p().seqPlayStep.load(), 0);
}

TEST_F (SequencerPlayback, OutOfRangeSlotAndChainAreClampedWhereTheyArePlayed)
{
    // Values no writer should produce: the audio thread still reads only inside the store.
    p().seqSlot = 9;
    p().seqLength[3] = 400;
    p().seqLevel[3][0][0] = 1.0f;
    startClock();
    play (blockSize);
    EXPECT_EQ (hitTimes (36), (std::vector<juce::int64> { 0 }));
    EXPECT_EQ (p().seqPlaySlot.load(), 3);

    p().seqClockRunning = false;
    play (blockSize);
    hits.clear();
    p().seqChainOn = 1;
    p().seqChainLength = 99;
    for (auto& entry : p().seqChain)
        entry = -7;   // read as slot A
    p().seqLevel[0][1][0] = 1.0f;
    const auto restart = host->position();
    startClock();
    play (blockSize);
    EXPECT_EQ (hitTimes (37), (std::vector<juce::int64> { restart }));
    EXPECT_EQ (p().seqPlaySlot.load(), 0);
}

TEST_F (SequencerPlayback, ProbabilityDrawsOnlyBetweenOneAndNinetyNine)
{
    for (int step = 0; step < 16; ++step)
    {
        p().seqLevel[0][0][step] = 1.0f;   // kick at 50 %
        p().seqProb[0][0][step] = 50;
        p().seqLevel[0][1][step] = 1.0f;   // rim at 0 %: always plays
        p().seqProb[0][1][step] = 0;
        p().seqLevel[0][2][step] = 1.0f;   // snare at 100 %
    }
    startClock();
    play (64 * stepSamples);

    EXPECT_EQ (hitTimes (37).size(), 64u);
    EXPECT_EQ (hitTimes (38).size(), 64u);
    const auto kicks = hitTimes (36).size();
    EXPECT_GE (kicks, 16u);   // binomial(64, 0.5): 16..48 is beyond four standard deviations
    EXPECT_LE (kicks, 48u);
}

TEST_F (SequencerPlayback, StoppingDropsQueuedRatchetsAndPlayRestartsAtStepZero)
{
    p().seqLevel[0][0][0] = 1.0f;
    p().seqLevel[0][0][3] = 1.0f;
    p().seqRatchet[0][0][0] = 4;
    startClock();
    play (blockSize);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (p().seqPlayStep.load(), 0);

    p().seqClockRunning = false;
    play (4 * stepSamples);
    EXPECT_EQ (hits.size(), 1u);
    EXPECT_EQ (p().seqPlayStep.load(), -1);
    EXPECT_EQ (p().seqPosition.load(), 0.0);

    hits.clear();
    const auto restart = host->position();
    startClock();
    play (blockSize);
    ASSERT_FALSE (hits.empty());
    EXPECT_EQ (hits.front().time, restart);
}

TEST_F (SequencerPlayback, LooperSeekEndsTheHeldNoteAndForgetsTheTie)
{
    for (int step = 0; step < 16; ++step)
    {
        p().seqLevel[0][7][step] = 1.0f;
        p().seqTie[0][step] = 1;   // one note over the whole slot
    }
    startClock();
    play (4 * stepSamples + 100);
    ASSERT_EQ (notes.size(), 1u);

    ASSERT_TRUE (p().loopStation.push (LoopStation::seek, 0, 0.0));
    const auto seekBlock = host->position();
    play (2 * stepSamples);

    // The held note ends at the first sample after the seek, and the next step plays at once.
    ASSERT_GE (notes.size(), 3u);
    EXPECT_EQ (notes[1].time, seekBlock);
    EXPECT_EQ (notes[1].velocity, 0);
    EXPECT_EQ (notes[2].time, 5 * stepSamples);
    EXPECT_GT (notes[2].velocity, 0);
}

TEST_F (SequencerPlayback, RunRulesFollowClockSwitchAndLoops)
{
    for (int step = 0; step < 16; ++step)
        p().seqLevel[0][0][step] = 1.0f;

    // Clock stopped: silent. seq_on off: silent.
    play (2 * stepSamples);
    set ("seq_on", 0.0f);
    startClock();
    play (2 * stepSamples);
    EXPECT_TRUE (hits.empty());
    EXPECT_EQ (p().seqPlayStep.load(), -1);

    // A loop fixes the session tempo; while loops do not play the sequencer stays silent, and
    // with loops playing it still needs its own clock.
    set ("seq_on", 1.0f);
    auto clip = std::make_unique<LoopStation::Clip>();
    clip->audio.setSize (2, 48000);
    clip->audio.clear();
    clip->sampleRate = 48000.0;
    clip->bpm = 100.0;
    clip->bars = 1;
    ASSERT_TRUE (p().loopStation.loadClip (0, std::move (clip)));
    play (2 * stepSamples);
    ASSERT_TRUE (p().loopStation.sessionTempoSet.load());
    EXPECT_TRUE (hits.empty());

    p().loopStation.playing = true;
    p().seqClockRunning = false;
    play (2 * stepSamples);
    EXPECT_TRUE (hits.empty());
    EXPECT_EQ (p().seqPlayStep.load(), -1);

    // The loop's playhead has moved on, so the next step comes within two steps' time.
    startClock();
    play (2 * stepSamples);
    EXPECT_FALSE (hits.empty());
    p().loopStation.playing = false;
}

TEST_F (SequencerPlayback, PatternRenderPlaysItsSlotEvenWithTheSequencerOff)
{
    set ("seq_on", 0.0f);
    p().seqLevel[1][2][0] = 0.9f;   // slot B: snare on step 0; the edit slot A is empty
    ASSERT_TRUE (p().loopStation.arm (0, LoopStation::drums, 1, 120.0, 1, 16, false, false));
    play (blockSize);

    EXPECT_EQ (hitTimes (38), (std::vector<juce::int64> { 0 }));
    EXPECT_EQ (p().seqPlaySlot.load(), 1);
}

// A pattern render hears only the sequencer: a wheel move from live MIDI during it changes
// nothing; afterwards the wheel is taken again.
TEST_F (SequencerPlayback, PatternRenderIgnoresTheLiveModWheel)
{
    ASSERT_TRUE (p().loopStation.arm (0, LoopStation::drums, 1, 120.0, 0, 16, false, false));
    host->queue (juce::MidiMessage::controllerEvent (1, 1, 127));
    play (blockSize);
    ASSERT_NE (p().loopStation.captureClip, nullptr);
    EXPECT_EQ (p().modulation.modWheel, 0.0f);

    p().loopStation.cancelAudio();
    host->queue (juce::MidiMessage::controllerEvent (1, 1, 127));
    play (blockSize);
    EXPECT_EQ (p().modulation.modWheel, 1.0f);
}

TEST_F (SequencerPlayback, PlaybackNeverAllocates)
{
    set ("seq_swing", 0.3f);
    for (int step = 0; step < 16; ++step)
    {
        for (int lane = 0; lane < 8; ++lane)
        {
            p().seqLevel[0][lane][step] = 0.7f;
            p().seqRatchet[0][lane][step] = 4;
            p().seqProb[0][lane][step] = 60;
        }
        p().seqTie[0][step] = step % 3 == 0 ? 1 : 0;
        p().seqNote[0][step] = (float) step;
    }
    p().seqChainOn = 1;
    p().seqChainLength = 3;
    startClock();
    play (blockSize);   // first-block work outside the sequencer settles

    AllocationCounter::arm();
    for (int b = 0; b < 200; ++b)
        host->renderBlock();
    EXPECT_EQ (AllocationCounter::disarm(), 0);
}
