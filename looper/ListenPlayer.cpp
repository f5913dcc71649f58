#include "looper/ListenPlayer.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr int idleMs = 500;        // nothing to read: a new request wakes the worker at once
constexpr int ringFullMs = 20;     // a full ring holds 680 ms at 48 kHz, 85 ms at 384 kHz
constexpr int chunksPerSlice = 8;  // then the take writer on the same thread gets its turn

std::uint32_t generationOf (std::uint64_t state) noexcept { return (std::uint32_t) (state >> 1); }

// Generations count up from 1; compared as a difference so that even a wrap stays ordered.
bool isNewer (std::uint32_t a, std::uint32_t b) noexcept { return (std::int32_t) (a - b) > 0; }
} // namespace

ListenPlayer::ListenPlayer (juce::TimeSliceThread& thread)
    : worker (thread), ring (std::make_unique<SpscRing<Chunk, numChunks>>())
{
    staging.setSize (2, chunkFrames);
    worker.addTimeSliceClient (this);
}

ListenPlayer::~ListenPlayer()
{
    worker.removeTimeSliceClient (this);
}

//==================================================================================================
// Message thread

void ListenPlayer::prepare (double newDeviceRate)
{
    if (! (newDeviceRate > 0.0) || newDeviceRate == deviceRate)
        return;
    // Chunks made for the old rate would play at the wrong pitch: read again from here.
    const double position = positionSeconds();
    deviceRate = newDeviceRate;
    if (fileLoaded)
        publish (position, isPlaying(), nullptr);
}

void ListenPlayer::load (std::unique_ptr<juce::AudioFormatReader> newReader, bool start)
{
    fileLoaded = newReader != nullptr;
    lengthInSeconds = fileLoaded && newReader->sampleRate > 0.0
                          ? (double) newReader->lengthInSamples / newReader->sampleRate : 0.0;
    publish (0.0, start && fileLoaded, &newReader);
}

void ListenPlayer::start()
{
    if (! fileLoaded)
        return;
    if (isAtEnd())
        publish (0.0, true, nullptr);
    else
        request.fetch_or (playBit);
}

void ListenPlayer::stop()
{
    request.fetch_and (~playBit);
}

void ListenPlayer::seek (double seconds)
{
    if (! fileLoaded)
        return;
    publish (std::isfinite (seconds) ? juce::jlimit (0.0, lengthInSeconds, seconds) : 0.0, isPlaying(), nullptr);
}

double ListenPlayer::positionSeconds() const noexcept
{
    if (! fileLoaded)
        return 0.0;
    // Until the audio thread plays the newest generation, what it published belongs to an
    // older one: the position is where that generation starts.
    if (consumedGeneration.load (std::memory_order_acquire) != generation)
        return targetSeconds;
    return juce::jlimit (0.0, lengthInSeconds, playedSeconds.load (std::memory_order_relaxed));
}

bool ListenPlayer::isAtEnd() const noexcept
{
    if (! fileLoaded)
        return false;
    return endedGeneration.load (std::memory_order_acquire) == generation || positionSeconds() >= lengthInSeconds;
}

void ListenPlayer::publish (double seconds, bool play, std::unique_ptr<juce::AudioFormatReader>* newReader)
{
    ++generation;
    targetSeconds = seconds;
    {
        // The reader, the target and the generation change together: the worker never reads a
        // new file for an old generation, and the audio thread learns of the generation (the
        // store below) before any chunk of it can reach the ring.
        const std::lock_guard<std::mutex> lock (requestLock);
        if (newReader != nullptr)
        {
            incomingReader = std::move (*newReader);
            readerWaiting = true;
        }
        wanted = { generation, seconds, deviceRate };
        request.store (((std::uint64_t) generation << 1) | (play ? playBit : 0), std::memory_order_release);
    }
    worker.moveToFrontOfQueue (this);
}

//==================================================================================================
// Worker thread

int ListenPlayer::useTimeSlice()
{
    std::unique_ptr<juce::AudioFormatReader> oldReader;
    Request latest;
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        if (readerWaiting)
        {
            oldReader = std::exchange (reader, std::move (incomingReader));
            readerWaiting = false;
        }
        latest = wanted;
    }
    oldReader.reset();   // closes the old file outside the lock

    if (latest.generation != producing.generation)
        beginGeneration (latest);
    if (generationDone)
        return idleMs;

    for (int made = 0; made < chunksPerSlice; ++made)
    {
        if (ring->room() == 0)
            return ringFullMs;
        makeChunk();
        ring->push (filling);
        if (filling.last)
        {
            generationDone = true;
            return idleMs;
        }
    }
    return 0;
}

