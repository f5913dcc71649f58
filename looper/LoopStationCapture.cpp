// The recording side of the looper on the audio thread: a capture waits for its start, records
// audio and MIDI, ends, gets its length and tempo, fades its edges and is installed into its
// layer; the tail of a synth loop is gathered after it and folded into its head; the running
// take gets the block's MIDI. Nothing here allocates, frees or locks.

#include "looper/LoopStation.h"

#include "sound/OnePole.h"

#include <cmath>

namespace
{
// A waiting free or first-note capture starts on the first bus sample louder than this.
constexpr float startThreshold = 0.01f;
// Tail samples folded per playing block, so one block never pays for a whole 8 s tail.
constexpr int foldPerBlock = 16384;

std::uint8_t velocityByte (float velocity) noexcept
{
    // Round half to even, as the default floating-point rounding mode does.
    return (std::uint8_t) juce::jlimit (0, 127, (int) std::nearbyint (velocity * 127.0f));
}
} // namespace

//==================================================================================================
// Small queries for the audio callback

int LoopStation::captureBusSource() const noexcept
{
    if (captureClip != nullptr)
        return captureClip->source;
    if (tailFold.clip != nullptr && tailFold.position < 0)
        return tailFold.source;
    return -1;
}

bool LoopStation::mutesEnvironment() const noexcept
{
    if (isListening())
        return true;
    if (includeEnvironment.load (std::memory_order_relaxed))
        return false;
    return takeState.load (std::memory_order_relaxed) != 0 || armedSlot.load (std::memory_order_relaxed) >= 0
        || playing.load (std::memory_order_relaxed);
}

void LoopStation::clearHeldNotes() noexcept
{
    for (auto& channel : heldVelocity)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
}

void LoopStation::appendHeldNotes (RecordedMidi& store, juce::int64 time) const noexcept
{
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (heldVelocity[channel][note] > 0.0f)
            {
                const std::uint8_t on[3] = { (std::uint8_t) (0x90 + channel), (std::uint8_t) note,
                                             velocityByte (heldVelocity[channel][note]) };
                store.append (time, on, 3, 1);
            }
}

//==================================================================================================
// MIDI into the capture, the tail and the take

void LoopStation::captureMidi (const juce::MidiBuffer& midi, int part, int numSamples) noexcept
{
    const double rate = sampleRate.load (std::memory_order_relaxed);
    const auto drumNoteLength = (juce::int64) (0.08 * rate);
    Clip* const clip = captureClip;
    const bool captureHears = clip != nullptr && playing.load (std::memory_order_relaxed)
                           && (clip->source == mixWithEnvironment || clip->source == mixWithoutEnvironment
                               || clip->source == part);
    const juce::int64 loopLength = clip != nullptr ? clip->loopLength() : 0;
    RecordedMidi* const take = activeWriter != nullptr ? activeTakeMidi : nullptr;
    const juce::int64 takeAt = takeSamples.load (std::memory_order_relaxed);

    // The take's MIDI begins with the synth notes already held when it started.
    if (part == synth && take != nullptr && ! takeHeldNotesWritten)
    {
        appendHeldNotes (*take, takeAt);
        takeHeldNotesWritten = true;
    }

    // Offset of the capture start in this block (never while it waits for its trigger).
    auto startOffset = [this] { return captureStart == never ? never : captureStart - playPosition; };
    juce::int64 d = startOffset();

    for (const auto m : midi)
    {
        const auto* bytes = m.data;
        const int size = m.numBytes;
        const int e = m.samplePosition;
        const bool noteOn = isNoteOn (bytes, size);
        const bool storable = size >= 1 && size <= 3;

        // A new note of the folded part ends the tail there: it would sound over the old one.
        if (noteOn && tailFold.clip != nullptr && tailFold.position < 0
            && (tailFold.source == part || tailFold.source == mixWithoutEnvironment))
            tailFold.stopAt = juce::jmin (tailFold.stopAt, playPosition + e);

        if (captureHears)
        {
            if (noteOn && (clip->freeCapture || clip->firstNote) && playPosition < captureStart)
            {
                captureStart = playPosition + e;
                clip->origin = (double) captureStart * clip->sampleRate / rate;
                captureStartPublished.store (captureStart);
                d = startOffset();
            }

            if (part == synth && ! captureHeldNotesWritten && d < numSamples && e >= d)
            {
                appendHeldNotes (clip->midi, 0);
                captureHeldNotesWritten = true;
            }

            if (captureStart != never && storable)
            {
                const juce::int64 t = playPosition + e - captureStart;
                if (t >= 0 && t < loopLength)
                {
                    clip->midi.append (t, bytes, size, part);
                    if (part == drums && noteOn)
                    {
                        const std::uint8_t off[3] = { 0x89, bytes[1], 0 };
                        clip->midi.append (juce::jmin (t + drumNoteLength, loopLength - 1), off, 3, drums);
                    }
                }
            }
        }

        if (take != nullptr && storable)
        {
            take->append (takeAt + e, bytes, size, part);
            if (part == drums && noteOn)
            {
                const std::uint8_t off[3] = { 0x89, bytes[1], 0 };
                take->append (takeAt + e + drumNoteLength, off, 3, drums);
            }
        }

        if (part == synth && size >= 3)
        {
            const int status = bytes[0] & 0xF0;
            auto& channel = heldVelocity[bytes[0] & 0x0F];
            if (status == 0x90 || status == 0x80)
                channel[bytes[1] & 0x7F] = noteOn ? (float) bytes[2] / 127.0f : 0.0f;
            else if (status == 0xB0 && (bytes[1] == 123 || bytes[1] == 120))
                std::fill (std::begin (channel), std::end (channel), 0.0f);
        }
    }

    if (captureHears && part == synth && ! captureHeldNotesWritten && d < numSamples)
    {
        appendHeldNotes (clip->midi, 0);
        captureHeldNotesWritten = true;
    }
}

