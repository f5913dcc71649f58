/*
 * Walks a whole SeqPattern slot by slot, then step by step, then lane by lane, and ends with the
 * values that exist once per pattern: edit slot, chain and masks. Each test goes to
 * FuzzSupport::check with a message naming the range that was broken; the pattern itself is only
 * read.
 */
#pragma once

#include "sequencer/SeqPatternText.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

// What every step pattern read from outside text must satisfy: every value within its range.
inline void checkSeqPattern (const SeqPattern& p)
{
    using FuzzSupport::check;
    // NaN fails the comparisons and an infinity lies outside finite bounds; isfinite states that
    // refusal outright.
    const auto within = [] (float x, float lo, float hi) { return std::isfinite (x) && x >= lo && x <= hi; };

    for (int s = 0; s < SeqPattern::numSlots; ++s)
    {
        check (p.length[s] >= 1 && p.length[s] <= SeqPattern::numSteps, "slot length outside 1..32");
        for (int step = 0; step < SeqPattern::numSteps; ++step)
        {
            check (within (p.note[s][step], 0.0f, 24.0f), "note outside 0..24");
            check (p.tie[s][step] == 0 || p.tie[s][step] == 1, "tie neither 0 nor 1");
            for (int lane = 0; lane < SeqPattern::numLanes; ++lane)
            {
                check (within (p.level[s][lane][step], 0.0f, 1.0f), "level outside 0..1");
                check (p.ratchet[s][lane][step] >= 0 && p.ratchet[s][lane][step] <= 4, "ratchet outside 0..4");
                check (p.prob[s][lane][step] >= 0 && p.prob[s][lane][step] <= 100, "probability outside 0..100");
            }
        }
    }
    check (p.editSlot >= 0 && p.editSlot < SeqPattern::numSlots, "edit slot outside 0..3");
    check (p.chainOn == 0 || p.chainOn == 1, "chain switch neither 0 nor 1");
    check (p.chainLength >= 0 && p.chainLength <= SeqPattern::maxChain, "chain length outside 0..8");
    // Only the first chainLength entries must name a slot; a length of 0 leaves none to check.
    for (int i = 0; i < p.chainLength; ++i)
        check (p.chain[i] >= 0 && p.chain[i] < SeqPattern::numSlots, "chain entry outside 0..3");
    check (p.muteMask >= 0 && p.muteMask <= 255 && p.soloMask >= 0 && p.soloMask <= 255, "lane mask outside 8 bits");
}
