#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

// Writes a stereo 16-bit WAV of a sine at `hz` and amplitude 0.5, `seconds` long at 44.1 kHz (a
// file the aux texture can loop); returns the file, or no file when it cannot be written.
inline juce::File writeToneWav (const juce::File& file, float hz, double seconds)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> tone (2, (int) (seconds * rate));
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / (float) rate));

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return file;
}
