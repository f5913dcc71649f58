#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Every audio file the instrument reads (the aux texture, takes for listen-back, loop sessions)
// is opened here, so that a file is sized from what it really holds, never from what its header
// claims: a 1 KB file whose header claims a 4 GB data chunk gives a reader of a few hundred
// frames, not one that asks for gigabytes.
namespace AudioFileOpen
{
// The sample rates a file may declare; anything else is refused before a frame is read.
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;

// A compressed file (FLAC, Ogg Vorbis, MP3) cannot be sized exactly from its bytes. Its frames
// are bounded by this many per byte: a FLAC frame of pure silence, the densest case, packs
// 65535 frames into a dozen bytes or more.
constexpr juce::int64 compressedFramesPerByte = 8192;

struct Result
{
    // Null when the file was refused. Otherwise its lengthInSamples is already bounded, so
    // every reader of the file (a clip loader, a streaming source) sees the same length.
    std::unique_ptr<juce::AudioFormatReader> reader;

    // Why it was refused, worded to follow the file's name: "is not an audio file."
    juce::String problem;

    // The header claimed more frames than the file can hold; the reader's length was cut to
    // what the file's size allows.
    bool cutShort = false;
};

// Opens a regular file (never a folder, FIFO or device) through `formats`, refuses a sample
// rate outside lowestSampleRate..highestSampleRate and a file without channels, and bounds the
// reader's length by the file's size (for a WAV exactly: by the bytes after the start of its
// sample data, so a file cut short by one frame is cut short) and, when maxSeconds > 0, by
// maxSeconds at the file's rate. [message thread or a worker, may allocate; does I/O]
Result open (juce::AudioFormatManager& formats, const juce::File& file, double maxSeconds = 0.0);

// True when every sample is a finite number. A float file can hold NaN or inf, which would play
// as they stand and spread through every effect after them. [any thread]
bool samplesAreNumbers (const juce::AudioBuffer<float>& audio) noexcept;

// The most frames a file of `fileBytes` can hold: exact for uncompressed samples (WAV, AIFF)
// of `channels` x `bitsPerSample`, compressedFramesPerByte for compressed ones.
juce::int64 framesTheFileCanHold (juce::int64 fileBytes, bool uncompressed, unsigned int channels,
                                  unsigned int bitsPerSample);
} // namespace AudioFileOpen
