// Trimming a layer (the new loop's audio, MIDI, bars and tempo) and the note picker's edits.

#include "tests/ui/looper/LooperRig.h"

#include "ui/looper/LayerEdits.h"

using namespace LooperRig;

TEST (LayerEditsGuess, BarsAndTempoFollowTheLength)
{
    struct Case
    {
        double seconds;
        int bars;
        double bpm;
    };
    const Case cases[] = {
        { 2.0, 1, 120.0 }, { 2.4, 1, 100.0 }, { 4.0, 2, 120.0 }, { 6.0, 2, 80.0 },  { 8.0, 4, 120.0 },
        { 9.0, 4, 960.0 / 9.0 }, { 12.0, 4, 80.0 }, { 16.0, 8, 120.0 }, { 20.0, 8, 96.0 },
        // No count between 50 and 200 BPM.
        { 0.5, 4, 120.0 }, { 40.0, 4, 120.0 }, { 0.0, 4, 120.0 }, { std::nan (""), 4, 120.0 },
    };
    for (const auto& c : cases)
    {
        const auto guess = LayerEdits::guessBarsAndTempo (c.seconds);
        EXPECT_EQ (guess.bars, c.bars) << c.seconds;
        EXPECT_NEAR (guess.bpm, c.bpm, 1e-9) << c.seconds;
    }
}

class LayerEditsTest : public StationTest
{
};

TEST_F (LayerEditsTest, AnEndTrimCutsOrLengthensTheLoopWithItsNotes)
{
    // A 4 s loop at 120 BPM (2 bars), a note held across 3 s and one ending at 2 s.
    auto loop = makeLoop (192000, 120.0, 2);
    note (loop->midi, 48000, 60, 100);
    note (loop->midi, 96000, 60, 0);
    note (loop->midi, 120000, 64, 90, 0);
    note (loop->midi, 150000, 64, 0, 0);
    note (loop->midi, 144000, 67, 80);   // exactly at the new end of a 3 s loop: dropped
    LayerEdits::TrimProblem problem;

    // Cut to three quarters: 3 s, guessed as 1 bar at 80 BPM.
    auto cut = LayerEdits::trimmedClip (*loop, 0.0, 0.75, problem);
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (problem, LayerEdits::TrimProblem::none);
    EXPECT_EQ (cut->length, 144000);
    EXPECT_EQ (cut->audio.getNumSamples(), 144000);
    EXPECT_EQ (cut->bars, 1);
    EXPECT_DOUBLE_EQ (cut->bpm, 80.0);
    EXPECT_EQ (cut->origin, 0.0);
    for (int i : { 0, 1000, 143999 })
        EXPECT_EQ (cut->audio.getSample (0, i), loop->audio.getSample (0, i)) << i;

    // The note held across the end is closed on its last sample, with its part; the one at the
    // end is gone; sustain is released on all 16 channels.
    int onsAt144000 = 0, closing64 = 0;
    for (int i = 0; i < cut->midi.size(); ++i)
    {
        const auto& e = cut->midi[i];
        onsAt144000 += e.time == 144000 ? 1 : 0;
        if (e.data[0] == 0x89 && e.data[1] == 64 && e.time == 143999)
        {
            ++closing64;
            EXPECT_EQ (e.part, 0);
        }
    }
    EXPECT_EQ (onsAt144000, 0);
    EXPECT_EQ (closing64, 1);
    EXPECT_EQ (cut->midi.size(), 2 + 1 + 1 + 16);

    // Twice as long: the second half is silent; 8 s are 4 bars at 120.
    auto longer = LayerEdits::trimmedClip (*loop, 0.0, 2.0, problem);
    ASSERT_NE (longer, nullptr);
    EXPECT_EQ (longer->length, 384000);
    EXPECT_EQ (longer->bars, 4);
    EXPECT_DOUBLE_EQ (longer->bpm, 120.0);
    EXPECT_EQ (longer->audio.getMagnitude (192000, 192000), 0.0f);
    EXPECT_EQ (longer->audio.getSample (1, 191999), loop->audio.getSample (1, 191999));
    EXPECT_GT (longer->peaks[0].load(), 0.0f);
    EXPECT_EQ (longer->peaks[511].load(), 0.0f);
}

