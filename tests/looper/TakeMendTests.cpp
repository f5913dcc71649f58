#include "tests/common/CapturedLog.h"
#include "tests/common/TestEnvironment.h"

#include "looper/TakeMend.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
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

    juce::File folder;
};
} // namespace

// Takes in the Recordings folder whose headers count less than the file holds (what a kill, a
// crash or a power cut leaves) are set to what the file holds, in whole frames, and logged; every
// other file stays byte for byte as it was. One pass over one folder, as at start.
TEST_F (TakeMendTest, HeadersThatCountLessThanTheTakeHoldsAreMendedAndNothingElseIsTouched)
{
    struct Case
    {
        const char* name;
        bool mended;
        juce::uint64 data, riff;   // the header's sizes afterwards (checked for takes)
        juce::int64 dataAt, riffAt;
        int fieldBytes;
    };
    const Case cases[] {
        { "zero data size.wav", true, audioBytes, juceHeader - 8 + audioBytes, 100, 4, 4 },
        { "short riff size.wav", true, audioBytes, juceHeader - 8 + audioBytes, 100, 4, 4 },
        { "odd byte count.wav", true, audioBytes, juceHeader - 8 + audioBytes, 100, 4, 4 },
        { "rf64 form.wav", true, audioBytes, juceHeader - 8 + audioBytes, 28, 20, 8 },
        { "already right.wav", false, audioBytes, juceHeader - 8 + audioBytes, 100, 4, 4 },
        { "counts more than it holds.wav", false, audioBytes + 600, juceHeader - 8 + audioBytes + 600, 100, 4, 4 },
        { "chunks after the audio.wav", false, 600, juceHeader - 8 + audioBytes, 100, 4, 4 },
        { "16 bit.wav", false, 0, 0, 0, 0, 0 },
        { "not a wav.wav", false, 0, 0, 0, 0, 0 },
        { "link.wav", false, 0, 0, 0, 0, 0 },
        { "fifo.wav", false, 0, 0, 0, 0, 0 },
    };

    // The fixtures: JUCE's take header, as the recording left it, then made into each case.
    writeTake ("zero data size.wav");
    poke32 (folder.getChildFile ("zero data size.wav"), 4, juceHeader - 8);
    poke32 (folder.getChildFile ("zero data size.wav"), 100, 0);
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
    poke32 (folder.getChildFile ("counts more than it holds.wav"), 4, juceHeader - 8 + audioBytes + 600);
    poke32 (folder.getChildFile ("counts more than it holds.wav"), 100, audioBytes + 600);
    writeTake ("chunks after the audio.wav");      // another program's file: audio, then a chunk
    poke32 (folder.getChildFile ("chunks after the audio.wav"), 100, 600);
    writeTake ("16 bit.wav", 16);
    poke32 (folder.getChildFile ("16 bit.wav"), 100, 0);
    folder.getChildFile ("not a wav.wav").replaceWithText ("Notes for the next session.");
    const auto outside = writeTake ("outside.wav.keep");   // not a .wav: only reached through the link
    poke32 (outside, 100, 0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);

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
        EXPECT_EQ (log.count ("Mended the take " + juce::String (c.name) + ":"), c.mended ? 1 : 0);
        if (c.name == juce::String ("fifo.wav"))
            continue;
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        if (! c.mended)
        {
            EXPECT_TRUE (after == before[c.name]) << "a file that needed no mend was changed";
        }
        if (c.fieldBytes != 0)
        {
            EXPECT_EQ (read (file, c.dataAt, c.fieldBytes), c.data);
            EXPECT_EQ (read (file, c.riffAt, c.fieldBytes), c.riff);
        }
        if (c.mended)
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
    EXPECT_EQ (log.count ("Mended the take zero data size.wav: its header counted 0.00 s of audio, the file holds 0.02 s"), 1)
        << log.lines.joinIntoString ("\n");

    // A second pass finds nothing to mend; without the folder there is nothing to do.
    EXPECT_EQ (TakeMend::mendFolder (folder), 0);
    EXPECT_EQ (TakeMend::mendFolder (folder.getChildFile ("missing")), 0);
}

// The pass at start runs on a thread of its own: a folder of many cut-off takes is mended while
// the app goes on starting, the log names the first takes and counts the rest in one line, and a
// take written to since the pass began (one being recorded now, here dated an hour ahead) is left
// as it is.
TEST_F (TakeMendTest, TheStartsPassRunsAsideLogsInOneLineBeyondTheFirstTakesAndLeavesATakeBeingRecorded)
{
    // Headers as a kill right after the recording started leaves them: counting no audio.
    const auto cutOffTake = [this] (const juce::String& name)
    {
        const auto file = writeTake (name.toRawUTF8());
        poke32 (file, 4, juceHeader - 8);
        poke32 (file, 100, 0);
        return file;
    };
    constexpr int cutOff = TakeMend::maxMendsLogged + 5;
    for (int i = 0; i < cutOff; ++i)
        cutOffTake ("take " + juce::String (i) + ".wav");

    const auto live = cutOffTake ("live.wav");
    const timespec anHourAhead[2] = { { 0, UTIME_OMIT }, { ::time (nullptr) + 3600, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, live.getFullPathName().toRawUTF8(), anHourAhead, 0), 0);

    CapturedLog log;
    TakeMend::FolderMend pass (folder);
    for (int i = 0; i < 1000 && ! pass.finished(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (pass.finished()) << "the pass did not end within 10 s";

    EXPECT_EQ (pass.mended(), cutOff);
    EXPECT_EQ (log.count ("Mended the take take "), TakeMend::maxMendsLogged);
    EXPECT_EQ (log.count ("Mended 5 more takes in " + folder.getFullPathName() + "."), 1) << log.lines.joinIntoString ("\n");
    EXPECT_EQ (read (live, 100, 4), 0u) << "the take being recorded was mended";
    EXPECT_EQ (log.count ("live.wav"), 0);
}