//==================================================================================================
// The transport's sample loop

LoopStation::BusView LoopStation::BusView::of (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    BusView view;
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < numSamples)
        return view;   // reads as silence
    view.left = buffer.getReadPointer (0);
    view.right = buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1));
    return view;
}

void LoopStation::processLoops (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& captureBus,
                                int numSamples) noexcept
{
    if (numSamples <= 0 || ! playing.load (std::memory_order_relaxed))
        return;

    const double rate = sampleRate.load (std::memory_order_relaxed);
    positionBeats.store ((double) playPosition / rate * sessionTempo.load (std::memory_order_relaxed) / 60.0);
    if (tailFold.clip != nullptr && tailFold.position >= 0)
        foldTail (foldPerBlock);

    const LayerMixing mixing { rate, (float) (1.0 / (0.25 * rate)), (float) OnePole::timeCoefficient (0.04 * rate) };

    // The full mix is read before any layer is added at a sample, so a capture of the mix never
    // hears the loops.
    const auto bus = BusView::of (captureBus, numSamples);
    const auto mix = BusView::of (output, numSamples);
    float* out[maxOutputChannels] {};
    const int numOut = juce::jmin (output.getNumChannels(), maxOutputChannels);
    for (int ch = 0; ch < numOut; ++ch)
        out[ch] = output.getWritePointer (ch);

    for (int i = 0; i < numSamples; ++i)
    {
        if (tailFold.clip != nullptr && tailFold.position < 0)
            gatherTail (bus, i);
        if (captureClip != nullptr)
            captureSample (captureClip->source == mixWithEnvironment ? mix : bus, i);
        mixLayers (out, numOut, i, mixing);
        justCompletedSlot = -1;
        ++playPosition;
    }

    if (captureClip != nullptr)
        captureProgress.store ((float) capturedSamples / (float) juce::jmax (1, captureClip->capacity()),
                               std::memory_order_relaxed);
}

//==================================================================================================
// The tail

void LoopStation::endGathering() noexcept
{
    const double rate = sampleRate.load (std::memory_order_relaxed);
    tailFold.fadeLength = (int) juce::jmin<juce::int64> (std::llround (0.3 * rate), tailFold.written / 2);
    tailFold.position = 0;
}

void LoopStation::gatherTail (const BusView& bus, int index) noexcept
{
    auto& fold = tailFold;
    if (playPosition >= fold.stopAt)
    {
        endGathering();
        return;
    }

    if (fold.written < fold.capacity)
    {
        auto& tail = fold.clip->tail;
        tail.getWritePointer (0)[fold.written] = bus.sample (0, index);
        tail.getWritePointer (1)[fold.written] = bus.sample (1, index);
        ++fold.written;
    }
    if (fold.written >= fold.capacity)
    {
        fold.fadeLength = fold.written / 2;
        fold.position = 0;
    }
}

void LoopStation::startFold (Clip* clip) noexcept
{
    const double rate = sampleRate.load (std::memory_order_relaxed);
    tailFold = TailFold {};
    tailFold.clip = clip;
    tailFold.source = clip->source;
    tailFold.capacity = (int) juce::jmin<juce::int64> (clip->tail.getNumSamples(), std::llround (8.0 * rate),
                                                         capturedSamples / 2);
}

