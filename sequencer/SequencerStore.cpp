/*
 * Moves patterns between the live store of atomics, a plain SeqPattern and its text form, and
 * names the lanes. Every edit here copies the store out, changes the copy and writes all of it
 * back. The values are copied one at a time with relaxed access and no lock, so another thread can
 * meet a mix of old and new values; the player clamps the slots, lengths and chain it loads for
 * that reason.
 */
#include "sequencer/SequencerStore.h"

#include <memory>

namespace
{
struct Lane
{
    const char* name;
    int note;
};

// Indexed by lane number, so the order must match the store's lanes. SYNTH has no fixed note, as
// its pitch comes from the step's note plus the root.
constexpr Lane lanes[SequencerStore::numLanes] = { { "KICK", 36 }, { "RIM", 37 }, { "SNARE", 38 }, { "L TOM", 41 },
                                                   { "C HAT", 42 }, { "H TOM", 45 }, { "O HAT", 46 }, { "SYNTH", -1 } };

constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

// Length 16 and probability 100 match what SeqPattern::clear sets.
SequencerStore::SequencerStore() noexcept
{
    for (auto& slotLength : length)
        slotLength.store (16);
    for (auto& slotProbs : prob)
        for (auto& lane : slotProbs)
            for (auto& step : lane)
                step.store (100);
}

// Copies the chain entries past the chain length as well, so a later write puts them back
// unchanged.
void SequencerStore::read (SeqPattern& out) const noexcept
{
    for (int s = 0; s < numSlots; ++s)
    {
        for (int l = 0; l < numLanes; ++l)
            for (int i = 0; i < numSteps; ++i)
            {
                out.level[s][l][i] = level[s][l][i].load (relaxed);
                out.ratchet[s][l][i] = ratchet[s][l][i].load (relaxed);
                out.prob[s][l][i] = prob[s][l][i].load (relaxed);
            }
        for (int i = 0; i < numSteps; ++i)
        {
            out.note[s][i] = note[s][i].load (relaxed);
            out.tie[s][i] = tie[s][i].load (relaxed);
        }
        out.length[s] = length[s].load (relaxed);
    }
    out.editSlot = slot.load (relaxed);
    out.chainOn = chainOn.load (relaxed);
    out.chainLength = chainLength.load (relaxed);
    for (int i = 0; i < maxChain; ++i)
        out.chain[i] = chain[i].load (relaxed);
    out.muteMask = muteMask.load (relaxed);
    out.soloMask = soloMask.load (relaxed);
}

// Stores values as given, without clamping, so the caller must bring them into range first, as the
// text reader does.
void SequencerStore::write (const SeqPattern& in) noexcept
{
    for (int s = 0; s < numSlots; ++s)
    {
        for (int l = 0; l < numLanes; ++l)
            for (int i = 0; i < numSteps; ++i)
            {
                level[s][l][i].store (in.level[s][l][i], relaxed);
                ratchet[s][l][i].store (in.ratchet[s][l][i], relaxed);
                prob[s][l][i].store (in.prob[s][l][i], relaxed);
            }
        for (int i = 0; i < numSteps; ++i)
        {
            note[s][i].store (in.note[s][i], relaxed);
            tie[s][i].store (in.tie[s][i], relaxed);
        }
        length[s].store (in.length[s], relaxed);
    }
    for (int i = 0; i < maxChain; ++i)
        chain[i].store (in.chain[i], relaxed);
    chainLength.store (in.chainLength, relaxed);
    chainOn.store (in.chainOn, relaxed);
    muteMask.store (in.muteMask, relaxed);
    soloMask.store (in.soloMask, relaxed);
    slot.store (in.editSlot, relaxed);
}

juce::String SequencerStore::toText() const
{
    // The pattern takes about 13 KB, so it is kept on the heap rather than the stack; the
    // allocation keeps this off the audio thread.
    auto pattern = std::make_unique<SeqPattern>();
    read (*pattern);
    return SeqPatternText::write (*pattern);
}

// Text that cannot be read leaves the copy cleared, so the store then becomes an empty pattern
// rather than keeping the old one.
void SequencerStore::fromText (const juce::String& text)
{
    // A staging copy: the store changes from the old pattern to the new one value by value and
    // never passes through the cleared store, so no block plays a half-emptied pattern.
    auto pattern = std::make_unique<SeqPattern>();
    read (*pattern);          // chain entries past the read chain stay as they are
    SeqPatternText::read (text, *pattern);
    write (*pattern);
}

void SequencerStore::clearEditSlot()
{
    auto pattern = std::make_unique<SeqPattern>();
    read (*pattern);
    // Only the edit slot's steps change; its length, the other slots, the chain and the masks go
    // back as they were read.
    pattern->clearSlotSteps (juce::jlimit (0, numSlots - 1, pattern->editSlot));
    write (*pattern);
}

void SequencerStore::clearAll()
{
    auto pattern = std::make_unique<SeqPattern>();
    // Clearing leaves the chain entries alone, so reading first is what keeps them.
    read (*pattern);
    pattern->clear();
    write (*pattern);
}

const char* SequencerStore::laneName (int lane) noexcept
{
    return juce::isPositiveAndBelow (lane, numLanes) ? lanes[lane].name : "";
}

int SequencerStore::laneNote (int lane) noexcept
{
    // Returns -1 both for SYNTH and for a lane out of range.
    return juce::isPositiveAndBelow (lane, numLanes) ? lanes[lane].note : -1;
}
