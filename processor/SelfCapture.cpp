// The diagnostic self-capture: with MORVANEL_AUTOTAP set, the instrument plays a factory sound
// by itself a few seconds after start and writes what it heard to "tap.wav", so that a machine
// without a listener (or a test) can check the whole signal path.

#include "processor/PluginProcessor.h"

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

MorvanelProcessor::SelfCapture::SelfCapture (MorvanelProcessor& owner)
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

MorvanelProcessor::SelfCapture::~SelfCapture()
{
    stopTimer();
}

juce::File MorvanelProcessor::SelfCapture::tapFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Velquorin")
        .getChildFile ("tap.wav");
}

void MorvanelProcessor::SelfCapture::timerCallback()
{
    stopTimer();
    runNextStep();
}

bool MorvanelProcessor::SelfCapture::runNextStep()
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

void MorvanelProcessor::SelfCapture::armCapture()
{
    for (const int note : chordNotes)
        processor.pushScreenNote (1, note, 0.8f, true);

    // The audio thread copies into the buffer only while armed; it is sized and cleared first.
    processor.tapArmed.store (false);
    const int length = (int) (captureSeconds * processor.currentSampleRate);
    processor.tapBuffer.setSize (2, length, false, false, true);
    processor.tapBuffer.clear();
    processor.tapWritten = 0;
    processor.tapRemaining.store (length);
    processor.tapArmed.store (true);
}

void MorvanelProcessor::SelfCapture::writeTap()
{
    processor.tapArmed.store (false);

    // What the audio thread has finished copying, read from the atomic it stores after each
    // copy: a block still running when the flag fell writes only past this point.
    const int captured = juce::jlimit (0, processor.tapBuffer.getNumSamples(),
                                       processor.tapBuffer.getNumSamples() - processor.tapRemaining.load());

    const auto file = tapFile();
    const auto failure = writeWav (file, captured);
    if (failure.isNotEmpty())
        juce::Logger::writeToLog ("Could not write the self-capture " + file.getFullPathName() + ": " + failure);

    processor.keyboardState.allNotesOff (1);
}

juce::String MorvanelProcessor::SelfCapture::writeWav (const juce::File& file, int numSamples)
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

    const bool written = writer->writeFromAudioSampleBuffer (processor.tapBuffer, 0, numSamples) && writer->flush();
    raw->flush();
    if (raw->getStatus().failed())
        return raw->getStatus().getErrorMessage();
    return written ? juce::String() : juce::String ("the audio could not be written");
}
