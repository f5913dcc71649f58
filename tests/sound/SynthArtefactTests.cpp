#include "sound/SynthEngine.h"

#include "tests/sound/SynthRig.h"

#include <juce_dsp/juce_dsp.h>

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

// The largest step from one sample to the next in [from, from + length).
float largestStep (const std::vector<float>& x, std::int64_t from, std::int64_t length)
{
    float step = 0.0f;
    for (auto i = (size_t) from + 1; i < std::min (x.size(), (size_t) (from + length)); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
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

namespace
{
// The share of a signal's energy that lies more than 15 Hz away from every harmonic of f0, in
// dB: 65536 samples from `from` seconds, Blackman-Harris window (its leakage 15 Hz out is far
// below what is measured). A control that moves in steps adds sidebands at the step rate there.
double betweenHarmonicsDb (const std::vector<float>& x, double from, double f0)
{
    constexpr int order = 16, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    const auto start = (size_t) (from * rate);
    for (size_t i = 0; i < size; ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * (double) i / (size - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        data[i] = (float) (w * x[start + i]);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    double total = 0.0, between = 0.0;
    for (int k = 1; k < size / 2; ++k)
    {
        const double e = (double) data[(size_t) k] * data[(size_t) k];
        const double harmonics = k * rate / size / f0;
        total += e;
        if (std::abs (harmonics - std::round (harmonics)) * f0 > 15.0)
            between += e;
    }
    return 10.0 * std::log10 (between / total);
}
} // namespace

TEST (SynthArtefacts, ASweepAtBlock512LeavesNoMoreBetweenTheHarmonicsThanAtBlock32)
{
    // A saw at 200 Hz (G3 35 cents sharp), so that 48 kHz is a whole number of periods and even
    // the wave's aliases land on harmonics: what lies between them comes from the sweep. The
    // setting is read once per block; stepping it per block left sidebands 20 to 30 dB above
    // those of 32-sample blocks.
    struct Case
    {
        std::string name;
        Move sweep;
    };
    const auto along = [] (double t) { return (float) std::clamp ((t - 0.2) / 2.0, 0.0, 1.0); };
    const Case cases[] {
        { "osc 1 level", [=] (SynthParams& p, double t) { p.osc1.level = 0.1f + 0.9f * along (t); } },
        { "unison spread", [=] (SynthParams& p, double t) { p.unisonVoices = 3; p.unisonDetune = 0.0f; p.unisonSpread = along (t); } },
        { "cut-off 200 to 8000 Hz", [=] (SynthParams& p, double t) { p.cutoff = 200.0f * std::pow (40.0f, along (t)); } },
        { "resonance", [=] (SynthParams& p, double t) { p.cutoff = 1000.0f; p.resonance = 0.5f + 9.5f * along (t); } },
    };
    for (const auto& c : cases)
    {
        double db[2] {};
        for (const int i : { 0, 1 })
        {
            SynthRig rig (rate, i == 0 ? 32 : 512);
            rig.params = bareOscillator (0);
            rig.params.osc1.fine = 34.976f;
            rig.noteOn (0, 55);
            db[i] = betweenHarmonicsDb (play (rig, 1.8, c.sweep), 0.3, 200.0);
        }
        EXPECT_LT (db[1], db[0] + 1.0) << c.name << " (block 32: " << db[0] << " dB)";
    }
}

TEST (SynthArtefacts, TheFirstNoteOnAVoiceStartsAsOnAUsedOne)
{
    // The same note on a voice never used since start-up and on one that played and ended.
    // Levels that started from 0 rose 30 % per control block, a staircase over the first 7 ms.
    const auto noteOn = [] (bool used)
    {
        SynthRig rig (rate, 512);
        rig.params = bareOscillator (0);
        rig.params.ampAttack = 0.001f;
        rig.params.ampRelease = 0.01f;
        rig.params.sub = 0.5f;
        const std::int64_t at = used ? 48000 : 0;
        if (used)
        {
            rig.noteOn (0, 57);
            rig.noteOff (4800, 57);
        }
        rig.noteOn (at, 57);
        play (rig, (double) (at + 4800) / rate);
        return std::vector<float> (rig.recorded[0].end() - 4800, rig.recorded[0].end());
    };
    const auto fresh = noteOn (false);
    const auto used = noteOn (true);
    // From the third control block on: the drive's memory of the used voice's last input leaves
    // a trace of about 1e-3 in the first samples (the wave's own warm-up zeros pass it), which
    // is not what this test is about.
    float difference = 0.0f;
    for (size_t i = 2 * Voice::controlBlockSize; i < fresh.size(); ++i)
        difference = std::max (difference, std::abs (fresh[i] - used[i]));
    EXPECT_GT (peakBetween (used, 0.0, 0.1), 0.1f);
    EXPECT_LT (difference, 1.0e-6f);
}

TEST (SynthArtefacts, PulseWidthAndDriveMovedOncePerBlock2048LeaveNoMoreBetweenTheHarmonicsThanAtBlock32)
{
    // The 200 Hz note of the sweep test above, its setting moved along a slow sine (0.5 Hz) and
    // handed over once per block of 2048 or of 32 samples. Taken once per block, the pulse width
    // and the drive stepped at 23.4 Hz: sidebands some 37 dB above those of 32-sample blocks.
    // Moved across the control blocks, they come to within 2 dB. (Joining the block values by
    // straight lines leaves a trace that grows with the square of the sine's rate: at 2 Hz, 5 dB
    // for the width and 19 dB for the drive.) The pulse plays through a 1 kHz low-pass: a width
    // swing moves the phase of harmonic h by 2 pi h times the swing, which spreads the high
    // harmonics far from their lines however smoothly the width moves.
    struct Case
    {
        std::string name;
        int wave;
        float cutoff;
        Move move;
    };
    const auto slowSine = [] (double t) { return (float) std::sin (juce::MathConstants<double>::pi * t); };
    const Case cases[] {
        { "pulse width", 2, 1000.0f, [=] (SynthParams& p, double t) { p.osc1.pw = 0.5f + 0.15f * slowSine (t); } },
        { "drive", 0, 20000.0f, [=] (SynthParams& p, double t) { p.drive = 0.5f + 0.4f * slowSine (t); } },
    };
    for (const auto& c : cases)
    {
        double db[2] {};
        for (const int i : { 0, 1 })
        {
            SynthRig rig (rate, i == 0 ? 32 : 2048);
            rig.params = bareOscillator (c.wave);
            rig.params.osc1.fine = 34.976f;
            rig.params.filterType = 3;
            rig.params.cutoff = c.cutoff;
            rig.noteOn (0, 55);
            db[i] = betweenHarmonicsDb (play (rig, 1.8, c.move), 0.3, 200.0);
        }
        EXPECT_LT (db[1], db[0] + 3.0) << c.name << " (block 32: " << db[0] << " dB)";
    }
}

TEST (SynthArtefacts, APressureJumpMovesLoudnessAndCutOffOverAFewMilliseconds)
{
    // A3 (220 Hz) on a sine, pressed from 0 to 127 at once in the middle of a block and of a
    // control block: by channel pressure on channel 1, on its MPE member channel, or by its key's
    // own pressure. With pressure to loudness at 1 the note doubles (+6 dB): taken on the
    // event's sample, that was a step of 4.3 times the largest step of the pressed note; over
    // 5 ms, 1.00 times. With pressure to cut-off at 2 octaves (a 500 Hz low-pass) the cut-off
    // took its two octaves within one control block; it now moves at most a quarter of them in
    // one (0.27 octave).
    struct Case
    {
        std::string name;
        int channel;
        juce::MidiMessage press;
    };
    const Case cases[] { { "channel", 1, juce::MidiMessage::channelPressureChange (1, 127) },
                         { "member channel", 2, juce::MidiMessage::channelPressureChange (2, 127) },
                         { "key", 1, juce::MidiMessage::aftertouchChange (1, 57, 127) } };
    constexpr std::int64_t at = 24000 + 100;
    for (const auto& c : cases)
    {
        SynthRig loud (rate, 512);
        loud.params = SynthRig::pureSine();
        loud.params.mpePressToAmp = 1.0f;
        loud.params.mpePressToCutoff = 0.0f;
        loud.noteOn (0, 57, 100, c.channel);
        loud.schedule (at, c.press);
        const auto out = play (loud, 1.0);
        const float pressed = largestStep (out, at + 4800, 9600);
        EXPECT_LT (largestStep (out, at - 32, 2400) / pressed, 1.1f) << c.name;

        // The cut-off as each control block sets it, in octaves above 500 Hz.
        SynthRig bright (rate, Voice::controlBlockSize);
        bright.params = SynthRig::pureSine();
        bright.params.cutoff = 500.0f;
        bright.params.mpePressToAmp = 0.0f;
        bright.params.mpePressToCutoff = 2.0f;
        bright.noteOn (0, 57, 100, c.channel);
        bright.schedule (at, c.press);
        float largestMove = 0.0f, previous = 0.0f;
        for (std::int64_t end = Voice::controlBlockSize; end <= at + 4800; end += Voice::controlBlockSize)
        {
            bright.renderUntil (end);
            const Voice* v = bright.voiceFor (57);
            ASSERT_NE (v, nullptr);
            const double hz = std::atan ((double) v->filter.g) * rate / juce::MathConstants<double>::pi;
            const auto octaves = (float) std::log2 (hz / 500.0);
            if (end > Voice::controlBlockSize)
                largestMove = std::max (largestMove, std::abs (octaves - previous));
            previous = octaves;
        }
        EXPECT_NEAR (previous, 2.0f, 0.01f) << c.name;
        EXPECT_LT (largestMove, 0.5f) << c.name;
    }
}

TEST (SynthArtefacts, ANewNoteStartsUnpressedWithoutAGlide)
{
    // Pressure to loudness at 1; the note is A3 on channel 2. Taking the voice of a pressed note
    // on channel 3 that ended, it starts unpressed, as on a fresh voice: it does not glide down
    // from that note's pressure.
    const auto render = [] (const std::function<void (SynthRig&)>& before)
    {
        SynthRig rig (rate, 512);
        rig.params = SynthRig::pureSine();
        rig.params.mpePressToAmp = 1.0f;
        rig.params.mpePressToCutoff = 0.0f;
        if (before)
            before (rig);
        rig.noteOn (24000, 57, 100, 2);
        return play (rig, 0.6);
    };
    // The first 10 ms of the note.
    const auto first = [] (const std::vector<float>& out)
    {
        double sum = 0.0;
        for (size_t i = 24000; i < 24480; ++i)
            sum += (double) out[i] * out[i];
        return std::sqrt (sum / 480.0);
    };

    const auto plain = render ({});
    const auto afterPressed = render ([] (SynthRig& rig)
    {
        rig.noteOn (0, 57, 100, 3);
        rig.schedule (100, juce::MidiMessage::channelPressureChange (3, 127));
        rig.noteOff (4800, 57);
    });
    ASSERT_GT (first (plain), 0.1);
    EXPECT_NEAR (first (afterPressed) / first (plain), 1.0, 0.01);
}
