#include "sequencer/SequencerPlayer.h"

#include <cmath>

namespace
{
constexpr float drumRatchetDecay = 0.8f;    // each further ratchet hit of a step, relative
constexpr double stepEpsilon = 1.0e-6;      // samples; keeps a step on a block edge in one block
constexpr int midiNoteOn = 0x90, midiNoteOff = 0x80;
constexpr auto relaxed = std::memory_order_relaxed;

int clampSlot (int slot) noexcept { return juce::jlimit (0, SequencerStore::numSlots - 1, slot); }
int clampLength (int length) noexcept { return juce::jlimit (1, SequencerStore::numSteps, length); }

// The non-negative remainder of a running step index.
int wrapStep (juce::int64 k, int length) noexcept
{
    const auto r = k % length;
    return (int) (r < 0 ? r + length : r);
}

// Integer part of a stored float, 0 for a value that is not finite.
int truncated (float value) noexcept
{
    return std::isfinite (value) ? (int) juce::jlimit (-100000.0f, 100000.0f, value) : 0;
}
} // namespace

void SequencerPlayer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    pendingCount = 0;
    lastStep = none;
    tieUntil = none;
    heldNote = -1;
    noteOffDue = 0;
    noteEndRequested = false;
}

void SequencerPlayer::forgetAfterSeek() noexcept
{
    pendingCount = 0;
    lastStep = none;
    tieUntil = none;
    // The note-off goes out at sample 0 of this block's synth MIDI.
    noteEndRequested = heldNote >= 0;
}

void SequencerPlayer::endNote (juce::MidiBuffer& synthMidi, int offset) noexcept
{
    if (heldNote < 0)
        return;
    const juce::uint8 off[3] = { (juce::uint8) midiNoteOff, (juce::uint8) heldNote, 0 };
    synthMidi.addEvent (off, 3, offset);
    heldNote = -1;
}

void SequencerPlayer::stop (juce::MidiBuffer& synthMidi) noexcept
{
    store.playStep.store (-1, relaxed);
    store.position.store (0.0, relaxed);
    lastStep = none;
    tieUntil = none;
    pendingCount = 0;
    endNote (synthMidi, 0);
}

int SequencerPlayer::play (const Transport& transport, int numSamples, DrumKit::Hit* hits, int hitCount, int maxHits,
                           juce::MidiBuffer& synthMidi) noexcept
{
    const int n = numSamples;

    // A looper seek restarts what follows the loop transport.
    if (transport.seekGeneration != seekSeen)
    {
        seekSeen = transport.seekGeneration;
        forgetAfterSeek();
    }
    if (noteEndRequested)
    {
        noteEndRequested = false;
        endNote (synthMidi, 0);
    }

    // Tempo: the sequencer's own, replaced by a host's, replaced by the loops' session tempo.
    const double sr = juce::jmax (sampleRate, 1.0);
    const bool sessionSet = transport.sessionTempoSet;
    double sessionTempo = transport.sessionTempo;
    sessionTempo = std::isfinite (sessionTempo) ? juce::jlimit (20.0, 400.0, sessionTempo) : 120.0;

    double tempo = juce::jlimit (20.0, 400.0, (double) params.read (Param::seqBpm));
    if (const auto bpm = transport.hostBpm; bpm.has_value() && std::isfinite (*bpm) && *bpm > 0.0)
        tempo = juce::jlimit (20.0, 400.0, *bpm);
    const bool hasHostPosition = transport.hostBeats.has_value() && std::isfinite (*transport.hostBeats);
    if (sessionSet)
        tempo = sessionTempo;

    // Whether it runs in this block.
    const Render* render = transport.render.steps > 0 ? &transport.render : nullptr;
    const bool loopsPlaying = transport.loopsPlaying;
    const bool clockRunning = store.clockRunning.load (relaxed);
    const bool loopSynced = sessionSet && loopsPlaying;

    bool runs = true;
    if (sessionSet && ! loopsPlaying)
        runs = false;
    else if (! sessionSet && ! hasHostPosition && ! clockRunning)
        runs = false;
    else if (render != nullptr)
        runs = true;
    else if (params.read (Param::seqOn) <= 0.5f)
        runs = false;
    else if (loopSynced && ! clockRunning)
        runs = false;

    if (! runs)
    {
        stop (synthMidi);
        return hitCount;
    }

    // Position in quarter notes at the block start, and the step grid.
    const double stepSamples = sr * 60.0 / tempo / 4.0;
    double start = store.position.load (relaxed);
    if (loopSynced)
        start = (double) transport.loopPosition / juce::jmax (transport.loopSampleRate, 1.0) * sessionTempo / 60.0;
    else if (hasHostPosition)
        start = *transport.hostBeats;
    start = std::isfinite (start) ? juce::jlimit (-1.0e12, 1.0e12, start) : 0.0;
    store.position.store (start + n * tempo / (60.0 * sr), relaxed);

    double p = 4.0 * start;

    if (render != nullptr)
    {
        // Step 0 of the render falls on the capture's first sample.
        p -= render->origin / juce::jmax (render->sampleRate, 1.0) * render->bpm / 60.0 * 4.0;
        if (renderGenerationSeen != render->generation)
        {
            renderGenerationSeen = render->generation;
            pendingCount = 0;
            lastStep = none;
            tieUntil = none;
            endNote (synthMidi, 0);
        }
    }

    // Freezes: a loop now plays that part.
    if (transport.drumsFrozen)
        pendingCount = 0;
    if (transport.synthFrozen)
    {
        endNote (synthMidi, 0);
        tieUntil = none;
    }

    // Ratchet hits queued by earlier blocks: those due now join the list, the rest move closer.
    int kept = 0;
    for (int i = 0; i < pendingCount; ++i)
    {
        auto hit = pendingHits[i];
        if (hit.sampleOffset >= n)
        {
            hit.sampleOffset -= n;
            pendingHits[kept++] = hit;
        }
        else if (hitCount < maxHits)
        {
            hit.sampleOffset = juce::jmax (hit.sampleOffset, 0);
            hits[hitCount++] = hit;
        }
    }
    pendingCount = kept;

    // The held SYNTH note ends in this block or comes closer.
    if (heldNote >= 0)
    {
        if (noteOffDue < n)
            endNote (synthMidi, juce::jmax (noteOffDue, 0));
        else
            noteOffDue -= n;
    }

    // Every step whose (swung) time falls inside the block.
    const double swing = juce::jlimit (0.0, 0.5, (double) params.read (Param::seqSwing));
    const auto first = (juce::int64) std::ceil (p - swing - 1.0);
    const auto last = (juce::int64) std::floor (p + n / stepSamples + 1.0);
    for (auto k = first; k <= last; ++k)
    {
        if (render != nullptr && (k < 0 || k >= render->steps))
            continue;

        const double t = ((double) k + ((k & 1) != 0 ? swing : 0.0) - p) * stepSamples;
        if (t < -stepEpsilon || t >= n - stepEpsilon || k == lastStep)
            continue;
        lastStep = k;

        const int offset = juce::jlimit (0, n - 1, (int) (t + stepEpsilon));
        playStep (k, offset, n, stepSamples, transport, hits, hitCount, maxHits, synthMidi);
    }

    return hitCount;
}

