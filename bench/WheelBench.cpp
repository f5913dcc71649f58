#include "tests/common/ProcessorHost.h"
#include "tests/ui/world/WheelSky.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "sky/AstroEngine.h"
#include "sky/Brevarost.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/DateSeek.h"
#include "ui/world/SkyWheel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr std::int64_t april2024 = 1712707200000;   // 2024-04-10 00:00 UTC

// Drags Mars one degree on per pass, as a moving pointer does.
void dragMarsAlong (benchmark::State& state, AstroEngine& engine, juce::RangedAudioParameter& live)
{
    engine.setSkyTime (april2024);
    double target = engine.getDisplayState().naturalLongDeg[4];
    for (auto _ : state)
    {
        target = std::fmod (target + 1.0, 360.0);
        benchmark::DoNotOptimize (DateSeek::dragBody (engine, live, 4, target, false));
    }
}

// What a body drag on the wheel costs the message thread per mouse event: the date seek and the
// sky of the found moment computed and published by the sky engine. Goal: under 2 ms.
void wheelSeekDrag (benchmark::State& state)
{
    netAllowedMask = 0;
    AstroEngine engine;
    juce::AudioParameterBool live ("astro_live", "Astro Live", false);
    dragMarsAlong (state, engine, live);
}
BENCHMARK (wheelSeekDrag)->Unit (benchmark::kMicrosecond);

// The same drag with the whole instrument listening: the processor's answer to the new sky (the
// sky wavetable, the orbit data and the sky pattern rebuilt) comes on top of the seek.
void wheelSeekDragInInstrument (benchmark::State& state)
{
    netAllowedMask = 0;
    ProcessorHost host (48000.0, 512);
    auto& processor = host.as<MorvanelProcessor>();
    dragMarsAlong (state, processor.astroEngine, *processor.apvts.getParameter ("astro_live"));
}
BENCHMARK (wheelSeekDragInInstrument)->Unit (benchmark::kMicrosecond);

// The dearest seeks: a place near a station, where the Newton steps give way to the six scan
// passes, and one the body never reaches (all 24 Newton steps and all six passes). The sky of a
// found moment is published as above. Goal: under 2 ms.
void wheelSeekWorstCase (benchmark::State& state)
{
    netAllowedMask = 0;
    AstroEngine engine;
    juce::AudioParameterBool live ("astro_live", "Astro Live", false);
    const bool reachable = state.range (0) != 0;
    // Saturn to 350 deg from 2024-04-10 (it turns back at 349.4 deg that June); Neptune 170 deg
    // on from 3995, beyond the end of the calendar.
    const int body = reachable ? 6 : 8;
    const std::int64_t start = reachable ? april2024 : 64029052800000;   // 3995-01-01
    const double target = reachable ? 350.0 : Brevarost::bodyLongitudeAt (8, start) + 170.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.setSkyTime (start);
        state.ResumeTiming();
        benchmark::DoNotOptimize (DateSeek::dragBody (engine, live, body, target, false));
    }
}
BENCHMARK (wheelSeekWorstCase)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

// One animation frame of the wheel over the whole 1300 x 960 canvas with the chart cached: the
// timer's tick (clock, pulse, plasma on every second tick, particles of a dense wind) and the
// paint (the cached chart, aurora, particles, halo, the plasma disc with its hatched band and
// aspect lines, the wavetable curve, the flare ring), over the panel's paper. Goal: under 8 ms,
// so the wheel holds 30 frames a second with the map running.
void wheelAnimationFrame (benchmark::State& state)
{
    MorvanelLookAndFeel::setNight (state.range (0) != 0);
    SkyWheel wheel;
    wheel.setSize (1300, 960);
    WheelSky::show (wheel, april2024, WheelSky::storm, 5);
    wheel.levelSource = [] { return 0.3f; };

    juce::Image canvas (juce::Image::ARGB, 1300, 960, true);
    const auto paper = MorvanelLookAndFeel::palette().paper;
    const auto frame = [&]
    {
        wheel.advance();
        juce::Graphics g (canvas);
        g.fillAll (paper);
        wheel.paint (g);
    };
    for (int i = 0; i < 100; ++i)   // the particle cloud at its full 140, the chart cached
        frame();

    for (auto _ : state)
        frame();
    MorvanelLookAndFeel::setNight (false);
}
BENCHMARK (wheelAnimationFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// Drawing the static chart once at 1300 x 960 (a change of sky, theme or size); not per frame.
void wheelChartRedraw (benchmark::State& state)
{
    SkyWheel wheel;
    wheel.setSize (1300, 960);
    WheelSky::show (wheel, april2024, WheelSky::storm, 5);
    juce::Image canvas (juce::Image::ARGB, 1300, 960, true);

    for (auto _ : state)
    {
        wheel.chartDirty = true;
        juce::Graphics g (canvas);
        wheel.paint (g);
    }
}
BENCHMARK (wheelChartRedraw)->Unit (benchmark::kMillisecond);
} // namespace
