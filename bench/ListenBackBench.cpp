#include "bench/RealTime.h"

#include "looper/ListenPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Listen-back as fast as its reader delivers: a 5 s stereo WAV read ahead on the worker thread
// (a straight copy at 48 kHz, Lagrange resampling from 44.1 kHz) and played to its end by 512
// frame blocks on this thread, which asks again at once when the ring is empty. Real time per
// iteration over the 5 s of audio is the share of real time the reader needs: far below 1 means
// playback never waits for the disk or the resampler.
static void listenBackReadAhead (benchmark::State& state)
{
    const double fileRate = (double) state.range (0);
    constexpr double deviceRate = 48000.0, seconds = 5.0;
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::AudioBuffer<float> audio (2, (int) (fileRate * seconds));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i + ch));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), fileRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::TimeSliceThread worker ("listen bench worker");
    worker.startThread();
    auto player = std::make_unique<ListenPlayer> (worker);
    player->prepare (deviceRate);
    juce::AudioBuffer<float> out (2, 512);
    juce::WavAudioFormat wav;

    for (auto _ : state)
    {
        player->load (std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true)), true);
        while (player->isPlaying())
            player->render (out, 512);
    }
    benchmark::DoNotOptimize (out.getSample (0, 0));
    reportRealTimeFraction (state, seconds);

    player.reset();
    worker.stopThread (5000);
    file.deleteFile();
}
BENCHMARK (listenBackReadAhead)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond)->UseRealTime();
