#pragma once

#include "sky/AstroState.h"

// A one-bar drum and bass pattern of 16 steps read from one sky snapshot. The Sun picks the kick
// figure, the Moon the snare, Mercury the closed hats, Jupiter the open hat, Venus the rim shot,
// Mars the tom fill and Saturn the bass line, each by where it stands in the zodiac; houses and
// the horizon make a body louder or softer, and a hash of its longitude humanises the levels.
// The same snapshot always gives the bit-identical pattern.
//
// The record is 272 floats: `levels`, then `spare`, then `notes`, each row step by step.
struct OrbitPattern
{
    static constexpr int numLanes = 8;    // the sequencer's lanes, 7 the SYNTH lane
    static constexpr int numSteps = 16;

    // Lanes: 0 KICK, 1 RIM, 2 SNARE, 3 L TOM, 4 C HAT, 5 H TOM, 6 O HAT, 7 SYNTH.
    enum Lane { kick = 0, rim, snare, lowTom, closedHat, highTom, openHat, synth };

    // Level of each hit, 0 to 1; 0 means no hit.
    float levels[numLanes][numSteps] {};

    // A second lane table that generation leaves at 0 and no reader uses; it keeps the record's
    // layout of two lane tables and one pitch row, which the processor's copy mirrors.
    float spare[numLanes][numSteps] {};

    // SYNTH-lane pitch of each step in semitones above the root (0 to 12), 0 where no bass hit.
    float notes[numSteps] {};

    // [any thread] Pure: reads only the snapshot and constant tables, never allocates, never
    // fails. Non-finite or out-of-range snapshot values still give levels within 0 to 1 and
    // every table index in range (see sector, longitudeSeed and zodiacSign in the .cpp).
    static OrbitPattern generate (const AstroState& state) noexcept;
};
