#include "tests/common/AllocationCounter.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/SyscallSteps.h"
#include "tests/common/TestEnvironment.h"

#include "looper/LoopStation.h"
#include "looper/TakeMend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

class LoopStationTakeTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        station = std::make_unique<LoopStation>();
        station->prepare (rate);
        output.setSize (2, blockSize);
    }

    void TearDown() override
    {
        station.reset();
        TempHomeTest::TearDown();
    }

    juce::File takeFile (const char* name = "take 1.wav") const
    {
        return LoopStation::recordingsFolder().getChildFile (name);
    }

    // One audio block of a 440 Hz sine at 0.5: the drain, then the take feed.
    void block()
    {
        station->applyCommands (0.0, false);
        for (int i = 0; i < blockSize; ++i, ++phase)
        {
            const auto x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) phase / rate);
            output.setSample (0, i, x);
            output.setSample (1, i, -x);
        }
        station->feedTake (output, blockSize);
    }

    // The audio thread's own MIDI into the running take.
    void takeNote (juce::int64 time, int note, int velocity)
    {
        const std::uint8_t on[3] = { 0x90, (std::uint8_t) note, (std::uint8_t) velocity };
        station->activeTakeMidi->append (time, on, 3, 1);
    }

    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
    }

    std::unique_ptr<LoopStation> station;
    juce::AudioBuffer<float> output;
    juce::int64 phase = 0;
};
// The note-ons and note-offs of a take's MIDI file, as (status, note) and their times in samples.
bool readNotes (const juce::File& file, std::vector<std::pair<int, int>>& notes, std::vector<juce::int64>& times)
{
    auto midi = std::make_unique<RecordedMidi>();
    if (! midi->read (file, rate))
        return false;
    for (int i = 0; i < midi->size(); ++i)
        if (((*midi)[i].data[0] & 0xE0) == 0x80)
        {
            notes.emplace_back ((*midi)[i].data[0] & 0xF0, (*midi)[i].data[1]);
            times.push_back ((*midi)[i].time);
        }
    return true;
}

// A take's closing events, read back at `time`, for a take of `frames` frames at `bpm`: on the
// last tick at or before the end of its audio, so within one tick before it and never after.
void expectClosedAtTheEnd (juce::int64 time, juce::int64 frames, double bpm)
{
    const double samplesPerTick = rate * 60.0 / bpm / RecordedMidi::ticksPerQuarter;
    EXPECT_LE (time, frames) << "the MIDI ends after the audio";
    EXPECT_GE ((double) time, (double) frames - samplesPerTick - 1.0) << "the MIDI ends more than a tick before the audio";
}
} // namespace

