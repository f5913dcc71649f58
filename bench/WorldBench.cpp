#include "bench/RealTime.h"
#include "bench/SetParameter.h"
#include "tests/common/ProcessorHost.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <chrono>

namespace
{
// Heavy rain (resonators and noise) and the full rumble, both held up by their accents, with the
// ramps already at their targets.
void startWeather (ProcessorHost& host)
{
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "rain_mode", 2.0f);
    setParameter (p, "quake_level", 1.4f);
    for (int b = 0; b < 800; ++b)
    {
        p.worldAccents[0] = 1.0f;
        p.worldAccents[1] = 1.0f;
        host.renderBlock();
    }
}

// The whole instrument at 48 kHz / 512 with world sounds on (rain and rumble) and a lightning
// strike asked for in every block. worst_block is the slowest single block as a fraction of the
// block's duration.
void worldStormEveryBlock (benchmark::State& state)
{
    netAllowedMask = 0;
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    startWeather (host);

    const double blockSeconds = 512.0 / 48000.0;
    double worst = 0.0;
    int slot = 0;
    for (auto _ : state)
    {
        p.worldAccents[0] = 1.0f;
        p.worldAccents[1] = 1.0f;
        auto& request = p.strikeRequests[slot];
        slot = (slot + 1) % 4;
        request.distanceKm = 1.0f + (float) slot * 3.0f;
        request.azimuthDeg = (float) slot * 90.0f;
        request.pending = true;

        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (host.renderBlock().getReadPointer (0));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst = std::max (worst, took.count());
    }
    reportRealTimeFraction (state, blockSeconds);
    state.counters["worst_block"] = worst / blockSeconds;
}
BENCHMARK (worldStormEveryBlock)->Iterations (4000);

// Rain and rumble alone, no strikes: the steady cost of the world sounds.
void worldRainAndRumble (benchmark::State& state)
{
    netAllowedMask = 0;
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    startWeather (host);
    setParameter (p, "storm_level", 0.0f);

    for (auto _ : state)
    {
        p.worldAccents[0] = 1.0f;
        p.worldAccents[1] = 1.0f;
        benchmark::DoNotOptimize (host.renderBlock().getReadPointer (0));
    }
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK (worldRainAndRumble);
} // namespace
