#pragma once

#include "sound/ThunderModel.h"

#include <atomic>
#include <semaphore>
#include <thread>

// Renders thunder claps off the audio thread. The audio thread asks for a clap; the worker
// fills the chosen voice's preallocated buffer and marks it ready; the audio thread starts the
// voice at its next block. Each voice is owned by exactly one side at a time, handed over by
// one atomic state per voice (release on hand-over, acquire on take-up), so the audio side
// never waits, locks or allocates. Waking the worker is a semaphore post (a futex wake).
class ThunderWorker
{
public:
    explicit ThunderWorker (ThunderModel& modelToUse);
    ~ThunderWorker();

    // Stops the worker (after any render in progress), prepares the model at the rate, forgets
    // pending claps and starts the worker again.
    // [message thread, may allocate; never concurrently with the audio thread's calls]
    void prepare (double sampleRate);

    // Stops and joins the worker thread. [message thread]
    void stop();

    // Hands a clap to the worker. The voice is chosen as when rendering at once: the first one
    // neither playing nor being rendered, else the playing one furthest along (lower index on a
    // tie); it stops now and starts again when its clap is ready. Returns false, changing
    // nothing, when all three voices are being rendered. [audio thread]
    bool requestClap (float distanceKm, float intensity, float azimuthDeg, float gain) noexcept;

    // Starts every voice whose clap the worker has finished (position 0, its length, playing).
    // Call at the top of each block. [audio thread]
    void startReadyClaps() noexcept;

    // Stops every playing voice and drops the claps the worker has finished but no block has
    // started; a clap being rendered is left to the worker. [audio thread]
    void silence() noexcept;

    // True while a clap is handed over and not yet started. [any thread]
    bool isBusy() const noexcept;

private:
    enum SlotState : int { idle = 0, pending = 1, ready = 2 };

    struct Slot
    {
        std::atomic<int> state { idle };
        std::atomic<float> distanceKm { 1.0f }, intensity { 0.0f }, azimuthDeg { 0.0f }, gain { 0.0f };
        std::atomic<int> renderedLength { 0 };
    };

    void run();
    void start();

    ThunderModel& model;
    Slot slots[ThunderModel::numVoices];
    std::counting_semaphore<> wake { 0 };
    std::atomic<bool> exitRequested { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ThunderWorker)
};