void ListenPlayer::beginGeneration (const Request& latest)
{
    producing = latest;
    framesMade = 0;
    generationDone = reader == nullptr || ! (reader->sampleRate > 0.0) || ! (latest.deviceRate > 0.0);
    if (generationDone)
        return;

    fileRate = reader->sampleRate;
    const auto length = juce::jmax ((juce::int64) 0, reader->lengthInSamples);
    startFrame = juce::jlimit ((juce::int64) 0, length, (juce::int64) std::llround (latest.seconds * fileRate));
    fileFrame = startFrame;
    speedRatio = fileRate / latest.deviceRate;
    equalRates = fileRate == latest.deviceRate;
    // The device frames that cover the rest of the file; an empty last chunk when none is left,
    // so that the audio thread still learns where the file ends.
    // (Multiplied before dividing: 44100 frames at 44.1 kHz are exactly 48000 at 48 kHz.)
    framesLeft = equalRates ? length - startFrame
                            : (juce::int64) std::ceil ((double) (length - startFrame) * latest.deviceRate / fileRate);

    // Room for one chunk's input and a little more; the interpolators take at most
    // ceil (chunkFrames * speedRatio) + 1 input frames per chunk.
    const int stagingFrames = (int) std::ceil (chunkFrames * speedRatio) + 16;
    if (staging.getNumSamples() < stagingFrames)
        staging.setSize (2, stagingFrames, false, false, true);
    stagingRead = stagingEnd = 0;
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

void ListenPlayer::makeChunk()
{
    const int frames = (int) juce::jmin ((juce::int64) chunkFrames, framesLeft);
    filling.generation = producing.generation;
    filling.frameSeconds = 1.0 / producing.deviceRate;
    filling.startSeconds = (double) startFrame / fileRate + (double) framesMade * filling.frameSeconds;
    filling.frames = frames;

    if (equalRates)
    {
        readFile (0, frames);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (filling.samples[ch], staging.getReadPointer (ch), frames);
    }
    else if (frames > 0)
    {
        const int needed = (int) std::ceil (frames * speedRatio) + 2;
        if (stagingEnd - stagingRead < needed)
        {
            const int kept = stagingEnd - stagingRead;
            for (int ch = 0; ch < 2; ++ch)
                std::memmove (staging.getWritePointer (ch), staging.getReadPointer (ch, stagingRead), sizeof (float) * (size_t) kept);
            const int room = staging.getNumSamples() - kept;
            readFile (kept, room);
            stagingRead = 0;
            stagingEnd = kept + room;
        }
        // Both channels consume the same input at the same ratio. The interpolator lags by its
        // latency of two input frames (45 us at 44.1 kHz), which the position leaves out.
        int used = 0;
        for (int ch = 0; ch < 2; ++ch)
            used = interpolators[ch].process (speedRatio, staging.getReadPointer (ch, stagingRead), filling.samples[ch], frames);
        stagingRead += used;
    }

    framesLeft -= frames;
    framesMade += frames;
    filling.last = framesLeft <= 0;
}

void ListenPlayer::readFile (int destStart, int frames)
{
    // Past the file's end (and where a read fails) the staging holds silence.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) frames, reader->lengthInSamples - fileFrame);
    if (available > 0 && ! reader->read (&staging, destStart, available, fileFrame, true, true))
        staging.clear (destStart, available);
    // A float file may hold NaN or infinity: played as it is, it would reach the speakers past
    // the output ceiling (which cannot clamp NaN), so such samples are heard as silence.
    for (int ch = 0; ch < 2 && available > 0; ++ch)
    {
        auto* samples = staging.getWritePointer (ch, destStart);
        for (int i = 0; i < available; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
    if (available < frames)
        staging.clear (destStart + available, frames - available);
    fileFrame += frames;
}

//==================================================================================================
// Audio thread

bool ListenPlayer::takeChunk (std::uint64_t& state) noexcept
{
    while (ring->pop (current))
    {
        // A chunk newer than the request this block read was asked for since: read it again.
        if (isNewer (current.generation, generationOf (state)))
            state = request.load (std::memory_order_acquire);
        if (current.generation == generationOf (state))
        {
            currentOffset = 0;
            holdingChunk = true;
            return true;
        }
    }
    return false;
}

bool ListenPlayer::render (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    auto state = request.load (std::memory_order_acquire);
    if (holdingChunk && current.generation != generationOf (state))
        holdingChunk = false;
    if (! holdingChunk)
        takeChunk (state);   // drops stale chunks even while stopped

    numSamples = juce::jmin (numSamples, output.getNumSamples());
    if ((state & playBit) == 0 || numSamples <= 0)
        return false;

    const int channels = output.getNumChannels();
    float* const left = channels > 0 ? output.getWritePointer (0) : nullptr;
    float* const right = channels > 1 ? output.getWritePointer (1) : nullptr;

    int written = 0;
    bool played = false, ended = false;
    while (written < numSamples)
    {
        if (! holdingChunk && ! takeChunk (state))
            break;   // the worker is behind: silence, and the position stays
        const int frames = juce::jmin (current.frames - currentOffset, numSamples - written);
        const float* const fromLeft = current.samples[0] + currentOffset;
        const float* const fromRight = current.samples[1] + currentOffset;
        if (right != nullptr)
        {
            juce::FloatVectorOperations::copy (left + written, fromLeft, frames);
            juce::FloatVectorOperations::copy (right + written, fromRight, frames);
        }
        else if (left != nullptr)
        {
            juce::FloatVectorOperations::copy (left + written, fromLeft, frames);
            juce::FloatVectorOperations::add (left + written, fromRight, frames);
            juce::FloatVectorOperations::multiply (left + written, 0.5f, frames);
        }
        currentOffset += frames;
        written += frames;
        played = true;
        if (currentOffset >= current.frames)
        {
            holdingChunk = false;
            if (current.last)
            {
                ended = true;
                break;
            }
        }
    }

    for (int ch = 0; ch < channels; ++ch)
        output.clear (ch, ch < 2 ? written : 0, ch < 2 ? numSamples - written : numSamples);

    if (played)
    {
        playedSeconds.store (current.startSeconds + currentOffset * current.frameSeconds, std::memory_order_relaxed);
        consumedGeneration.store (current.generation, std::memory_order_release);
    }
    if (ended)
    {
        endedGeneration.store (current.generation, std::memory_order_release);
        // Only this generation's play flag: a seek or load since then keeps what it asked for.
        auto expected = ((std::uint64_t) current.generation << 1) | playBit;
        request.compare_exchange_strong (expected, expected & ~playBit);
    }
    return true;
}
