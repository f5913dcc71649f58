#pragma once

#include "sequencer/SeqPatternText.h"

#include <juce_core/juce_core.h>

#include <atomic>

// The step sequencer's store: four slots of eight lanes (lanes 0..6 drums, 7 SYNTH) and up to 32
// steps, the edit slot, the chain and the lane masks, plus what playback shows (the step and slot
// playing, the clock, the position). Every element is an atomic written one value at a time, so
// the pages, the pattern reader and the factory presets write it while the audio thread reads it,
// without a lock.
struct SequencerStore
{
    static constexpr int numSlots = SeqPattern::numSlots;
    static constexpr int numLanes = SeqPattern::numLanes;
    static constexpr int numSteps = SeqPattern::numSteps;
    static constexpr int maxChain = SeqPattern::maxChain;

    // Written by the pages and loaders, read by the audio thread.
    std::atomic<float> level[numSlots][numLanes][numSteps] {};   // 0..1, below 0.01 silent
    std::atomic<float> note[numSlots][numSteps] {};              // SYNTH pitch above the root
    std::atomic<int> ratchet[numSlots][numLanes][numSteps] {};   // hits per step, below 2 one
    std::atomic<int> tie[numSlots][numSteps] {};                 // 1: the SYNTH step ties on
    std::atomic<int> prob[numSlots][numLanes][numSteps] {};      // percent
    std::atomic<int> muteMask { 0 }, soloMask { 0 };             // bit i for lane i
    std::atomic<int> length[numSlots] {};                        // 1..32
    std::atomic<int> slot { 0 };                                 // the edit slot
    std::atomic<int> chainOn { 0 }, chainLength { 0 };
    std::atomic<int> chain[maxChain] {};

    // The internal clock, switched by the pages.
    std::atomic<bool> clockRunning { false };

    // Written by the audio thread for the pages: the slot and step playing (-1: stopped) and the
    // position in quarter notes.
    std::atomic<int> playSlot { 0 };
    std::atomic<int> playStep { -1 };
    std::atomic<double> position { 0.0 };

    // Every slot 16 steps long with probabilities 100; the rest empty.
    SequencerStore() noexcept;

    // A plain copy of the store, and the store from one (value by value, so the audio thread
    // never plays a store that is cleared but not yet refilled). [message thread]
    void read (SeqPattern& out) const noexcept;
    void write (const SeqPattern& in) noexcept;

    // The store as the pattern text that begins "v3#", and the store read back from such a text
    // ("v3#", "v2#" or the oldest bare list; what cannot be read is cleared, every value is
    // clamped; chain entries past the read chain stay). [message thread, may allocate]
    juce::String toText() const;
    void fromText (const juce::String& text);

    // Empties the edit slot's steps (its length, the chain and the masks stay). [message thread]
    void clearEditSlot();

    // The cleared store: every slot empty with length 16 and probabilities 100; chain off and
    // empty, no masks, edit slot A. Chain entries are left as they are. [message thread]
    void clearAll();

    // The lane names ("KICK" .. "SYNTH") and their General MIDI drum notes (-1 for the SYNTH
    // lane); an empty name and -1 outside 0..7. [any thread]
    static const char* laneName (int lane) noexcept;
    static int laneNote (int lane) noexcept;
};
