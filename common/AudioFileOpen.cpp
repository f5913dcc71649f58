#include "common/AudioFileOpen.h"

#include "common/RegularFile.h"

#include <cmath>

namespace
{
// JUCE's WAV and AIFF readers hand out plain sample frames; every other basic format decodes.
bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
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

    // Header bytes are counted as if they held samples: a bound, a few frames generous.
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

    const auto holds = framesTheFileCanHold (file.getSize(), isUncompressed (*reader), reader->numChannels,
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
