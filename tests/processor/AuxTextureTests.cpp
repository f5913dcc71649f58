/*
 * Checks how the processor loads, refuses, saves, restores and retires the audio file it plays as
 * a texture. Helpers write small WAV, FLAC and Ogg files with a known peak and length into the
 * test's own home folder; a test hands one to loadAuxTexture and then reads the published clip,
 * the name, the status sentence and the saved path. A refusal has to leave the clip and its name
 * as they were while the status gives the reason. Saved states go through the same checks when
 * they are restored, and the clip store is driven from the test thread by calling acquireForBlock
 * where the audio thread would.
 */
#include "tests/common/CapturedLog.h"
#include "tests/common/TestEnvironment.h"
#include "tests/processor/LyingWav.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <memory>

namespace
{
// Writes `length` frames of `channels` channels whose largest magnitude is `peak` (reached once,
// on the last channel) with the given format.
juce::File writeAudio (juce::AudioFormat& format, const juce::File& file, double rate, int channels, int length,
                       float peak, int bits = 16)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, 0.5f * peak * std::sin (0.01f * (float) (i + 7 * ch)));
    // The sine reaches only half of `peak`, so this one sample sets the magnitude. It is negative
    // and on the last channel, so a search that took positive values or the first channel alone
    // would find about half of it.
    audio.setSample (channels - 1, length / 2, -peak);

    // FileOutputStream opens an existing file at its end, so without the delete a second write to
    // the same name would append to the old contents.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return {};
    // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
    // here. When creation fails the stream is still ours, which is why the release comes after the
    // null check.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    // The writer's destructor completes the header and closes the file as the function returns, so
    // the caller gets a file that is ready to be read.
    return file;
}

juce::File writeWav (const juce::File& file, double rate, int channels, int length, float peak)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, rate, channels, length, peak);
}

// The largest absolute sample over the clip's channels, whichever channel holds it.
float clipPeak (const AuxTexture::Clip& clip)
{
    float peak = 0.0f;
    for (int ch = 0; ch < clip.audio.getNumChannels(); ++ch)
        peak = std::max (peak, clip.audio.getMagnitude (ch, 0, clip.length()));
    return peak;
}
} // namespace

class AuxTextureLoading : public TempHomeTest
{
protected:
    // The network mask is cleared before the processor is built, so its constructor already runs
    // with it at zero. The base class goes first because it sets up the surroundings the processor
    // starts in.
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        processor = std::make_unique<MorvanelProcessor>();
        processor->apvts.getParameter ("astro_live")->setValueNotifyingHost (0.0f);
    }

    // Reverse order of SetUp: the processor is destroyed while the base class's environment still
    // stands.
    void TearDown() override
    {
        processor.reset();
        netAllowedMask = 0;
        TempHomeTest::TearDown();
    }

    // Reads the published pointer afresh on every call; it is null until a first load succeeds.
    // The clip belongs to the store, so a pointer kept across a successful load may no longer be
    // valid.
    const AuxTexture::Clip* current() const { return processor->auxTexture.current.load(); }

    std::unique_ptr<MorvanelProcessor> processor;
};

TEST_F (AuxTextureLoading, KeepsTheFirstSixtySecondsOfUpToTwoChannels)
{
    const auto longFile = writeWav (home.getChildFile ("long.wav"), 44100.0, 2, 90 * 44100, 0.5f);
    ASSERT_TRUE (processor->loadAuxTexture (longFile));
    ASSERT_NE (current(), nullptr);
    // 60 s x 44100 Hz = 2646000 frames, out of the 3969000 in the 90 s file.
    EXPECT_EQ (current()->length(), 2646000);
    EXPECT_EQ (current()->audio.getNumChannels(), 2);
    EXPECT_EQ (current()->sampleRate, 44100.0);
    EXPECT_EQ (processor->auxTextureName, "long");
    EXPECT_EQ (processor->apvts.state["auxTexturePath"].toString(), longFile.getFullPathName());
    EXPECT_TRUE (processor->auxTextureStatus.isEmpty());

    // Six channels are cut to two, while a mono file stays mono and is not doubled. The clip also
    // keeps the file's own 48 kHz rate.
    struct Case { int channels; int expected; };
    for (const auto c : { Case { 6, 2 }, Case { 1, 1 } })
    {
        const auto file = writeWav (home.getChildFile ("ch" + juce::String (c.channels) + ".wav"), 48000.0, c.channels, 4800, 0.5f);
        ASSERT_TRUE (processor->loadAuxTexture (file)) << c.channels;
        EXPECT_EQ (current()->audio.getNumChannels(), c.expected);
        EXPECT_EQ (current()->length(), 4800);
        EXPECT_EQ (current()->sampleRate, 48000.0);
    }
}