TEST_F (LoopStationTakeTest, ATakeIsSavedAsAStereo24BitWavWithItsMidiBeside)
{
    ASSERT_TRUE (station->startTake (takeFile(), 100.0));
    EXPECT_EQ (station->takeState.load(), 1);
    EXPECT_EQ (station->takeBpm, 100.0);

    {
        AllocationCounter::Scope allocations;
        for (int b = 0; b < 200; ++b)
        {
            block();
            if (b == 10)
                takeNote (station->takeSamples.load() - 100, 60, 100);
        }
        EXPECT_EQ (allocations.count(), 0);
    }
    EXPECT_EQ (station->takeSamples.load(), 200 * blockSize);
    EXPECT_EQ (station->levelRingPos.load(), 200 * blockSize / 800);   // one entry per 1/60 s
    EXPECT_NEAR (station->levelRing[3].load(), 0.5f, 0.01f);

    ASSERT_TRUE (station->stopTake());
    EXPECT_EQ (station->takeState.load(), 3);
    EXPECT_FALSE (station->stopTake());   // a stop can't be sent twice
    station->service();
    EXPECT_NE (station->statusMessage, "Saved take 1.wav");   // nothing is saved yet

    block();   // the audio thread stops the take and closes its notes
    EXPECT_EQ (station->takeState.load(), 2);
    const auto samplesBefore = station->takeSamples.load();
    block();
    EXPECT_EQ (station->takeSamples.load(), samplesBefore);   // nothing more is fed

    station->service();
    EXPECT_EQ (station->takeState.load(), 0);
    EXPECT_EQ (station->statusMessage, "Saved take 1.wav");
    EXPECT_EQ (station->lastTakeFile, takeFile());

    auto reader = openWav (takeFile());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, rate);
    ASSERT_EQ (reader->lengthInSamples, 200 * blockSize);
    juce::AudioBuffer<float> audio (2, 1000);
    reader->read (&audio, 0, 1000, 5000, true, true);
    EXPECT_NEAR (audio.getMagnitude (0, 0, 1000), 0.5f, 0.01f);
    EXPECT_NEAR (audio.getSample (1, 10), -audio.getSample (0, 10), 1.0e-5f);

    auto midi = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (midi->read (takeFile().withFileExtension (".mid"), rate));
    ASSERT_EQ (midi->size(), 2 + 16);   // the note, its closing note-off, 16 pedal releases
    EXPECT_NEAR ((double) (*midi)[0].time, 11.0 * blockSize - 100, 13.0);   // whole ticks at 100 BPM
    EXPECT_EQ ((*midi)[1].data[0], 0x80);
    expectClosedAtTheEnd ((*midi)[1].time, 200 * blockSize, 100.0);
}

// A take the app is cut off from keeps what it recorded: while it records, its header counts the
// audio written so far (read here from another handle, as a player would after a kill) and its
// MIDI file holds the events so far, the note still held closed in the file but not in the store.
TEST_F (LoopStationTakeTest, ARecordingTakeKeepsItsHeaderAndMidiFileCurrent)
{
    const auto headerCounts = [this] (juce::int64 frames)
    {
        return pumpMessagesUntil ([&]
        {
            auto reader = openWav (takeFile());
            return reader != nullptr && reader->lengthInSamples == frames;
        }, 5000);
    };

    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    block();
    takeNote (100, 60, 100);   // a note played and let go
    const std::uint8_t off[3] = { 0x80, 60, 0 };
    station->activeTakeMidi->append (2000, off, 3, 1);
    takeNote (3000, 64, 90);   // a note still held
    for (int b = 1; b < 100; ++b)
        block();
    const juce::int64 first = 100 * blockSize;
    ASSERT_TRUE (headerCounts (first)) << "the header does not count the audio written so far";

    // The next rewrite follows more audio, which went on where the audio counted before ended.
    for (int b = 0; b < 100; ++b)
        block();
    const juce::int64 second = 200 * blockSize;
    ASSERT_TRUE (headerCounts (second));
    {
        auto reader = openWav (takeFile());
        juce::AudioBuffer<float> audio (2, 2000);
        ASSERT_TRUE (reader->read (&audio, 0, 2000, first - 1000, true, true));
        float worst = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            const auto n = (double) (first - 1000 + i);
            const auto x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * n / rate);
            worst = juce::jmax (worst, std::abs (audio.getSample (0, i) - x), std::abs (audio.getSample (1, i) + x));
        }
        EXPECT_LT (worst, 1.0e-5f) << "the audio around the first rewrite is not the sine queued";
    }

    const auto midiFile = takeFile().withFileExtension (".mid");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return midiFile.existsAsFile(); }, 3 * (int) TakeWriter::midiIntervalMs))
        << "no MIDI file while the take records";
    std::vector<std::pair<int, int>> notes;   // status, note
    std::vector<juce::int64> times;
    ASSERT_TRUE (readNotes (midiFile, notes, times));
    const std::vector<std::pair<int, int>> expected { { 0x90, 60 }, { 0x80, 60 }, { 0x90, 64 }, { 0x80, 64 } };
    ASSERT_EQ (notes, expected);
    EXPECT_NEAR ((double) times[1], 2000.0, 13.0);   // whole ticks at 120 BPM
    EXPECT_GT (times[3], times[2]);                  // closed at the snapshot's end...
    EXPECT_LE (times[3], second);
    EXPECT_EQ (station->takeMidi->size(), 3);        // ...in the file only

    // The finished take is written as before: the held note closed where the take ended.
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved take 1.wav");
    notes.clear();
    times.clear();
    ASSERT_TRUE (readNotes (midiFile, notes, times));
    ASSERT_EQ (times.size(), 4u);
    expectClosedAtTheEnd (times[3], station->takeSamples.load(), 120.0);
}

