#include "bench/RealTime.h"
#include "bench/SetParameter.h"
#include "tests/common/ProcessorHost.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

namespace
{
// Every lane busy on every step: ratchets of 4, tied SYNTH notes, a three-slot chain, swing.
void fillBusyPattern (MorvanelProcessor& p)
{
    for (int s = 0; s < 4; ++s)
    {
        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 32; ++step)
            {
                p.seqLevel[s][lane][step] = 0.7f;
                p.seqRatchet[s][lane][step] = 4;
                p.seqProb[s][lane][step] = 70;
            }
        for (int step = 0; step < 32; ++step)
        {
            p.seqNote[s][step] = (float) (step % 25);
            p.seqTie[s][step] = step % 3 == 0 ? 1 : 0;
        }
    }
    p.seqChainOn = 1;
    p.seqChainLength = 3;
}
} // namespace

// The whole instrument at 48 kHz in 512-sample blocks, in drum mode with the sequencer playing a
// pattern that fills the hit list and the ratchet queue.
static void sequencerBusyBlocks (benchmark::State& state)
{
    netAllowedMask = 0;
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "engine_mode", 1.0f);
    setParameter (p, "seq_on", 1.0f);
    setParameter (p, "seq_bpm", 180.0f);
    setParameter (p, "seq_swing", 0.25f);
    fillBusyPattern (p);
    p.seqClockRunning = true;

    for (auto _ : state)
        benchmark::DoNotOptimize (host.renderBlock().getReadPointer (0));
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK (sequencerBusyBlocks);

// One edit's worth of message-thread work: the full store to text and back (what every persist
// does through the property change).
static void sequencerPatternTextRoundTrip (benchmark::State& state)
{
    netAllowedMask = 0;
    MorvanelProcessor p;
    fillBusyPattern (p);
    for (auto _ : state)
    {
        const auto text = p.seqPatternToString();
        p.seqPatternFromString (text);
        benchmark::DoNotOptimize (text.length());
    }
}
BENCHMARK (sequencerPatternTextRoundTrip);
