#include "tests/common/CapturedLog.h"
#include "tests/common/TestEnvironment.h"

#include "looper/TakeMend.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 1000;
constexpr juce::uint32 audioBytes = frames * 6;
constexpr juce::uint32 juceHeader = 104;   // RIFF, WAVE, JUNK (52), fmt (16), data: JUCE's take header

class TakeMendTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        folder = documents().getChildFile ("Recordings");
        ASSERT_TRUE (folder.createDirectory());
    }

    // A take as the app writes one (24-bit stereo through JUCE's WAV writer), closed whole.
    juce::File writeTake (const char* name, int bits = 24)
    {
        const auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> audio (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            const auto x = 0.25f * (float) std::sin (i * 0.1);
            audio.setSample (0, i, x);
            audio.setSample (1, i, -x);
        }
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        return file;
    }

    // The form JUCE's writer gives a take once it passes 4 GiB: RF64 with ds64 and an extensible
    // "fmt " chunk, here over 1000 frames, its sizes as given.
    juce::File writeRf64 (const char* name, juce::uint64 riffSize, juce::uint64 dataSize)
    {
        juce::MemoryOutputStream out;
        out.write ("RF64", 4);
        out.writeInt (-1);
        out.write ("WAVE", 4);
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 ((juce::int64) riffSize);
        out.writeInt64 ((juce::int64) dataSize);
        out.writeRepeatedByte (0, 12);
        out.write ("fmt ", 4);
        out.writeInt (40);
        out.writeShort ((short) 0xFFFE);
        out.writeShort (2);
        out.writeInt ((int) rate);
        out.writeInt ((int) rate * 6);
        out.writeShort (6);
        out.writeShort (24);
        out.writeShort (22);
        out.writeShort (24);
        out.writeInt (0);
        const std::uint8_t pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
        out.write (pcm, 16);
        out.write ("data", 4);
        out.writeInt (-1);
        out.writeRepeatedByte (0x11, audioBytes);
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        return file;
    }

    static void poke32 (const juce::File& file, juce::int64 offset, juce::uint32 value)
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.setPosition (offset));
        out.writeInt ((int) value);
    }

    static void append (const juce::File& file, const char* bytes, size_t size)
    {
        juce::FileOutputStream out (file);
        out.write (bytes, size);
    }

    static juce::uint64 read (const juce::File& file, juce::int64 offset, int bytes)
    {
        juce::FileInputStream in (file);
        in.setPosition (offset);
        return bytes == 8 ? (juce::uint64) in.readInt64() : (juce::uint32) in.readInt();
    }

    // What a WAV reader now finds beyond the take's frames: how many more, and their peak.
    static std::string audioAdded (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr || reader->lengthInSamples <= frames)
            return {};
        const auto added = (int) reader->lengthInSamples - frames;
        juce::AudioBuffer<float> audio (2, added);
        reader->read (&audio, 0, added, frames, true, true);
        const auto peak = juce::jmax (audio.getMagnitude (0, 0, added), audio.getMagnitude (1, 0, added));
        return "; it now reads " + std::to_string (added) + " frames more, peaking at "
             + juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 1).toStdString() + " dBFS";
    }

    juce::File folder;
};
} // namespace

