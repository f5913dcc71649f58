// The step sequencer: its pattern text, the undoable store, and playback on the audio thread.
//
// The store is plain atomics in the processor (one value at a time, no lock). The message thread
// edits it, persists it as the state property "seqPattern" through the undo manager and reads
// every change of that property back. The audio thread plays it once per block (stage 14 of the
// callback): drum lanes become time-stamped hits, the SYNTH lane MIDI notes with ties.

#include "processor/PluginProcessor.h"

#include "sequencer/SeqPatternText.h"

#include <cmath>

namespace
{
constexpr float drumRatchetDecay = 0.8f;    // each further ratchet hit of a step, relative
constexpr double stepEpsilon = 1.0e-6;      // samples; keeps a step on a block edge in one block
constexpr int midiNoteOn = 0x90, midiNoteOff = 0x80, midiDrumNoteOn = 0x99;

int clampSlot (int slot) noexcept { return juce::jlimit (0, 3, slot); }
int clampLength (int length) noexcept { return juce::jlimit (1, 32, length); }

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

void readStore (const MorvanelProcessor& p, SeqPattern& out) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    for (int s = 0; s < SeqPattern::numSlots; ++s)
    {
        for (int l = 0; l < SeqPattern::numLanes; ++l)
            for (int i = 0; i < SeqPattern::numSteps; ++i)
            {
                out.level[s][l][i] = p.seqLevel[s][l][i].load (relaxed);
                out.ratchet[s][l][i] = p.seqRatchet[s][l][i].load (relaxed);
                out.prob[s][l][i] = p.seqProb[s][l][i].load (relaxed);
            }
        for (int i = 0; i < SeqPattern::numSteps; ++i)
        {
            out.note[s][i] = p.seqNote[s][i].load (relaxed);
            out.tie[s][i] = p.seqTie[s][i].load (relaxed);
        }
        out.length[s] = p.seqLength[s].load (relaxed);
    }
    out.editSlot = p.seqSlot.load (relaxed);
    out.chainOn = p.seqChainOn.load (relaxed);
    out.chainLength = p.seqChainLength.load (relaxed);
    for (int i = 0; i < SeqPattern::maxChain; ++i)
        out.chain[i] = p.seqChain[i].load (relaxed);
    out.muteMask = p.seqMuteMask.load (relaxed);
    out.soloMask = p.seqSoloMask.load (relaxed);
}

void writeStore (MorvanelProcessor& p, const SeqPattern& in) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    for (int s = 0; s < SeqPattern::numSlots; ++s)
    {
        for (int l = 0; l < SeqPattern::numLanes; ++l)
            for (int i = 0; i < SeqPattern::numSteps; ++i)
            {
                p.seqLevel[s][l][i].store (in.level[s][l][i], relaxed);
                p.seqRatchet[s][l][i].store (in.ratchet[s][l][i], relaxed);
                p.seqProb[s][l][i].store (in.prob[s][l][i], relaxed);
            }
        for (int i = 0; i < SeqPattern::numSteps; ++i)
        {
            p.seqNote[s][i].store (in.note[s][i], relaxed);
            p.seqTie[s][i].store (in.tie[s][i], relaxed);
        }
        p.seqLength[s].store (in.length[s], relaxed);
    }
    for (int i = 0; i < SeqPattern::maxChain; ++i)
        p.seqChain[i].store (in.chain[i], relaxed);
    p.seqChainLength.store (in.chainLength, relaxed);
    p.seqChainOn.store (in.chainOn, relaxed);
    p.seqMuteMask.store (in.muteMask, relaxed);
    p.seqSoloMask.store (in.soloMask, relaxed);
    p.seqSlot.store (in.editSlot, relaxed);
}
} // namespace

//==================================================================================================
// Pattern text and the undoable store

juce::String MorvanelProcessor::seqPatternToString() const
{
    auto pattern = std::make_unique<SeqPattern>();
    readStore (*this, *pattern);
    return SeqPatternText::write (*pattern);
}

void MorvanelProcessor::seqPatternFromString (const juce::String& text)
{
    // A staging copy: the store changes from the old pattern to the new one value by value and
    // never passes through the cleared store, so no block plays a half-emptied pattern.
    auto pattern = std::make_unique<SeqPattern>();
    readStore (*this, *pattern);          // chain entries past the read chain stay as they are
    SeqPatternText::read (text, *pattern);
    writeStore (*this, *pattern);
}

