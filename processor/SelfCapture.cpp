// The diagnostic self-capture: with MORVANEL_AUTOTAP set, the instrument plays a factory sound
// by itself a few seconds after start and writes what it heard to "tap.wav", so that a machine
// without a listener (or a test) can check the whole signal path.

#include "processor/SelfCapture.h"

#include "processor/PluginProcessor.h"

#include "common/UserFolders.h"

#include "params/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int firstStepDelayMs = 4000;
constexpr int chordDelayMs = 2000;
constexpr int captureWindowMs = 15800;
constexpr double captureSeconds = 15.0;
constexpr int chordNotes[] = { 48, 55 };
} // namespace

SelfCapture::SelfCapture (MorvanelProcessor& owner)
    : processor (owner)
{
    // Any value counts, even an empty one.
    if (std::getenv ("MORVANEL_AUTOTAP") != nullptr)
    {
        diagnosticRun = true;
        step = 1;
        startTimer (firstStepDelayMs);
    }
}

SelfCapture::~SelfCapture()
{
    stopTimer();
}

juce::File SelfCapture::tapFile()
{
    return UserFolders::location (juce::File::userDocumentsDirectory)
        .getChildFile ("Velquorin")
        .getChildFile ("tap.wav");
}

void SelfCapture::timerCallback()
{
    stopTimer();
    runNextStep();
}

bool SelfCapture::runNextStep()
{
    stopTimer();
    switch (step)
    {
        case 1:
        {
            const auto& bank = getFactoryPresets();
            for (size_t i = 0; i < bank.size(); ++i)
            {
                if (std::strcmp (bank[i].name, "Solar Corona") == 0)
                {
                    processor.loadFactoryPreset ((int) i);
                    break;
                }
            }
            step = 2;
            startTimer (chordDelayMs);
            return true;
        }
        case 2:
            armCapture();
            step = 3;
            startTimer (captureWindowMs);
            return true;
        case 3:
            writeTap();
            step = 0;
            return false;
        default:
            return false;
    }
}

void SelfCapture::armCapture()
{
    for (const int note : chordNotes)
        processor.pushScreenNote (1, note, 0.8f, true);

    // The audio thread copies into the buffer only while armed; it is sized and cleared first.
    tapArmed.store (false);
    const int length = (int) (captureSeconds * processor.currentSampleRate);
    tapBuffer.setSize (2, length, false, false, true);
    tapBuffer.clear();
    tapWritten = 0;
    tapRemaining.store (length);
    tapArmed.store (true);
}

void SelfCapture::writeTap()
{
    tapArmed.store (false);

    // What the audio thread has finished copying, read from the atomic it stores after each
    // copy: a block still running when the flag fell writes only past this point.
    const int captured = juce::jlimit (0, tapBuffer.getNumSamples(), tapBuffer.getNumSamples() - tapRemaining.load());

    const auto file = tapFile();
    const auto failure = writeWav (file, captured);
    if (failure.isNotEmpty())
        juce::Logger::writeToLog ("Could not write the self-capture " + file.getFullPathName() + ": " + failure);

    processor.keyboardState.allNotesOff (1);
}

juce::String SelfCapture::writeWav (const juce::File& file, int numSamples)
{
    const auto folder = file.getParentDirectory().createDirectory();
    if (folder.failed())
        return folder.getErrorMessage();
    if (file.exists() && ! file.deleteFile())
        return "the old file cannot be removed";

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return stream->getStatus().getErrorMessage();

    auto* raw = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (raw, processor.currentSampleRate, 2, 16, {}, 0) };
    if (writer == nullptr)
        return "no WAV writer for this format";
    stream.release();   // the writer owns it now

    const bool written = writer->writeFromAudioSampleBuffer (tapBuffer, 0, numSamples) && writer->flush();
    raw->flush();
    if (raw->getStatus().failed())
        return raw->getStatus().getErrorMessage();
    return written ? juce::String() : juce::String ("the audio could not be written");
}

void SelfCapture::feed (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (! tapArmed.load() || tapRemaining.load() <= 0)
        return;

    const int wanted = tapRemaining.load();
    const int m = juce::jmin (buffer.getNumSamples(), wanted, tapBuffer.getNumSamples() - tapWritten);
    if (m <= 0)
        return;

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels(), tapBuffer.getNumChannels()); ++ch)
    {
        if (buffer.hasBeenCleared())
            tapBuffer.clear (ch, tapWritten, m);
        else
            tapBuffer.copyFrom (ch, tapWritten, buffer, ch, 0, m);
    }
    tapWritten += m;
    tapRemaining.store (wanted - m);
}