void LoopStation::foldTail (int maxSamples) noexcept
{
    auto& fold = tailFold;
    if (fold.clip == nullptr || fold.position < 0)
        return;

    auto& clip = *fold.clip;
    const int total = juce::jmin (fold.written, clip.tail.getNumSamples(), clip.capacity());
    const int begin = juce::jmax (0, fold.position);
    const int end = (int) juce::jmin<juce::int64> ((juce::int64) begin + juce::jmax (0, maxSamples), total);

    if (end > begin && ! clip.tail.hasBeenCleared())
    {
        // The tail sample recorded k samples after the loop's end continues the sound at loop
        // position k; its last fadeLength samples fade out on a raised cosine. The cosine runs
        // as a rotation, which keeps a whole 8 s fold cheap.
        const int fade = fold.fadeLength;
        const int fadeStart = total - fade;
        const double step = juce::MathConstants<double>::pi / juce::jmax (fade, 1);
        float* dst[2] = { clip.audio.getWritePointer (0), clip.audio.getWritePointer (1) };
        const float* src[2] = { clip.tail.getReadPointer (0), clip.tail.getReadPointer (1) };

        const int plainEnd = juce::jlimit (begin, end, fadeStart);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::add (dst[ch] + begin, src[ch] + begin, plainEnd - begin);

        if (end > plainEnd)
        {
            const double angle = (fade + plainEnd - total) * step;
            double c = std::cos (angle), s = std::sin (angle);
            const double cs = std::cos (step), sn = std::sin (step);
            for (int k = plainEnd; k < end; ++k)
            {
                const auto u = (float) ((c + 1.0) * 0.5);
                dst[0][k] += src[0][k] * u;
                dst[1][k] += src[1][k] * u;
                const double nc = c * cs - s * sn;
                s = s * cs + c * sn;
                c = nc;
            }
        }
    }

    fold.position = juce::jmax (begin, end);
    if (fold.position >= total)
    {
        clip.overviewStale.store (true);
        abandonFold();
    }
}

//==================================================================================================
// The capture

void LoopStation::captureSample (const BusView& bus, int index) noexcept
{
    auto& clip = *captureClip;
    const float left = bus.sample (0, index);
    const float right = bus.sample (1, index);
    const float level = juce::jmax (std::abs (left), std::abs (right));

    if (playPosition < captureStart)
    {
        if (! (clip.freeCapture || clip.firstNote) || level <= startThreshold)
            return;   // the count-in, or silence before the first sound
        captureStart = playPosition;
        clip.origin = (double) playPosition * clip.sampleRate / sampleRate.load (std::memory_order_relaxed);
        captureStartPublished.store (captureStart);
    }

    const int capacity = clip.capacity();
    const int n = capturedSamples;
    if (n >= capacity)
    {
        cancelAudio();   // a clip without room (never armed so) is dropped, not overrun
        return;
    }

    clip.audio.getWritePointer (0)[n] = left;
    clip.audio.getWritePointer (1)[n] = right;
    // 64-bit: 8 bars at 20 BPM and 48 kHz are 4.6 million samples, times 512 overflows an int.
    const auto bin = (int) juce::jmin<juce::int64> ((juce::int64) n * overviewSize / juce::jmax (1, clip.loopLength()),
                                                    overviewSize - 1);
    if (level > clip.peaks[bin].load (std::memory_order_relaxed))
        clip.peaks[bin].store (level, std::memory_order_relaxed);
    capturedSamples = n + 1;

    const bool stop = clip.freeCapture && finishRequested;
    if (capturedSamples < capacity && ! stop)
        return;

    if (clip.freeCapture)
    {
        finishRequested = false;
        fixFreeCaptureLength();
    }
    completeCapture();
}