void MorvanelProcessor::persistSeqState()
{
    // The undo manager records the change only when the text differs, and performs it at once:
    // valueTreePropertyChanged reads it back before this returns.
    apvts.state.setProperty ("seqPattern", seqPatternToString(), &undoManager);
}

void MorvanelProcessor::clearSeqPattern()
{
    auto pattern = std::make_unique<SeqPattern>();
    readStore (*this, *pattern);
    pattern->clearSlotSteps (clampSlot (pattern->editSlot));
    writeStore (*this, *pattern);
    persistSeqState();
}

void MorvanelProcessor::clearSeqAll()
{
    auto pattern = std::make_unique<SeqPattern>();
    readStore (*this, *pattern);
    pattern->clear();
    writeStore (*this, *pattern);
}

void MorvanelProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Listeners of the state tree also hear its PARAM children; only the root's property counts.
    if (property.toString() == "seqPattern" && tree == apvts.state)
        seqPatternFromString (apvts.state.getProperty (property).toString());
}

//==================================================================================================
// Playback on the audio thread

void MorvanelProcessor::prepareSequencer (double, int)
{
    seqPendingCount = 0;
    seqLastStep = seqNone;
    seqTieUntil = seqNone;
    seqHeldNote = -1;
    seqNoteOffDue = 0;
    seqNoteEndRequested = false;
}

void MorvanelProcessor::resetSequencerPlayback() noexcept
{
    seqPendingCount = 0;
    seqLastStep = seqNone;
    seqTieUntil = seqNone;
    // Stage 4 runs before this block's synth MIDI is chosen; the note-off goes out at sample 0
    // of that buffer when playSequencer runs.
    seqNoteEndRequested = seqHeldNote >= 0;
}

bool MorvanelProcessor::isRenderingPattern() const noexcept
{
    const auto* clip = loopStation.captureClip;
    return clip != nullptr && clip->sequenceSteps > 0;
}

bool MorvanelProcessor::isNewPatternRender() const noexcept
{
    return isRenderingPattern() && loopStation.captureGeneration != renderGenerationSeen;
}

void MorvanelProcessor::endSeqNote (juce::MidiBuffer& synthMidi, int offset) noexcept
{
    if (seqHeldNote < 0)
        return;
    const juce::uint8 off[3] = { (juce::uint8) midiNoteOff, (juce::uint8) seqHeldNote, 0 };
    synthMidi.addEvent (off, 3, offset);
    seqHeldNote = -1;
}

void MorvanelProcessor::stopSequencer (juce::MidiBuffer& synthMidi) noexcept
{
    seqPlayStep.store (-1, std::memory_order_relaxed);
    seqPosition.store (0.0, std::memory_order_relaxed);
    seqLastStep = seqNone;
    seqTieUntil = seqNone;
    seqPendingCount = 0;
    endSeqNote (synthMidi, 0);
}

