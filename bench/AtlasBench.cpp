#include "sky/CityData.h"
#include "sky/PlaceLookup.h"

#include <VelquorinAtlas.h>

#include <benchmark/benchmark.h>

// What the first CityData::atlas() call does: inflate the embedded resource and unpack it.
static void atlasFirstCall (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto atlas = CityData::unpack (VelquorinAtlas::places_bin,
                                       (std::size_t) VelquorinAtlas::places_binSize);
        benchmark::DoNotOptimize (atlas.cities.data());
    }
}
BENCHMARK (atlasFirstCall)->Unit (benchmark::kMillisecond);

// Queries that no place answers fall through every scan: the name scan, both prefix scans and
// the substring scan over every place. A query beginning with "s" makes the most names pass the
// first-byte test and get folded; the hinted one adds the hint checks; the last one begins with a
// non-ASCII letter.
static void searchWorstCase (benchmark::State& state)
{
    static const char* queries[] = { "Sqxzvq", "Zqxzvq", "Sqxzvq, Atlantis", "Saint Qxzvq",
                                     "\xc3\x91qxzvq" };
    const auto query = juce::String::fromUTF8 (queries[state.range (0)]);
    const auto& atlas = CityData::atlas();
    for (auto _ : state)
        benchmark::DoNotOptimize (PlaceLookup::search (query, atlas));
    state.SetLabel (query.toStdString());
}
BENCHMARK (searchWorstCase)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

static void searchTypical (benchmark::State& state)
{
    const auto& atlas = CityData::atlas();
    for (auto _ : state)
        benchmark::DoNotOptimize (PlaceLookup::search ("Springfield, IL", atlas));
}
BENCHMARK (searchTypical)->Unit (benchmark::kMillisecond);

static void nameAtPoint (benchmark::State& state)
{
    const auto& atlas = CityData::atlas();
    for (auto _ : state)
        benchmark::DoNotOptimize (PlaceLookup::nameAt (51.4779, 0.0, atlas));
}
BENCHMARK (nameAtPoint)->Unit (benchmark::kMillisecond);
