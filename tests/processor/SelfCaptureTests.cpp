/*
 * Drives the processor's self-capture from start to finish: the environment variable arms it, the
 * first step loads a factory preset, the second arms the tap buffer and presses a chord, and the
 * third releases the keys and writes the captured audio to a WAV file. The steps share the
 * processor's state and must run in that order, with audio rendered between the second and third.
 * The tests set the variable before building a processor, then check the file, its replacement and
 * a failed write.
 */
#include "tests/common/AudioMeasure.h"
#include "tests/common/CapturedLog.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "params/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>

class SelfCaptureChain : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Cleared before a test body builds its processor, so the zero mask is already in place at
        // construction.
        netAllowedMask = 0;
    }

    // The variable belongs to the whole process, so left set it would carry over into later tests.
    void TearDown() override
    {
        ::unsetenv ("MORVANEL_AUTOTAP");
        TempHomeTest::TearDown();
    }
};

TEST_F (SelfCaptureChain, ArmsOnlyWhenTheVariableIsPresentEvenEmpty)
{
    {
        MorvanelProcessor p;
        EXPECT_EQ (p.selfCapture.nextStep(), 0);
    }
    ::setenv ("MORVANEL_AUTOTAP", "", 1);
    MorvanelProcessor p;
    EXPECT_EQ (p.selfCapture.nextStep(), 1);
}

// The steps run one after the other here instead of on their timers; the audio between them is
// rendered by the test.
TEST_F (SelfCaptureChain, LoadsTheEntryHoldsTheChordAndWritesWhatWasCaptured)
{
    ::setenv ("MORVANEL_AUTOTAP", "1", 1);
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();

    // The return value tells whether a further step remains: true here and for the next step,
    // false for the third.
    ASSERT_TRUE (p.selfCapture.runNextStep());
    const auto& corona = getFactoryPresets()[0];
    ASSERT_STREQ (corona.name, "Solar Corona");
    const auto* cutoff = p.apvts.getParameter ("filt_cutoff");
    // getValue() is normalised to 0..1, so the preset's plain cutoff is converted before
    // comparing.
    EXPECT_NEAR (cutoff->getValue(), cutoff->convertTo0to1 (corona.cutoff), 1.0e-6);

    ASSERT_TRUE (p.selfCapture.runNextStep());
    EXPECT_TRUE (p.tapArmed.load());
    EXPECT_EQ (p.tapBuffer.getNumChannels(), 2);
    EXPECT_EQ (p.tapBuffer.getNumSamples(), 720000);   // 15 s at 48 kHz
    EXPECT_TRUE (p.keyboardState.isNoteOn (1, 48));
    EXPECT_TRUE (p.keyboardState.isNoteOn (1, 55));

    // Less than the 15 s arrives: the file holds exactly what was captured.
    const int rendered = 94 * 512;
    // 94 * 512 is 48128 samples, just over a second and already whole blocks, so rendering adds
    // nothing to the expected length.
    host.render (rendered);
    EXPECT_FALSE (p.selfCapture.runNextStep());
    EXPECT_FALSE (p.tapArmed.load());
    EXPECT_FALSE (p.keyboardState.isNoteOn (1, 48));
    EXPECT_FALSE (p.keyboardState.isNoteOn (1, 55));

    const auto file = documents().getChildFile ("Velquorin").getChildFile ("tap.wav");
    ASSERT_TRUE (file.existsAsFile());
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; true has the stream deleted if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, rendered);

    juce::AudioBuffer<float> audio (2, rendered);
    reader->read (&audio, 0, rendered, 0, true, true);
    EXPECT_GT (AudioMeasure::rms (audio, 0), 1.0e-3);
    // The tap buffer still holds its samples after the write; one 16-bit step, 1/32768, is allowed
    // for rounding.
    EXPECT_NEAR (audio.getSample (0, 1000), p.tapBuffer.getSample (0, 1000), 1.0f / 32768.0f);
}

TEST_F (SelfCaptureChain, ReplacesAnOlderTapFile)
{
    ::setenv ("MORVANEL_AUTOTAP", "yes", 1);
    const auto file = documents().getChildFile ("Velquorin").getChildFile ("tap.wav");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 100000)));

    ProcessorHost host (44100.0, 256);
    auto& p = host.as<MorvanelProcessor>();
    p.selfCapture.runNextStep();
    p.selfCapture.runNextStep();
    EXPECT_EQ (p.tapBuffer.getNumSamples(), 661500);   // 15 s at 44.1 kHz
    host.render (4410);
    p.selfCapture.runNextStep();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // 4410 samples need 18 blocks, and 18 * 256 is 4608; nothing of the 400000 old characters
    // remains in the way.
    EXPECT_EQ (reader->lengthInSamples, 4608);   // whole blocks of 256
}

// A tap that cannot be written (here a plain file stands where its folder should be) is
// reported in the log, not dropped in silence.
TEST_F (SelfCaptureChain, ReportsATapItCannotWriteInTheLog)
{
    ::setenv ("MORVANEL_AUTOTAP", "1", 1);
    const auto blocker = documents().getChildFile ("Velquorin");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    p.selfCapture.runNextStep();
    p.selfCapture.runNextStep();
    host.render (4096);

    // Created only now, so the count below concerns the writing step alone.
    CapturedLog log;
    p.selfCapture.runNextStep();
    EXPECT_FALSE (SelfCapture::tapFile().existsAsFile());
    ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.lines[0].startsWith ("Could not write the self-capture "
                                          + SelfCapture::tapFile().getFullPathName()))
        << log.lines[0];
}
