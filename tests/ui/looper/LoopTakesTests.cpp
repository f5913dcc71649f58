// Performance takes from the looper page: the take files' names, the take button through the
// whole instrument (a 24-bit WAV and its MIDI, listened to, sought and looped), the list of takes
// and a layer made from the last take.

#include "tests/ui/looper/LooperRig.h"
#include "tests/ui/pages/ProcessorPageTest.h"

#include "ui/looper/LoopTakes.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace LooperRig;

namespace
{
// Writes a stereo 24-bit WAV of the audio at the rate.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file, unsigned int* bits = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};
    if (bits != nullptr)
        *bits = reader->bitsPerSample;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

const juce::Time noon (2026, 4, 2, 12, 30, 15, 0, true);   // 2026-05-02 12:30:15 local
} // namespace

class LoopTakesTest : public StationTest
{
protected:
    juce::File recordings() const { return LoopStation::recordingsFolder(); }
};

TEST_F (LoopTakesTest, ATakeNeverTakesTheNameOfARecordingOrOfAMidiFile)
{
    const auto first = LoopTakes::newTakeFile (recordings(), "My session", noon);
    EXPECT_EQ (first.getFileName(), "My session - 2026-05-02 12-30-15.wav");

    // A second take in the same second, and a MIDI file left where the third would go.
    first.replaceWithText ("taken");
    const auto second = LoopTakes::newTakeFile (recordings(), "My session", noon);
    EXPECT_EQ (second.getFileName(), "My session - 2026-05-02 12-30-15(2).wav");
    second.withFileExtension (".mid").replaceWithText ("a MIDI file of the user's");
    EXPECT_EQ (LoopTakes::newTakeFile (recordings(), "My session", noon).getFileName(),
               "My session - 2026-05-02 12-30-15(3).wav");

    // A link that points nowhere is a name taken too: the take would be written through it.
    const auto link = recordings().getChildFile ("My session - 2026-05-02 12-30-15(3).wav");
    ASSERT_EQ (::symlink (home.getChildFile ("outside.wav").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (LoopTakes::newTakeFile (recordings(), "My session", noon).getFileName(),
               "My session - 2026-05-02 12-30-15(4).wav");
}

TEST_F (LoopTakesTest, TheListHoldsTheRegularWavFilesByPath)
{
    for (const char* name : { "b.wav", "a.wav", "c.mid", "C.wav" })
        recordings().getChildFile (name).replaceWithText ("x");
    recordings().getChildFile ("folder.wav").createDirectory();
    ::mkfifo (recordings().getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0600);

    juce::StringArray names;
    for (const auto& file : LoopTakes::listTakes())
        names.add (file.getFileName());
    EXPECT_EQ (names.joinIntoString (","), "C.wav,a.wav,b.wav");
}

TEST_F (LoopTakesTest, TheLastTakeLoopsIntoALayerKeepingItsOldLoopForUndo)
{
    // A 3 s take at 44.1 kHz with a note inside the first bar and one after it.
    const double takeRate = 44100.0;
    juce::AudioBuffer<float> audio (2, 3 * 44100);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, 0.5f);
        audio.setSample (1, i, -0.25f);
    }
    const auto take = recordings().getChildFile ("take.wav");
    writeWav (take, audio, takeRate);
    auto midi = std::make_unique<RecordedMidi>();
    note (*midi, 4410, 60, 100);
    note (*midi, 130000, 62, 100);   // beyond one bar at 120 BPM (88200 samples)
    ASSERT_TRUE (midi->write (take.withFileExtension (".mid"), takeRate, 120.0));
    station->lastTakeFile = take;

    auto* old = install (2, makeLoop (96000));
    ASSERT_TRUE (LoopTakes::placeLastTake (*station, 2, 1, 120.0));
    EXPECT_EQ (station->statusMessage, "Take placed in slot 3 (first 1 bars). Press PLAY.");
    block();
    const auto* placed = layerClip (2);
    ASSERT_NE (placed, old);
    EXPECT_EQ (placed->sampleRate, takeRate);
    EXPECT_EQ (placed->audio.getNumSamples(), 88200);
    EXPECT_EQ (placed->length, 0);
    EXPECT_EQ (placed->source, LoopStation::mixWithEnvironment);
    EXPECT_EQ (placed->bars, 1);
    // Faded in and out over 128 samples: gains 0, 1/128 ... and 1 ... 1/128.
    EXPECT_EQ (placed->audio.getSample (0, 0), 0.0f);
    EXPECT_NEAR (placed->audio.getSample (0, 64), 0.25f, 1e-6f);
    EXPECT_NEAR (placed->audio.getSample (1, 40000), -0.25f, 1e-6f);
    EXPECT_NEAR (placed->audio.getSample (0, 88199), 0.5f / 128.0f, 1e-6f);
    // The note inside the bar stays, the later one is emptied, the held one closed at the end.
    int notes = 0, closedAtEnd = 0;
    for (int i = 0; i < placed->midi.size(); ++i)
    {
        const auto& e = placed->midi[i];
        if (e.size == 0)
            continue;
        notes += (e.data[0] & 0xF0) == 0x90 ? 1 : 0;
        closedAtEnd += e.data[0] == 0x80 && e.data[1] == 60 && e.time == 88199 ? 1 : 0;
    }
    EXPECT_EQ (notes, 1);
    EXPECT_EQ (closedAtEnd, 1);

    station->undo (2);
    block();
    EXPECT_EQ (layerClip (2), old);

    // Longer than the take: 2 bars at 60 BPM are 8 s, the rest silent; the fade-out falls there.
    station->reset();
    block();
    ASSERT_TRUE (LoopTakes::placeLastTake (*station, 0, 2, 60.0));
    block();
    const auto* longer = layerClip (0);
    ASSERT_NE (longer, nullptr);
    EXPECT_EQ (longer->audio.getNumSamples(), 8 * 44100);
    EXPECT_NEAR (longer->audio.getSample (0, 3 * 44100 - 1), 0.5f, 1e-6f);
    EXPECT_EQ (longer->audio.getMagnitude (3 * 44100, 5 * 44100), 0.0f);
}

