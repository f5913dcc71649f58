#include "tests/common/ProcessorHost.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/MapStrip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
// One frame of the world map strip at its grid size (560 x 359) with everything on it: 60
// quakes, a rain frame, strong aurora, the night side. The strip repaints every 40 ms while it
// shows, so one frame must stay well under that; the goal is 5 ms. worst_ms is the slowest
// frame seen (the first one draws the coastline, rain and night layers).
//
// Argument 0: day or night palette. Argument 1: 0 for a steady sky, 1 for a sky whose moment
// moves every frame (a scrub), so that the night side is drawn anew each time.
void mapStripFrame (benchmark::State& state)
{
    netAllowedMask = 0;
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    p.astroEngine.stopThread (4000);
    MorvanelLookAndFeel::setNight (state.range (0) != 0);

    MapStrip strip (p);
    strip.setBounds (0, 0, 560, 359);
    strip.sky.skyTimeUtcMs = juce::Time::fromISO8601 ("2024-06-21T06:00:00Z").toMilliseconds();
    strip.sky.kp = 7.0f;
    const auto now = juce::Time::currentTimeMillis();
    for (int i = 0; i < 60; ++i)
        strip.quakes.push_back ({ -60.0 + 2.0 * i, -180.0 + 6.0 * i, 2.5f + 0.08f * (float) i, now - i * 1'000'000LL });
    strip.quakesValid = true;
    juce::Image frame (juce::Image::ARGB, 512, 512, true);
    {
        juce::Graphics g (frame);
        g.setColour (juce::Colour (0xc02060ff));
        for (int i = 0; i < 40; ++i)
            g.fillEllipse ((float) (i * 37 % 480), (float) (i * 53 % 480), 40.0f, 24.0f);
    }
    strip.rain.valid = true;
    strip.rain.frames = { frame };

    juce::Image canvas (juce::Image::ARGB, 560, 359, true);
    double worst = 0.0;
    const bool scrub = state.range (1) != 0;
    for (auto _ : state)
    {
        strip.phase += 0.04f;
        if (scrub)
            strip.sky.skyTimeUtcMs += 600'000;
        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g (canvas);
            strip.paintEntireComponent (g, false);
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        worst = std::max (worst, took.count());
        benchmark::DoNotOptimize (canvas.getPixelAt (280, 180));
    }
    state.counters["worst_ms"] = worst;
    MorvanelLookAndFeel::setNight (false);
}
BENCHMARK (mapStripFrame)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Unit (benchmark::kMillisecond);
} // namespace
