#include "bench/RealTime.h"

#include "sound/FXChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One effect chain on a stereo 48 kHz stream in 512-sample blocks, settings handed every block as
// the processor does. The settings move a little every block, so the ramps glide as they do
// under sky pushes and modulation. Goal: under 0.03 of real time each.
static void fxChainBlocks (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    FXChain chain;
    chain.prepare ({ rate, (juce::uint32) block, 2 });

    FXChain::Params params;
    params.reverbMode = (std::int32_t) state.range (0);
    params.delayWow = 0.3f;
    params.delayCross = 0.2f;
    params.reverbSize = 0.8f;

    juce::Random random (1);
    juce::AudioBuffer<float> input (2, block), buffer (2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < block; ++n)
            input.setSample (ch, n, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    int count = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        const auto sway = 0.05f * (float) (count++ % 8);
        params.delayTimeL = 0.3f + sway;
        params.reverbSize = 0.6f + sway;
        chain.setParams (params);
        chain.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFraction (state, block / rate);
}
BENCHMARK (fxChainBlocks)->Arg (0)->ArgName ("delay_plate");
BENCHMARK (fxChainBlocks)->Arg (FXChain::cavityMode)->ArgName ("delay_cavity");
