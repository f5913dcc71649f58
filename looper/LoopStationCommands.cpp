// The looper's audio-thread command drain and the audio device's re-preparation. Nothing here
// allocates, frees or locks: clips come in through the command ring and go back through the
// retire ring.

#include "looper/LoopStation.h"

#include <cmath>

namespace
{
// The next bar line at or after position (a bar line exactly at position counts), rounded half
// away from zero; the small epsilon keeps a position already on a bar line there.
juce::int64 nextBarLine (double position, double bar) noexcept
{
    return std::llround (std::ceil (position / bar - 1.0e-9) * bar);
}
} // namespace

void LoopStation::publish (int slot) noexcept
{
    auto& s = slots[(size_t) slot];
    s.clip.exchange (s.current);
}

void LoopStation::retire (Clip* clip) noexcept
{
    if (clip == nullptr)
        return;
    if (tailFold.clip == clip)
        abandonFold();

    retired.push (clip);   // when full, it stays in ownedClips until the station is destroyed
}

void LoopStation::cancelAudio() noexcept
{
    if (captureClip != nullptr)
    {
        freezeDrums.exchange (savedFreeze[0]);
        freezeSynth.exchange (savedFreeze[1]);
        freezeWorld.exchange (savedFreeze[2]);
    }
    if (captureClip != nullptr && tailFold.clip == captureClip)
        abandonFold();
    capturing.exchange (false);
    finishRequested = false;
    retire (captureClip);
    captureClip = nullptr;
    displayCapture.exchange (nullptr);
    captureStartPublished.exchange (0);
    armedSlot.exchange (-1);
    captureProgress.exchange (0.0f);
}

void LoopStation::endTakeOnAudio() noexcept
{
    // The take's MIDI is closed where its audio ends by finishTake, once the writer thread has
    // taken its last copy of the store: a drum hit's note-off stored 80 ms ahead is taken out
    // there, which cannot be done here while that thread may be copying the store.
    activeWriter = nullptr;
    activeTakeMidi = nullptr;
    takeState.exchange (2);
}

void LoopStation::applyCommands (double sequencerBeats, bool sequencerRunning) noexcept
{
    // One entry at a time, taken out of the ring before it acts, so the producer sees the room
    // at once and a command pushed meanwhile is applied in this block too.
    for (Command command; commands.pop (command);)
        applyCommand (command, sequencerBeats, sequencerRunning);

    int beatsLeft = 0;
    if (captureClip != nullptr && ! captureClip->freeCapture && ! captureClip->firstNote)
    {
        const double rate = sampleRate.load (std::memory_order_relaxed);
        const double tempo = sessionTempo.load (std::memory_order_relaxed);
        const auto samplesLeft = (double) juce::jmax<juce::int64> (0, captureStart - playPosition);
        beatsLeft = (int) std::ceil (samplesLeft * tempo / (rate * 60.0));
    }
    if (countInBeats.load (std::memory_order_relaxed) != beatsLeft)
        countInBeats.exchange (beatsLeft);
}

