#include "bench/RealTime.h"
#include "bench/SetParameter.h"
#include "tests/common/ProcessorHost.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

// The whole instrument at 48 kHz in 512-sample blocks, default patch, sixteen held notes; with
// fastRoutes set, LFO 1 drives the cut-off through the matrix, so the live synthesizer renders
// in 32-sample control steps.
static void heldNotes (benchmark::State& state, bool fastRoute)
{
    netAllowedMask = 0;
    ProcessorHost host (48000.0, 512);
    auto& processor = host.as<MorvanelProcessor>();
    if (fastRoute)
    {
        setParameter (processor, "mtx1_src", 1.0f);
        setParameter (processor, "mtx1_dest", 1.0f);
        setParameter (processor, "mtx1_depth", 0.8f);
    }

    for (int i = 0; i < 16; ++i)
        host.queue (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) 90), 0);
    for (int i = 0; i < 20; ++i)
        host.renderBlock();

    for (auto _ : state)
        benchmark::DoNotOptimize (host.renderBlock().getReadPointer (0));
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK_CAPTURE (heldNotes, defaultPatch, false);
BENCHMARK_CAPTURE (heldNotes, oneFastRoute, true);
