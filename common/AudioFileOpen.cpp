#include "common/AudioFileOpen.h"

#include "common/RegularFile.h"

#include <cmath>
#include <cstring>

namespace
{
// JUCE's WAV and AIFF readers hand out plain sample frames; every other basic format decodes.
bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
}

// Where the sample data of a RIFF or RF64 WAV file begins, found by walking its chunks; -1 when
// the file is no such WAV or its data chunk can't be found. The data can't reach past the end of
// the file, so the bytes after this offset bound the frames exactly: a file cut short by even one
// frame is seen, where counting the header's bytes as samples would hide a few.
juce::int64 wavDataStart (const juce::File& file)
{
    juce::FileInputStream in (file);
    char riff[4] {}, wave[4] {};
    if (! in.openedOk() || in.read (riff, 4) != 4)
        return -1;
    in.readInt();
    if (in.read (wave, 4) != 4 || std::memcmp (wave, "WAVE", 4) != 0
        || (std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0))
        return -1;

    const auto total = in.getTotalLength();
    for (int chunks = 0; chunks < 1024 && in.getPosition() + 8 <= total; ++chunks)
    {
        char id[4] {};
        in.read (id, 4);
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        if (std::memcmp (id, "data", 4) == 0)
            return in.getPosition();
        // Chunks are padded to an even number of bytes.
        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return -1;
    }
    return -1;
}

juce::String rateProblem (double rate)
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return "declares no usable sample rate.";
    const auto hertz = rate < 1.0e15 ? juce::String ((juce::int64) std::llround (rate)) : juce::String (rate);
    return "declares a sample rate of " + hertz + " Hz; only 8 kHz to 384 kHz can be read.";
}
} // namespace

juce::int64 AudioFileOpen::framesTheFileCanHold (juce::int64 fileBytes, bool uncompressed, unsigned int channels,
                                                 unsigned int bitsPerSample)
{
    if (fileBytes <= 0)
        return 0;
    if (! uncompressed)
        return fileBytes > std::numeric_limits<juce::int64>::max() / compressedFramesPerByte
                   ? std::numeric_limits<juce::int64>::max()
                   : fileBytes * compressedFramesPerByte;

    // Header bytes are counted as if they held samples (AIFF, or a WAV whose sample data was not
    // found): a bound, a few frames generous. A WAV is passed the bytes after its data start.
    const auto bytesPerFrame = (juce::int64) channels * (juce::int64) ((bitsPerSample + 7) / 8);
    return bytesPerFrame > 0 ? fileBytes / bytesPerFrame : 0;
}

AudioFileOpen::Result AudioFileOpen::open (juce::AudioFormatManager& formats, const juce::File& file, double maxSeconds)
{
    Result result;
    if (! file.exists())
    {
        result.problem = "was not found.";
        return result;
    }
    // A FIFO, a device or a folder is never opened: opening a FIFO for reading would block.
    if (! RegularFile::isRegular (file))
    {
        result.problem = "is not an audio file.";
        return result;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels == 0 || (isUncompressed (*reader) && reader->bitsPerSample == 0))
    {
        result.problem = "is not a readable audio file.";
        return result;
    }

    const double rate = reader->sampleRate;
    if (! (rate >= lowestSampleRate && rate <= highestSampleRate))
    {
        result.problem = rateProblem (rate);
        return result;
    }

    auto fileBytes = file.getSize();
    if (reader->getFormatName() == "WAV file")
        if (const auto dataStart = wavDataStart (file); dataStart >= 0)
            fileBytes -= dataStart;
    const auto holds = framesTheFileCanHold (fileBytes, isUncompressed (*reader), reader->numChannels,
                                             reader->bitsPerSample);
    auto length = std::max<juce::int64> (0, reader->lengthInSamples);
    if (length > holds)
    {
        length = holds;
        result.cutShort = true;
    }
    if (maxSeconds > 0.0)
        length = std::min (length, (juce::int64) (rate * maxSeconds));

    reader->lengthInSamples = length;
    result.reader = std::move (reader);
    return result;
}

bool AudioFileOpen::samplesAreNumbers (const juce::AudioBuffer<float>& audio) noexcept
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* samples = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }
    return true;
}