TEST_F (LoopTakesTest, PlacingRefusesWithOneSentenceAndChangesNothing)
{
    const int processed = station->processedCommands.load();

    EXPECT_FALSE (LoopTakes::placeLastTake (*station, 0, 4, 120.0));
    EXPECT_EQ (station->statusMessage, "Record and stop a take first.");
    station->lastTakeFile = recordings();   // a folder
    EXPECT_FALSE (LoopTakes::placeLastTake (*station, 0, 4, 120.0));
    EXPECT_EQ (station->statusMessage, "Record and stop a take first.");

    const auto text = recordings().getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    station->lastTakeFile = text;
    EXPECT_FALSE (LoopTakes::placeLastTake (*station, 0, 4, 120.0));
    EXPECT_EQ (station->statusMessage, "Could not read the last take.");

    // 8 bars at 20 BPM of a 384 kHz take would be 295 MB of loop: over the cap, and never
    // allocated.
    juce::AudioBuffer<float> second (2, 384000);
    second.clear();
    const auto fast = recordings().getChildFile ("fast.wav");
    writeWav (fast, second, 384000.0);
    station->lastTakeFile = fast;
    EXPECT_FALSE (LoopTakes::placeLastTake (*station, 0, 8, 20.0));
    EXPECT_EQ (station->statusMessage, "Loop memory is full. Save a session, then use NEW or shorter loops.");

    // While a capture is armed nothing happens.
    ASSERT_TRUE (station->arm (1, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    station->statusMessage = "armed";
    EXPECT_FALSE (LoopTakes::placeLastTake (*station, 0, 1, 120.0));
    EXPECT_EQ (station->statusMessage, "armed");
    block();
    EXPECT_EQ (layerClip (0), nullptr);
    EXPECT_EQ (station->processedCommands.load(), processed);

    EXPECT_EQ (LoopTakes::placedBars (99), 8);
    EXPECT_EQ (LoopTakes::placedBars (2), 2);
    EXPECT_EQ (LoopTakes::placedBars (0), 1);
}

class TakeThroughInstrument : public ProcessorPageTest
{
protected:
    LoopStation& station() { return p->loopStation; }

    // Renders blocks with the station serviced as the page's timer would, until done() holds.
    bool renderUntil (const std::function<bool()>& done, int maxBlocks = 2000)
    {
        for (int b = 0; b < maxBlocks; ++b)
        {
            host->renderBlock();
            station().service();
            if (done())
                return true;
        }
        return false;
    }
};

TEST_F (TakeThroughInstrument, ATakeRoundTripRecordsListensSeeksAndLoops)
{
    set ("seq_bpm", 120.0f);
    EXPECT_EQ (LoopTakes::pressTakeButton (station(), "Round trip", 120.0, noon), LoopTakes::Press::started);
    EXPECT_EQ (station().statusMessage, "Recording performance to WAV.");
    const auto file = LoopStation::recordingsFolder().getChildFile ("Round trip - 2026-05-02 12-30-15.wav");

    // Two seconds with a note held for one of them.
    host->queue (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 100);
    for (int b = 0; b < 94; ++b)
        host->renderBlock();
    host->queue (juce::MidiMessage::noteOff (1, 69), 0);
    for (int b = 0; b < 94; ++b)
        host->renderBlock();

    EXPECT_EQ (LoopTakes::pressTakeButton (station(), "Round trip", 120.0, noon), LoopTakes::Press::stopping);
    EXPECT_EQ (LoopTakes::pressTakeButton (station(), "Round trip", 120.0, noon), LoopTakes::Press::busy);
    ASSERT_TRUE (renderUntil ([&] { return station().takeState.load() == 0; }));
    EXPECT_EQ (station().statusMessage, "Saved " + file.getFileName());
    EXPECT_EQ (station().lastTakeFile, file);

    // A stereo 24-bit WAV of what played, and the note in its MIDI twin.
    unsigned int bits = 0;
    const auto audio = readWav (file, &bits);
    EXPECT_EQ (bits, 24u);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_GE (audio.getNumSamples(), 188 * 512);
    EXPECT_GT (audio.getMagnitude (0, 2000, 40000), 0.01f);
    auto midi = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (midi->read (file.withFileExtension (".mid"), 48000.0));
    bool found = false;
    for (int i = 0; i < midi->size(); ++i)
        found = found || (((*midi)[i].data[0] & 0xF0) == 0x90 && (*midi)[i].data[1] == 69 && (*midi)[i].data[2] > 0);
    EXPECT_TRUE (found);

    // Listen from a second in: the instrument's output becomes the take's audio.
    ASSERT_TRUE (station().listen (file, false));
    station().seekListen (1.0);
    ASSERT_TRUE (station().listen (file, true));
    EXPECT_NEAR (station().listenPositionSeconds(), 1.0, 0.05);
    EXPECT_TRUE (pumpMessagesUntil ([&] { host->renderBlock(); return station().listenPositionSeconds() > 1.2; }, 5000));
    station().stopListening();

    // Loop its first bar into layer 1: one bar at 120 BPM.
    ASSERT_TRUE (LoopTakes::placeLastTake (station(), 0, 1, 120.0));
    ASSERT_TRUE (renderUntil ([&] { return station().slots[0].clip.load() != nullptr; }));
    const auto* layer = station().slots[0].clip.load();
    EXPECT_EQ (layer->audio.getNumSamples(), 96000);
    EXPECT_EQ (layer->audio.getSample (0, 20000), audio.getSample (0, 20000));
    bool noteInLayer = false;
    for (int i = 0; i < layer->midi.size(); ++i)
        noteInLayer = noteInLayer || ((layer->midi[i].data[0] & 0xF0) == 0x90 && layer->midi[i].data[1] == 69);
    EXPECT_TRUE (noteInLayer);
}
