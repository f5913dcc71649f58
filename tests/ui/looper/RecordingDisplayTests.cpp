// The waveform-and-notes display: what it shows for each state of the looper, its note rows and
// pairing, its gestures (seek, trim handles, note moves, deletes and taps), the last take drawn
// from its files, and screenshots by day and by night.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/looper/LooperRig.h"

#include "ui/looper/RecordingDisplay.h"
#include "ui/theme/MorvanelLookAndFeel.h"

using namespace LooperRig;
using Lf = MorvanelLookAndFeel;

namespace
{
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged,
                        juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
             downAt, now, 1, dragged };
}

// The display at the looper page's size, over a station of its own.
class RecordingDisplayTest : public StationTest
{
protected:
    void SetUp() override
    {
        StationTest::SetUp();
        Lf::setNight (false);
        display = std::make_unique<RecordingDisplay> (*station);
        display->setBounds (0, 0, 708, 560);
        display->onNoteEdit = [this] (int on, int off, int pitch, long long shift)
        { edits.add (juce::String (on) + " " + juce::String (off) + " " + juce::String (pitch) + " " + juce::String (shift)); };
        display->onNoteTap = [this] (int on, int off, int pitch)
        { taps.add (juce::String (on) + " " + juce::String (off) + " " + juce::String (pitch)); };
        display->onTrim = [this] (double s, double e) { trims.add (juce::String (s, 4) + " " + juce::String (e, 4)); };
        display->onListen = [this] { ++listens; };
    }

    void TearDown() override
    {
        display.reset();
        Lf::setNight (false);
        StationTest::TearDown();
    }

    juce::Image paint() { return ImageProbe::render (*display); }

    // A press, a drag through `to` and a release there.
    void dragFromTo (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        display->mouseDown (mouse (*display, from, from, false, mods));
        display->mouseDrag (mouse (*display, to, from, true, mods));
        paint();
        display->mouseUp (mouse (*display, to, from, true, mods));
    }

    void click (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        display->mouseDown (mouse (*display, at, at, false, mods));
        display->mouseUp (mouse (*display, at, at, false, mods));
    }

