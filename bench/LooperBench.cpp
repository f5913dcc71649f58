#include "looper/LoopStation.h"

#include <benchmark/benchmark.h>

#include <memory>

// The looper's command drain with a busy ring: sixteen layer commands (seeks, clears and
// undos over two loaded layers) posted on this thread and applied as the audio callback
// applies them at the top of a block. The time per iteration is sixteen pushes plus the drain
// (pausing the timer around the pushes would cost more than they do).
static void looperCommandDrain (benchmark::State& state)
{
    auto station = std::make_unique<LoopStation>();
    station->prepare (48000.0);
    for (int slot = 0; slot < 2; ++slot)
    {
        auto clip = std::make_unique<LoopStation::Clip>();
        clip->bars = 1;
        clip->length = 96000;
        clip->audio.setSize (2, clip->length);
        station->loadClip (slot, std::move (clip));
    }
    station->applyCommands (0.0, false);

    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
        {
            station->push (LoopStation::seek, 0, i * 4.0);
            station->clear (i % 2);
            station->undo (i % 2);
            station->undo (1 - i % 2);
        }
        station->applyCommands (0.0, false);
    }
    benchmark::DoNotOptimize (station->processedCommands.load());
}
BENCHMARK (looperCommandDrain);