void SequencerPlayer::playStep (juce::int64 k, int offset, int numSamples, double stepSamples, const Transport& transport,
                                DrumKit::Hit* hits, int& hitCount, int maxHits, juce::MidiBuffer& synthMidi) noexcept
{
    // Slot and step. Slot, chain length and entries are clamped here too: the store is written
    // by pages and loaders, and an index out of range must never reach the arrays.
    int slot = 0, step = 0;
    if (transport.render.steps > 0)
    {
        slot = clampSlot (transport.render.slot);
        step = wrapStep (k, clampLength (transport.render.steps));
    }
    else if (const int chainLength = juce::jlimit (0, SequencerStore::maxChain, store.chainLength.load (relaxed));
             store.chainOn.load (relaxed) != 0 && chainLength > 0)
    {
        int slots[SequencerStore::maxChain] {}, lengths[SequencerStore::maxChain] {}, total = 0;
        for (int i = 0; i < chainLength; ++i)
        {
            slots[i] = clampSlot (store.chain[i].load (relaxed));
            lengths[i] = clampLength (store.length[slots[i]].load (relaxed));
            total += lengths[i];
        }
        int r = wrapStep (k, total);
        for (int i = 0; i < chainLength; ++i)
        {
            if (r < lengths[i])
            {
                slot = slots[i];
                step = r;
                break;
            }
            r -= lengths[i];
        }
    }
    else
    {
        slot = clampSlot (store.slot.load (relaxed));
        step = wrapStep (k, clampLength (store.length[slot].load (relaxed)));
    }

    store.playStep.store (step, relaxed);
    store.playSlot.store (slot, relaxed);

    const int solo = store.soloMask.load (relaxed);
    const int mute = store.muteMask.load (relaxed);

    for (int lane = 0; lane < SequencerStore::numLanes; ++lane)
    {
        const bool synthLane = lane == SeqPattern::synthLane;
        if (synthLane && transport.synthFrozen)
            return;
        if (! synthLane && transport.drumsFrozen)
            continue;

        const int bit = 1 << lane;
        if (solo != 0 ? (solo & bit) == 0 : (mute & bit) != 0)
            continue;

        const float level = store.level[slot][lane][step].load (relaxed);
        if (! (level >= 0.01f))
            continue;

        const int chance = store.prob[slot][lane][step].load (relaxed);
        if (chance >= 1 && chance <= 99 && random.nextInt (100) >= chance)
            continue;

        const float velocity = juce::jmin (level, 1.0f);
        if (! synthLane)
        {
            if (hitCount >= maxHits)
                continue;
            const int note = SequencerStore::laneNote (lane);
            hits[hitCount++] = { note, velocity, offset };

            // Further ratchet hits always go through the queue, counted from the next block.
            const int ratchets = store.ratchet[slot][lane][step].load (relaxed);
            float decayed = velocity;
            for (int i = 1; i < ratchets && pendingCount < queueSize; ++i)
            {
                decayed *= drumRatchetDecay;
                const int due = offset + (int) (i * stepSamples / ratchets) - numSamples;
                pendingHits[pendingCount++] = { note, decayed, due };
            }
            continue;
        }

        // SYNTH lane: a tied note still holds until tieUntil.
        if (tieUntil > k)
            continue;

        const int length = clampLength (store.length[slot].load (relaxed));
        int tied = 0;
        for (int i = step; tied < length && store.tie[slot][i].load (relaxed) != 0; i = (i + 1) % length)
            ++tied;
        tieUntil = k + 1 + tied;

        const int note = juce::jlimit (0, 127, truncated (store.note[slot][step].load (relaxed))
                                              + truncated (params.read (Param::seqRoot)));
        const int noteVelocity = juce::jlimit (0, 127, (int) std::lrint (velocity * 127.0f));

        endNote (synthMidi, offset);
        const juce::uint8 on[3] = { (juce::uint8) midiNoteOn, (juce::uint8) note, (juce::uint8) noteVelocity };
        synthMidi.addEvent (on, 3, offset);
        heldNote = note;
        noteOffDue = offset + (int) ((tied + 0.8) * stepSamples) - numSamples;
    }
}
