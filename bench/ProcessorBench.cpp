#include "bench/RealTime.h"
#include "tests/common/ProcessorHost.h"

// The whole instrument at 48 kHz in 512-sample blocks.
static void processorBlocks (benchmark::State& state)
{
    ProcessorHost host (48000.0, 512);
    for (auto _ : state)
        benchmark::DoNotOptimize (host.renderBlock().getReadPointer (0));
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK (processorBlocks);
