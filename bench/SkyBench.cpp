#include "processor/SkyToSound.h"
#include "sky/AstroMapping.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/SolarCycle.h"

#include <benchmark/benchmark.h>

// The whole sky (positions twice for the retrograde test, offsets, altitudes, aspects, ascendant,
// houses, tide, field) for one moment and place, as the sky engine computes it on every change.
// Goal: at most 20 microseconds on one core.
static void skyComputeAll (benchmark::State& state)
{
    AstroState sky;
    sky.latitude = 48.8566;
    sky.longitude = 2.3522;
    std::int64_t moment = 1717243200000;   // 2024-06-01 12:00 UTC

    for (auto _ : state)
    {
        sky.skyTimeUtcMs = moment;
        moment += 3600000;   // a new hour every pass, so nothing repeats
        Brevarost::computeAll (sky);
        benchmark::DoNotOptimize (sky.ascendantDeg);
    }
}
BENCHMARK (skyComputeAll);

// Everything derived from one sky snapshot when it is published: the modelled space weather, the
// 22 sky values, the nine-partial spectrum and the orbit sky data.
// Goal: at most 20 microseconds on one core.
static void skySnapshotDerivation (benchmark::State& state)
{
    AstroState sky;
    sky.latitude = 48.8566;
    sky.longitude = 2.3522;
    sky.skyTimeUtcMs = 1717243200000;
    Brevarost::computeAll (sky);
    float values[AstroMapping::numFeeds] {};

    for (auto _ : state)
    {
        sky.skyTimeUtcMs += 60000;
        SolarCycle::applyModel (sky);
        AstroMapping::normalize (sky, values);
        const auto partials = SkyToSound::wavetablePartials (sky);
        const auto orbit = SkyToSound::orbitData (sky);
        benchmark::DoNotOptimize (values);
        benchmark::DoNotOptimize (partials);
        benchmark::DoNotOptimize (orbit);
    }
}
BENCHMARK (skySnapshotDerivation);
