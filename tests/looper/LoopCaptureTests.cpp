#include "tests/common/AllocationCounter.h"
#include "tests/looper/LoopCaptureRig.h"

namespace
{
using LoopCaptureTest = LoopRigTest;
} // namespace

TEST_F (LoopCaptureTest, ABarSyncedCaptureStartsOnTheNextBarLineAndHoldsExactlyOneBar)
{
    // 1 bar at 120 BPM and 48 kHz is 96000 samples; the sequencer at beat 1.5 puts the transport
    // at 36000, so the capture waits three beats for the bar line at 96000.
    struct Case { int source; bool fadesOut; };
    for (const auto c : { Case { LoopStation::drums, true }, Case { LoopStation::synth, false } })
    {
        SCOPED_TRACE (c.source);
        restart();
        sequencerBeats = 1.5;
        sequencerRunning = true;
        ASSERT_TRUE (station->arm (0, c.source, 1, 120.0, -1, 0, false, false));
        block();
        EXPECT_EQ (station->captureStartPublished.load(), 96000);
        EXPECT_EQ (station->countInBeats.load(), 3);

        juce::int64 completedIn = -1;
        while (published (0) == nullptr && station->playPosition < 400000)
        {
            const auto start = station->playPosition;
            block();
            if (published (0) != nullptr)
                completedIn = start;
        }
        // It completes on its last sample, 191999, the one before the next bar line.
        ASSERT_GE (completedIn, 0);
        EXPECT_LE (completedIn, 191999);
        EXPECT_GT (completedIn + blockSize, 191999);

        const auto* clip = published (0);
        EXPECT_EQ (station->capturedSamples, 96000);
        EXPECT_EQ (clip->loopLength(), 96000);
        EXPECT_EQ (clip->origin, 96000.0);
        EXPECT_EQ (station->armedSlot.load(), -1);
        EXPECT_EQ (station->captureProgress.load(), 1.0f);
        EXPECT_EQ (station->captureStartPublished.load(), 0);
        EXPECT_EQ (clip->hasTail, ! c.fadesOut);

        // Fade-in over min(96000 / 8, 128) = 128 samples: factors 0, 1/128 .. 127/128.
        for (int k : { 0, 1, 64, 127, 128, 50000, 95871 })
        {
            const float fade = k < 128 ? (float) k / 128.0f : 1.0f;
            EXPECT_NEAR (clip->audio.getSample (0, k), ramp (96000 + k) * fade, 1.0e-6f) << k;
            EXPECT_NEAR (clip->audio.getSample (1, k), -ramp (96000 + k) * fade, 1.0e-6f) << k;
        }
        // The drums loop fades out over its last 128 samples (1 down to 1/128); synth doesn't.
        for (int k : { 0, 1, 127 })
        {
            const float fade = c.fadesOut ? 1.0f - (float) k / 128.0f : 1.0f;
            EXPECT_NEAR (clip->audio.getSample (0, 95872 + k), ramp (95872 + 96000 + k) * fade, 1.0e-6f) << k;
        }
        // The live part the loop now plays is frozen.
        EXPECT_EQ (station->freezeDrums.load(), c.source == LoopStation::drums);
        EXPECT_EQ (station->freezeSynth.load(), c.source == LoopStation::synth);
    }
}

TEST_F (LoopCaptureTest, AFreeCaptureFindsItsBarsAndTempoAndLoopsFromItsHead)
{
    struct Case
    {
        double seconds;
        int bars;
        double bpm;
        int length;
    };
    const Case cases[] = {
        { 2.0, 1, 120.0, 96000 },    // 120 (score 18) beats 240 and up (out of range)
        { 8.0, 4, 120.0, 384000 },   // 60 (58) loses to 120 at 4 bars (10)
        { 6.0, 2, 80.0, 288000 },    // 80 (38) beats 160 at 4 bars (50)
        { 1.0, 4, 120.0, 384000 },   // no tempo fits: 4 bars at 120, the sound at their start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        restart();
        // Below the threshold nothing starts; the sound starts off the block grid.
        const juce::int64 soundStart = 10000 + 37;
        signal = [=] (juce::int64 t) { return t < soundStart ? 0.005f : ramp (t); };
        ASSERT_TRUE (station->armFree (0, LoopStation::synth));
        runUntil (soundStart);
        EXPECT_EQ (station->capturedSamples, 0);

        const auto captured = (juce::int64) std::llround (c.seconds * rate);
        runUntil (soundStart + captured - 1);
        station->push (LoopStation::finishCapture);
        block();   // the finish takes the next sample, the capture's last

        const auto* clip = published (0);
        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (station->capturedSamples, captured);
        EXPECT_EQ (clip->origin, (double) soundStart);
        EXPECT_EQ (clip->bars, c.bars);
        EXPECT_NEAR (clip->bpm, c.bpm, 1.0e-9);
        EXPECT_EQ (clip->length, c.length);
        EXPECT_NEAR (station->sessionTempo.load(), c.bpm, 1.0e-9);
        EXPECT_TRUE (station->sessionTempoSet.load());

        // Right after the capture's last sample a fitted loop starts again from its head; the
        // four bars of a short sound go on into their silence.
        const int afterEnd = (int) (soundStart + captured - (station->playPosition - blockSize));
        EXPECT_EQ (afterEnd, 1);
        for (int i = afterEnd; i < blockSize; ++i)
        {
            const int index = c.length == captured ? i - afterEnd : (int) captured + i - afterEnd;
            EXPECT_NEAR (output.getSample (0, i), clip->audio.getSample (0, index) * 0.8f, 1.0e-5f) << i;
        }

        // The overview was binned over 30 s until service() recomputes it over the loop, which
        // it may do once the audio thread no longer writes the loop: after the synth's tail
        // has been folded into its head.
        if (c.length == captured)
        {
            EXPECT_EQ (clip->peaks[511].load(), 0.0f);
            station->service();
            EXPECT_EQ (clip->peaks[511].load(), 0.0f);
            for (int b = 0; b < 2000 && station->tailFold.clip != nullptr; ++b)
                block();
            EXPECT_EQ (station->tailFold.clip, nullptr);
            station->service();
            EXPECT_GT (clip->peaks[511].load(), 0.2f);
        }
    }
}

