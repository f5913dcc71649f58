#include "bench/RealTime.h"
#include "feeds/NetFetch.h"
#include "sky/AstroEngine.h"

#include <benchmark/benchmark.h>

// The audio thread's once-per-block pick-up of the 22 sky values (sequence-locked copy), at
// 512 samples and 48 kHz. Goal: a negligible fraction of real time (below 1e-4).
static void skyValuesAudioRead (benchmark::State& state)
{
    netAllowedMask = 0;
    AstroEngine engine;
    float values[AstroMapping::numFeeds] {};
    int glide = 0, version = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (engine.readSkyValues (values, glide, version));
        benchmark::DoNotOptimize (values);
    }
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK (skyValuesAudioRead);

// A new place on the message thread: rain and rumble at the place, geometry, the 22 values and
// the publication. Goal: at most 100 microseconds, so a dragged map pin never stalls the window.
static void skyEngineRelocate (benchmark::State& state)
{
    netAllowedMask = 0;
    AstroEngine engine;
    double lon = 0.0;

    for (auto _ : state)
    {
        lon = lon > 170.0 ? -170.0 : lon + 0.37;
        engine.setLocation (48.8566, lon, "Bench", false);
    }
}
BENCHMARK (skyEngineRelocate);
