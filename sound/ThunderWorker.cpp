/*
 * Moves each voice's slot round a cycle: requestClap stores the settings and sets pending, run
 * renders and sets ready, and startReadyClaps starts the voice and sets idle. The worker touches a
 * voice's buffer only while its slot is pending, and leaves position, length and playing to the
 * audio side. prepare breaks the cycle by joining the thread first.
 */
#include "sound/ThunderWorker.h"

#include <pthread.h>

ThunderWorker::ThunderWorker (ThunderModel& modelToUse)
    : model (modelToUse)
{
    start();
}

ThunderWorker::~ThunderWorker()
{
    stop();
}

void ThunderWorker::start()
{
    // Cleared before the thread exists; a flag left over from stop would end the new thread at its
    // first wake.
    exitRequested.store (false);
    thread = std::thread ([this] { run(); });
    pthread_setname_np (thread.native_handle(), "Velquorin thunder");
}

void ThunderWorker::stop()
{
    if (! thread.joinable())
        return;
    // The flag must be set before the post, or the worker could wake, miss it and sleep again
    // while join waits for ever.
    exitRequested.store (true);
    wake.release();
    thread.join();
}

void ThunderWorker::prepare (double sampleRate)
{
    stop();
    while (wake.try_acquire()) {}
    // A ready clap from the old rate could be longer than the new buffers: 12 s is 1152000 samples
    // at 96 kHz but 576000 at 48 kHz.
    for (auto& s : slots)
        s.state.store (idle);
    model.prepare (sampleRate);
    start();
}

void ThunderWorker::run()
{
    for (;;)
    {
        wake.acquire();
        if (exitRequested.load())
            return;

        // One wake serves every pending slot it finds, so a later permit may find nothing to do.
        for (int i = 0; i < ThunderModel::numVoices; ++i)
        {
            auto& s = slots[i];
            if (s.state.load (std::memory_order_acquire) != pending)
                continue;
            const int length = model.renderClap (model.voices[i].buffer,
                                                 s.distanceKm.load (std::memory_order_relaxed),
                                                 s.intensity.load (std::memory_order_relaxed),
                                                 s.azimuthDeg.load (std::memory_order_relaxed),
                                                 s.gain.load (std::memory_order_relaxed));
            s.renderedLength.store (length, std::memory_order_relaxed);
            // Release publishes the samples and the length together to the acquire in
            // startReadyClaps.
            s.state.store (ready, std::memory_order_release);
            if (exitRequested.load())
                return;
        }
    }
}

void ThunderWorker::startReadyClaps() noexcept
{
    for (int i = 0; i < ThunderModel::numVoices; ++i)
    {
        auto& s = slots[i];
        if (s.state.load (std::memory_order_acquire) != ready)
            continue;
        auto& v = model.voices[i];
        v.length = s.renderedLength.load (std::memory_order_relaxed);
        v.position = 0;
        v.playing = v.length > 0;
        s.state.store (idle, std::memory_order_relaxed);
    }
}

void ThunderWorker::silence() noexcept
{
    for (int i = 0; i < ThunderModel::numVoices; ++i)
    {
        // A ready slot belongs to the audio side, as in startReadyClaps; a pending one to the worker.
        auto& s = slots[i];
        if (s.state.load (std::memory_order_acquire) == ready)
            s.state.store (idle, std::memory_order_relaxed);
        // A pending voice was already stopped by requestClap, so skipping it leaves no sound
        // running, but its clap will still start once ready.
        if (s.state.load (std::memory_order_relaxed) == idle)
        {
            model.voices[i].playing = false;
            model.voices[i].position = 0;
        }
    }
}

bool ThunderWorker::requestClap (float distanceKm, float intensity, float azimuthDeg, float gain) noexcept
{
    // Turns finished claps into playing voices with idle slots first, so that they can be chosen
    // for replacement below.
    startReadyClaps();

    int chosen = -1;
    for (int i = 0; i < ThunderModel::numVoices && chosen < 0; ++i)
        if (slots[i].state.load (std::memory_order_relaxed) == idle && ! model.voices[i].playing)
            chosen = i;

    // Every idle voice plays: replace the one furthest along (the lower index on a tie).
    if (chosen < 0)
        for (int k = 0; k < ThunderModel::numVoices; ++k)
            if (slots[k].state.load (std::memory_order_relaxed) == idle
                && (chosen < 0 || model.voices[k].position > model.voices[chosen].position))
                chosen = k;

    if (chosen < 0)
        return false;

    auto& v = model.voices[chosen];
    // Stopped before the hand-over, because the worker clears and refills this buffer as soon as
    // it sees pending.
    v.playing = false;
    v.position = 0;

    auto& s = slots[chosen];
    s.distanceKm.store (distanceKm, std::memory_order_relaxed);
    s.intensity.store (intensity, std::memory_order_relaxed);
    s.azimuthDeg.store (azimuthDeg, std::memory_order_relaxed);
    s.gain.store (gain, std::memory_order_relaxed);
    s.state.store (pending, std::memory_order_release);
    wake.release();
    return true;
}

bool ThunderWorker::isBusy() const noexcept
{
    // Slots are read one after another, so the answer may be out of date on return if other
    // threads are active.
    for (const auto& s : slots)
        if (s.state.load (std::memory_order_acquire) != idle)
            return true;
    return false;
}