int MorvanelProcessor::playSequencer (int numSamples, DrumKit::Hit* hits, int hitCount, int maxHits,
                                      juce::MidiBuffer& synthMidi) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const int n = numSamples;

    // A looper seek restarts what follows the loop transport.
    if (const int seeks = loopStation.seekGeneration.load (relaxed); seeks != seqSeekSeen)
    {
        seqSeekSeen = seeks;
        resetSequencerPlayback();
    }
    if (seqNoteEndRequested)
    {
        seqNoteEndRequested = false;
        endSeqNote (synthMidi, 0);
    }

    // Tempo: the sequencer's own, replaced by a host's, replaced by the loops' session tempo.
    const double sr = juce::jmax (currentSampleRate, 1.0);
    const bool sessionSet = loopStation.sessionTempoSet.load (relaxed);
    double sessionTempo = loopStation.sessionTempo.load (relaxed);
    sessionTempo = std::isfinite (sessionTempo) ? juce::jlimit (20.0, 400.0, sessionTempo) : 120.0;

    double tempo = juce::jlimit (20.0, 400.0, (double) params.seqBpm->load (relaxed));
    bool hasHostPosition = false;
    double hostPosition = 0.0;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
                tempo = juce::jlimit (20.0, 400.0, *bpm);
            if (const auto ppq = position->getPpqPosition(); position->getIsPlaying() && ppq.hasValue() && std::isfinite (*ppq))
            {
                hasHostPosition = true;
                hostPosition = *ppq;
            }
        }
    }
    if (sessionSet)
        tempo = sessionTempo;

    // Whether it runs in this block.
    const LoopStation::Clip* render = isRenderingPattern() ? loopStation.captureClip : nullptr;
    const bool loopsPlaying = loopStation.playing.load (relaxed);
    const bool clockRunning = seqClockRunning.load (relaxed);
    const bool loopSynced = sessionSet && loopsPlaying;

    bool runs = true;
    if (sessionSet && ! loopsPlaying)
        runs = false;
    else if (! sessionSet && ! hasHostPosition && ! clockRunning)
        runs = false;
    else if (render != nullptr)
        runs = true;
    else if (params.seqOn->load (relaxed) <= 0.5f)
        runs = false;
    else if (loopSynced && ! clockRunning)
        runs = false;

    if (! runs)
    {
        stopSequencer (synthMidi);
        return hitCount;
    }

    // Position in quarter notes at the block start, and the step grid.
    const double stepSamples = sr * 60.0 / tempo / 4.0;
    double start = seqPosition.load (relaxed);
    if (loopSynced)
        start = (double) loopStation.playPosition / juce::jmax (loopStation.sampleRate.load (relaxed), 1.0)
                * sessionTempo / 60.0;
    else if (hasHostPosition)
        start = hostPosition;
    start = std::isfinite (start) ? juce::jlimit (-1.0e12, 1.0e12, start) : 0.0;
    seqPosition.store (start + n * tempo / (60.0 * sr), relaxed);

    double p = 4.0 * start;

    if (render != nullptr)
    {
        // Step 0 of the render falls on the capture's first sample.
        p -= render->origin / juce::jmax (render->sampleRate, 1.0) * render->bpm / 60.0 * 4.0;
        if (renderGenerationSeen != loopStation.captureGeneration)
        {
            renderGenerationSeen = loopStation.captureGeneration;
            seqPendingCount = 0;
            seqLastStep = seqNone;
            seqTieUntil = seqNone;
            endSeqNote (synthMidi, 0);
        }
    }

    // Freezes: a loop now plays that part.
    const bool drumsFrozen = loopStation.freezeDrums.load (relaxed);
    const bool synthFrozen = loopStation.freezeSynth.load (relaxed);
    if (drumsFrozen)
        seqPendingCount = 0;
    if (synthFrozen)
    {
        endSeqNote (synthMidi, 0);
        seqTieUntil = seqNone;
    }

    // Ratchet hits queued by earlier blocks: those due now join the list, the rest move closer.
    int kept = 0;
    for (int i = 0; i < seqPendingCount; ++i)
    {
        auto hit = seqPendingHits[i];
        if (hit.sampleOffset >= n)
        {
            hit.sampleOffset -= n;
            seqPendingHits[kept++] = hit;
        }
        else if (hitCount < maxHits)
        {
            hit.sampleOffset = juce::jmax (hit.sampleOffset, 0);
            hits[hitCount++] = hit;
        }
    }
    seqPendingCount = kept;

    // The held SYNTH note ends in this block or comes closer.
    if (seqHeldNote >= 0)
    {
        if (seqNoteOffDue < n)
            endSeqNote (synthMidi, juce::jmax (seqNoteOffDue, 0));
        else
            seqNoteOffDue -= n;
    }

    // Every step whose (swung) time falls inside the block.
    const double swing = juce::jlimit (0.0, 0.5, (double) params.seqSwing->load (relaxed));
    const auto first = (juce::int64) std::ceil (p - swing - 1.0);
    const auto last = (juce::int64) std::floor (p + n / stepSamples + 1.0);
    for (auto k = first; k <= last; ++k)
    {
        if (render != nullptr && (k < 0 || k >= render->sequenceSteps))
            continue;

        const double t = ((double) k + ((k & 1) != 0 ? swing : 0.0) - p) * stepSamples;
        if (t < -stepEpsilon || t >= n - stepEpsilon || k == seqLastStep)
            continue;
        seqLastStep = k;

        const int offset = juce::jlimit (0, n - 1, (int) (t + stepEpsilon));
        playSeqStep (k, offset, n, stepSamples, render, hits, hitCount, maxHits, synthMidi);
    }

    return hitCount;
}

