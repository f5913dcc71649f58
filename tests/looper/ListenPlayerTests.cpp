#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/LockTrap.h"
#include "tests/common/TestEnvironment.h"

#include "looper/ListenPlayer.h"
#include "looper/LoopStation.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
constexpr double deviceRate = 48000.0;

// Writes a 32-bit float WAV, so that what is read back is the same sample for sample.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// A signal that names its own frame: frame i of channel c holds a value no other frame holds.
juce::AudioBuffer<float> countingSignal (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, (c == 0 ? 1.0f : -1.0f) * (float) (i + 1) / (float) frames);
    return audio;
}

class ListenPlayerTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        worker.startThread();
        player = std::make_unique<ListenPlayer> (worker);
        player->prepare (deviceRate);
    }

    void TearDown() override
    {
        player.reset();
        worker.stopThread (5000);
        TempHomeTest::TearDown();
    }

    std::unique_ptr<juce::AudioFormatReader> fileOf (const juce::AudioBuffer<float>& audio, double rate,
                                                      const char* name = "listen.wav")
    {
        const auto file = home.getChildFile (name);
        writeWav (file, audio, rate);
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
    }

    // One block; returns how many of its frames the player really played (a prefix of the
    // block: the rest is silence where the file ended or the read-ahead was behind), from how
    // far the position moved. A block that played nothing gives the worker a moment.
    int block (juce::AudioBuffer<float>& out, int frames)
    {
        const double before = player->positionSeconds();
        for (int c = 0; c < out.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 9.0f, out.getNumSamples());
        player->render (out, frames);
        const int played = (int) std::llround ((player->positionSeconds() - before) * deviceRate);
        if (played == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return played;
    }

    // Renders blocks until the player stops by itself (10 s bound), keeping what it played.
    juce::AudioBuffer<float> playToEnd (int channels, int blockFrames)
    {
        juce::AudioBuffer<float> played (channels, 0), out (channels, blockFrames);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (player->isPlaying() && juce::Time::getMillisecondCounter() < deadline)
        {
            const int frames = block (out, blockFrames);
            const int at = played.getNumSamples();
            played.setSize (channels, at + frames, true);
            for (int c = 0; c < channels; ++c)
            {
                played.copyFrom (c, at, out, c, 0, frames);
                // After what played: silence, never the 9 the block started with.
                EXPECT_EQ (out.getMagnitude (c, frames, blockFrames - frames), 0.0f) << "channel " << c;
            }
        }
        EXPECT_FALSE (player->isPlaying());
        return played;
    }

    // The first frame of the next block that plays anything (5 s bound); NaN when none did.
    float firstPlayed (int channel = 0)
    {
        juce::AudioBuffer<float> out (2, 256);
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (juce::Time::getMillisecondCounter() < deadline)
            if (block (out, 256) > 0)
                return out.getSample (channel, 0);
        return std::nanf ("");
    }

    juce::TimeSliceThread worker { "listen test worker" };
    std::unique_ptr<ListenPlayer> player;
};
} // namespace

// At the device's rate the output is the file itself, across chunk and block boundaries that do
// not line up; a mono file plays on both sides and output channels past two stay silent.
TEST_F (ListenPlayerTest, PlaysTheFileSampleForSampleAtTheDeviceRate)
{
    struct Case { int fileChannels, outputChannels, frames, blockFrames; };
    for (const auto& c : { Case { 2, 2, 20011, 480 }, Case { 1, 4, 5000, 512 }, Case { 3, 2, 3000, 333 } })
    {
        SCOPED_TRACE (testing::Message() << c.fileChannels << " file channels into " << c.outputChannels);
        const auto audio = countingSignal (c.fileChannels, c.frames);
        player->load (fileOf (audio, deviceRate), true);
        EXPECT_NEAR (player->lengthSeconds(), c.frames / deviceRate, 1e-12);

        const auto played = playToEnd (c.outputChannels, c.blockFrames);
        ASSERT_EQ (played.getNumSamples(), c.frames);
        for (int ch = 0; ch < c.outputChannels; ++ch)
        {
            const int fileChannel = ch >= 2 ? -1 : juce::jmin (ch, c.fileChannels - 1);
            int wrong = 0;
            for (int i = 0; i < c.frames; ++i)
                wrong += played.getSample (ch, i) != (fileChannel < 0 ? 0.0f : audio.getSample (fileChannel, i));
            EXPECT_EQ (wrong, 0) << "output channel " << ch;
        }
        EXPECT_TRUE (player->isAtEnd());
        EXPECT_DOUBLE_EQ (player->positionSeconds(), player->lengthSeconds());
    }
}

