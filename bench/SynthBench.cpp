#include "bench/RealTime.h"
#include "sound/Voice.h"
#include "tests/sound/ReferenceVoice.h"
#include "tests/sound/SynthRig.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
// Argument `patch`: 0 the default sound (two Sky waves, three unison copies); 1 the worst case
// with Pulse waves (two polynomial saws per copy); 2 the worst case with Sky waves; 3 the plain
// patch (two saws, no unison, 24 dB low-pass, no sub, noise, ring, drive or pulse).
SynthParams patchFor (std::int64_t patch)
{
    switch (patch)
    {
        case 1: return SynthRig::worstCase (DPWOscillator::pulse);
        case 2: return SynthRig::worstCase (DPWOscillator::sky);
        case 3: return SynthRig::plainTwoSaws();
        default: return SynthRig::defaultSound();
    }
}

void patchArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "patch", "voices" });
    for (const int patch : { 0, 1, 2, 3 })
        for (const int voices : { 1, 16 })
            b->Args ({ patch, voices });
}

// The engine with 1 or 16 held notes at 48 kHz, rendered in 512-sample blocks after one second
// of pre-roll (the attacks are over, every voice sustains).
void synthEngine (benchmark::State& state)
{
    SynthRig rig (48000.0, 512);
    rig.recording = false;
    rig.params = patchFor (state.range (0));
    const int notes = (int) state.range (1);
    for (int i = 0; i < notes; ++i)
        rig.noteOn (i * 7, 43 + 3 * i, 70 + i);
    rig.renderUntil (48000);

    juce::AudioBuffer<float> out (2, 512);
    const juce::MidiBuffer noMidi;
    rig.engine->setParams (rig.params);
    for (auto _ : state)
    {
        out.clear();
        rig.engine->process (out, 0, 512, noMidi);
        benchmark::DoNotOptimize (out.getReadPointer (0)[511]);
    }
    if (rig.activeVoices() != notes)
        state.SkipWithError ("not every voice sounded");
    reportRealTimeFraction (state, 512.0 / 48000.0);
}

// The engine with 16 held notes as in synthEngine, while both pulse widths and the drive move
// along a slow sine (0.5 Hz), set once per 512-sample block as the processor sets them: each
// control block then carries the oscillators' widths (their pulse histories follow) and the
// drive's gain and normaliser a step further.
void synthEngineMoving (benchmark::State& state)
{
    SynthRig rig (48000.0, 512);
    rig.recording = false;
    rig.params = patchFor (state.range (0));
    for (int i = 0; i < 16; ++i)
        rig.noteOn (i * 7, 43 + 3 * i, 70 + i);
    rig.renderUntil (48000);

    juce::AudioBuffer<float> out (2, 512);
    const juce::MidiBuffer noMidi;
    const SynthParams held = rig.params;
    double phase = 0.0;
    for (auto _ : state)
    {
        phase += 512.0 * 0.5 / 48000.0;
        phase -= std::floor (phase);
        const auto s = (float) std::sin (2.0 * std::numbers::pi * phase);
        rig.params.osc1.pw = held.osc1.pw + 0.1f * s;
        rig.params.osc2.pw = held.osc2.pw + 0.1f * s;
        rig.params.drive = 0.5f + 0.4f * s;
        rig.engine->setParams (rig.params);
        out.clear();
        rig.engine->process (out, 0, 512, noMidi);
        benchmark::DoNotOptimize (out.getReadPointer (0)[511]);
    }
    if (rig.activeVoices() != 16)
        state.SkipWithError ("not every voice sounded");
    reportRealTimeFraction (state, 512.0 / 48000.0);
}

// Sixteen voices of one implementation, driven directly the way the processor drives the live
// synthesizer (a render call per 32-sample control step), so the live Voice and the reference
// (the voice before its rewrite for speed) are measured side by side in one run.
template <typename V>
void sixteenVoices (benchmark::State& state)
{
    constexpr int block = 512, step = 32, count = 16;
    SkyWavetable table;
    SynthRig::loadSkyTable (table);
    Orbit::Spectrum spectrum;
    spectrum.analyse (2.0f, 0.25f, 1.0f);
    SynthParams params = patchFor (state.range (0));
    params.orbitSpectrum = &spectrum;

    auto voices = std::make_unique<V[]> (count);
    for (int i = 0; i < count; ++i)
    {
        voices[(size_t) i].prepare (48000.0, &table, i, nullptr);
        voices[(size_t) i].startNote (43 + 3 * i, (float) (70 + i) / 127.0f, (unsigned) i + 1, false);
    }

    juce::AudioBuffer<float> out (2, block);
    const auto renderBlock = [&]
    {
        juce::ScopedNoDenormals noDenormals;
        out.clear();
        for (int s = 0; s < block; s += step)
            for (int i = 0; i < count; ++i)
                voices[(size_t) i].render (out, s, step, params);
    };
    for (int i = 0; i < 48000 / block; ++i)
        renderBlock();

    for (auto _ : state)
    {
        renderBlock();
        benchmark::DoNotOptimize (out.getReadPointer (0)[block - 1]);
    }
    for (int i = 0; i < count; ++i)
        if (! voices[(size_t) i].active)
            state.SkipWithError ("not every voice sounded");
    reportRealTimeFraction (state, block / 48000.0);
}
} // namespace

BENCHMARK (synthEngine)->Apply (patchArguments);
BENCHMARK (synthEngineMoving)->ArgName ("patch")->DenseRange (0, 3);
BENCHMARK (sixteenVoices<reference::ReferenceVoice>)->ArgName ("patch")->DenseRange (0, 3);
BENCHMARK (sixteenVoices<Voice>)->ArgName ("patch")->DenseRange (0, 3);