void LoopStation::applyCommand (const Command& command, double sequencerBeats, bool sequencerRunning) noexcept
{
    const double rate = sampleRate.load();
    const int slot = command.slot;
    const bool slotValid = slot >= 0 && slot < numSlots;
    const bool carriesClip = command.code == startCapture || command.code == loadLayerClip
                          || command.code == replaceAfterEdit || command.code == replaceAfterTrim;

    if (carriesClip && (command.clip == nullptr || ! slotValid))
    {
        retire (command.clip);   // nobody will play it: hand it back to be freed
        return;
    }

    switch (command.code)
    {
        case seek:
        {
            if (captureClip != nullptr || takeState.load() != 0)
                break;
            const double tempo = sessionTempo.load();
            playPosition = std::llround (command.value * rate * 60.0 / tempo);
            positionBeats.exchange ((double) playPosition / rate * tempo / 60.0);
            seekGeneration.fetch_add (1);
            break;
        }

        case startCapture:
            beginCapture (command.clip, slot, sequencerBeats, sequencerRunning);
            break;

        case cancelCapture:
            cancelAudio();
            break;

        case clearLayer:
        {
            if (! slotValid)
                break;
            auto& s = slots[(size_t) slot];
            if (s.current != nullptr && tailFold.clip == s.current)
                abandonFold();
            retire (s.previous);
            s.previous = s.current;
            s.current = nullptr;
            publish (slot);
            processedCommands.fetch_add (1);
            break;
        }

        case undoLayer:
        {
            if (! slotValid)
                break;
            auto& s = slots[(size_t) slot];
            std::swap (s.current, s.previous);
            publish (slot);
            processedCommands.fetch_add (1);
            break;
        }

        case resetAll:
        {
            cancelAudio();
            abandonFold();
            for (int k = 0; k < numSlots; ++k)
            {
                auto& s = slots[(size_t) k];
                retire (s.current);
                retire (s.previous);
                s.current = s.previous = nullptr;
                publish (k);
                s.muted.exchange (false);
                s.fade = 1.0f;
                s.gain.exchange (0.8f);
                s.midiMode.exchange (false);
            }
            playPosition = 0;
            sessionTempoSet.exchange (false);
            playing.exchange (false);
            freezeDrums.exchange (false);
            freezeSynth.exchange (false);
            freezeWorld.exchange (false);
            processedCommands.fetch_add (1);
            break;
        }

        case loadLayerClip:
        {
            auto& s = slots[(size_t) slot];
            retire (s.previous);
            retire (s.current);
            s.previous = nullptr;
            s.current = command.clip;
            publish (slot);
            sessionTempo.exchange (command.clip->bpm);
            sessionTempoSet.exchange (true);
            processedCommands.fetch_add (1);
            break;
        }

        case replaceAfterEdit:
        case replaceAfterTrim:
        {
            auto& s = slots[(size_t) slot];
            retire (s.previous);
            s.previous = s.current;
            s.current = command.clip;
            publish (slot);
            if (command.code == replaceAfterEdit)
            {
                s.midiMode.exchange (true);
            }
            else
            {
                bool alone = true;
                for (int k = 0; k < numSlots; ++k)
                    alone = alone && (k == slot || slots[(size_t) k].current == nullptr);
                if (alone)
                {
                    sessionTempo.exchange (command.clip->bpm);
                    sessionTempoSet.exchange (true);
                    playPosition = 0;
                }
            }
            processedCommands.fetch_add (1);
            break;
        }

        case startTakeCode:
            activeWriter = preparedWriter.load();
            activeTakeMidi = preparedTakeMidi.load();
            takeHeldNotesWritten = false;
            levelRingPos.exchange (0);
            levelPeak = 0.0f;
            levelCount = 0;
            for (auto& level : levelRing)
                level.store (0.0f, std::memory_order_relaxed);
            break;

        case stopTakeCode:
            // A take that a re-preparation already ended has nothing left to stop; acting again
            // would mark a later take as stopped.
            if (activeWriter != nullptr)
                endTakeOnAudio();
            break;

        case finishCapture:
            if (captureClip == nullptr || ! captureClip->freeCapture)
                break;
            if (capturedSamples == 0)
                cancelAudio();
            else
                finishRequested = true;
            break;

        default:
            break;   // unknown codes are skipped
    }
}

void LoopStation::beginCapture (Clip* clip, int slot, double sequencerBeats, bool sequencerRunning) noexcept
{
    const double rate = sampleRate.load();

    // A tail still gathering is cut short; it folds from the next block on.
    if (tailFold.clip != nullptr && tailFold.position < 0)
        endGathering();

    const bool wasRunning = sessionTempoSet.load() && playing.load();

    if (captureClip != nullptr)
        retire (captureClip);

    ++captureGeneration;
    savedFreeze[0] = freezeDrums.load();
    savedFreeze[1] = freezeSynth.load();
    savedFreeze[2] = freezeWorld.load();
    captureClip = clip;
    captureSlot = slot;
    capturedSamples = 0;
    finishRequested = false;
    armedSlot.exchange (slot);
    captureHeldNotesWritten = false;

    if (! sessionTempoSet.load())
    {
        sessionTempo.exchange (clip->bpm);
        const double beats = sequencerRunning && std::isfinite (sequencerBeats) ? sequencerBeats : 0.0;
        playPosition = std::llround (rate * beats * 60.0 / clip->bpm);
        sessionTempoSet.exchange (true);
    }

    const double bar = rate * 240.0 / sessionTempo.load();
    captureStart = nextBarLine ((double) playPosition, bar);

    if (clip->freeCapture || clip->firstNote)
    {
        captureStart = never;   // the first sound or note sets it
    }
    else
    {
        if (clip->countIn)
            captureStart = nextBarLine ((double) playPosition + (wasRunning ? 1.0 : bar), bar);
        clip->origin = (double) captureStart * clip->sampleRate / rate;
    }

    captureStartPublished.exchange (captureStart);
    displayCapture.exchange (clip);
    playing.exchange (true);

    if (clip->source == mixWithEnvironment)
        freezeWorld.exchange (false);
    if (clip->source != synth)
        freezeDrums.exchange (false);
    if (clip->source != drums)
        freezeSynth.exchange (false);
}

void LoopStation::prepare (double newSampleRate)
{
    const double oldRate = sampleRate.load();
    if (newSampleRate > 0.0 && oldRate > 0.0)
        playPosition = std::llround ((double) playPosition * newSampleRate / oldRate);
    if (captureClip != nullptr)
        cancelAudio();
    abandonFold();
    if (activeWriter != nullptr)
        endTakeOnAudio();
    if (newSampleRate > 0.0)
        sampleRate.exchange (newSampleRate);
    listenPlayer.prepare (sampleRate.load());
}