TEST_F (LayerEditsTest, AStartTrimKeepsAtLeastAShortLoopAndNothingChangesForTooLittle)
{
    auto loop = makeLoop (96000);
    loop->origin = 5000.0;
    note (loop->midi, 90000, 72, 100);
    LayerEdits::TrimProblem problem;

    // The start at 0.9: the rest is 9600 samples, kept; the note moves to the new start.
    auto cut = LayerEdits::trimmedClip (*loop, 0.9, 1.0, problem);
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (cut->length, 9600);
    EXPECT_EQ (cut->audio.getSample (0, 0), loop->audio.getSample (0, 86400));
    EXPECT_EQ (cut->midi[0].time, 90000 - 86400);
    EXPECT_EQ (cut->origin, 0.0);

    // Nothing to do: the same loop, a result under 2048 samples, a start past the end.
    EXPECT_EQ (LayerEdits::trimmedClip (*loop, 0.0, 1.0, problem), nullptr);
    EXPECT_EQ (problem, LayerEdits::TrimProblem::unchanged);
    // At 32 kHz the shortest loop, 0.05 s, is 1600 samples: under the 2048 a trim leaves.
    auto tiny = makeLoop (16000);
    tiny->sampleRate = 32000.0;
    EXPECT_EQ (LayerEdits::trimmedClip (*tiny, 0.9, 1.0, problem), nullptr);
    EXPECT_EQ (problem, LayerEdits::TrimProblem::unchanged);
    // An end below 0.05 s after the start keeps 0.05 s (2400 samples at 48 kHz).
    auto shortest = LayerEdits::trimmedClip (*loop, 0.0, 0.01, problem);
    ASSERT_NE (shortest, nullptr);
    EXPECT_EQ (shortest->length, 2400);

    // A mono loop feeds both channels; a silent one stays silent.
    auto mono = makeLoop (96000);
    mono->audio.setSize (1, 96000, true);
    auto fromMono = LayerEdits::trimmedClip (*mono, 0.5, 1.0, problem);
    ASSERT_NE (fromMono, nullptr);
    EXPECT_EQ (fromMono->audio.getSample (1, 10), mono->audio.getSample (0, 48010));
    auto silent = makeLoop (96000);
    silent->audio.clear();
    auto fromSilent = LayerEdits::trimmedClip (*silent, 0.5, 1.0, problem);
    ASSERT_NE (fromSilent, nullptr);
    EXPECT_EQ (fromSilent->peaks[3].load(), 0.0f);
}

TEST_F (LayerEditsTest, ATrimReplacesTheLayerAndUndoBringsTheOldLoopBack)
{
    auto* original = install (1, makeLoop (192000, 120.0, 2));
    ASSERT_TRUE (LayerEdits::trim (*station, 1, 0.0, 0.5));
    EXPECT_EQ (station->statusMessage, "Loop is now 2.00s. UNDO restores it.");
    block();
    auto* trimmed = layerClip (1);
    ASSERT_NE (trimmed, original);
    EXPECT_EQ (trimmed->loopLength(), 96000);
    EXPECT_DOUBLE_EQ (station->sessionTempo.load(), 120.0);
    station->undo (1);
    block();
    EXPECT_EQ (layerClip (1), original);

    // Ignored: an empty layer, nothing to change, a capture armed.
    station->statusMessage = "before";
    EXPECT_FALSE (LayerEdits::trim (*station, 0, 0.0, 0.5));
    EXPECT_FALSE (LayerEdits::trim (*station, 1, 0.0, 1.0));
    ASSERT_TRUE (station->arm (2, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    station->statusMessage = "before";
    EXPECT_FALSE (LayerEdits::trim (*station, 1, 0.0, 0.5));
    EXPECT_EQ (station->statusMessage, "before");
    station->push (LoopStation::cancelCapture);
    block();

    // A full ring: the old loop stays and the status says why.
    for (int i = 0; i < LoopStation::ringCapacity; ++i)
        ASSERT_TRUE (station->push (LoopStation::seek, 0, 0.0));
    EXPECT_FALSE (LayerEdits::trim (*station, 1, 0.0, 0.5));
    EXPECT_EQ (station->statusMessage, "Please wait for audio to resume.");
    block();
    EXPECT_EQ (layerClip (1), original);
}

TEST_F (LayerEditsTest, TheNotePickerRepitchesOrDeletesTheTappedNote)
{
    auto loop = makeLoop (96000);
    note (loop->midi, 1000, 60, 100);
    note (loop->midi, 9000, 60, 0);
    install (0, std::move (loop));

    // The window's root, with the page inside it.
    juce::Component window, page;
    window.setSize (800, 600);
    window.addAndMakeVisible (page);
    auto pickerIn = [&window] { return window.findChildWithID ("phone-note-picker"); };
    auto press = [&] (const char* id)
    {
        auto* picker = pickerIn();
        ASSERT_NE (picker, nullptr);
        auto* button = dynamic_cast<juce::Button*> (picker->findChildWithID (id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
        pumpMessagesUntil ([&] { return pickerIn() == nullptr; }, 5000);
    };

    // Opened on the note's octave (60 is C4); the fifth button is E4.
    LayerEdits::pickNote (page, *station, 0, 0, 1, 60);
    ASSERT_NE (pickerIn(), nullptr);
    press ("note-4");
    block();
    EXPECT_EQ (layerClip (0)->midi[0].data[1], 64);
    EXPECT_EQ (layerClip (0)->midi[1].data[1], 64);
    EXPECT_EQ (layerClip (0)->midi[0].time, 1000);

    LayerEdits::pickNote (page, *station, 0, 0, 1, 64);
    press ("note-rest");
    block();
    EXPECT_EQ (layerClip (0)->midi[0].size, 0);
    EXPECT_EQ (layerClip (0)->midi[1].size, 0);

    // "Done" changes nothing.
    const int processed = station->processedCommands.load();
    LayerEdits::pickNote (page, *station, 0, 0, 1, 64);
    press ("note-done");
    block();
    EXPECT_EQ (station->processedCommands.load(), processed);
}
