#include "bench/RealTime.h"
#include "tests/common/ProcessorHost.h"

// The whole instrument at 48 kHz in 512-sample blocks, with the default parameters: idle, and
// with 1, 4, 8 and 16 held notes (whole tones up from C3), so the cost per added note shows.
static void processorBlocks (benchmark::State& state)
{
    ProcessorHost host (48000.0, 512);
    const int heldNotes = (int) state.range (0);
    for (int i = 0; i < heldNotes; ++i)
        host.queue (juce::MidiMessage::noteOn (1, 48 + i * 2, 0.8f), 0);
    for (int i = 0; i < 200; ++i)   // past the attacks
        host.renderBlock();

    for (auto _ : state)
        benchmark::DoNotOptimize (host.renderBlock().getReadPointer (0));
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK (processorBlocks)->ArgName ("notes")->Arg (0)->Arg (1)->Arg (4)->Arg (8)->Arg (16);