void MorvanelProcessor::playSeqStep (juce::int64 k, int offset, int numSamples, double stepSamples,
                                     const LoopStation::Clip* render, DrumKit::Hit* hits, int& hitCount,
                                     int maxHits, juce::MidiBuffer& synthMidi) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Slot and step. Slot, chain length and entries are clamped here too: the store is written
    // by pages and loaders, and an index out of range must never reach the arrays.
    int slot = 0, step = 0;
    if (render != nullptr)
    {
        slot = clampSlot (render->sequenceSlot);
        step = wrapStep (k, clampLength (render->sequenceSteps));
    }
    else if (const int chainLength = juce::jlimit (0, 8, seqChainLength.load (relaxed));
             seqChainOn.load (relaxed) != 0 && chainLength > 0)
    {
        int slots[8] {}, lengths[8] {}, total = 0;
        for (int i = 0; i < chainLength; ++i)
        {
            slots[i] = clampSlot (seqChain[i].load (relaxed));
            lengths[i] = clampLength (seqLength[slots[i]].load (relaxed));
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
        slot = clampSlot (seqSlot.load (relaxed));
        step = wrapStep (k, clampLength (seqLength[slot].load (relaxed)));
    }

    seqPlayStep.store (step, relaxed);
    seqPlaySlot.store (slot, relaxed);

    const bool drumsFrozen = loopStation.freezeDrums.load (relaxed);
    const bool synthFrozen = loopStation.freezeSynth.load (relaxed);
    const int solo = seqSoloMask.load (relaxed);
    const int mute = seqMuteMask.load (relaxed);

    for (int lane = 0; lane < SeqPattern::numLanes; ++lane)
    {
        const bool synthLane = lane == SeqPattern::synthLane;
        if (synthLane && synthFrozen)
            return;
        if (! synthLane && drumsFrozen)
            continue;

        const int bit = 1 << lane;
        if (solo != 0 ? (solo & bit) == 0 : (mute & bit) != 0)
            continue;

        const float level = seqLevel[slot][lane][step].load (relaxed);
        if (! (level >= 0.01f))
            continue;

        const int chance = seqProb[slot][lane][step].load (relaxed);
        if (chance >= 1 && chance <= 99 && seqRandom.nextInt (100) >= chance)
            continue;

        const float velocity = juce::jmin (level, 1.0f);
        if (! synthLane)
        {
            if (hitCount >= maxHits)
                continue;
            const int note = seqLaneNote (lane);
            hits[hitCount++] = { note, velocity, offset };

            // Further ratchet hits always go through the queue, counted from the next block.
            const int ratchets = seqRatchet[slot][lane][step].load (relaxed);
            float decayed = velocity;
            for (int i = 1; i < ratchets && seqPendingCount < seqQueueSize; ++i)
            {
                decayed *= drumRatchetDecay;
                const int due = offset + (int) (i * stepSamples / ratchets) - numSamples;
                seqPendingHits[seqPendingCount++] = { note, decayed, due };
            }
            continue;
        }

        // SYNTH lane: a tied note still holds until seqTieUntil.
        if (seqTieUntil > k)
            continue;

        const int length = clampLength (seqLength[slot].load (relaxed));
        int tied = 0;
        for (int i = step; tied < length && seqTie[slot][i].load (relaxed) != 0; i = (i + 1) % length)
            ++tied;
        seqTieUntil = k + 1 + tied;

        const int note = juce::jlimit (0, 127, truncated (seqNote[slot][step].load (relaxed))
                                              + truncated (params.seqRoot->load (relaxed)));
        const int noteVelocity = juce::jlimit (0, 127, (int) std::lrint (velocity * 127.0f));

        endSeqNote (synthMidi, offset);
        const juce::uint8 on[3] = { (juce::uint8) midiNoteOn, (juce::uint8) note, (juce::uint8) noteVelocity };
        synthMidi.addEvent (on, 3, offset);
        seqHeldNote = note;
        seqNoteOffDue = offset + (int) ((tied + 0.8) * stepSamples) - numSamples;
    }
}

