#include "bench/RealTime.h"
#include "tests/sound/OrbitRig.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One Orbit voice at 48 kHz with every body sounding, rendered in 512-sample blocks with a
// control block every 32 samples. Argument 0: default settings (tonic brightest, turning frame);
// 1: fold on, tide law, triple eccentricity, muffled bodies (the per-body clocks and smoothing).
static void orbitVoice (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    OrbitRig rig (48000.0);
    rig.params.tonic = 9;
    if (state.range (0) == 1)
    {
        rig.params.fold = true;
        rig.params.law = 4.0f;
        rig.params.ecc = 3.0f;
        rig.params.frame = 0.3f;
        for (float& v : rig.sky.visibility)
            v = 0.4f;
    }
    rig.refresh();

    float left[512], right[512];
    for (auto _ : state)
    {
        rig.renderInto (left, right, 512);
        benchmark::DoNotOptimize (left[511] + right[511]);
    }
    // CPU seconds per output sample (the goal is under 2 microseconds).
    reportTimePerSample (state, 512.0);
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
BENCHMARK (orbitVoice)->Arg (0)->Arg (1);

// The spectrum analysis that runs on the audio thread when law, soften or frame change.
static void orbitSpectrumAnalysis (benchmark::State& state)
{
    Orbit::Spectrum spectrum;
    float law = 0.0f;
    for (auto _ : state)
    {
        law = law >= 4.0f ? 0.0f : law + 0.01f;
        spectrum.analyse (law, 0.25f, 1.0f);
        benchmark::DoNotOptimize (spectrum.magnitude[8][0]);
    }
}
BENCHMARK (orbitSpectrumAnalysis);
