#pragma once

#include "sound/DPWOscillator.h"
#include "sound/SkyWavetable.h"

// The unison copies of one voice oscillator, rendered a control block at a time. Each copy is
// a DPWOscillator in all but layout: its state sits in one lane of structure-of-arrays members,
// so the Saw and Pulse arithmetic runs over the copies as vector lanes, and the Sky wave reads its
// bank and crossfade once per block instead of once per sample. Sample for sample the output is
// DPWOscillator's (the formulas are its own static helpers and the Sky cubics are the same ones).
//
// A copy beyond the count the voice plays keeps its state (phase, wave, warm-up) untouched until
// it plays again, as a separate oscillator object would. Plain data; audio thread only; nothing
// allocates.
class UnisonOscillator
{
public:
    static constexpr int maxCopies = 7;
    static constexpr int lanes = 8;      // copies padded to whole vectors
    static constexpr int maxBlock = 32;  // samples per render call: one control block

    // What render() wrote: nothing (Helio, Orbit, a Sky wave without a table), one channel
    // (Saw, Sine, Pulse: left and right are the same) or two (Sky).
    enum class Output
    {
        silent,
        mono,
        stereo
    };

    // Per-copy samples of one render call: [channel][copy][sample]; channel 1 only for stereo.
    struct Block
    {
        alignas (32) float samples[2][lanes][maxBlock];
    };

    const SkyWavetable* wavetable = nullptr;
    float sampleRate = 44100.0f;
    float width = 0.5f;   // pulse width of the copies that play

    // Per copy (lane).
    alignas (32) double phase[lanes] {};
    alignas (32) double increment[lanes] {};
    alignas (32) double scale[lanes] {};            // DPW scale, for the increment in scaleIncrement
    alignas (32) double scaleIncrement[lanes] {};
    alignas (32) double history[4][lanes] {};   // main saw newer, older; shifted saw newer, older
    float frequency[lanes] {};
    float historyWidth[lanes] {};   // the pulse width the shifted saw's history was built for
    int warmUp[lanes] {};   // samples since the last reset or wave change, counted up to 2
    int level[lanes] {};    // Sky table level
    int wave[lanes] {};

    // [audio thread] Sample rate and wavetable; every copy at phase 0 with cleared history,
    // tuned to 440 Hz; waves stay.
    void prepare (float newSampleRate, const SkyWavetable* table) noexcept;

    // [audio thread] One copy restarts at a phase with cleared history (a new warm-up).
    void reset (int copy, double startPhase) noexcept;

    // [audio thread] Control block: copies 0 .. count-1 take the wave (a change restarts that
    // copy's warm-up), the pulse width and the frequency ratio[c] x hz. A Saw or Pulse copy's
    // histories are carried over to a new increment or width before it next renders, so a retune
    // adds no spike.
    void tune (int count, int newWave, float newWidth, const float* ratio, float hz) noexcept;

    // [audio thread] n (at most maxBlock) samples of copies 0 .. count-1 into out.
    Output render (int count, int n, Block& out) noexcept;

    // [audio thread] One copy each of two oscillators playing the same polynomial wave (Saw or
    // Pulse), rendered together as the two lanes of one vector: what render (1, n, ...) of each
    // would give. Returns false (and renders nothing) for any other pair of waves.
    static bool renderTogether (UnisonOscillator& a, UnisonOscillator& b, int n, Block& outA, Block& outB) noexcept;

    // [audio thread] Moves copies 0 .. count-1 on by n samples without computing their sound
    // (the voice plays them at level 0): phases (to within rounding), histories and warm-ups
    // end where render() would leave them.
    void skip (int count, int n) noexcept;

private:
    void tuneCopy (int copy, float hz) noexcept;
    void preparePolynomial (int count) noexcept;
    void finishPolynomial (int count, int n, Block& out) noexcept;

    // The wave the playing copies share (tune() gives them all the same one).
    int playingWave() const noexcept { return wave[0]; }
};