TEST_F (LoopCaptureTest, AFreeCaptureBesideOtherLoopsSnapsToTheBarGridAndFadesAtItsLoopEnd)
{
    load (1);   // 120 BPM: bars of 96000 samples
    station->slots[1].muted.store (true);

    // Starts 4000 samples after bar 1 and lasts 1.4 bars: 1 bar from the bar line at 96000.
    const juce::int64 soundStart = 100000;
    const juce::int64 captured = 134400;
    signal = [=] (juce::int64 t) { return t < soundStart ? 0.0f : ramp (t); };
    ASSERT_TRUE (station->armFree (0, LoopStation::drums));
    runUntil (soundStart + captured - 1);
    station->push (LoopStation::finishCapture);
    block();

    const auto* clip = published (0);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->bars, 1);
    EXPECT_EQ (clip->bpm, 120.0);
    EXPECT_EQ (clip->length, 96000);
    EXPECT_EQ (clip->origin, 96000.0);
    EXPECT_EQ (station->sessionTempo.load(), 120.0);
    // The fade-out sits where the loop wraps, not at the end of what was captured.
    EXPECT_NEAR (clip->audio.getSample (0, 95999), ramp (soundStart + 95999) / 128.0f, 1.0e-6f);
    EXPECT_NEAR (clip->audio.getSample (0, 95872), ramp (soundStart + 95872), 1.0e-6f);
}

TEST_F (LoopCaptureTest, AFreeCaptureThatNeverHearsASoundIsCancelledByItsFinish)
{
    signal = [] (juce::int64) { return 0.01f; };   // at, not above, the threshold
    auto* old = load (0);
    ASSERT_TRUE (station->armFree (0, LoopStation::synth));
    runUntil (20000);
    station->push (LoopStation::finishCapture);
    block();
    EXPECT_EQ (station->captureClip, nullptr);
    EXPECT_EQ (published (0), old);
    EXPECT_EQ (station->armedSlot.load(), -1);
}

TEST_F (LoopCaptureTest, CaptureMidiRecordsNotesFromTheCaptureStartInsideTheLoop)
{
    // A note held before the capture, a note during it, drum hits; a first-note capture starts
    // at the note's sample.
    signal = [] (juce::int64) { return 0.0f; };
    noteOn (synthMidi, 3, 48, 64);   // held before the capture is armed
    block();
    ASSERT_TRUE (station->arm (0, LoopStation::mixWithoutEnvironment, 1, 120.0, -1, 0, false, true));
    block();
    runUntil (5120);
    noteOn (synthMidi, 100, 60, 100);
    noteOn (drumMidi, 100, 36, 127, 10);
    block();
    EXPECT_EQ (station->captureStartPublished.load(), 5220);
    runUntil (5220 + 95500);
    noteOn (drumMidi, 20, 38, 90, 10);   // 10 ms (480 samples) before the loop's end
    block();
    runUntil (5220 + 96000);

    const auto* clip = published (0);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->origin, 5220.0);
    const auto& midi = clip->midi;
    ASSERT_GE (midi.size(), 6);
    struct Expected { juce::int64 time; std::uint8_t status, note, velocity, part; };
    const Expected expected[] = {
        { 0, 0x90, 48, 64, 1 },                 // the held note, at the loop's start
        { 0, 0x90, 60, 100, 1 },
        { 0, 0x99, 36, 127, 0 },
        { 3840, 0x89, 36, 0, 0 },               // 80 ms later
        { 95520, 0x99, 38, 90, 0 },
        { 95999, 0x89, 38, 0, 0 },              // clamped to the loop's last sample
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (midi[i].time, expected[i].time);
        EXPECT_EQ (midi[i].data[0], expected[i].status);
        EXPECT_EQ (midi[i].data[1], expected[i].note);
        EXPECT_EQ (midi[i].data[2], expected[i].velocity);
        EXPECT_EQ (midi[i].part, expected[i].part);
    }
    // The capture's close ends the two synth notes still held at the last sample.
    int closing = 0;
    for (int i = 6; i < midi.size(); ++i)
        closing += (midi[i].data[0] == 0x80 && midi[i].time == 95999) ? 1 : 0;
    EXPECT_EQ (closing, 2);
}