// A MIDI snapshot ends no later than the audio in the file when it is written, so that the MIDI of
// a take cut off never runs past its WAV: an event the audio thread stored ahead of the audio (a
// drum hit's note-off, stored 80 ms on) stays out of it, and the notes sounding at the end of that
// audio, the hit's among them, are closed there. Here no audio follows the event, as when the app
// is cut off just after it.
TEST_F (LoopStationTakeTest, AMidiSnapshotEndsNoLaterThanTheAudioInTheFile)
{
    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    block();
    takeNote (1000, 60, 100);   // held
    for (int b = 1; b < 100; ++b)
        block();
    const juce::int64 audioFrames = 100 * blockSize;
    const std::uint8_t hit[3] = { 0x99, 36, 110 }, hitOff[3] = { 0x89, 36, 0 };
    station->activeTakeMidi->append (audioFrames - 500, hit, 3, 0);
    station->activeTakeMidi->append (audioFrames - 500 + 3840, hitOff, 3, 0);

    const auto midiFile = takeFile().withFileExtension (".mid");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return midiFile.existsAsFile(); }, 3 * (int) TakeWriter::midiIntervalMs))
        << "no MIDI file while the take records";
    auto snapshot = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (snapshot->read (midiFile, rate));
    std::vector<std::pair<int, int>> notes;   // status, note
    std::vector<juce::int64> times;
    ASSERT_TRUE (readNotes (midiFile, notes, times));
    const std::vector<std::pair<int, int>> expected { { 0x90, 60 }, { 0x90, 36 }, { 0x80, 60 }, { 0x80, 36 } };
    EXPECT_EQ (notes, expected);
    for (int i = 0; i < snapshot->size(); ++i)
        EXPECT_LE ((*snapshot)[i].time, audioFrames) << "the snapshot runs past the audio in the file";
    auto reader = openWav (takeFile());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, audioFrames);

    // The finished take ends with its audio as well: the hit's note-off, still 80 ms ahead when
    // the take stops a block later, is left out, and the hit is closed at the end with the held
    // note.
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved take 1.wav");
    const auto frames = station->takeSamples.load();
    auto finished = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (finished->read (midiFile, rate));
    for (int i = 0; i < finished->size(); ++i)
        EXPECT_LE ((*finished)[i].time, frames) << "the finished take's MIDI runs past its audio";
    notes.clear();
    times.clear();
    ASSERT_TRUE (readNotes (midiFile, notes, times));
    ASSERT_EQ (notes, expected);
    expectClosedAtTheEnd (times[2], frames, 120.0);
    expectClosedAtTheEnd (times[3], frames, 120.0);
}

