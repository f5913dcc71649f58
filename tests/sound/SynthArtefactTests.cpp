#include "sound/SynthEngine.h"

#include "tests/sound/SynthRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// What a player hears at the edges of the synthesizer's sound: moves of pitch and pulse width,
// settings swept while a note sounds, the first note on a voice. Each test renders the engine at
// 48 kHz the way the processor drives it and measures the artefact in the output.
namespace
{
constexpr double rate = 48000.0;

// A settings move: called before every block with the block's start in seconds.
using Move = std::function<void (SynthParams&, double)>;

// One oscillator on its own (SynthRig::pureSine with another wave), no unison, drift, envelope
// movement or pulse: what the output does comes from the oscillator and the settings under test.
SynthParams bareOscillator (int wave)
{
    SynthParams p = SynthRig::pureSine();
    p.osc1.wave = wave;
    p.osc1.level = 0.8f;
    return p;
}

// Renders `seconds` in blocks of `block` samples; `move` changes the settings before each block.
std::vector<float> play (SynthRig& rig, double seconds, const Move& move = {})
{
    const auto total = (std::int64_t) (seconds * rate);
    while (rig.now < total)
    {
        if (move)
            move (rig.params, (double) rig.now / rate);
        rig.renderUntil (std::min<std::int64_t> (total, rig.now + rig.blockSize));
    }
    return rig.recorded[0];
}

float peakBetween (const std::vector<float>& x, double from, double to)
{
    float peak = 0.0f;
    for (auto i = (size_t) (from * rate); i < std::min (x.size(), (size_t) (to * rate)); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

// The highest peak of the oscillator held still at each of the widths, a hundredth apart.
float heldPulsePeak (float lowest, float highest)
{
    float peak = 0.0f;
    for (float w = lowest; w <= highest + 1.0e-4f; w += 0.01f)
    {
        SynthRig rig (rate, 512);
        rig.params = bareOscillator (2);
        rig.params.osc1.pw = w;
        rig.noteOn (0, 45);
        peak = std::max (peak, peakBetween (play (rig, 0.6), 0.1, 0.6));
    }
    return peak;
}
} // namespace

TEST (SynthArtefacts, APitchMoveAddsNoSpike)
{
    // A2 held, then moved: legato to C#3 (mono, with and without glide) or by the wheel. The
    // output after the move peaks no higher than the steady note before or after it. (A history
    // left at the old pitch gave 4 to 6 times the steady peak at the step.)
    struct Case
    {
        std::string name;
        int wave;
        float glide;
        bool wheel;
    };
    const Case cases[] { { "saw legato", 0, 0.0f, false },  { "pulse legato", 2, 0.0f, false },
                         { "saw glide", 0, 0.05f, false },  { "pulse glide", 2, 0.05f, false },
                         { "saw wheel", 0, 0.0f, true },    { "pulse wheel", 2, 0.0f, true } };
    for (const auto& c : cases)
    {
        SynthRig rig (rate, 512);
        rig.params = bareOscillator (c.wave);
        rig.params.mono = true;
        rig.params.glideTime = c.glide;
        rig.noteOn (0, 45);
        if (c.wheel)
            rig.schedule (48000 + 100, juce::MidiMessage::pitchWheel (1, 16383));
        else
            rig.noteOn (48000 + 100, 49);
        const auto out = play (rig, 2.5);

        const float steady = std::max (peakBetween (out, 0.5, 1.0), peakBetween (out, 2.0, 2.5));
        EXPECT_LT (peakBetween (out, 1.0, 2.0), 1.02f * steady) << c.name;
    }
}

TEST (SynthArtefacts, APulseWidthSweepPeaksNoHigherThanTheWidthsItPasses)
{
    // A2 on a pulse. LFO-driven: the width follows 0.5 + 0.15 sin(2 pi 2 t), moved every
    // 32-sample control step (LFO 1 at 2 Hz on Pulse Width at depth 0.5). Turned by hand: 0.5 to
    // 0.1 over 2 s, once per 512-sample block. (A shifted saw left at the old width spiked on
    // every move: about five times the held peak.)
    struct Case
    {
        std::string name;
        int block;
        float lowest, highest;
        Move move;
    };
    const Case cases[] {
        { "LFO", 32, 0.35f, 0.65f,
          [] (SynthParams& p, double t) { p.osc1.pw = 0.5f + 0.15f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t); } },
        { "knob", 512, 0.1f, 0.5f,
          [] (SynthParams& p, double t) { p.osc1.pw = (float) std::clamp (0.5 - 0.2 * t, 0.1, 0.5); } },
    };
    for (const auto& c : cases)
    {
        SynthRig rig (rate, c.block);
        rig.params = bareOscillator (2);
        rig.noteOn (0, 45);
        const auto out = play (rig, 2.2, c.move);
        EXPECT_LT (peakBetween (out, 0.1, 2.2), 1.05f * heldPulsePeak (c.lowest, c.highest)) << c.name;
    }
}
