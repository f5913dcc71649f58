#include "bench/RealTime.h"

#include "looper/LoopStation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Four audio-mode layers of 2 bars at 120 BPM playing at a session tempo of 117 BPM (so every
// layer reads at a fractional speed) while a 4-bar synth capture runs into a fifth clip that
// replaces layer 0 when it completes; then its tail is gathered and folded. Per 512-sample block
// the station's share of the audio callback: the command drain, both MIDI streams into the
// capture, the MIDI-mode layer pass and the sample loop.
static void looperFourLayersAndACapture (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    auto station = std::make_unique<LoopStation>();
    station->prepare (rate);
    for (int slot = 0; slot < LoopStation::numSlots; ++slot)
    {
        auto clip = std::make_unique<LoopStation::Clip>();
        clip->sampleRate = rate;
        clip->bpm = 120.0;
        clip->bars = 2;
        clip->length = 192000;
        clip->audio.setSize (2, clip->length);
        for (int i = 0; i < clip->length; ++i)
        {
            const auto x = 0.2f * (float) std::sin (0.01 * i * (slot + 1));
            clip->audio.setSample (0, i, x);
            clip->audio.setSample (1, i, -x);
        }
        station->loadClip (slot, std::move (clip));
    }
    station->applyCommands (0.0, false);
    station->sessionTempo.store (117.0);
    station->playing.store (true);

    juce::AudioBuffer<float> output (2, blockSize), bus (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        bus.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
        bus.setSample (1, i, 0.3f * (float) std::cos (0.05 * i));
    }
    juce::MidiBuffer synthMidi, drumMidi;
    std::array<LoopStation::LayerMidi, LoopStation::numSlots> layers;
    for (auto& layer : layers)
        layer.prepare();

    for (auto _ : state)
    {
        // A new capture whenever the last one has completed and its fold is done.
        if (station->captureClip == nullptr && station->armedSlot.load() < 0 && station->tailFold.clip == nullptr)
        {
            state.PauseTiming();
            station->service();
            station->arm (0, LoopStation::synth, 4, 117.0, -1, 0, false, false);
            state.ResumeTiming();
        }

        station->applyCommands (0.0, false);
        station->captureMidi (synthMidi, LoopStation::synth, blockSize);
        station->captureMidi (drumMidi, LoopStation::drums, blockSize);
        station->renderLayerMidi (layers, blockSize);
        output.clear();
        station->processLoops (output, bus, blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
    reportRealTimeFraction (state, blockSize / rate);
    state.counters["captures"] = (double) station->processedCommands.load();
}
BENCHMARK (looperFourLayersAndACapture);