TEST_F (LoopStationTakeTest, ATakeThatCannotBeWrittenIsNeverReportedSaved)
{
    // A file whose folder is a regular file: the writer can't be created.
    const auto blocker = documents().getChildFile ("blocker");
    blocker.replaceWithText ("x");
    EXPECT_FALSE (station->startTake (blocker.getChildFile ("take.wav"), 120.0));
    EXPECT_EQ (station->statusMessage, "Could not create recording.");
    EXPECT_EQ (station->takeState.load(), 0);

    // A start the ring refuses leaves no empty file behind.
    for (int i = 0; i < LoopStation::ringCapacity; ++i)
        ASSERT_TRUE (station->push (LoopStation::seek, 0, 0.0));
    EXPECT_FALSE (station->startTake (takeFile ("refused.wav"), 120.0));
    EXPECT_EQ (station->statusMessage, "Please wait for audio to resume.");
    EXPECT_FALSE (takeFile ("refused.wav").exists());
    EXPECT_EQ (station->takeState.load(), 0);
    station->applyCommands (0.0, false);

    // A file removed while it records: no "Saved".
    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    for (int b = 0; b < 20; ++b)
        block();
    ASSERT_TRUE (takeFile().deleteFile());
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Could not save the recording.");
    EXPECT_EQ (station->takeState.load(), 0);
}

// A take carries its recording mark (an empty "NAME.rec", locked by its writer) from before its
// first audio until it is closed whole: the next start mends it only when the app was cut off
// from it, and a pass meanwhile leaves it alone. A start refused after the mark was made leaves
// none; one whose mark's name is taken leaves that file as it was.
TEST_F (LoopStationTakeTest, ATakeCarriesItsRecordingMarkOnlyWhileItRecords)
{
    const auto mark = takeFile ("take 1.rec");
    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    ASSERT_TRUE (mark.existsAsFile());
    EXPECT_EQ (mark.getSize(), 0);
    {
        const int other = ::open (mark.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE (::flock (other, LOCK_EX | LOCK_NB), 0) << "the writer does not hold its mark";
        ::close (other);
    }
    for (int b = 0; b < 20; ++b)
        block();
    EXPECT_EQ (TakeMend::mendFolder (LoopStation::recordingsFolder()), 0);
    EXPECT_TRUE (mark.existsAsFile());
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved take 1.wav");
    EXPECT_FALSE (mark.exists()) << "a take closed whole keeps its mark";
    EXPECT_EQ (openWav (takeFile())->lengthInSamples, 20 * blockSize);

    for (int i = 0; i < LoopStation::ringCapacity; ++i)
        ASSERT_TRUE (station->push (LoopStation::seek, 0, 0.0));
    EXPECT_FALSE (station->startTake (takeFile ("refused.wav"), 120.0));
    EXPECT_FALSE (takeFile ("refused.rec").exists());
    station->applyCommands (0.0, false);

    ASSERT_TRUE (takeFile ("taken.rec").replaceWithText ("another program's recording"));
    EXPECT_FALSE (station->startTake (takeFile ("taken.wav"), 120.0));
    EXPECT_EQ (station->statusMessage, "Could not create recording.");
    EXPECT_FALSE (takeFile ("taken.wav").exists());
    EXPECT_EQ (takeFile ("taken.rec").loadFileAsString(), "another program's recording");
}

// Where the file system keeps no locks (flock refused as an NFS server without a lock service
// refuses it), a take is recorded whole: its WAV, its MIDI file beside it, and its mark, made
// unlocked, which goes once the take closed.
TEST_F (LoopStationTakeTest, WithoutLocksATakeKeepsItsMidiFile)
{
    if (! SyscallSteps::isAvailable())
        GTEST_SKIP() << "system calls are trapped on x86-64 only";
    // The child records on a station of its own: a forked child has none of its parent's threads.
    station.reset();
    SyscallSteps noLocks;
    noLocks.failing (SYS_flock, ENOLCK);
    EXPECT_EQ (noLocks.run (0, [this]
    {
        station = std::make_unique<LoopStation>();
        station->prepare (rate);
        if (! SyscallSteps::check (station->startTake (takeFile(), 120.0), "the take starts"))
            return false;
        block();
        takeNote (100, 60, 100);
        for (int b = 1; b < 20; ++b)
            block();
        station->stopTake();
        block();
        station->service();
        return SyscallSteps::check (station->statusMessage == "Saved take 1.wav", ("the take is saved; it said: " + station->statusMessage).toRawUTF8());
    }), SyscallSteps::Ended::finished);

    auto reader = openWav (takeFile());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 20 * blockSize);
    std::vector<std::pair<int, int>> notes;   // status, note
    std::vector<juce::int64> times;
    ASSERT_TRUE (readNotes (takeFile().withFileExtension (".mid"), notes, times));
    const std::vector<std::pair<int, int>> expected { { 0x90, 60 }, { 0x80, 60 } };
    EXPECT_EQ (notes, expected);
    EXPECT_FALSE (takeFile ("take 1.rec").exists());
}

