#include "tests/common/AllocationCounter.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/looper/LooperRig.h"

#include "looper/LoopStation.h"

#include <cmath>
#include <functional>

namespace
{
using LooperRig::rate;

// A playable loop of the given tempo and bars at 48 kHz, filled with a constant.
std::unique_ptr<LoopStation::Clip> makeLoop (double bpm = 120.0, int bars = 1)
{
    auto clip = std::make_unique<LoopStation::Clip>();
    clip->sampleRate = rate;
    clip->bpm = bpm;
    clip->bars = bars;
    clip->length = (int) std::llround (rate * 240.0 / bpm * bars);
    clip->audio.setSize (2, clip->length);
    clip->audio.clear();
    clip->audio.setSample (0, 0, 0.5f);
    return clip;
}

// The looper rig's station with loops of a constant level.
class LoopStationTest : public LooperRig::StationTest
{
protected:
    LoopStation::Clip* published (int slot) const { return layerClip (slot); }

    LoopStation::Clip* load (int slot, double bpm = 120.0, int bars = 1) { return install (slot, makeLoop (bpm, bars)); }

    void cancelCapture()
    {
        station->push (LoopStation::cancelCapture);
        block();
        station->service();
    }
};
} // namespace

TEST_F (LoopStationTest, ArmClampsBarsTempoAndStepsIntoTheCaptureLength)
{
    struct Case
    {
        int bars;
        double bpm;
        int steps;
        int expectedBars;
        double expectedBpm;
        int expectedLength;
    };
    const Case cases[] = {
        { 1, 120.0, 0, 1, 120.0, 96000 },     // one 4/4 bar at 120 BPM and 48 kHz
        { 0, 120.0, 0, 1, 120.0, 96000 },
        { 12, 120.0, 0, 8, 120.0, 768000 },
        { 1, 10.0, 0, 1, 20.0, 576000 },
        { 1, 500.0, 0, 1, 400.0, 28800 },
        { 1, 120.0, 40, 1, 120.0, 192000 },   // steps outside 0..32 count as 32: 8 beats
        { 2, 120.0, 6, 2, 120.0, 36000 },     // 6 steps = 1.5 beats
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (station->arm (0, LoopStation::synth, c.bars, c.bpm, -1, c.steps, false, false));
        EXPECT_EQ (station->statusMessage, "Capture armed for the next bar.");
        EXPECT_EQ (station->armedSlot.load(), 0);
        block();
        const auto* clip = station->captureClip;
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->bars, c.expectedBars);
        EXPECT_EQ (clip->bpm, c.expectedBpm);
        EXPECT_EQ (clip->length, c.expectedLength);
        EXPECT_EQ (clip->audio.getNumSamples(), c.expectedLength);
        EXPECT_EQ (clip->audio.getNumChannels(), 2);
        // A synth capture has room for a tail of at most 8 s and half its length.
        EXPECT_EQ (clip->tail.getNumSamples(), std::min (384000, c.expectedLength / 2));
        EXPECT_EQ (station->displayCapture.load(), clip);
        cancelCapture();
        EXPECT_EQ (station->armedSlot.load(), -1);
        station->push (LoopStation::resetAll);   // the first capture fixed the session tempo
        block();
    }

    // A drums capture has no tail; once loops exist the session tempo replaces any tempo.
    load (1, 90.0);
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 300.0, -1, 0, false, false));
    block();
    EXPECT_EQ (station->captureClip->bpm, 90.0);
    EXPECT_EQ (station->captureClip->length, 128000);
    EXPECT_EQ (station->captureClip->tail.getNumSamples(), 0);
}