// Takes in the Recordings folder that carry their recording mark (an empty "NAME.rec", which the
// writer leaves until the take is closed whole) and whose headers count less than the file
// holds (what a kill, a crash or a power cut leaves) are set to what the file holds, in whole
// frames, and logged; a marked take that holds nothing but zero bytes (cut off before its header
// was written) is removed and logged; every other file stays byte for byte as it was: finished
// takes with tags appended, another program's WAV (beside a stray mark too, and however nearly
// its header looks like the app's), a take cut off without a mark, a hard link to a file
// elsewhere. One pass over one folder, as at start.
TEST_F (TakeMendTest, OnlyMarkedTakesCutOffAreMendedAndNothingElseIsTouched)
{
    enum Mark
    {
        none,
        made,      // the writer's: empty
        foreign    // another program's file of that name, with bytes in it
    };
    // What becomes of the file, and the one log line that names it.
    enum Fate
    {
        untouched,   // and not logged
        mended,      // "Mended the take NAME: ..."
        left,        // "Left NAME as it is: ..." (a marked file that is no take cut off)
        removed,     // "Removed the empty take NAME: ..."
        linked       // "Did not mend the take NAME: ... (hard links)."
    };
    struct Case
    {
        const char* name;
        Mark mark;
        Fate fate;
        bool markKept;             // the mark (or the other file) is there after the pass
        juce::uint64 data, riff;   // the header's sizes afterwards (checked for takes)
        juce::int64 dataAt, riffAt;
        int fieldBytes;
    };
    constexpr auto counted = juceHeader - 8 + audioBytes;
    const Case cases[] {
        { "zero data size.wav", made, mended, false, audioBytes, counted, 100, 4, 4 },
        { "short riff size.wav", made, mended, false, audioBytes, counted, 100, 4, 4 },
        { "odd byte count.wav", made, mended, false, audioBytes, counted, 100, 4, 4 },
        { "rf64 form.wav", made, mended, false, audioBytes, counted, 28, 20, 8 },
        { "already right.wav", made, untouched, false, audioBytes, counted, 100, 4, 4 },
        { "counts more than it holds.wav", made, left, false, audioBytes + 600, counted + 600, 100, 4, 4 },
        { "chunks after the audio.wav", made, left, false, 600, counted, 100, 4, 4 },
        { "16 bit.wav", made, left, false, 0, 0, 0, 0, 0 },
        { "not a wav.wav", made, left, false, 0, 0, 0, 0, 0 },
        { "another program's with a tag and a stray mark.wav", made, left, false, 0, 0, 0, 0, 0 },
        { "junk after fmt.wav", made, left, false, 0, 0, 0, 0, 0 },
        { "rate with its top bit set.wav", made, left, false, 0, 0, 0, 0, 0 },
        { "empty.wav", made, removed, false, 0, 0, 0, 0, 0 },
        { "header of zeros.wav", made, removed, false, 0, 0, 0, 0, 0 },
        { "link.wav", made, untouched, false, 0, 0, 0, 0, 0 },
        { "fifo.wav", made, untouched, false, 0, 0, 0, 0, 0 },
        { "hard link.wav", made, linked, false, 0, 0, 0, 0, 0 },
        { "id3v1 tag.wav", none, untouched, false, audioBytes, counted, 100, 4, 4 },
        { "id3v2 block.wav", none, untouched, false, audioBytes, counted, 100, 4, 4 },
        { "another program's.wav", none, untouched, false, 0, 0, 0, 0, 0 },
        { "cut off without a mark.wav", none, untouched, false, 0, juceHeader - 8, 100, 4, 4 },
        { "beside a recording of its own.wav", foreign, untouched, true, 0, juceHeader - 8, 100, 4, 4 },
    };

    // The fixtures: JUCE's take header, as the recording left it, then made into each case.
    const auto cutOff = [this] (const char* name)
    {
        const auto file = writeTake (name);
        poke32 (file, 4, juceHeader - 8);
        poke32 (file, 100, 0);
        return file;
    };
    cutOff ("zero data size.wav");
    writeTake ("short riff size.wav");
    poke32 (folder.getChildFile ("short riff size.wav"), 4, 100);
    writeTake ("odd byte count.wav");   // a kill in the middle of a frame
    poke32 (folder.getChildFile ("odd byte count.wav"), 4, juceHeader - 8 + 600);
    poke32 (folder.getChildFile ("odd byte count.wav"), 100, 600);
    append (folder.getChildFile ("odd byte count.wav"), "\x01\x02\x03", 3);
    writeRf64 ("rf64 form.wav", juceHeader - 8, 0);
    writeTake ("already right.wav");
    append (folder.getChildFile ("already right.wav"), "\x01\x02\x03", 3);
    writeTake ("counts more than it holds.wav");   // a copy cut short
    poke32 (folder.getChildFile ("counts more than it holds.wav"), 4, counted + 600);
    poke32 (folder.getChildFile ("counts more than it holds.wav"), 100, audioBytes + 600);
    writeTake ("chunks after the audio.wav");      // audio, then a chunk
    poke32 (folder.getChildFile ("chunks after the audio.wav"), 100, 600);
    writeTake ("16 bit.wav", 16);
    poke32 (folder.getChildFile ("16 bit.wav"), 100, 0);
    // 2^31 + 48000 frames a second: six times that wraps in 32 bits to the byte rate left as it was.
    poke32 (cutOff ("rate with its top bit set.wav"), 84, 0x80000000u + (juce::uint32) rate);
    folder.getChildFile ("not a wav.wav").replaceWithText ("Notes for the next session.");
    const auto outside = cutOff ("outside.wav.keep");   // not a .wav: only reached through the link
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);
    // A cut-off take with another name outside the folder: a mend would change that file too.
    const auto elsewhere = home.getChildFile ("elsewhere.wav");
    ASSERT_TRUE (cutOff ("hard link.wav").moveFileTo (elsewhere));
    ASSERT_EQ (::link (elsewhere.getFullPathName().toRawUTF8(), folder.getChildFile ("hard link.wav").getFullPathName().toRawUTF8()), 0);

    // Finished takes with tags appended, as tag editors do: an ID3v1 tag (128 bytes) and an
    // ID3v2 block (a header, one title frame, padding).
    writeTake ("id3v1 tag.wav");
    char id3v1[128] = "TAG";
    std::memcpy (id3v1 + 3, "Evening take", 12);
    std::memcpy (id3v1 + 33, "The band", 8);
    std::memcpy (id3v1 + 93, "2024", 4);
    id3v1[127] = (char) 255;
    append (folder.getChildFile ("id3v1 tag.wav"), id3v1, sizeof (id3v1));
    writeTake ("id3v2 block.wav");
    {
        juce::MemoryOutputStream id3v2;
        id3v2.write ("ID3\x04\x00\x00\x00\x00\x02\x00", 10);   // 256 bytes after the header
        id3v2.write ("TIT2\x00\x00\x00\x0d\x00\x00\x03" "Evening take", 23);
        id3v2.writeRepeatedByte (0, 256 - 23);
        append (folder.getChildFile ("id3v2 block.wav"), static_cast<const char*> (id3v2.getData()), id3v2.getDataSize());
    }
    // A 24-bit stereo PCM "fmt " chunk, as any program writes it.
    const auto writePcmFormat = [] (juce::MemoryOutputStream& out)
    {
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (2);
        out.writeInt ((int) rate);
        out.writeInt ((int) rate * 6);
        out.writeShort (6);
        out.writeShort (24);
    };
    // Another program's 24-bit stereo WAV: no JUNK, a LIST chunk before the audio, and bytes of
    // its own after it that no chunk counts.
    const auto otherProgramsWav = [&writePcmFormat] (const char* list, juce::uint32 listBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (4 + 24 + listBytes + 8 + audioBytes));
        out.write ("WAVE", 4);
        writePcmFormat (out);
        out.write (list, listBytes);
        out.write ("data", 4);
        out.writeInt ((int) audioBytes);
        out.writeRepeatedByte (0x22, audioBytes);
        return out.getMemoryBlock();
    };
    {
        auto wav = otherProgramsWav ("LIST\x04\x00\x00\x00INFO", 12);
        wav.append (std::string (1000, '\x7E').data(), 1000);
        ASSERT_TRUE (folder.getChildFile ("another program's.wav").replaceWithData (wav.getData(), wav.getSize()));
    }
    // The same without its LIST chunk, finished, with an ID3v1 tag appended: 21 frames of audio
    // to a mend that would take any 24-bit stereo WAV.
    {
        auto wav = otherProgramsWav ("", 0);
        wav.append (id3v1, sizeof (id3v1));
        ASSERT_TRUE (folder.getChildFile ("another program's with a tag and a stray mark.wav").replaceWithData (wav.getData(), wav.getSize()));
    }
    // The chunks of the app's RIFF form in another order, its sizes as a take cut off leaves them.
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) juceHeader - 8);
        out.write ("WAVE", 4);
        writePcmFormat (out);
        out.write ("JUNK", 4);
        out.writeInt (52);
        out.writeRepeatedByte (0, 52);
        out.write ("data", 4);
        out.writeInt (0);
        out.writeRepeatedByte (0x33, audioBytes);
        ASSERT_TRUE (folder.getChildFile ("junk after fmt.wav").replaceWithData (out.getData(), out.getDataSize()));
    }
    // What a take cut off between its creation and its header's write leaves: nothing, or (a
    // power cut) a header's length of zero bytes.
    ASSERT_TRUE (folder.getChildFile ("empty.wav").create());
    {
        const juce::MemoryBlock zeros (juceHeader, true);
        ASSERT_TRUE (folder.getChildFile ("header of zeros.wav").replaceWithData (zeros.getData(), zeros.getSize()));
    }
    cutOff ("cut off without a mark.wav");
    cutOff ("beside a recording of its own.wav");

    for (const auto& c : cases)
    {
        const auto mark = folder.getChildFile (c.name).withFileExtension (".rec");
        if (c.mark == made)
        {
            ASSERT_TRUE (mark.create());
        }
        else if (c.mark == foreign)
        {
            ASSERT_TRUE (mark.replaceWithText ("A recording another program made."));
        }
    }

    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& c : cases)
        if (c.name != juce::String ("fifo.wav"))
            folder.getChildFile (c.name).loadFileAsData (before[c.name]);
    juce::MemoryBlock outsideBefore;
    outside.loadFileAsData (outsideBefore);

    CapturedLog log;
    auto pass = std::async (std::launch::async, [this] { return TakeMend::mendFolder (folder); });
    if (pass.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // Opening the FIFO's other end lets a reader stuck on it go.
        ::close (::open (folder.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the mend blocked";
    }
    EXPECT_EQ (pass.get(), 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const char* const logged[] { "Could not mend the take ", "Mended the take ", "Left ", "Removed the empty take ",
                                     "Did not mend the take " };
        int lines = 0;
        for (const auto* start : logged)
            lines += log.count (start + juce::String (c.name));
        EXPECT_EQ (lines, c.fate == untouched ? 0 : 1) << log.lines.joinIntoString ("\n");
        if (c.fate != untouched)
        {
            EXPECT_EQ (log.count (logged[c.fate] + juce::String (c.name)), 1);
        }
        EXPECT_EQ (file.withFileExtension (".rec").exists(), c.markKept);
        if (c.fate == removed)
        {
            EXPECT_FALSE (file.exists());
            continue;
        }
        if (c.name == juce::String ("fifo.wav"))
            continue;
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        if (c.fate != mended)
        {
            EXPECT_TRUE (after == before[c.name]) << "a file that needed no mend was changed" << audioAdded (file);
        }
        if (c.fieldBytes != 0)
        {
            EXPECT_EQ (read (file, c.dataAt, c.fieldBytes), c.data);
            EXPECT_EQ (read (file, c.riffAt, c.fieldBytes), c.riff);
        }
        if (c.fate == mended)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, frames);
            EXPECT_EQ (after.getSize(), before[c.name].getSize());   // only header bytes were written
        }
    }
    juce::MemoryBlock outsideAfter;
    outside.loadFileAsData (outsideAfter);
    EXPECT_TRUE (outsideAfter == outsideBefore) << "the mend followed a link";
    juce::MemoryBlock elsewhereAfter;
    elsewhere.loadFileAsData (elsewhereAfter);
    EXPECT_TRUE (elsewhereAfter == before["hard link.wav"]) << "the mend wrote through a hard link";
    EXPECT_EQ (folder.getChildFile ("beside a recording of its own.rec").loadFileAsString(), "A recording another program made.");
    EXPECT_EQ (log.count ("Mended the take zero data size.wav: its header counted 0.00 s of audio (0 bytes), the file holds "
                          "0.02 s (6000 bytes)"), 1)
        << log.lines.joinIntoString ("\n");
    EXPECT_EQ (log.count ("Did not mend the take hard link.wav: the file has other names (hard links)."), 1);

    // A second pass finds nothing to mend; without the folder there is nothing to do.
    EXPECT_EQ (TakeMend::mendFolder (folder), 0);
    EXPECT_EQ (TakeMend::mendFolder (folder.getChildFile ("missing")), 0);
}