    // A 4 s loop at 120 BPM (2 bars) with three synth notes and a drum hit; the audio sounds
    // like them (decaying tones from each note-on) when `sounding`.
    LoopStation::Clip* noteLoop (int layer = 0, bool sounding = false)
    {
        auto clip = makeLoop (192000, 120.0, 2);
        clip->length = 192000;
        if (sounding)
        {
            clip->audio.clear();
            for (const auto& [at, hz] : { std::pair (12000, 262.0), std::pair (48000, 330.0), std::pair (100000, 392.0),
                                         std::pair (120000, 82.0) })
                for (int i = at; i < 192000; ++i)
                {
                    const double t = (i - at) / rate;
                    const auto v = (float) (0.7 * std::exp (-3.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
                    clip->audio.addSample (0, i, v);
                    clip->audio.addSample (1, i, 0.8f * v);
                }
            clip->computePeaks();
        }
        note (clip->midi, 12000, 60, 100);    // 0
        note (clip->midi, 36000, 60, 0);      // 1
        note (clip->midi, 48000, 64, 90);     // 2
        note (clip->midi, 96000, 64, 0);      // 3
        note (clip->midi, 100000, 67, 80);    // 4: held to the end
        note (clip->midi, 120000, 40, 110, 0);// 5: a drum hit
        note (clip->midi, 124000, 40, 0, 0);  // 6
        return install (layer, std::move (clip));
    }

    const RecordingDisplay::Hit* hitFor (int onIndex) const
    {
        for (const auto& h : display->hits)
            if (h.onIndex == onIndex)
                return &h;
        return nullptr;
    }

    std::unique_ptr<RecordingDisplay> display;
    juce::StringArray edits, taps, trims;
    int listens = 0;
};
} // namespace

TEST (RecordingDisplayTime, TimeTextIsMinutesAndTwoDigitSeconds)
{
    EXPECT_EQ (RecordingDisplay::timeText (-5.0), "0:00");
    EXPECT_EQ (RecordingDisplay::timeText (61.9), "1:01");
    EXPECT_EQ (RecordingDisplay::timeText (3600.0), "60:00");
    EXPECT_EQ (RecordingDisplay::timeText (std::nan ("")), "0:00");
}

TEST_F (RecordingDisplayTest, TheHeaderFollowsWhatTheLooperDoes)
{
    EXPECT_EQ (display->headerText(), "LAYER 1 EMPTY / 4 bars / ready to record");
    display->bars = 99;
    display->slot = 2;
    EXPECT_EQ (display->headerText(), "LAYER 3 EMPTY / free length / ready to record");

    noteLoop (2);
    EXPECT_EQ (display->headerText(), "LAYER 3 / AUDIO / drag wave to seek");
    station->slots[2].midiMode.store (true);
    EXPECT_EQ (display->headerText(), "LAYER 3 / MIDI / drag wave to seek");

    // A free capture waits for the first note of its source, then records.
    ASSERT_TRUE (station->armFree (1, LoopStation::synth));
    block();
    EXPECT_EQ (display->headerText(), "WAITING / play the synth to start");
    station->push (LoopStation::cancelCapture);
    block();

    // A bar-synced capture with count-in on a running transport: one bar to go.
    station->playing.store (true);
    ASSERT_TRUE (station->arm (1, LoopStation::drums, 1, 120.0, -1, 0, true, false));
    block();
    EXPECT_GT (station->countInBeats.load(), 0);
    EXPECT_EQ (display->headerText(), "GET READY / recording starts on the bar");
    station->push (LoopStation::cancelCapture);
    block();

    // The take view without a take file shows the last take's state.
    display->showTake = true;
    EXPECT_EQ (display->headerText(), "AUDIO + MIDI / record a take or a loop");

    const auto take = LoopStation::recordingsFolder().getChildFile ("take.wav");
    ASSERT_TRUE (station->startTake (take, 120.0));
    EXPECT_EQ (display->headerText(), "STARTING / waiting for audio");
    block();
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    for (int b = 0; b < 100; ++b)
        station->feedTake (out, 512);
    EXPECT_EQ (display->headerText(), "REC 0:01 / AUDIO + MIDI");
    station->stopTake();
    block();
    station->service();
    EXPECT_TRUE (station->lastTakeFile.existsAsFile());
    EXPECT_TRUE (display->headerText().startsWith ("TAKE 0:00 / "));
    EXPECT_TRUE (display->headerText().endsWith (" / drag waveform to seek"));
}

TEST_F (RecordingDisplayTest, NoteRowsFollowTheNotesAndNotesPairWithWhatEndsThem)
{
    // No notes: rows 46 to 74; the message of an empty layer.
    paint();
    EXPECT_EQ (display->topPitch, 74);
    EXPECT_FLOAT_EQ (display->rowHeight, display->notesArea.getHeight() / 29.0f);
    EXPECT_TRUE (display->hits.empty());

    // One note 60: rows 58 to 70.
    auto one = makeLoop (96000);
    note (one->midi, 0, 60, 100);
    install (1, std::move (one));
    display->slot = 1;
    paint();
    EXPECT_EQ (display->topPitch, 70);
    EXPECT_FLOAT_EQ (display->rowHeight, display->notesArea.getHeight() / 13.0f);
    ASSERT_EQ (display->hits.size(), 1u);
    EXPECT_EQ (display->hits[0].offIndex, -1);                    // held to the end of the view
    EXPECT_NEAR (display->hits[0].rect.getRight(), display->notesArea.getRight(), 0.01f);

    // A note at 0 brings the lowest row down to 0; a repeated note-on ends the first note with no
    // note-off of its own; a velocity-0 note-on is a note-off; a note past the loop is not drawn.
    auto clip = makeLoop (96000);
    note (clip->midi, 1000, 0, 100);       // 0
    note (clip->midi, 2000, 50, 100);      // 1
    note (clip->midi, 3000, 50, 100);      // 2: ends 1
    const std::uint8_t zeroVelocity[3] = { 0x90, 50, 0 };
    clip->midi.append (4000, zeroVelocity, 3, 1);   // 3: ends 2
    note (clip->midi, 96000, 70, 100);     // 4: at the loop's end
    install (2, std::move (clip));
    display->slot = 2;
    paint();
    EXPECT_EQ (display->topPitch, 72);   // the highest note-on, 70, drawn or not, plus 2
    ASSERT_NE (hitFor (1), nullptr);
    EXPECT_EQ (hitFor (1)->offIndex, -1);
    ASSERT_NE (hitFor (2), nullptr);
    EXPECT_EQ (hitFor (2)->offIndex, 3);
    EXPECT_EQ (hitFor (4), nullptr);
    ASSERT_NE (hitFor (0), nullptr);
    EXPECT_NEAR (hitFor (0)->rect.getY(), display->notesArea.getY() + (display->topPitch - 0) * display->rowHeight, 0.01f);
}

TEST_F (RecordingDisplayTest, DraggingTheWaveSeeksTheLayerWithinItsCycle)
{
    noteLoop();   // 8 beats, origin 0
    paint();
    ASSERT_TRUE (display->waveSeekable);
    const auto wave = display->waveArea;

    // From a position in the second cycle, a press at a quarter of the wave lands on a quarter of
    // that cycle; the right edge stays inside it.
    station->positionBeats.store (10.0);
    click ({ wave.getX() + wave.getWidth() * 0.25f, wave.getCentreY() });
    block();
    EXPECT_NEAR (station->positionBeats.load(), 8.0 + 2.0, 1e-6);
    station->positionBeats.store (10.0);
    display->seek (wave.getRight() + 50.0f);
    block();
    EXPECT_NEAR (station->positionBeats.load(), 8.0 + 0.999999 * 8.0, 1e-4);

    // An empty layer seeks only with a session tempo, within its bars (a free length: 8).
    station->reset();
    block();
    display->slot = 3;
    paint();
    EXPECT_FALSE (display->waveSeekable);
    station->sessionTempoSet.store (true);
    display->bars = 99;
    paint();
    ASSERT_TRUE (display->waveSeekable);
    station->positionBeats.store (0.0);
    display->seek (wave.getX() + wave.getWidth() * 0.5f);
    block();
    EXPECT_NEAR (station->positionBeats.load(), 16.0, 1e-6);

    // A full ring says so and moves nothing.
    for (int i = 0; i < LoopStation::ringCapacity; ++i)
        ASSERT_TRUE (station->push (LoopStation::seek, 0, 1.0));
    station->statusMessage = {};
    display->seek (wave.getX());
    EXPECT_EQ (station->statusMessage, "Please wait for audio to resume.");
}

TEST_F (RecordingDisplayTest, TheHandlesProposeTrimsAndNothingForTinyMoves)
{
    noteLoop();
    paint();
    const auto wave = display->waveArea;
    ASSERT_FALSE (display->startHandle.isEmpty());
    EXPECT_EQ (display->endHandle.getRight(), wave.getRight());

    const float y = wave.getCentreY();
    dragFromTo ({ display->endHandle.getCentreX(), y }, { wave.getX() + 2.0f * wave.getWidth(), y });
    dragFromTo ({ display->endHandle.getCentreX(), y }, { wave.getX() + 0.5f * wave.getWidth(), y });
    dragFromTo ({ display->endHandle.getCentreX(), y }, { wave.getX() + 0.01f * wave.getWidth(), y });
    dragFromTo ({ display->endHandle.getCentreX(), y }, { wave.getX() + 9.0f * wave.getWidth(), y });
    dragFromTo ({ display->endHandle.getCentreX(), y }, { wave.getRight() - 1.0f, y });   // within 0.4 %
    dragFromTo ({ display->startHandle.getX() - 6.0f, y }, { wave.getX() + 0.95f * wave.getWidth(), y });
    dragFromTo ({ display->startHandle.getCentreX(), y }, { wave.getX() + 1.0f, y });    // within 0.4 %
    EXPECT_EQ (trims.joinIntoString (", "), "0.0000 2.0000, 0.0000 0.5000, 0.0000 0.0500, 0.0000 3.0000, 0.9000 1.0000");
    EXPECT_EQ (display->handleDrag, 0);
}

TEST_F (RecordingDisplayTest, NotesMoveSnappedAreDeletedAndTapped)
{
    noteLoop();
    paint();
    ASSERT_TRUE (display->notesEditable);
    const auto* note2 = hitFor (2);   // 64 at 48000 (one beat in), ended by event 3
    ASSERT_NE (note2, nullptr);
    const auto start = note2->rect.getCentre();
    const float px = display->notesArea.getWidth() / 192000.0f;   // pixels per sample

    // Right one sixteenth and a bit (snapped back onto the grid), two rows up.
    dragFromTo (start, start + juce::Point<float> (6500.0f * px, -2.0f * display->rowHeight));
    // Free positioning: the exact shift.
    display->snap = false;
    paint();
    dragFromTo (start, start + juce::Point<float> (6500.0f * px, 0.0f));
    display->snap = true;
    // Out of the note area: delete; a right-click: delete at once (and no picker for the note it
    // deleted); a click: tap.
    paint();
    dragFromTo (start, { start.x, display->notesArea.getBottom() + 20.0f });
    click (start, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    click (start);

    ASSERT_EQ (edits.size(), 4);
    EXPECT_EQ (edits[0], "2 3 66 6000");
    const auto freeShift = edits[1].fromLastOccurrenceOf (" ", false, false).getLargeIntValue();
    EXPECT_NEAR ((double) freeShift, 6500.0, 1.0 / px);
    EXPECT_TRUE (edits[1].startsWith ("2 3 64 "));
    EXPECT_EQ (edits[2], "2 3 -1 0");
    EXPECT_EQ (edits[3], "2 3 -1 0");
    EXPECT_EQ (taps.joinIntoString (", "), "2 3 64");

    // A note held to the end has no note-off; nothing is editable while a capture is armed.
    ASSERT_NE (hitFor (4), nullptr);
    EXPECT_EQ (hitFor (4)->offIndex, -1);
    ASSERT_TRUE (station->arm (1, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    block();
    paint();
    EXPECT_FALSE (display->notesEditable);
    EXPECT_TRUE (display->startHandle.isEmpty());
    click (start);
    EXPECT_EQ (taps.size(), 1);
}

TEST_F (RecordingDisplayTest, TheLastTakeShowsItsWaveAndNotesAndASeekListens)
{
    // Two seconds of a take at 48 kHz: a loud first half, and a note in its MIDI twin.
    const auto take = LoopStation::recordingsFolder().getChildFile ("shown.wav");
    {
        juce::AudioBuffer<float> audio (2, 96000);
        audio.clear();
        for (int i = 0; i < 48000; ++i)
            audio.setSample (0, i, 0.8f * (float) std::sin (i * 0.05));
        auto stream = std::make_unique<juce::FileOutputStream> (take);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, 96000);
    }
    auto midi = std::make_unique<RecordedMidi>();
    note (*midi, 24000, 72, 100);
    note (*midi, 72000, 72, 0);
    ASSERT_TRUE (midi->write (take.withFileExtension (".mid"), 48000.0, 120.0));
    station->lastTakeFile = take;
    display->showTake = true;

    paint();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return display->thumbnail.isFullyLoaded(); }, 5000));
    const auto image = paint();
    ImageProbe::saveArtifact (image, "recording-display-take-day");
    EXPECT_TRUE (display->takeShown);
    EXPECT_EQ (display->headerText(), "TAKE 0:00 / 0:02 / drag waveform to seek");
    ASSERT_EQ (display->hits.size(), 1u);
    EXPECT_NEAR (display->hits[0].rect.getX(), display->notesArea.getX() + 0.25f * display->notesArea.getWidth(), 0.5f);
    EXPECT_FALSE (display->notesEditable);

