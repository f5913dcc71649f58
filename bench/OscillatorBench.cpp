#include "bench/RealTime.h"

#include "sound/AnalogSVF.h"
#include "sound/DPWOscillator.h"
#include "sound/HelioBank.h"
#include "sound/SkyWavetable.h"

#include <array>

// Per-unit costs at 48 kHz, one control block (32 samples) per setFrequency / tune, as a voice
// runs them. per_sample is the cost of one sample of one unit.
namespace
{
constexpr int samplesPerIteration = 4800;   // 100 ms of audio
constexpr double sampleRate = 48000.0;

void reportPerSample (benchmark::State& state)
{
    reportTimePerSample (state, samplesPerIteration);
    reportRealTimeFraction (state, samplesPerIteration / sampleRate);
}

// The built-in nine-partial spectrum; `fading` leaves the bank crossfade at 0, so every read
// interpolates both banks (the cost during the 50 ms after a new sky).
void loadDefaultSky (SkyWavetable& table, bool fading)
{
    SkyWavetable::Partials partials {};
    const int harmonics[9] { 11, 16, 14, 12, 10, 6, 4, 2, 1 };
    for (size_t i = 0; i < 9; ++i)
        partials[i] = { harmonics[i], 1.0f / (float) harmonics[i], 0.0f, 0.0f };
    table.regenerate (partials);
    table.advanceCrossfade (1, sampleRate);
    if (! fading)
        table.advanceCrossfade (4800, sampleRate);
}

// Runs 100 ms of one stereo unit per iteration: a control-block call every 32 samples, then 32
// stereo samples.
template <typename ControlBlock, typename StereoSample>
void renderBlocks (benchmark::State& state, ControlBlock&& controlBlock, StereoSample&& stereoSample)
{
    float left = 0.0f, right = 0.0f;
    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerIteration; n += 32)
        {
            controlBlock (220.0f + (float) (n & 255));
            for (int i = 0; i < 32; ++i)
            {
                float l, r;
                stereoSample (l, r);
                left += l;
                right += r;
            }
        }
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    reportPerSample (state);
}

void oscillator (benchmark::State& state, int wave, bool fading)
{
    SkyWavetable sky;
    loadDefaultSky (sky, fading);
    DPWOscillator osc;
    osc.prepare ((float) sampleRate, &sky);
    osc.setWave (wave);
    osc.setWidth (0.3f);
    renderBlocks (state, [&] (float hz) { osc.setFrequency (hz); },
                  [&] (float& l, float& r) { osc.getNextStereo (l, r); });
}

void helioBank (benchmark::State& state)
{
    HelioBank bank;
    bank.prepare ((float) sampleRate, 1);
    bank.startNote (0.8f, true);
    renderBlocks (state, [&] (float hz) { bank.tune (hz, 0.3f, 0, 0.0f); },
                  [&] (float& l, float& r) { bank.processSample (l, r); });
}

void filterStereo (benchmark::State& state)
{
    const int stages = (int) state.range (0);
    AnalogSVF filter;
    filter.prepare ((float) sampleRate);
    float x = 0.1f, acc = 0.0f;
    for (auto _ : state)
    {
        for (int n = 0; n < samplesPerIteration; n += 32)
        {
            filter.setParams (500.0f + (float) n, 2.0f, AnalogSVF::lowPass, stages);
            for (int i = 0; i < 32; ++i)
            {
                x = -x;
                acc += filter.processSample (0, x) + filter.processSample (1, x);
            }
        }
        benchmark::DoNotOptimize (acc);
    }
    reportPerSample (state);
}
} // namespace

BENCHMARK_CAPTURE (oscillator, saw, DPWOscillator::saw, false);
BENCHMARK_CAPTURE (oscillator, pulse, DPWOscillator::pulse, false);
BENCHMARK_CAPTURE (oscillator, sine, DPWOscillator::sine, false);
BENCHMARK_CAPTURE (oscillator, sky, DPWOscillator::sky, false);
BENCHMARK_CAPTURE (oscillator, skyDuringFade, DPWOscillator::sky, true);
BENCHMARK (helioBank);
BENCHMARK (filterStereo)->Arg (1)->Arg (2);