TEST_F (AuxTextureLoading, NormalisesToAPeakOfSevenTenthsUnlessNearlySilent)
{
    ASSERT_TRUE (processor->loadAuxTexture (writeWav (home.getChildFile ("quiet.wav"), 44100.0, 2, 2000, 0.35f)));
    // A peak of 0.35 needs a gain of 2 to reach 0.7. The tolerance is far below one 16-bit step
    // (0.00003), so the gain must come from the peak as decoded.
    EXPECT_NEAR (clipPeak (*current()), 0.7f, 1.0e-6f);

    // 16-bit holds 0.00005 as two steps (0.000061): below the threshold, so kept as it is.
    ASSERT_TRUE (processor->loadAuxTexture (writeWav (home.getChildFile ("hush.wav"), 44100.0, 1, 2000, 0.00005f)));
    // Normalising this file would take a gain of about 11500 and turn its rounding steps into loud
    // noise.
    EXPECT_NEAR (clipPeak (*current()), 2.0f / 32768.0f, 1.0e-7f);
}

TEST_F (AuxTextureLoading, NeedsAtLeast256Samples)
{
    const auto shortest = writeWav (home.getChildFile ("256.wav"), 44100.0, 2, 256, 0.5f);
    const auto tooShort = writeWav (home.getChildFile ("255.wav"), 44100.0, 2, 255, 0.5f);

    // The short file is tried first with nothing loaded, where the clip must stay null, and again
    // below with a clip in place, where that clip must survive.
    EXPECT_FALSE (processor->loadAuxTexture (tooShort));
    EXPECT_EQ (current(), nullptr);
    EXPECT_TRUE (processor->auxTextureStatus.contains ("255.wav")) << processor->auxTextureStatus;

    ASSERT_TRUE (processor->loadAuxTexture (shortest));
    EXPECT_EQ (current()->length(), 256);

    // A failure keeps the texture, its name and the saved path.
    EXPECT_FALSE (processor->loadAuxTexture (tooShort));
    EXPECT_EQ (current()->length(), 256);
    EXPECT_EQ (processor->auxTextureName, "256");
    EXPECT_EQ (processor->apvts.state["auxTexturePath"].toString(), shortest.getFullPathName());
}

TEST_F (AuxTextureLoading, ReadsFlacAndOggThroughTheSystemLibraries)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto flacFile = writeAudio (flac, home.getChildFile ("a.flac"), 44100.0, 2, 44100, 0.5f);
    const auto oggFile = writeAudio (ogg, home.getChildFile ("b.ogg"), 44100.0, 2, 44100, 0.5f);
    // writeAudio returns an empty File when no writer could be made, so these two checks tell a
    // failed encoder from a failed load.
    ASSERT_TRUE (flacFile.existsAsFile());
    ASSERT_TRUE (oggFile.existsAsFile());

    ASSERT_TRUE (processor->loadAuxTexture (flacFile)) << processor->auxTextureStatus;
    EXPECT_EQ (current()->length(), 44100);
    ASSERT_TRUE (processor->loadAuxTexture (oggFile)) << processor->auxTextureStatus;
    EXPECT_NEAR (current()->length(), 44100, 2048);   // Vorbis may pad its last page
    // The peak is measured on the decoded samples, so it lands on 0.7 even though Vorbis does not
    // give back the exact values that were written.
    EXPECT_NEAR (clipPeak (*current()), 0.7f, 1.0e-6f);
}