void LoopStation::fixFreeCaptureLength() noexcept
{
    auto& clip = *captureClip;
    const double rate = sampleRate.load (std::memory_order_relaxed);
    const int captured = capturedSamples;

    bool alone = true;
    for (int k = 0; k < numSlots; ++k)
        alone = alone && (k == captureSlot || slots[(size_t) k].current == nullptr);

    if (alone)
    {
        // The loop sets the tempo: the bar count whose tempo lies nearest 110 BPM, four bars
        // preferred by 8 BPM, within 50..200 BPM.
        const double seconds = juce::jmax (captured / rate, 0.05);
        int bestBars = 0;
        double bestTempo = 120.0, bestScore = 0.0;
        for (const int bars : { 1, 2, 4, 8 })
        {
            const double tempo = 240.0 * bars / seconds;
            if (tempo < 50.0 || tempo > 200.0)
                continue;
            const double score = std::abs (tempo - 110.0) + (bars == 4 ? 0.0 : 8.0);
            if (bestBars == 0 || score < bestScore)
            {
                bestBars = bars;
                bestTempo = tempo;
                bestScore = score;
            }
        }

        clip.bpm = juce::jlimit (20.0, 400.0, bestTempo);
        if (bestBars > 0)
        {
            clip.bars = bestBars;
            clip.length = captured;
        }
        else
        {
            // Too short for any tempo: four bars at 120 BPM with the sound at their start, so it
            // plays at its own speed instead of being stretched over eight seconds.
            clip.bars = 4;
            clip.length = (int) juce::jmin<juce::int64> (std::llround (4 * 240.0 * rate / clip.bpm), clip.capacity());
        }
        sessionTempo.store (clip.bpm);
        sessionTempoSet.store (true);
        // The transport stands on the capture's last sample: the next one is the loop's head.
    }
    else
    {
        // The loop follows the session: whole bars, its start snapped to the nearest bar line.
        const double tempo = juce::jmax (sessionTempo.load(), 20.0);
        const double bar = 60.0 * rate / tempo * 4.0;
        clip.bars = (int) juce::jmax<juce::int64> (1, std::llround (captured / bar));
        clip.bpm = tempo;
        clip.length = (int) juce::jmin<juce::int64> (std::llround (clip.bars * bar), clip.capacity());
        clip.origin = (double) std::llround ((double) captureStart / bar) * bar * clip.sampleRate / rate;
    }
}

void LoopStation::completeCapture() noexcept
{
    Clip* const clip = captureClip;
    const int captured = capturedSamples;
    // Where the loop wraps: a free capture fitted to the bar grid may end before its last sample.
    const int end = juce::jmin (captured, clip->loopLength());

    clip->hasTail = clip->source == synth || clip->source == mixWithoutEnvironment;

    // Edge fades: in over the first samples; out at the loop's end unless a tail will continue it.
    if (! clip->audio.hasBeenCleared() && end > 7)
    {
        const int fade = juce::jmin (end / 8, 128);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* data = clip->audio.getWritePointer (ch);
            for (int k = 0; k < fade; ++k)
            {
                const float ramp = (float) k / (float) fade;
                data[k] *= ramp;
                if (! clip->hasTail)
                    data[end - fade + k] *= 1.0f - ramp;
            }
        }
    }

    if (clip->hasTail && clip->tail.getNumSamples() > 0)
    {
        if (tailFold.clip != nullptr)
        {
            if (tailFold.position < 0)
                endGathering();
            foldTail (std::numeric_limits<int>::max());
        }
        startFold (clip);
    }

    // The message thread may bin the overview anew (a free capture's was binned over the whole
    // 30 s of room) once this thread no longer writes the audio: now, or when the tail's fold
    // ends or is abandoned.
    if (tailFold.clip != clip)
        clip->overviewStale.store (true);

    // Note-offs past the loop's end (a drum hit's closing note-off, a note released after a free
    // capture was fitted shorter) would never play: they close their notes at its last sample.
    auto& midi = clip->midi;
    for (int i = 0, n = midi.size(); i < n; ++i)
    {
        auto& event = midi[i];
        if (event.time >= end && isNoteOff (event.data, event.size))
            event.time = juce::jmax (0, end - 1);
    }
    midi.finish (end);

    auto& slot = slots[(size_t) captureSlot];
    retire (slot.previous);
    slot.previous = slot.current;
    slot.current = clip;
    slot.muted.store (false);
    slot.fade = 1.0f;
    slot.midiMode.store (false);
    publish (captureSlot);

    const int source = clip->source;
    if (source != synth)
        freezeDrums.store (true);
    if (source != drums)
        freezeSynth.store (true);
    if (source == mixWithEnvironment)
        freezeWorld.store (true);

    captureClip = nullptr;
    displayCapture.store (nullptr);
    captureStartPublished.store (0);
    armedSlot.store (-1);
    captureProgress.store (1.0f);
    processedCommands.fetch_add (1);
    capturing.store (false);
    justCompletedSlot = captureSlot;
}

//==================================================================================================
// The message thread's share

void LoopStation::refreshOverviews()
{
    for (auto& clip : ownedClips)
        if (clip->overviewStale.exchange (false))
            clip->computePeaks();
}