TEST_F (LoopCaptureTest, ASynthLoopFoldsItsTailIntoItsHead)
{
    signal = [] (juce::int64) { return 0.5f; };
    ASSERT_TRUE (station->arm (0, LoopStation::synth, 1, 120.0, -1, 0, false, false));
    runUntil (96000);
    const auto* clip = published (0);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (station->captureBusSource(), LoopStation::synth);   // the tail still listens
    EXPECT_EQ (station->tailFold.capacity, 48000);                 // half the loop

    // 48000 samples gathered (fade over the last 24000), then folded 16384 per block.
    runUntil (96000 + 48000);
    for (int b = 0; b < 4; ++b)
        block();
    EXPECT_EQ (station->tailFold.clip, nullptr);
    EXPECT_EQ (station->captureBusSource(), -1);
    EXPECT_NEAR (clip->audio.getSample (0, 200), 1.0f, 1.0e-6f);
    EXPECT_NEAR (clip->audio.getSample (0, 24000), 1.0f, 1.0e-6f);
    EXPECT_NEAR (clip->audio.getSample (0, 36000), 0.5f + 0.5f * 0.5f, 1.0e-4f);
    EXPECT_NEAR (clip->audio.getSample (0, 47999), 0.5f, 1.0e-4f);
    EXPECT_NEAR (clip->audio.getSample (1, 60000), -0.5f, 1.0e-6f);
    EXPECT_TRUE (clip->overviewStale.load());
    station->service();
    EXPECT_NEAR (clip->peaks[0].load(), 1.0f, 1.0e-6f);

    // A new note of the synth part ends a gathering tail with a 0.3 s fade.
    restart();
    ASSERT_TRUE (station->arm (0, LoopStation::synth, 1, 120.0, -1, 0, false, false));
    runUntil (96000 + 20000);
    noteOn (synthMidi, 0, 60, 100);
    block();
    EXPECT_EQ (station->tailFold.written, 20000);
    EXPECT_EQ (station->tailFold.fadeLength, 10000);   // min(14400, 20000 / 2)
}

TEST_F (LoopCaptureTest, AnEightBarCaptureAtTwentyBpmStaysInRange)
{
    // 8 bars at 20 BPM and 48 kHz: 4,608,000 samples; bin index n * 512 overflows an int.
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 8, 20.0, -1, 0, false, false));
    runUntil (4608000);
    const auto* clip = published (0);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (station->capturedSamples, 4608000);
    for (int bin : { 0, 255, 511 })
        EXPECT_GT (clip->peaks[bin].load(), 0.2f) << bin;

    // It plays back over its wrap many times at an uneven read speed without leaving its audio.
    station->sessionTempo.store (21.7);
    runUntil (4608000 * 3);
    EXPECT_TRUE (std::isfinite (output.getSample (0, 0)));
}

TEST_F (LoopCaptureTest, TheLooperNeverAllocatesOnTheAudioThread)
{
    load (1);
    load (2);
    auto* midiLayer = load (3);
    const std::uint8_t on[3] = { 0x90, 60, 100 }, hit[3] = { 0x99, 36, 100 };
    midiLayer->midi.append (100, on, 3, 1);
    midiLayer->midi.append (200, hit, 3, 0);
    station->slots[3].midiMode.store (true);
    ASSERT_TRUE (station->startTake (LoopStation::recordingsFolder().getChildFile ("alloc.wav"), 120.0));
    ASSERT_TRUE (station->arm (0, LoopStation::synth, 1, 120.0, -1, 0, false, false));

    AllocationCounter::Scope allocations;
    for (int b = 0; b < 600; ++b)   // capture, completion, tail and fold
    {
        if (b % 7 == 0)
        {
            noteOn (synthMidi, 5, 64, 90);
            noteOn (drumMidi, 9, 38, 90, 10);
        }
        block();
        station->feedTake (output, blockSize);
    }
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_NE (published (0), nullptr);
}