TEST_F (AuxTextureLoading, RefusesWhatIsNotARegularAudioFileWithoutHanging)
{
    const auto fifo = home.getChildFile ("pipe.wav");
    // Opening a pipe for reading blocks until something opens it for writing, and nothing here
    // does. A loader that opened the file before looking at its type would hang the test instead
    // of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = home.getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto text = home.getChildFile ("notes.txt");
    writeWav (text, 44100.0, 2, 1000, 0.5f);   // audio inside, but not named as audio
    const auto garbage = home.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("RIFF? not really"));

    const auto kept = writeWav (home.getChildFile ("kept.wav"), 44100.0, 2, 1000, 0.5f);
    ASSERT_TRUE (processor->loadAuxTexture (kept));

    // The last entry was never created, so a missing file is covered as well. The final full stop
    // checks that the status is a whole sentence.
    for (const auto& file : { fifo, folder, text, garbage, home.getChildFile ("gone.wav") })
    {
        EXPECT_FALSE (processor->loadAuxTexture (file)) << file.getFileName();
        EXPECT_TRUE (processor->auxTextureStatus.endsWithChar ('.')) << processor->auxTextureStatus;
        EXPECT_EQ (processor->auxTextureName, "kept");
        EXPECT_EQ (current()->length(), 1000);
    }
}

TEST_F (AuxTextureLoading, ASavedPathIsReloadedOnlyWhenItIsARegularAudioFile)
{
    const auto fifo = home.getChildFile ("pipe.ogg");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto texture = writeWav (home.getChildFile ("rain.wav"), 44100.0, 2, 1000, 0.5f);

    for (const auto& path : { texture.getFullPathName(), fifo.getFullPathName(), home.getFullPathName(),
                              juce::String ("relative/rain.wav") })
    {
        MorvanelProcessor source;
        source.apvts.getParameter ("astro_live")->setValueNotifyingHost (0.0f);
        // The path goes straight into the state without a load, so the restoring processor is the
        // first to judge whether it can be used.
        source.apvts.state.setProperty ("auxTexturePath", path, nullptr);
        source.apvts.state.setProperty ("netAllowMask", 0, nullptr);   // absent would mean all on
        juce::MemoryBlock block;
        source.getStateInformation (block);

        MorvanelProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        const bool loads = path == texture.getFullPathName();
        EXPECT_EQ (restored.auxTexture.current.load() != nullptr, loads) << path;
        EXPECT_EQ (restored.auxTextureStatus.isEmpty(), loads) << path;
        // The path survives the restore even when it was refused, so saving again does not lose
        // the user's setting.
        EXPECT_EQ (restored.apvts.state["auxTexturePath"].toString(), path);
    }
}

TEST_F (AuxTextureLoading, KeepsOnlyTheClipsTheAudioThreadMayStillRead)
{
    auto& store = processor->auxTexture;
    const auto file = writeWav (home.getChildFile ("loop.wav"), 44100.0, 2, 1000, 0.5f);

    ASSERT_TRUE (processor->loadAuxTexture (file));
    // Acquiring also marks the clip as acknowledged, which is what keeps it held through the two
    // loads that follow.
    const auto* first = store.acquireForBlock();        // the audio thread plays the first clip
    ASSERT_TRUE (processor->loadAuxTexture (file));
    ASSERT_TRUE (processor->loadAuxTexture (file));
    EXPECT_EQ (store.heldClips(), 3);                   // the first is still being played
    EXPECT_EQ (store.acknowledged.load(), first);

    const auto* newest = store.acquireForBlock();
    EXPECT_NE (newest, first);
    // Acquiring the newest clip lets the oldest go, but the release happens through the message
    // loop, so the test pumps it for up to two seconds.
    EXPECT_TRUE (pumpMessagesUntil ([&store] { return store.heldClips() == 2; }, 2000));

    // Many loads while the audio thread keeps up hold no more than two clips.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (processor->loadAuxTexture (file));
        store.acquireForBlock();
        // One more than the settled count of two, since messages are not pumped until after the
        // loop.
        EXPECT_LE (store.heldClips(), 3);
    }
    EXPECT_TRUE (pumpMessagesUntil ([&store] { return store.heldClips() == 2; }, 2000));
    EXPECT_EQ (store.acquireForBlock(), store.current.load());
}