// A take's WAV header is on the disk before the take counts as started: a take cut off at once
// (read here from another handle, before any block) is a WAV every reader opens, where it was an
// empty file until the writer's first rewrite. A start without room for the header is refused and
// leaves neither the file nor its mark.
TEST_F (LoopStationTakeTest, ATakesHeaderIsOnTheDiskBeforeItCountsAsStarted)
{
    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    auto reader = openWav (takeFile());
    ASSERT_NE (reader, nullptr) << "a take cut off now leaves a file of " << takeFile().getSize() << " bytes no reader opens";
    EXPECT_EQ (reader->lengthInSamples, 0);
    EXPECT_EQ (reader->sampleRate, rate);
    station->stopTake();
    block();
    station->service();

    {
        FileSizeLimit limit (50);   // less than the header's 104 bytes
        ASSERT_TRUE (limit.isActive());
        EXPECT_FALSE (station->startTake (takeFile ("no room.wav"), 120.0));
    }
    EXPECT_EQ (station->statusMessage, "Could not create recording.");
    EXPECT_EQ (station->takeState.load(), 0);
    EXPECT_FALSE (takeFile ("no room.wav").exists());
    EXPECT_FALSE (takeFile ("no room.rec").exists());
}

// A write refused while a take records (here a file-size limit reached part-way through a frame)
// ends the take at once, through the audio thread's own stop, without an allocation there. Its
// header counts every whole frame the file holds, its MIDI file ends at the same moment (a note
// held there closed, one played after it gone), and the status names the error and the moment.
// When even the header cannot be written the mark stays, the status says the MIDI file was not
// written either, and the next start mends the take to the same frames.
TEST_F (LoopStationTakeTest, AWriteRefusedEndsTheTakeAtOnceKeepingEveryWholeFrameAndTheMidiToThatMoment)
{
    constexpr juce::int64 keptFrames = 57600;   // 1.2 s
    constexpr juce::int64 fileLimit = 104 + keptFrames * 6 + 4;
    struct Case
    {
        const char* name;
        bool headerWritable;
        const char* status;
    };
    const Case cases[] {
        { "limited.wav", true, "The take could not be written (File too large); it was kept up to 0:01." },
        { "header refused.wav", false,
          "The take could not be written (File too large); it was kept up to 0:01 without its MIDI file." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto wav = takeFile (c.name);
        ASSERT_TRUE (station->startTake (wav, 120.0));
        block();
        takeNote (100, 60, 100);
        const std::uint8_t off[3] = { 0x80, 60, 0 };
        station->activeTakeMidi->append (2000, off, 3, 1);
        takeNote (50000, 64, 90);   // held where the file ends
        takeNote (70000, 67, 80);   // after it

        {
            FileSizeLimit limit (fileLimit);
            ASSERT_TRUE (limit.isActive());
            {
                AllocationCounter::Scope allocations;
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                while (station->takeState.load() == 1 && std::chrono::steady_clock::now() < giveUp)
                {
                    block();
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
                EXPECT_EQ (allocations.count(), 0);
            }
            ASSERT_EQ (station->takeState.load(), 2) << "the take records on after its writes were refused";

            FileSizeLimit noHeader (c.headerWritable ? fileLimit : 2);
            station->service();
        }
        EXPECT_EQ (station->takeState.load(), 0);
        EXPECT_EQ (station->statusMessage, c.status);
        EXPECT_EQ (wav.getSize(), fileLimit);
        EXPECT_EQ (wav.withFileExtension (".rec").exists(), ! c.headerWritable);

        if (! c.headerWritable)
        {
            EXPECT_EQ (TakeMend::mendFolder (LoopStation::recordingsFolder()), 1);
            EXPECT_FALSE (wav.withFileExtension (".rec").exists());
        }
        auto reader = openWav (wav);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, keptFrames);
        if (! c.headerWritable)
            continue;

        std::vector<std::pair<int, int>> notes;   // status, note
        std::vector<juce::int64> times;
        ASSERT_TRUE (readNotes (wav.withFileExtension (".mid"), notes, times));
        const std::vector<std::pair<int, int>> expected { { 0x90, 60 }, { 0x80, 60 }, { 0x90, 64 }, { 0x80, 64 } };
        ASSERT_EQ (notes, expected);
        expectClosedAtTheEnd (times[3], keptFrames, 120.0);
    }
}

// A take is always a new file: a dangling link planted under its name would have sent the WAV
// outside Recordings, and a recording already there would have been written over. The mark made
// before the file goes again.
TEST_F (LoopStationTakeTest, ATakeStartsOnlyAsANewFileNeverThroughALink)
{
    const auto outside = home.getChildFile ("outside.wav");
    const auto link = takeFile ("linked.wav");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto existing = takeFile ("existing.wav");
    ASSERT_TRUE (existing.replaceWithText ("a recording of the user's"));

    for (const auto& file : { link, existing })
    {
        EXPECT_FALSE (station->startTake (file, 120.0)) << file.getFileName();
        EXPECT_EQ (station->statusMessage, "Could not create recording.");
        EXPECT_EQ (station->takeState.load(), 0);
        EXPECT_FALSE (file.withFileExtension (".rec").exists()) << "the refused start left its mark";
    }
    EXPECT_FALSE (outside.exists());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (existing.loadFileAsString(), "a recording of the user's");
}

// The MIDI file beside a take is written through a temporary file whose name JUCE makes 14
// bytes longer than the take's: a take named with 242 bytes or more kept its WAV and lost its
// MIDI. Every name that fits gets its MIDI now.
TEST_F (LoopStationTakeTest, ATakeWhoseNameNearlyFillsTheFileSystemLimitKeepsItsMidi)
{
    const auto name = juce::String::repeatedString ("n", 251) + ".wav";   // 255 bytes
    const auto file = LoopStation::recordingsFolder().getChildFile (name);
    ASSERT_TRUE (station->startTake (file, 120.0)) << station->statusMessage;
    block();
    takeNote (10, 60, 100);
    block();
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved " + name);
    auto midi = std::make_unique<RecordedMidi>();
    EXPECT_TRUE (midi->read (file.withFileExtension (".mid"), rate));
    EXPECT_EQ (LoopStation::recordingsFolder().getNumberOfChildFiles (juce::File::findFiles), 2);   // no temporary left
}

TEST_F (LoopStationTakeTest, SaveMessagesReportDroppedAudioAndAFullMidiStore)
{
    // A block larger than the writer's whole queue can never fit: it is dropped, and the take's
    // length still grows so the MIDI stays in time.
    ASSERT_TRUE (station->startTake (takeFile ("dropped.wav"), 120.0));
    block();
    juce::AudioBuffer<float> huge (2, LoopStation::takeQueueSamples + 1);
    huge.clear();
    station->feedTake (huge, huge.getNumSamples());
    EXPECT_TRUE (station->droppedAudio.load());
    EXPECT_EQ (station->takeSamples.load(), blockSize + LoopStation::takeQueueSamples + 1);
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved, but recording dropped audio. Try fewer live effects.");
    EXPECT_EQ (openWav (takeFile ("dropped.wav"))->lengthInSamples, blockSize);

    ASSERT_TRUE (station->startTake (takeFile ("busy.wav"), 120.0));
    block();
    for (int i = 0; i <= RecordedMidi::capacity; ++i)
        takeNote (i, 60, i % 2 == 0 ? 100 : 0);
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Audio saved; MIDI event limit reached.");
    EXPECT_TRUE (takeFile ("busy.mid").existsAsFile());
}

TEST_F (LoopStationTakeTest, RePreparingTheDeviceEndsAndSavesARunningTake)
{
    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    block();
    takeNote (10, 64, 90);
    block();
    station->prepare (44100.0);
    EXPECT_EQ (station->takeState.load(), 2);
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved take 1.wav");
    auto midi = std::make_unique<RecordedMidi>();
    ASSERT_TRUE (midi->read (takeFile().withFileExtension (".mid"), rate));
    EXPECT_EQ ((*midi)[1].data[0], 0x80);   // the held note was closed

    // A stop still queued when the device was re-prepared must not end the next take.
    ASSERT_TRUE (station->startTake (takeFile ("take 2.wav"), 120.0));
    EXPECT_EQ (station->takeSampleRate, 44100.0);
    block();
    ASSERT_TRUE (station->stopTake());
    station->prepare (44100.0);
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved take 2.wav");
    ASSERT_TRUE (station->startTake (takeFile ("take 3.wav"), 120.0));
    block();
    EXPECT_EQ (station->takeState.load(), 1);
    EXPECT_EQ (station->takeSamples.load(), blockSize);
    station->stopTake();
    block();
    station->service();
    EXPECT_EQ (station->statusMessage, "Saved take 3.wav");
}

// The app quits (and destroys the station) while a take runs, while its stop waits in the ring
// or before its start was applied: the take is saved whole, its MIDI beside its WAV. So it is when
// the app ends without its quit (a lost display), saving the take while the station stays.
TEST_F (LoopStationTakeTest, ATakeStillRunningWhenTheStationGoesIsSavedWhole)
{
    enum class Left { recording, stopAsked, startQueued, savedAtEnd };
    struct Case { const char* name; Left left; int blocks; int events; };
    const Case cases[] {
        { "recording.wav", Left::recording, 20, 2 },      // the held note and its closing note-off
        { "stop asked.wav", Left::stopAsked, 20, 2 },
        { "start queued.wav", Left::startQueued, 0, 0 },
        { "saved at end.wav", Left::savedAtEnd, 20, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        station = std::make_unique<LoopStation>();
        station->prepare (rate);
        ASSERT_TRUE (station->startTake (takeFile (c.name), 120.0));
        if (c.left != Left::startQueued)
        {
            block();
            takeNote (100, 60, 100);
            for (int b = 1; b < c.blocks; ++b)
                block();
        }
        if (c.left == Left::stopAsked)
        {
            ASSERT_TRUE (station->stopTake());
        }

        if (c.left == Left::savedAtEnd)
        {
            station->saveTakeAtQuit();
            EXPECT_EQ (station->takeState.load(), 0);
            EXPECT_FALSE (takeFile (c.name).withFileExtension (".rec").exists());
        }
        else
        {
            station.reset();
        }

        auto reader = openWav (takeFile (c.name));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.blocks * blockSize);
        auto midi = std::make_unique<RecordedMidi>();
        ASSERT_TRUE (midi->read (takeFile (c.name).withFileExtension (".mid"), rate)) << "no MIDI beside the WAV";
        int notes = 0;
        for (int i = 0; i < midi->size(); ++i)
            notes += ((*midi)[i].data[0] & 0xE0) == 0x80 ? 1 : 0;   // note-ons and note-offs
        EXPECT_EQ (notes, c.events);
        if (notes == 2)
            expectClosedAtTheEnd ((*midi)[1].time, c.blocks * blockSize, 120.0);
    }
}

TEST_F (LoopStationTakeTest, ListenBackPlaysATakeInPlaceOfTheOutput)
{
    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    for (int b = 0; b < 100; ++b)
        block();
    EXPECT_FALSE (station->listen (takeFile(), true));
    EXPECT_EQ (station->statusMessage, "Stop recording before playback.");
    station->stopTake();
    block();
    station->service();

    station->playing = true;
    EXPECT_FALSE (station->listen (documents().getChildFile ("not audio.wav"), true));
    EXPECT_EQ (station->statusMessage, "Saved take 1.wav");

    ASSERT_TRUE (station->listen (takeFile(), true));
    EXPECT_EQ (station->statusMessage, "Listening: take 1.wav");
    EXPECT_FALSE (station->playing.load());   // the loop transport pauses
    EXPECT_TRUE (station->isListening());

    // The writer thread reads ahead; the output becomes the file's audio.
    juce::AudioBuffer<float> out (2, blockSize);
    const bool heard = pumpMessagesUntil ([&] {
        out.clear();
        out.setSample (0, 0, 5.0f);
        station->renderListenBack (out, blockSize);
        return out.getMagnitude (0, 0, blockSize) > 0.4f && out.getMagnitude (0, 0, blockSize) < 0.6f;
    }, 3000);
    EXPECT_TRUE (heard);

    station->stopListening();
    EXPECT_FALSE (station->isListening());
    out.clear();
    EXPECT_FALSE (station->renderListenBack (out, blockSize));
}

// Two files whose names differ only in case are two files: listening to the second switches.
TEST_F (LoopStationTakeTest, ListenSwitchesBetweenNamesThatDifferOnlyInCase)
{
    const auto writeWav = [] (const juce::File& file, int length)
    {
        juce::AudioBuffer<float> audio (2, length);
        audio.clear();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    };
    const auto upper = documents().getChildFile ("Take.wav"), lower = documents().getChildFile ("take.wav");
    writeWav (upper, 4800);
    writeWav (lower, 9600);

    ASSERT_TRUE (station->listen (upper, false));
    EXPECT_EQ (station->statusMessage, "Listening: Take.wav");
    ASSERT_TRUE (station->listen (lower, false));
    EXPECT_EQ (station->statusMessage, "Listening: take.wav");
    EXPECT_EQ (station->lastTakeFile, lower);
    EXPECT_EQ (station->listenedFile(), lower);
}

// What the pages read of the listen-back player: the file, its length and the play position,
// which a seek moves within the file.
TEST_F (LoopStationTakeTest, ThePagesSeeAndSeekTheListenBackPosition)
{
    EXPECT_EQ (station->listenedFile(), juce::File());
    EXPECT_EQ (station->listenLengthSeconds(), 0.0);
    station->seekListen (0.5);   // nothing loaded: nothing to move
    EXPECT_EQ (station->listenPositionSeconds(), 0.0);

    ASSERT_TRUE (station->startTake (takeFile(), 120.0));
    for (int b = 0; b < 375; ++b)   // 4 s
        block();
    station->stopTake();
    block();
    station->service();

    ASSERT_TRUE (station->listen (takeFile(), false));
    EXPECT_EQ (station->listenedFile(), takeFile());
    EXPECT_NEAR (station->listenLengthSeconds(), 375 * blockSize / rate, 1e-9);

    station->seekListen (1.5);
    EXPECT_NEAR (station->listenPositionSeconds(), 1.5, 1.0 / rate);
    station->seekListen (100.0);
    EXPECT_NEAR (station->listenPositionSeconds(), station->listenLengthSeconds(), 1.0 / rate);
    station->seekListen (std::nan (""));
    EXPECT_EQ (station->listenPositionSeconds(), 0.0);
    station->seekListen (-3.0);
    EXPECT_EQ (station->listenPositionSeconds(), 0.0);
}
