#pragma once

#include "common/SpscRing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// Plays one audio file in place of the instrument's output (the looper's listen-back) without
// the audio thread ever waiting, locking or allocating.
//
// A worker (a TimeSliceClient on the thread it is given) reads the file ahead, converts it to
// the device rate (a straight copy at equal rates, else Lagrange interpolation per channel) and
// queues it as chunks of chunkFrames stereo frames in a preallocated single-producer ring,
// about 0.7 s at 48 kHz. Every load and seek starts a new generation: the message thread hands
// the worker the file and the target position under a lock that only those two threads take,
// and publishes the generation (with the play flag) in one atomic word. Each chunk carries the
// generation it was read for and the time of its first frame. The audio thread drops every
// chunk of an older generation, also while stopped (so a seek while stopped does not hold up
// the next start), plays silence without moving on when the worker is behind, and ends playing
// by itself after the file's last chunk. The play position is the consumed chunk's start plus
// the frames played from it; until the audio thread has reached the newest generation the
// position is the seek target.
class ListenPlayer final : private juce::TimeSliceClient
{
public:
    static constexpr int chunkFrames = 512;
    static constexpr int numChunks = 64;   // 32768 frames read ahead: 0.68 s at 48 kHz

    // Registers with worker (which the owner starts and stops). [message thread, may allocate]
    explicit ListenPlayer (juce::TimeSliceThread& worker);
    // Unregisters, waiting for a worker call in progress. [message thread]
    ~ListenPlayer() override;

    // The device rate the chunks are made for. A change re-reads from the current position.
    // [message thread, while no audio callback runs]
    void prepare (double deviceRate);

    // Replaces the file (the player takes the reader) and sets the position to 0; playing
    // starts at once when start is set, else the player stops. [message thread, may allocate]
    void load (std::unique_ptr<juce::AudioFormatReader> reader, bool start);

    // Starts playing; a player at the end of its file starts again from 0. Nothing without a
    // file. [message thread]
    void start();
    // [message thread]
    void stop();
    // Moves the play position, clamped to 0..length (NaN goes to 0); playing goes on from there.
    // Nothing without a file. [message thread]
    void seek (double seconds);

    // [message thread] The file's length and the play position in seconds (0 without a file).
    bool hasFile() const noexcept { return fileLoaded; }
    double lengthSeconds() const noexcept { return lengthInSeconds; }
    double positionSeconds() const noexcept;
    // Whether the position stands at the file's end (played to its end, or sought there).
    // [message thread]
    bool isAtEnd() const noexcept;

    // Whether it plays now. [any thread]
    bool isPlaying() const noexcept { return (request.load (std::memory_order_acquire) & playBit) != 0; }

    // While playing, replaces the first two channels of the block with the file's audio (a mono
    // output gets their mean, further channels silence) and returns true; past the file's end
    // and while the worker is behind the rest of the block is silent. Drops stale chunks even
    // when not playing. Never locks, allocates or waits. [audio thread]
    bool render (juce::AudioBuffer<float>& output, int numSamples) noexcept;

private:
    struct Chunk
    {
        std::uint32_t generation = 0;
        int frames = 0;                 // 0..chunkFrames; 0 only for an empty last chunk
        bool last = false;              // the file ends with this chunk
        double startSeconds = 0.0;      // file time of the first frame
        double frameSeconds = 0.0;      // 1 / the device rate it was made for
        float samples[2][chunkFrames];
    };

    // What the message thread asks of the worker; guarded by requestLock.
    struct Request
    {
        std::uint32_t generation = 0;
        double seconds = 0.0;
        double deviceRate = 48000.0;
    };

    static constexpr std::uint64_t playBit = 1;

    // [worker thread] Takes a new reader or generation, then fills the ring while it has room;
    // returns the milliseconds until the next call.
    int useTimeSlice() override;
    void beginGeneration (const Request& wanted);   // [worker thread, may allocate]
    void makeChunk();                                // [worker thread; does I/O] into filling
    void readFile (int destStart, int frames);       // [worker thread] into staging, silence past the end

    // [message thread] Starts a new generation at seconds with the given play flag, handing
    // the worker a new reader when one is given.
    void publish (double seconds, bool play, std::unique_ptr<juce::AudioFormatReader>* newReader);
    // [audio thread] The next chunk of the wanted generation into current; false when none waits.
    bool takeChunk (std::uint64_t& state) noexcept;

    juce::TimeSliceThread& worker;
    // worker -> audio thread; on the heap, as it holds 256 KiB of audio
    std::unique_ptr<SpscRing<Chunk, numChunks>> ring;

    // Generation (upper bits) and play flag (playBit). The message thread sets both; the audio
    // thread only clears the flag, with a compare-exchange, when the generation it played ends.
    std::atomic<std::uint64_t> request { 0 };
    // Published by the audio thread: the generation it plays, its position in it (stored first)
    // and the last generation it played to the end.
    std::atomic<std::uint32_t> consumedGeneration { 0 };
    std::atomic<double> playedSeconds { 0.0 };
    std::atomic<std::uint32_t> endedGeneration { 0 };

    // Shared by the message thread and the worker only.
    std::mutex requestLock;
    Request wanted;
    std::unique_ptr<juce::AudioFormatReader> incomingReader;
    bool readerWaiting = false;

    // Message thread only.
    std::uint32_t generation = 0;
    double targetSeconds = 0.0;
    double lengthInSeconds = 0.0;
    double deviceRate = 48000.0;
    bool fileLoaded = false;

    // Worker thread only.
    std::unique_ptr<juce::AudioFormatReader> reader;
    Request producing;
    bool generationDone = true;
    juce::int64 fileFrame = 0;          // next file frame to read into staging
    juce::int64 startFrame = 0;
    juce::int64 framesLeft = 0;         // device-rate frames still to make in this generation
    juce::int64 framesMade = 0;
    double fileRate = 48000.0;
    double speedRatio = 1.0;            // file frames per device frame
    bool equalRates = true;             // a straight copy, sample for sample
    juce::AudioBuffer<float> staging;   // file audio waiting for the interpolators
    int stagingRead = 0, stagingEnd = 0;
    juce::LagrangeInterpolator interpolators[2];
    Chunk filling;                      // the chunk being made

    // Audio thread only.
    Chunk current;
    int currentOffset = 0;
    bool holdingChunk = false;

    JUCE_DECLARE_NON_COPYABLE (ListenPlayer)
};