// A float file holding NaN or infinity plays those samples as silence and the rest as it is.
TEST_F (ListenPlayerTest, NonFiniteSamplesInAFilePlayAsSilence)
{
    auto audio = countingSignal (2, 2000);
    audio.setSample (0, 10, std::nanf (""));
    audio.setSample (1, 700, std::numeric_limits<float>::infinity());
    audio.setSample (0, 1999, -std::numeric_limits<float>::infinity());
    player->load (fileOf (audio, deviceRate), true);

    const auto played = playToEnd (2, 512);
    ASSERT_EQ (played.getNumSamples(), 2000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2000; ++i)
        {
            const float want = std::isfinite (audio.getSample (ch, i)) ? audio.getSample (ch, i) : 0.0f;
            ASSERT_EQ (played.getSample (ch, i), want) << "channel " << ch << ", frame " << i;
        }
}

// A 44.1 kHz file at a 48 kHz device lasts as long and sounds at the same pitch.
TEST_F (ListenPlayerTest, AFileAtAnotherRateKeepsItsLengthAndPitch)
{
    constexpr double fileRate = 44100.0, hz = 441.0;
    juce::AudioBuffer<float> sine (1, 44100);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / fileRate));
    player->load (fileOf (sine, fileRate), true);
    EXPECT_DOUBLE_EQ (player->lengthSeconds(), 1.0);

    const auto played = playToEnd (2, 512);
    EXPECT_EQ (played.getNumSamples(), 48000);
    EXPECT_NEAR (AudioMeasure::zeroCrossingFrequency (played.getReadPointer (0, 1000), 46000, deviceRate), hz, 0.05);
    EXPECT_NEAR (AudioMeasure::rms (played, 1, 1000, 46000), 0.5 / std::sqrt (2.0), 0.002);
}

