// The aux texture: loading an audio file into a clip and handing clips to the audio thread
// without a lock, keeping only the clips the audio thread may still read.

#include "processor/AuxTexture.h"

#include "common/AudioFileOpen.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr double maxSeconds = 60.0;
constexpr float targetPeak = 0.7f;
constexpr float silentPeak = 0.0001f;

// What the file chooser offers; nothing else is opened, so a path from saved state cannot make
// the loader read a device or another kind of file.
bool hasAudioExtension (const juce::File& file)
{
    return file.hasFileExtension ("wav;aif;aiff;flac;mp3;ogg");
}

// The file's first channels as a clip, or null when it cannot be read. The reader's length is
// already bounded by the file's real size and the 60 s the texture keeps (AudioFileOpen).
std::unique_ptr<AuxTexture::Clip> readClip (juce::AudioFormatReader& reader, juce::String& failure)
{
    const double rate = reader.sampleRate;
    const int length = (int) std::min<juce::int64> (reader.lengthInSamples, std::numeric_limits<int>::max());
    const int channels = (int) std::min (reader.numChannels, 2u);
    if (length < AuxTexture::minimumLength)
    {
        failure = "is too short to use as a texture.";
        return nullptr;
    }

    auto clip = std::make_unique<AuxTexture::Clip>();
    clip->sampleRate = rate;
    clip->audio.setSize (channels, length);
    if (! reader.read (&clip->audio, 0, length, 0, true, channels > 1))
    {
        failure = "could not be read.";
        return nullptr;
    }

    // Every sample is looked at: the vector peak search passes over a NaN without a trace.
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* samples = clip->audio.getReadPointer (ch);
        for (int i = 0; i < length; ++i)
        {
            const float sample = samples[i];
            if (! std::isfinite (sample))
            {
                failure = "holds samples that are not numbers.";
                return nullptr;
            }
            peak = std::max (peak, std::abs (sample));
        }
    }
    if (peak > silentPeak)
        clip->audio.applyGain (targetPeak / peak);
    return clip;
}
} // namespace

AuxTexture::~AuxTexture()
{
    stopTimer();
}

void AuxTexture::publish (std::unique_ptr<Clip> clip)
{
    jassert (clip != nullptr);
    // Publish first, then retire: the audio thread only ever sees a pointer that is owned here.
    current.store (clip.get(), std::memory_order_release);
    clips.push_back (std::move (clip));
    releaseRetired();
}

void AuxTexture::releaseRetired()
{
    // The audio thread takes the current pointer at the start of a block and acknowledges it
    // before it reads any audio. Once it has acknowledged a clip, every older clip is neither
    // being played nor can be taken again (only the current clip ever is).
    const Clip* seen = acknowledged.load (std::memory_order_acquire);
    const auto seenAt = std::find_if (clips.begin(), clips.end(), [seen] (const auto& c) { return c.get() == seen; });
    const auto previous = clips.size() >= 2 ? clips.end() - 2 : clips.begin();
    if (seen != nullptr && seenAt != clips.end())
        clips.erase (clips.begin(), std::min (seenAt, previous));

    if (clips.size() > 2)
    {
        if (! isTimerRunning())
            startTimer (50);
    }
    else
    {
        stopTimer();
    }
}

bool AuxTexture::load (const juce::File& file)
{
    const auto fail = [this, &file] (const juce::String& what)
    {
        status = "Aux texture: " + file.getFileName() + " " + what;
        juce::Logger::writeToLog (status);
        return false;
    };

    if (file.exists() && ! hasAudioExtension (file))
        return fail ("is not an audio file.");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto opened = AudioFileOpen::open (formats, file, maxSeconds);
    if (opened.reader == nullptr)
        return fail (opened.problem);

    juce::String failure;
    std::unique_ptr<Clip> clip;
    try
    {
        clip = readClip (*opened.reader, failure);
    }
    catch (const std::bad_alloc&)
    {
        failure = "needs more memory than is free.";
    }
    if (clip == nullptr)
        return fail (failure);

    publish (std::move (clip));
    name = file.getFileNameWithoutExtension();
    status.clear();
    if (opened.cutShort)
    {
        status = "Aux texture: " + file.getFileName()
                 + " holds less audio than its header claims; only what it holds was loaded.";
        juce::Logger::writeToLog (status);
    }
    return true;
}