    // The wave: ink in the loud half, none in the silent half but the centre line.
    const auto wave = display->waveArea.toNearestInt();
    const auto teal = Lf::palette().tealLight;
    const auto firstHalf = wave.withWidth (wave.getWidth() / 2).reduced (2);
    const auto secondHalf = wave.withLeft (wave.getCentreX() + 4).reduced (2);
    EXPECT_GT (ImageProbe::countNear (image, firstHalf, teal, 12), firstHalf.getWidth() * 10);
    EXPECT_LE (ImageProbe::countNear (image, secondHalf, teal, 12), secondHalf.getWidth());   // a flat line

    // A seek loads the take, moves the listen-back there and tells the page.
    display->seek (display->waveArea.getX() + 0.75f * display->waveArea.getWidth());
    EXPECT_EQ (station->listenedFile(), take);
    EXPECT_NEAR (station->listenPositionSeconds(), 1.5, 0.01);
    EXPECT_EQ (listens, 1);
    EXPECT_EQ (display->headerText(), "TAKE 0:01 / 0:02 / drag waveform to seek");
}

TEST_F (RecordingDisplayTest, ScreenshotsByDayAndByNight)
{
    // A loop with its wave, notes, playhead and handles; a handle dragged past the end; a note
    // being dragged.
    noteLoop (0, true);
    station->positionBeats.store (3.0);
    for (const bool night : { false, true })
    {
        Lf::setNight (night);
        const juce::String ink = night ? "night" : "day";
        const auto shot = paint();
        ImageProbe::saveArtifact (shot, "recording-display-" + ink);

        // The playhead at 3 of 8 beats, in the accent colour; the handles in ink.
        const float x = display->notesArea.getX() + 0.375f * display->notesArea.getWidth();
        const auto playhead = juce::Rectangle<float> (x, display->notesArea.getCentreY(), 2.0f, 4.0f).toNearestInt();
        EXPECT_LE (ImageProbe::closestTo (shot, playhead, Lf::palette().accent), 8);
        const auto teal = Lf::palette().teal;
        ASSERT_NE (hitFor (2), nullptr);
        EXPECT_GT (ImageProbe::countNear (shot, hitFor (2)->rect.reduced (1.0f).toNearestInt(), teal, 10), 20);
        ASSERT_NE (hitFor (5), nullptr);
        EXPECT_GT (ImageProbe::countNear (shot, hitFor (5)->rect.reduced (1.0f).toNearestInt(), Lf::palette().gold, 10), 4);

        const auto y = display->waveArea.getCentreY();
        display->mouseDown (mouse (*display, { display->endHandle.getCentreX(), y }, { display->endHandle.getCentreX(), y }, false));
        display->mouseDrag (mouse (*display, { display->waveArea.getRight() - 120.0f, y }, { display->endHandle.getCentreX(), y }, true));
        ImageProbe::saveArtifact (paint(), "recording-display-trim-" + ink);
        display->mouseUp (mouse (*display, { display->waveArea.getRight() - 120.0f, y }, { display->endHandle.getCentreX(), y }, true));

        paint();
        const auto from = hitFor (2)->rect.getCentre();
        display->mouseDown (mouse (*display, from, from, false));
        display->mouseDrag (mouse (*display, from + juce::Point<float> (60.0f, -40.0f), from, true));
        ImageProbe::saveArtifact (paint(), "recording-display-note-drag-" + ink);
        display->mouseUp (mouse (*display, from, from, false));
    }
}
