#include "bench/RealTime.h"

#include "processor/SkyToSound.h"
#include "sound/ConstellationEngine.h"
#include "sound/DrumKit.h"

#include <juce_dsp/juce_dsp.h>
#include "sound/ThunderModel.h"
#include "sound/ThunderWorker.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;
} // namespace

// The kit with all ten voices ringing (long decays, drive and crush on), 512-sample blocks at
// 48 kHz; every 16 blocks the ten pieces are struck again.
static void drumKitTenVoices (benchmark::State& state)
{
    auto kit = std::make_unique<DrumKit>();
    kit->prepare ({ benchRate, (juce::uint32) benchBlock, 2 });
    DrumKit::Params settings;
    settings.decay = 4.0f;
    settings.crush = 0.3f;
    settings.drive = 0.6f;
    kit->setParams (settings);
    juce::AudioBuffer<float> buffer (2, benchBlock);
    const DrumKit::Hit hits[DrumKit::numVoices] = { { 36, 1, 0 }, { 38, 1, 0 }, { 41, 1, 0 }, { 45, 1, 0 },
                                                    { 42, 1, 0 }, { 37, 1, 0 }, { 39, 1, 0 }, { 43, 1, 0 },
                                                    { 47, 1, 0 }, { 40, 1, 0 } };
    int blockCount = 0;
    for (auto _ : state)
    {
        const bool strike = blockCount++ % 16 == 0;
        if (strike)
            kit->silence();
        buffer.clear();
        kit->process (buffer, strike ? hits : nullptr, strike ? DrumKit::numVoices : 0);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["active_voices"] = (double) std::count_if (std::begin (kit->voices), std::end (kit->voices),
                                                              [] (const DrumKit::Voice& v) { return v.active; });
    reportRealTimeFraction (state, benchBlock / benchRate);
}
BENCHMARK (drumKitTenVoices);

// One thunder clap rendered as its worker renders it (3 km, full strength); the time per
// iteration is the time the clap takes to become ready.
static void thunderClapRender (benchmark::State& state)
{
    auto model = std::make_unique<ThunderModel>();
    model->prepare (benchRate);
    const float distances[] = { 0.5f, 3.0f, 12.0f, 40.0f };
    int i = 0;
    for (auto _ : state)
    {
        const int length = model->renderClap (model->voices[0].buffer, distances[(size_t) (i % 4)], 1.0f,
                                              (float) (i * 37 % 360), 1.0f);
        ++i;
        benchmark::DoNotOptimize (length);
    }
    state.SetLabel ("distances 0.5, 3, 12, 40 km in turn");
}
BENCHMARK (thunderClapRender)->Unit (benchmark::kMillisecond);

// An audio thread that asks for a clap every 8 blocks while the worker renders them: each
// iteration is one 512-sample callback (start ready claps, maybe request one, mix the playing
// voices). The worst callback is reported against the block's deadline (10.67 ms at 48 kHz).
static void thunderWorstCallbackWhileRendering (benchmark::State& state)
{
    auto model = std::make_unique<ThunderModel>();
    ThunderWorker worker (*model);
    worker.prepare (benchRate);
    juce::AudioBuffer<float> out (2, benchBlock);
    double worstMicros = 0.0;
    int blockCount = 0, requested = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        worker.startReadyClaps();
        if (blockCount++ % 8 == 0)
            requested += worker.requestClap (1.0f + (float) (blockCount % 30), 1.0f, (float) (blockCount % 360), 1.0f) ? 1 : 0;
        out.clear();
        for (auto& v : model->voices)
        {
            if (! v.playing)
                continue;
            const int n = std::min (v.length - v.position, benchBlock);
            for (int ch = 0; ch < 2; ++ch)
                out.addFrom (ch, 0, v.buffer, ch, v.position, n);
            v.position += n;
            v.playing = v.position < v.length;
        }
        benchmark::DoNotOptimize (out.getReadPointer (0));
        const auto micros = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
        worstMicros = std::max (worstMicros, micros);
        // Paced like a device so the worker renders alongside many callbacks.
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    worker.stop();
    state.counters["worst_callback_us"] = worstMicros;
    state.counters["deadline_us"] = 1.0e6 * benchBlock / benchRate;
    state.counters["claps"] = requested;
}
BENCHMARK (thunderWorstCallbackWhileRendering)->Iterations (2000)->UseRealTime();

// Eight constellation voices on four stars (Neptune's noise included) joined by a sextile, a
// square and an opposition, 512-sample blocks at 48 kHz.
static void constellationEightVoices (benchmark::State& state)
{
    auto engine = std::make_unique<ConstellationEngine>();
    engine->prepare ({ benchRate, (juce::uint32) benchBlock, 2 });
    AstroState sky;
    sky.aspects = { { 0, 8, 1, 0.9f }, { 1, 4, 2, 0.8f }, { 0, 4, 4, 0.7f } };
    engine->takeOver (SkyToSound::constellation (sky, 0.15f));
    for (int n = 0; n < ConstellationEngine::numVoices; ++n)
        engine->noteOn (40 + 5 * n, 110);
    for (auto _ : state)
    {
        engine->render (benchBlock);
        benchmark::DoNotOptimize (engine->getOutput (0));
    }
    state.counters["stars"] = engine->current.starCount;
    reportRealTimeFraction (state, benchBlock / benchRate);
}
BENCHMARK (constellationEightVoices);