// The device changes its rate between callbacks: playing goes on from the same place in the
// file, at the new rate.
TEST_F (ListenPlayerTest, ADeviceRateChangeGoesOnFromTheSamePlace)
{
    player->load (fileOf (countingSignal (2, 96000), deviceRate), true);
    juce::AudioBuffer<float> out (2, 480);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (player->positionSeconds() < 0.25 && juce::Time::getMillisecondCounter() < deadline)
        block (out, 480);
    const double before = player->positionSeconds();
    ASSERT_GE (before, 0.25);

    player->prepare (96000.0);
    EXPECT_DOUBLE_EQ (player->positionSeconds(), before);
    EXPECT_TRUE (player->isPlaying());
    // A tenth of a second at 96 kHz moves the file on by a tenth of a second.
    int rendered = 0;
    while (rendered < 9600 && juce::Time::getMillisecondCounter() < deadline)
    {
        const double at = player->positionSeconds();
        player->render (out, juce::jmin (480, 9600 - rendered));
        const int frames = (int) std::llround ((player->positionSeconds() - at) * 96000.0);
        rendered += frames;
        if (frames == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (rendered, 9600);
    EXPECT_NEAR (player->positionSeconds(), before + 0.1, 1e-9);
}

// A seek while playing goes on from the new place at once; a seek while stopped shows at once,
// and the read-ahead of the old place is dropped while stopped, so the next start plays the
// whole first block.
TEST_F (ListenPlayerTest, SeeksWhilePlayingAndWhileStopped)
{
    const auto audio = countingSignal (2, 96000);
    player->load (fileOf (audio, deviceRate), true);
    EXPECT_EQ (firstPlayed(), audio.getSample (0, 0));

    player->seek (1.0);
    EXPECT_DOUBLE_EQ (player->positionSeconds(), 1.0);
    EXPECT_EQ (firstPlayed(), audio.getSample (0, 48000));
    EXPECT_GT (player->positionSeconds(), 1.0);

    // Stopped blocks for 0.25 s or more: time for the worker to fill the read-ahead.
    juce::AudioBuffer<float> out (2, 512);
    const auto idle = [&]
    {
        for (int i = 0; i < 50; ++i)
        {
            EXPECT_FALSE (player->render (out, 512));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    };
    player->stop();
    idle();   // the read-ahead is full of the old place
    player->seek (0.5);
    EXPECT_DOUBLE_EQ (player->positionSeconds(), 0.5);
    idle();
    EXPECT_DOUBLE_EQ (player->positionSeconds(), 0.5);
    player->start();
    EXPECT_EQ (block (out, 512), 512);
    EXPECT_EQ (out.getSample (0, 0), audio.getSample (0, 24000));
    EXPECT_EQ (out.getSample (1, 511), audio.getSample (1, 24511));

    // Clamped to the file; NaN goes to the start.
    for (const auto& [asked, expected] : { std::pair { 100.0, 2.0 }, { -3.0, 0.0 }, { std::nan (""), 0.0 } })
    {
        player->seek (asked);
        EXPECT_DOUBLE_EQ (player->positionSeconds(), expected) << asked;
    }
}

// Played to its end the player stops by itself; started again it plays from the beginning.
// Sought to the very end, a start plays from the beginning too.
TEST_F (ListenPlayerTest, StopsAtTheEndAndStartsAgainFromTheBeginning)
{
    const auto audio = countingSignal (2, 4000);
    player->load (fileOf (audio, deviceRate), true);
    EXPECT_EQ (playToEnd (2, 512).getNumSamples(), 4000);
    EXPECT_TRUE (player->isAtEnd());

    player->start();
    EXPECT_TRUE (player->isPlaying());
    EXPECT_EQ (player->positionSeconds(), 0.0);
    EXPECT_EQ (firstPlayed(), audio.getSample (0, 0));

    player->stop();
    player->seek (player->lengthSeconds());
    player->start();
    EXPECT_EQ (firstPlayed(), audio.getSample (0, 0));
}

// A new file loaded while another plays: from then on the output is the new file or silence
// while it is read, never the old file.
TEST_F (ListenPlayerTest, AFileReplacedWhilePlayingSwitchesCleanly)
{
    juce::AudioBuffer<float> first (2, 96000), second (2, 96000);
    first.clear();
    second.clear();
    for (int c = 0; c < 2; ++c)
    {
        juce::FloatVectorOperations::fill (first.getWritePointer (c), 0.25f, 96000);
        juce::FloatVectorOperations::fill (second.getWritePointer (c), -0.5f, 96000);
    }
    player->load (fileOf (first, deviceRate, "first.wav"), true);
    EXPECT_EQ (firstPlayed(), 0.25f);

    player->load (fileOf (second, deviceRate, "second.wav"), true);
    EXPECT_EQ (player->positionSeconds(), 0.0);
    juce::AudioBuffer<float> out (2, 512);
    int heard = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (heard < 20 * 512 && juce::Time::getMillisecondCounter() < deadline)
    {
        const int frames = block (out, 512);
        heard += frames;
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (0, i), i < frames ? -0.5f : 0.0f) << i;
    }
    EXPECT_EQ (heard, 20 * 512);
}

// The audio thread's part, through the station: playing, running dry, sought, stopped with
// stale read-ahead, at the file's end, with nothing loaded: never an allocation, never a lock.
TEST_F (ListenPlayerTest, RenderListenBackNeverAllocatesOrLocks)
{
    LoopStation station;
    station.prepare (deviceRate);
    juce::AudioBuffer<float> out (2, 512);
    const auto render = [&]
    {
        AllocationCounter::arm();
        LockTrap::arm();
        station.renderListenBack (out, 512);
        const auto locks = LockTrap::disarm();
        const auto allocations = AllocationCounter::disarm();
        EXPECT_EQ (locks, 0);
        EXPECT_EQ (allocations, 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    render();
    const auto file = home.getChildFile ("station.wav");
    writeWav (file, countingSignal (2, 24000), deviceRate);
    ASSERT_TRUE (station.listen (file, true));
    for (int i = 0; i < 20; ++i)
        render();
    station.seekListen (0.25);
    render();
    station.stopListening();
    station.seekListen (0.1);
    for (int i = 0; i < 5; ++i)
        render();
    ASSERT_TRUE (station.listen (file, true));
    ASSERT_TRUE (pumpMessagesUntil ([&] { render(); return ! station.isListening(); }, 10000));
    render();

    // Listening again to the file played to its end starts from the beginning.
    ASSERT_TRUE (station.listen (file, false));
    EXPECT_EQ (station.listenPositionSeconds(), 0.0);
}