// The pass at start runs on a thread of its own: a folder of many cut-off takes is mended while
// the app goes on starting, the log names the first takes and counts the rest in one line, and a
// take being recorded now is left as it is with its mark: one written to since the pass began
// (here dated an hour ahead), and one whose mark its writer holds locked (here dated before the
// pass, as a take whose audio has stalled).
TEST_F (TakeMendTest, TheStartsPassRunsAsideLogsInOneLineBeyondTheFirstTakesAndLeavesATakeBeingRecorded)
{
    // Headers as a kill right after the recording started leaves them: counting no audio.
    const auto cutOffTake = [this] (const juce::String& name)
    {
        const auto file = writeTake (name.toRawUTF8());
        poke32 (file, 4, juceHeader - 8);
        poke32 (file, 100, 0);
        EXPECT_TRUE (file.withFileExtension (".rec").create());
        return file;
    };
    constexpr int cutOff = TakeMend::maxMendsLogged + 5;
    for (int i = 0; i < cutOff; ++i)
        cutOffTake ("take " + juce::String (i) + ".wav");

    const auto live = cutOffTake ("live.wav");
    const timespec anHourAhead[2] = { { 0, UTIME_OMIT }, { ::time (nullptr) + 3600, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, live.getFullPathName().toRawUTF8(), anHourAhead, 0), 0);
    const auto held = cutOffTake ("held.wav");
    const timespec aMinuteAgo[2] = { { 0, UTIME_OMIT }, { ::time (nullptr) - 60, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, held.getFullPathName().toRawUTF8(), aMinuteAgo, 0), 0);
    const int heldMark = ::open (held.withFileExtension (".rec").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (heldMark, 0);
    ASSERT_EQ (::flock (heldMark, LOCK_EX), 0);

    CapturedLog log;
    TakeMend::FolderMend pass (folder);
    for (int i = 0; i < 1000 && ! pass.finished(); ++i)
        juce::Thread::sleep (10);
    ::close (heldMark);
    ASSERT_TRUE (pass.finished()) << "the pass did not end within 10 s";

    EXPECT_EQ (pass.mended(), cutOff);
    EXPECT_EQ (log.count ("Mended the take take "), TakeMend::maxMendsLogged);
    EXPECT_EQ (log.count ("Mended 5 more takes in " + folder.getFullPathName() + "."), 1) << log.lines.joinIntoString ("\n");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.rec"), 2) << "the marks of mended takes stay";
    for (const auto& take : { live, held })
    {
        SCOPED_TRACE (take.getFileName());
        EXPECT_EQ (read (take, 100, 4), 0u) << "the take being recorded was mended";
        EXPECT_TRUE (take.withFileExtension (".rec").existsAsFile());
        EXPECT_EQ (log.count (take.getFileName()), 0);
    }
}
