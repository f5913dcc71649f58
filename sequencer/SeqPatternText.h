#pragma once

#include "common/SaturatingParse.h"

#include <juce_core/juce_core.h>

#include <string_view>

// A plain (non-atomic) copy of the step sequencer's whole store: four slots of eight lanes and
// 32 steps, the edit slot, the chain and the lane masks. The processor reads a pattern text into
// one of these first and stores it afterwards, so the audio thread never plays a store that is
// cleared but not yet refilled.
struct SeqPattern
{
    static constexpr int numSlots = 4;
    static constexpr int numLanes = 8;
    static constexpr int numSteps = 32;
    static constexpr int maxChain = 8;
    static constexpr int synthLane = 7;

    float level[numSlots][numLanes][numSteps];   // 0..1, below 0.01 silent
    float note[numSlots][numSteps];              // SYNTH lane, semitones above the root, 0..24
    int ratchet[numSlots][numLanes][numSteps];   // 0..4, below 2 one hit
    int tie[numSlots][numSteps];                 // SYNTH lane, 0 or 1
    int prob[numSlots][numLanes][numSteps];      // percent 0..100
    int length[numSlots];                        // 1..32
    int editSlot;                                // 0..3
    int chainOn;                                 // 0 or 1
    int chainLength;                             // 0..8
    int chain[maxChain];                         // 0..3; entries past chainLength mean nothing
    int muteMask, soloMask;                      // 8 bits each

    // Every slot's levels, notes, ratchets and ties 0, probabilities 100, length 16; chain
    // length, chain on, both masks and the edit slot 0. The chain entries are left as they are.
    // [any thread]
    void clear() noexcept;

    // Empties one slot's steps (levels, notes, ratchets, ties 0, probabilities 100); its length
    // stays. [any thread]
    void clearSlotSteps (int slot) noexcept;
};

// The one text form of the store, "v3#" followed by a header of five fields and four slot
// sections (see write). The reader is tolerant: it also takes "v2#" texts and the oldest bare
// list of 144 numbers, clamps every value into its range and never fails.
namespace SeqPatternText
{
// The pattern as "v3#" text: "v3#" + "slot,chainOn,chain,mute,solo", then per slot "#" +
// "length;256 levels;32 notes;256 ratchets;32 ties;256 probabilities" (lists joined by ",",
// levels with two decimals, notes with one, the rest decimal integers; the chain is its
// entries' digits with no separator). [any thread, allocates]
juce::String write (const SeqPattern& pattern);

// Clears the pattern (SeqPattern::clear) and reads the text into it. Whatever cannot be read
// stays cleared; every value lands in its range. [any thread, allocates]
void read (const juce::String& text, SeqPattern& pattern);

// The pattern text's numbers are read without wrapping or locale (common/SaturatingParse.h).
using SaturatingParse::parseInt;
using SaturatingParse::parseNumber;
} // namespace SeqPatternText
