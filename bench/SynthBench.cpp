#include "bench/RealTime.h"
#include "tests/sound/SynthRig.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
// The heaviest voice the settings allow: both oscillators with seven unison copies, the sub,
// noise, ring modulation, the two-stage (24 dB) filter and full drive.
SynthParams worstCase (int wave)
{
    SynthParams p = SynthRig::defaultSound();
    p.osc1 = { wave, 0, 0, 0.0f, 0.8f, 0.3f };
    p.osc2 = { wave, 0, 7, 6.0f, 0.8f, 0.6f };
    p.unisonVoices = 7;
    p.unisonDetune = 25.0f;
    p.sub = 0.6f;
    p.noise = 0.5f;
    p.ring = 0.3f;
    p.filterType = 3;
    p.resonance = 4.0f;
    p.drive = 1.0f;
    return p;
}

// Sixteen held notes at 48 kHz, rendered in 512-sample blocks after one second of pre-roll (the
// attacks are over, every voice sustains). Argument 0: the default sound; 1: the worst case with
// Pulse waves (two polynomial saws per copy); 2: the worst case with Sky waves.
void synthSixteenVoices (benchmark::State& state)
{
    SynthRig rig (48000.0, 512);
    rig.recording = false;
    rig.params = state.range (0) == 0 ? SynthRig::defaultSound()
                                      : worstCase (state.range (0) == 1 ? DPWOscillator::pulse : DPWOscillator::sky);
    for (int i = 0; i < SynthEngine::numVoices; ++i)
        rig.noteOn (i * 7, 43 + 3 * i, 70 + i);
    rig.renderUntil (48000);

    juce::AudioBuffer<float> out (2, 512);
    const juce::MidiBuffer noMidi;
    rig.engine->params = rig.params;
    rig.engine->refreshOrbitSpectrum();
    for (auto _ : state)
    {
        out.clear();
        rig.engine->render (out, 0, 512, noMidi);
        benchmark::DoNotOptimize (out.getReadPointer (0)[511]);
    }
    if (rig.activeVoices() != SynthEngine::numVoices)
        state.SkipWithError ("not every voice sounded");
    reportRealTimeFraction (state, 512.0 / 48000.0);
}
} // namespace

BENCHMARK (synthSixteenVoices)->Arg (0)->Arg (1)->Arg (2);