TEST_F (LoopStationTest, ASecondArmOrABadLayerQueuesNothing)
{
    ASSERT_TRUE (station->arm (2, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    EXPECT_FALSE (station->arm (1, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    EXPECT_EQ (station->statusMessage, "Finish or cancel the current capture first.");
    block();
    EXPECT_EQ (station->captureSlot, 2);   // only the first command arrived
    cancelCapture();

    station->statusMessage = {};
    EXPECT_FALSE (station->arm (4, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    EXPECT_FALSE (station->arm (-1, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    EXPECT_EQ (station->statusMessage, "");
    EXPECT_EQ (station->armedSlot.load(), -1);
}

TEST_F (LoopStationTest, ArmOverTheMemoryCapIsRefusedBeforeAllocating)
{
    // At 768 kHz, 8 bars at 20 BPM are 73.7 million frames: 590 MB of loop audio.
    station->prepare (768000.0);
    AllocationCounter::Scope allocations;
    EXPECT_FALSE (station->arm (0, LoopStation::drums, 8, 20.0, -1, 0, false, false));
    EXPECT_LT (allocations.count(), 10);   // the status text only, never the loop buffer
    EXPECT_EQ (station->statusMessage, "Loop memory is full. Save a session, then use NEW or shorter loops.");
    EXPECT_EQ (station->armedSlot.load(), -1);
}

TEST_F (LoopStationTest, AnArmThatCannotGetItsMemorySaysSoForItsKindOfLoop)
{
    if (! AllocationCounter::canRefuse())
        GTEST_SKIP() << "allocations cannot be refused in this build";

    struct Case
    {
        bool free;
        const char* sentence;
    };
    const Case cases[] = {
        { true, "Not enough memory for a free loop." },
        { false, "Not enough memory for this loop. Try fewer bars." },   // 8 bars
    };
    for (const auto& c : cases)
    {
        bool armed = true;
        {
            // No loop can be had; the status text (far smaller) can.
            const AllocationCounter::Refusal noLoops (sizeof (LoopStation::Clip));
            armed = c.free ? station->armFree (0, LoopStation::synth)
                           : station->arm (0, LoopStation::synth, 8, 120.0, -1, 0, false, false);
        }
        EXPECT_FALSE (armed) << c.sentence;
        EXPECT_EQ (station->statusMessage, c.sentence);
        EXPECT_EQ (station->armedSlot.load(), -1);
    }
}

TEST_F (LoopStationTest, CommandsChangeLayersOnlyWhenTheAudioThreadAppliesThem)
{
    auto* first = load (0);
    ASSERT_EQ (published (0), first);

    station->clear (0);
    EXPECT_EQ (published (0), first);   // still queued
    block();
    EXPECT_EQ (published (0), nullptr);

    station->undo (0);                  // clear, then undo brings the loop back
    block();
    EXPECT_EQ (published (0), first);
    station->undo (0);                  // a second undo redoes the clear
    block();
    EXPECT_EQ (published (0), nullptr);
    station->undo (0);
    block();
    EXPECT_EQ (published (0), first);

    // Clear twice: the first cleared loop is retired, undo then has nothing to restore.
    station->clear (0);
    station->clear (0);
    block();
    station->undo (0);
    block();
    EXPECT_EQ (published (0), nullptr);

    // The retired loop is freed by service() on the message thread.
    EXPECT_FALSE (station->fitsMemoryCap (LoopStation::memoryCapBytes / 8));
    station->service();
    EXPECT_TRUE (station->fitsMemoryCap (LoopStation::memoryCapBytes / 8));
}

TEST_F (LoopStationTest, AFullRingRefusesEveryPushAndChangesNothing)
{
    auto* loop = load (0);
    const int processed = station->processedCommands.load();
    for (int i = 0; i < LoopStation::ringCapacity; ++i)
        ASSERT_TRUE (station->push (LoopStation::seek, 0, 1.0));

    const juce::String wait ("Please wait for audio to resume.");
    EXPECT_FALSE (station->push (LoopStation::seek, 0, 4.0));
    EXPECT_EQ (station->statusMessage, wait);

    for (const auto& refused : { std::function<bool()> ([this] { return station->clear (0); }),
                                 std::function<bool()> ([this] { return station->undo (0); }),
                                 std::function<bool()> ([this] { return station->reset(); }) })
    {
        station->statusMessage = {};
        EXPECT_FALSE (refused());
        EXPECT_EQ (station->statusMessage, wait);
    }

    station->statusMessage = {};
    EXPECT_FALSE (station->arm (1, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    EXPECT_EQ (station->statusMessage, wait);
    EXPECT_EQ (station->armedSlot.load(), -1);
    EXPECT_EQ (station->displayCapture.load(), nullptr);

    station->statusMessage = {};
    EXPECT_FALSE (station->loadClip (2, makeLoop()));
    EXPECT_EQ (station->statusMessage, wait);

    station->statusMessage = {};
    EXPECT_FALSE (station->startTake (LoopStation::recordingsFolder().getChildFile ("t.wav"), 120.0));
    EXPECT_EQ (station->statusMessage, wait);
    EXPECT_EQ (station->takeState.load(), 0);

    // Nothing that was refused arrives: only the 63 seeks to beat 1.
    EXPECT_TRUE (station->fitsMemoryCap (LoopStation::memoryCapBytes / 8 - 96000));
    block();
    EXPECT_EQ (station->seekGeneration.load(), 63);
    EXPECT_EQ (station->positionBeats.load(), 1.0);
    EXPECT_EQ (published (0), loop);
    EXPECT_EQ (station->processedCommands.load(), processed);
    EXPECT_EQ (station->captureClip, nullptr);
}

TEST_F (LoopStationTest, CapturesStartOnTheBarGrid)
{
    // 48 kHz at 120 BPM: one bar is 96,000 samples.
    struct Case
    {
        bool loopsPlaying;
        juce::int64 playhead;
        bool countIn;
        juce::int64 expectedStart;
        int expectedCountIn;
    };
    const Case cases[] = {
        { true, 100000, false, 192000, 4 },   // 92,000 samples = 3.83 beats, shown as 4
        { true, 100000, true, 192000, 4 },
        { false, 100000, true, 288000, 8 },
        { true, 192000, false, 192000, 0 },
        { true, 192000, true, 288000, 4 },    // strictly after the playhead while loops play
    };
    for (const auto& c : cases)
    {
        load (3);
        station->playing = c.loopsPlaying;
        station->playPosition = c.playhead;
        ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 120.0, -1, 0, c.countIn, false));
        block();
        EXPECT_EQ (station->captureStart, c.expectedStart) << c.playhead << " " << c.countIn;
        EXPECT_EQ (station->captureStartPublished.load(), c.expectedStart);
        EXPECT_EQ (station->captureClip->origin, (double) c.expectedStart);
        EXPECT_EQ (station->countInBeats.load(), c.expectedCountIn);
        EXPECT_TRUE (station->playing.load());
        cancelCapture();
        EXPECT_EQ (station->countInBeats.load(), 0);
    }
}

TEST_F (LoopStationTest, TheFirstCaptureSetsTheSessionTempoAndFollowsTheSequencer)
{
    // An empty session, sequencer stopped: position 0 is a bar line, so it starts at once...
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 100.0, -1, 0, false, false));
    block();
    EXPECT_EQ (station->captureStart, 0);
    EXPECT_EQ (station->sessionTempo.load(), 100.0);
    EXPECT_TRUE (station->sessionTempoSet.load());
    station->push (LoopStation::resetAll);
    block();

    // ...with a count-in one bar later...
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 120.0, -1, 0, true, false));
    block();
    EXPECT_EQ (station->captureStart, 96000);
    station->push (LoopStation::resetAll);
    block();

    // ...and with the sequencer running at beat 2.5 the transport starts there (60,000 samples)
    // and the capture at the next bar line.
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    station->applyCommands (2.5, true);
    EXPECT_EQ (station->playPosition, 60000);
    EXPECT_EQ (station->captureStart, 96000);

    // A free capture waits for its first sound.
    cancelCapture();
    ASSERT_TRUE (station->armFree (1, LoopStation::synth));
    EXPECT_TRUE (station->capturing.load());
    block();
    EXPECT_EQ (station->captureStart, LoopStation::never);
    EXPECT_EQ (station->captureClip->audio.getNumSamples(), 1440000);   // 30 s
    EXPECT_EQ (station->countInBeats.load(), 0);

    // Finishing it before any sound cancels it; finishing a bar-synced capture does nothing.
    station->push (LoopStation::finishCapture);
    block();
    EXPECT_EQ (station->captureClip, nullptr);
    EXPECT_FALSE (station->capturing.load());
    EXPECT_EQ (station->armedSlot.load(), -1);
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    station->push (LoopStation::finishCapture);
    block();
    EXPECT_NE (station->captureClip, nullptr);
    EXPECT_FALSE (station->finishRequested);
}

TEST_F (LoopStationTest, CaptureStartAndCancelHandleTheFreezeFlags)
{
    station->freezeDrums = true;
    station->freezeSynth = true;
    station->freezeWorld = true;
    ASSERT_TRUE (station->arm (0, LoopStation::mixWithEnvironment, 1, 120.0, -1, 0, false, false));
    block();
    EXPECT_FALSE (station->freezeDrums.load());   // the parts it records sound again
    EXPECT_FALSE (station->freezeSynth.load());
    EXPECT_FALSE (station->freezeWorld.load());
    cancelCapture();
    EXPECT_TRUE (station->freezeDrums.load());    // and are frozen again when it is cancelled
    EXPECT_TRUE (station->freezeSynth.load());
    EXPECT_TRUE (station->freezeWorld.load());

    ASSERT_TRUE (station->arm (0, LoopStation::synth, 1, 120.0, -1, 0, false, false));
    block();
    EXPECT_TRUE (station->freezeDrums.load());
    EXPECT_FALSE (station->freezeSynth.load());
    EXPECT_TRUE (station->freezeWorld.load());
}

TEST_F (LoopStationTest, SeekMovesTheTransportUnlessACaptureOrTakeRuns)
{
    load (0);
    station->push (LoopStation::seek, 0, 8.0);
    block();
    EXPECT_EQ (station->playPosition, 192000);
    EXPECT_EQ (station->positionBeats.load(), 8.0);
    EXPECT_EQ (station->seekGeneration.load(), 1);

    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    station->push (LoopStation::seek, 0, 2.0);
    block();
    EXPECT_EQ (station->playPosition, 192000);
    EXPECT_EQ (station->seekGeneration.load(), 1);
    cancelCapture();

    station->takeState = 1;
    station->push (LoopStation::seek, 0, 2.0);
    block();
    EXPECT_EQ (station->playPosition, 192000);
    station->takeState = 0;
}

TEST_F (LoopStationTest, LoadTrimAndEditReplaceLayersAsTheyShould)
{
    auto* a = load (0, 120.0);
    load (2, 90.0);   // a loaded clip sets the session tempo whatever the other layers hold
    EXPECT_EQ (station->sessionTempo.load(), 90.0);
    EXPECT_EQ (station->processedCommands.load(), 2);

    // A trim of one of two loops leaves tempo and transport alone.
    station->playPosition = 5000;
    auto trimmed = makeLoop (100.0);
    auto* t = trimmed.get();
    ASSERT_TRUE (station->pushClip (LoopStation::replaceAfterTrim, 0, std::move (trimmed)));
    block();
    EXPECT_EQ (published (0), t);
    EXPECT_EQ (station->sessionTempo.load(), 90.0);
    EXPECT_EQ (station->playPosition, 5000);
    EXPECT_FALSE (station->slots[0].midiMode.load());
    station->undo (0);
    block();
    EXPECT_EQ (published (0), a);

    // The trim of the only loop restarts the transport and takes the clip's tempo.
    station->clear (2);
    block();
    auto lone = makeLoop (100.0);
    ASSERT_TRUE (station->pushClip (LoopStation::replaceAfterTrim, 0, std::move (lone)));
    block();
    EXPECT_EQ (station->sessionTempo.load(), 100.0);
    EXPECT_EQ (station->playPosition, 0);

    // Five commands posted between two blocks all apply in the next block, in order.
    const int before = station->processedCommands.load();
    station->undo (0);
    station->clear (1);
    station->undo (0);
    station->clear (0);
    station->undo (0);
    block();
    EXPECT_EQ (station->processedCommands.load(), before + 5);
    EXPECT_NE (published (0), nullptr);
}

TEST_F (LoopStationTest, ResetEmptiesEveryLayerAndReleasesTheSession)
{
    load (0);
    load (1, 90.0);
    ASSERT_TRUE (station->arm (2, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    block();
    station->slots[1].muted = true;
    station->slots[1].gain = 1.3f;
    station->slots[1].midiMode = true;
    station->slots[1].fade = 0.2f;
    station->freezeSynth = true;
    station->playPosition = 12345;

    station->reset();
    block();
    for (auto& s : station->slots)
    {
        EXPECT_EQ (s.clip.load(), nullptr);
        EXPECT_EQ (s.current, nullptr);
        EXPECT_EQ (s.previous, nullptr);
        EXPECT_FALSE (s.muted.load());
        EXPECT_FALSE (s.midiMode.load());
        EXPECT_EQ (s.gain.load(), 0.8f);
        EXPECT_EQ (s.fade, 1.0f);
    }
    EXPECT_EQ (station->captureClip, nullptr);
    EXPECT_EQ (station->armedSlot.load(), -1);
    EXPECT_EQ (station->playPosition, 0);
    EXPECT_FALSE (station->sessionTempoSet.load());
    EXPECT_FALSE (station->playing.load());
    EXPECT_FALSE (station->freezeSynth.load());

    station->service();   // every clip came back through the retire ring
    EXPECT_TRUE (station->fitsMemoryCap (LoopStation::memoryCapBytes / 8));
}

TEST_F (LoopStationTest, LoadClipChecksAClipBeforeTheAudioThreadSeesIt)
{
    using Mutate = void (*) (LoopStation::Clip&);
    const Mutate faults[] = {
        [] (LoopStation::Clip& c) { c.bars = 0; },
        [] (LoopStation::Clip& c) { c.bars = 9; },
        [] (LoopStation::Clip& c) { c.sequenceSteps = -1; },
        [] (LoopStation::Clip& c) { c.sequenceSteps = 33; },
        [] (LoopStation::Clip& c) { c.bpm = 19.0; },
        [] (LoopStation::Clip& c) { c.bpm = 401.0; },
        [] (LoopStation::Clip& c) { c.bpm = std::nan (""); },
        [] (LoopStation::Clip& c) { c.sampleRate = 0.0; },
        [] (LoopStation::Clip& c) { c.audio.setSize (1, 96000); },
        [] (LoopStation::Clip& c) { c.audio.setSize (2, 0); c.length = 0; },
        [] (LoopStation::Clip& c) { c.length = 96001; },
        [] (LoopStation::Clip& c) { c.length = -1; },
        [] (LoopStation::Clip& c) { c.origin = std::nan (""); },
    };
    for (size_t i = 0; i < std::size (faults); ++i)
    {
        auto clip = makeLoop();
        faults[i] (*clip);
        station->statusMessage = {};
        EXPECT_FALSE (station->loadClip (0, std::move (clip))) << i;
        EXPECT_EQ (station->statusMessage, "Could not load this loop: its settings are out of range.");
    }
    EXPECT_FALSE (station->loadClip (4, makeLoop()));
    block();
    EXPECT_EQ (published (0), nullptr);
    EXPECT_EQ (station->processedCommands.load(), 0);
    EXPECT_TRUE (station->fitsMemoryCap (LoopStation::memoryCapBytes / 8));   // all freed again

    auto edge = makeLoop (400.0);
    edge->bars = 8;
    edge->sequenceSteps = 32;
    edge->length = 0;   // the whole buffer is the loop
    EXPECT_TRUE (station->loadClip (0, std::move (edge)));
}

TEST_F (LoopStationTest, EditNoteReplacesTheLayerWithAnEditedCopy)
{
    auto clip = makeLoop();
    const std::uint8_t on[3] = { 0x91, 60, 100 }, off[3] = { 0x81, 60, 0 }, lone[3] = { 0x91, 64, 90 },
                       later[3] = { 0x81, 64, 0 };
    clip->midi.append (1000, on, 3, 1);      // 0
    clip->midi.append (5000, off, 3, 1);     // 1
    clip->midi.append (20000, lone, 3, 1);   // 2: its note-off (3) is not passed to the edit
    clip->midi.append (30000, later, 3, 1);  // 3
    auto* original = clip.get();
    ASSERT_TRUE (station->loadClip (0, std::move (clip)));
    block();

    // Re-pitch and move a note with its note-off; the shift is clamped into the loop.
    station->editNote (0, 0, 1, 200, 95000);
    EXPECT_EQ (station->statusMessage, "MIDI note edited. AUDIO keeps the original recording; UNDO restores the notes.");
    block();
    auto* edited = published (0);
    ASSERT_NE (edited, original);
    EXPECT_TRUE (station->slots[0].midiMode.load());
    EXPECT_EQ (edited->midi[0].data[1], 127);
    EXPECT_EQ (edited->midi[0].time, 95999);
    EXPECT_EQ (edited->midi[1].data[1], 127);
    EXPECT_EQ (edited->midi[1].time, 95999);
    EXPECT_EQ (original->midi[0].data[1], 60);   // the old layer is untouched for UNDO
    EXPECT_EQ (edited->peaks[0].load(), 0.5f);    // the copy's overview is computed from its audio
    EXPECT_EQ (edited->tail.getNumSamples(), 0);

    // A note edited without its note-off gets one at the next event of its old pitch.
    station->editNote (0, 2, -1, 67, 0);
    block();
    auto* closed = published (0);
    ASSERT_EQ (closed->midi.size(), 5);
    EXPECT_EQ (closed->midi[4].time, 30000);
    EXPECT_EQ (std::vector<int> (closed->midi[4].data, closed->midi[4].data + 3), (std::vector<int> { 0x81, 67, 0 }));

    // Deleting marks both events; undo brings the notes back.
    station->editNote (0, 0, 1, -1, 0);
    block();
    EXPECT_EQ (published (0)->midi[0].size, 0);
    EXPECT_EQ (published (0)->midi[1].size, 0);
    station->undo (0);
    block();
    EXPECT_EQ (published (0), closed);

    // Out-of-range notes or an armed capture do nothing.
    const int processed = station->processedCommands.load();
    station->editNote (0, 5, -1, 60, 0);
    station->editNote (0, -1, -1, 60, 0);
    station->editNote (3, 0, -1, 60, 0);
    block();
    EXPECT_EQ (station->processedCommands.load(), processed);
}

TEST_F (LoopStationTest, TheCommandDrainNeverAllocates)
{
    load (0);
    load (1);
    station->service();
    ASSERT_TRUE (station->arm (2, LoopStation::synth, 2, 120.0, -1, 0, true, false));
    station->clear (0);
    station->undo (0);
    station->undo (1);
    station->push (LoopStation::seek, 0, 3.0);
    station->editNote (0, 0, -1, 60, 0);   // no notes: nothing queued
    auto trimmed = makeLoop();
    station->pushClip (LoopStation::replaceAfterTrim, 1, std::move (trimmed));
    station->loadClip (3, makeLoop (90.0));
    station->push (LoopStation::cancelCapture);
    station->push (LoopStation::resetAll);
    station->push (LoopStation::finishCapture);
    station->push (99);

    AllocationCounter::Scope allocations;
    block();
    block();
    EXPECT_EQ (allocations.count(), 0);
}

TEST_F (LoopStationTest, RePreparingRescalesTheTransportAndCancelsTheCapture)
{
    load (0);
    station->playPosition = 96000;
    ASSERT_TRUE (station->arm (1, LoopStation::synth, 1, 120.0, -1, 0, false, false));
    block();
    ASSERT_NE (station->captureClip, nullptr);
    station->tailFold.clip = station->slots[0].current;   // a tail still gathering

    station->prepare (44100.0);
    EXPECT_EQ (station->playPosition, 88200);
    EXPECT_EQ (station->sampleRate.load(), 44100.0);
    EXPECT_EQ (station->captureClip, nullptr);
    EXPECT_EQ (station->armedSlot.load(), -1);
    EXPECT_EQ (station->tailFold.clip, nullptr);
    EXPECT_EQ (station->slots[0].current->sampleRate, 48000.0);   // clips keep their own rate
}

// A placed loop (a trim, a take put into a layer) keeps the one it replaces for UNDO, where a
// loaded one (a session layer) does not.
TEST_F (LoopStationTest, APlacedLoopKeepsTheOldOneForUndo)
{
    auto* first = load (0);
    auto placed = makeLoop (100.0);
    auto* raw = placed.get();
    ASSERT_TRUE (station->placeClip (0, std::move (placed)));
    block();
    EXPECT_EQ (published (0), raw);
    EXPECT_EQ (station->sessionTempo.load(), 100.0);   // the only loop sets the tempo
    station->undo (0);
    block();
    EXPECT_EQ (published (0), first);

    auto bad = makeLoop();
    bad->bars = 9;
    EXPECT_FALSE (station->placeClip (0, std::move (bad)));
    EXPECT_EQ (station->statusMessage, "Could not load this loop: its settings are out of range.");
    EXPECT_FALSE (station->placeClip (4, makeLoop()));
}

// The room the command ring reports is what pushes then find.
TEST_F (LoopStationTest, TheCommandRingReportsItsRoom)
{
    EXPECT_TRUE (station->hasCommandRoom (LoopStation::ringCapacity));
    EXPECT_FALSE (station->hasCommandRoom (LoopStation::ringCapacity + 1));
    for (int i = 0; i < LoopStation::ringCapacity - 2; ++i)
        ASSERT_TRUE (station->push (LoopStation::seek, 0, 0.0));
    EXPECT_TRUE (station->hasCommandRoom (2));
    EXPECT_FALSE (station->hasCommandRoom (3));
    block();
    EXPECT_TRUE (station->hasCommandRoom (LoopStation::ringCapacity));
}