TEST_F (AuxTextureLoading, TheCraftedFileIsRefusedWithItsReasonInTheStatusAndTheLog)
{
    CapturedLog log;
    const auto crafted = craftedWav (home.getChildFile ("crafted.wav"));

    // Restored from a saved state, as at start-up.
    processor->apvts.state.setProperty ("auxTexturePath", crafted.getFullPathName(), nullptr);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // With the property gone from the live state, the path can come back only from the saved
    // block.
    processor->apvts.state.removeProperty ("auxTexturePath", nullptr);
    EXPECT_TRUE (processor->restoreState (block.getData(), (int) block.getSize(), MorvanelProcessor::StateOrigin::ownStartUp));

    const juce::String sentence = "Aux texture: crafted.wav declares a sample rate of 10000000 Hz; only 8 kHz to 384 kHz can be read.";
    EXPECT_EQ (processor->auxTextureStatus, sentence);
    // A count of one means the reason is logged, and not repeated, during a single restore.
    EXPECT_EQ (log.count (sentence), 1);
    EXPECT_EQ (current(), nullptr);
}

TEST_F (AuxTextureLoading, AHeaderThatClaimsMoreLoadsWhatTheFileHoldsAndSaysSo)
{
    // 48 kHz stereo 16-bit: 64 KiB of data are 16384 frames; the header claims 4 GB.
    const auto liar = rawWav (home.getChildFile ("liar.wav"), 48000, 2, 16, 0xFFFFFFF0u, 65536);
    ASSERT_TRUE (processor->loadAuxTexture (liar));
    ASSERT_NE (current(), nullptr);
    // A frame is 2 channels x 2 bytes = 4 bytes, so the length follows from the 65536 bytes
    // present and not from the header. Unlike an ordinary load, this success leaves a sentence in
    // the status.
    EXPECT_EQ (current()->length(), 65536 / 4);
    EXPECT_TRUE (processor->auxTextureStatus.contains ("liar.wav holds less audio than its header claims"))
        << processor->auxTextureStatus;
}

// A float file may hold NaN or infinity; the vector peak search steps over a NaN, so each sample
// is checked. The file is refused with one sentence and the playing texture stays.
TEST_F (AuxTextureLoading, AFloatFileHoldingNonNumbersIsRefused)
{
    const auto kept = writeWav (home.getChildFile ("kept.wav"), 44100.0, 2, 1000, 0.5f);
    ASSERT_TRUE (processor->loadAuxTexture (kept));
    const auto* playing = current();

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        juce::AudioBuffer<float> audio (1, 1000);
        for (int i = 0; i < 1000; ++i)
            audio.setSample (0, i, 0.25f * std::sin (0.01f * (float) i));
        audio.setSample (0, 600, bad);

        const auto file = home.getChildFile ("bad.wav");
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        // At 32 bits the WAV writer stores floats, so the bad value reaches the file unchanged; a
        // 16-bit file could not hold it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, 1000);
        // Closes the file before the load; otherwise the writer would live to the end of the loop
        // body and the loader could meet an unfinished header.
        writer.reset();

        EXPECT_FALSE (processor->loadAuxTexture (file)) << bad;
        EXPECT_EQ (processor->auxTextureStatus, "Aux texture: bad.wav holds samples that are not numbers.");
        // Compares addresses, so reloading an equal clip would not pass: the playing one must not
        // have been replaced at all.
        EXPECT_EQ (current(), playing);
        EXPECT_EQ (processor->auxTextureName, "kept");
    }
}
