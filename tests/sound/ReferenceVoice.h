#pragma once

#include "sound/DPWOscillator.h"
#include "sound/HelioBank.h"
#include "sound/MtsEspClient.h"
#include "sound/OrbitVoice.h"
#include "sound/SkyWavetable.h"
#include "sound/SynthParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

// The synth voice and its oscillator as they were before the voice was rewritten for speed (block
// and lane processing, stages skipped when silent), kept unchanged as a test-only reference: the
// equivalence tests render it beside the live Voice and require the same sound, and the benchmark
// program runs both in one process so "before" and "after" are measured on the same machine at the
// same moment. Only the names differ (ReferenceVoice, ReferenceOscillator, ReferenceSVF);
// HelioBank, OrbitVoice and SkyWavetable (whose tables the old oscillator reads) are the live
// units. Do not "improve" this file: its value is that it is the old code. Only mends that change
// the sound on purpose are made here too, marked "Changed with the live ...".
namespace reference
{
// The voice filter as it was (see AnalogSVF).
class ReferenceSVF
{
public:
    enum Mode
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2
    };

    float sampleRate = 44100.0f;
    float g = 0.0f;    // tan(pi x cut-off / sample rate)
    float k = 1.0f;    // 1 / Q
    float a1 = 1.0f;   // 1 / (g^2 + g k + 1)
    int mode = lowPass;
    int stageCount = 1;
    float ic1[2][2] {};   // [channel][stage]
    float ic2[2][2] {};

    // [audio thread] Sample rate; states cleared.
    void prepare (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
    }

    // [audio thread]
    void reset() noexcept
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 2; ++s)
                ic1[c][s] = ic2[c][s] = 0.0f;
    }

    // [audio thread] Once per control block. The cut-off is kept below the sample rate's half
    // (where tan() has its pole); states that decayed to almost nothing are cut to zero so the
    // filter never computes with subnormal numbers.
    void setParams (float cutoffHz, float q, int newMode, int newStageCount) noexcept
    {
        const float hz = cutoffHz >= 1.0f ? std::min (cutoffHz, 0.49f * sampleRate) : 1.0f;   // NaN too
        g = std::tan (std::numbers::pi_v<float> * hz / sampleRate);
        k = 1.0f / (q >= 0.01f ? q : 0.01f);
        a1 = 1.0f / (g * g + g * k + 1.0f);
        mode = newMode;
        stageCount = newStageCount;

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 2; ++s)
            {
                if (std::abs (ic1[c][s]) < 1.0e-15f)
                    ic1[c][s] = 0.0f;
                if (std::abs (ic2[c][s]) < 1.0e-15f)
                    ic2[c][s] = 0.0f;
            }
    }

    // [audio thread] One sample of a channel (0 or 1) through the stages.
    float processSample (int channel, float x) noexcept
    {
        if (stageCount < 1)
            return x;

        const int stages = std::min (stageCount, 2);
        for (int s = 0; s < stages; ++s)
        {
            float& s1 = ic1[channel][s];
            float& s2 = ic2[channel][s];
            const float hp = (x - (g + k) * s1 - s2) * a1;
            const float bp = g * hp + s1;
            const float lp = g * bp + s2;
            s1 = saturate (g * hp + bp);
            s2 = g * bp + lp;
            x = mode == bandPass ? bp : (mode == highPass ? hp : lp);
        }
        return x;
    }

private:
    // Rational approximation of tanh, exact at the clip points +-3.
    static float saturate (float a) noexcept
    {
        if (a <= -3.0f)
            return -1.0f;
        if (a >= 3.0f)
            return 1.0f;
        const float a2 = a * a;
        return a * (a2 + 27.0f) / (9.0f * a2 + 27.0f);
    }
};

class ReferenceOscillator
{
public:
    enum Wave
    {
        saw = 0,
        sine = 1,
        pulse = 2,
        sky = 3,
        helio = 4,
        orbit = 5
    };

    const SkyWavetable* wavetable = nullptr;   // read by the Sky wave; may be null
    float sampleRate = 44100.0f;
    float frequency = 440.0f;
    double phase = 0.0;                        // 0 .. 1 (double: see nextSaw)
    double increment = 440.0 / 44100.0;        // frequency / sample rate
    double scale = 1.0;                        // DPW polynomial scale
    float width = 0.5f;                        // pulse width 0.05 .. 0.95
    double history[4] {};                      // main saw: newer, older; shifted saw: newer, older
    int warmUp = 0;                            // samples since the last reset, counted up to 2
    int level = 0;                             // band-limited table level of the Sky wave
    int wave = saw;

    // [audio thread] Sample rate and wavetable; phase 0 and cleared history. The wave stays.
    void prepare (float newSampleRate, const SkyWavetable* table) noexcept
    {
        sampleRate = newSampleRate;
        wavetable = table;
        reset();
        setFrequency (frequency);
    }

    // [audio thread] Restart at a phase with cleared history (and so a new warm-up).
    void reset (double startPhase = 0.0) noexcept
    {
        phase = startPhase;
        std::fill (std::begin (history), std::end (history), 0.0);
        warmUp = 0;
    }

    // [audio thread] A new wave restarts the warm-up; the history stays.
    void setWave (int newWave) noexcept
    {
        if (newWave != wave)
        {
            wave = newWave;
            warmUp = 0;
        }
    }

    // [audio thread] (Changed with the live oscillator: a new width carries the shifted saw's
    // history over, see DPWOscillator::historyBefore.)
    void setWidth (float newWidth) noexcept
    {
        const float w = std::clamp (newWidth, 0.05f, 0.95f);
        if (w != width && wave == pulse)
            DPWOscillator::historyBefore (phase, increment, w, history[2], history[3]);
        width = w;
    }

    // [audio thread] Tuning, once per control block: frequency, increment, DPW scale and the Sky
    // wave's table level (the highest level whose harmonics stay below 0.45 x sample rate).
    // (Changed with the live oscillator: a new increment carries the saws' histories over.)
    void setFrequency (float hz) noexcept
    {
        const double before = increment;
        const float nyquistGuard = 0.45f * sampleRate;
        frequency = hz >= 8.0f ? std::min (hz, nyquistGuard) : 8.0f;   // NaN takes the floor too
        increment = static_cast<double> (frequency) / sampleRate;
        const double s = std::sin (std::numbers::pi * increment);
        scale = std::numbers::pi * std::numbers::pi / (24.0 * s * s);
        level = nyquistGuard > 16.0f * frequency ? 0 : (nyquistGuard > 8.0f * frequency ? 1 : 2);
        if (increment != before && (wave == saw || wave == pulse))
        {
            DPWOscillator::historyBefore (phase, increment, 0.0, history[0], history[1]);
            DPWOscillator::historyBefore (phase, increment, width, history[2], history[3]);
        }
    }

    // [audio thread] One mono sample, then the phase advances. The Sky wave gives the mean of its
    // two channels; Helio and Orbit give 0.
    float getNextSample() noexcept
    {
        float out = 0.0f;
        switch (wave)
        {
            case saw:
                out = nextSaw();
                break;
            case sine:
                out = std::sin (2.0f * std::numbers::pi_v<float> * static_cast<float> (phase));
                break;
            case pulse:
                out = nextPulse();
                break;
            case sky:
            {
                float left = 0.0f, right = 0.0f;
                getNextStereo (left, right);   // advances the phase itself
                return 0.5f * (left + right);
            }
            default:
                break;
        }
        advance();
        return out;
    }

    // [audio thread] One stereo sample. Helio and Orbit leave the phase where it is.
    void getNextStereo (float& left, float& right) noexcept
    {
        if (wave == sky)
        {
            readSky (left, right);
            advance();
        }
        else if (wave == helio || wave == orbit)
        {
            left = right = 0.0f;
        }
        else
        {
            left = right = getNextSample();
        }
    }

private:
    void advance() noexcept
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    static double polynomial (double ph) noexcept
    {
        const double x = 2.0 * ph - 1.0;
        return x * x * x - x;
    }

    // Second difference of the polynomial against the two stored values; shifts the history.
    static double secondDifference (double p, double* h) noexcept
    {
        const double d = p - 2.0 * h[0] + h[1];
        h[1] = h[0];
        h[0] = p;
        return d;
    }

    // The second difference is tiny at low frequencies (24 x increment^2: 7e-7 at 8 Hz), so the
    // phase and the polynomial are kept in double; a float phase's rounding alone would add
    // noise of 1e-3 at 100 Hz and 15 % at 8 Hz.
    float nextSaw() noexcept
    {
        const double d = secondDifference (polynomial (phase), history);
        if (warmUp < 2)
        {
            ++warmUp;
            return 0.0f;
        }
        return static_cast<float> (d * scale);
    }

    float nextPulse() noexcept
    {
        double shifted = phase + width;
        if (shifted >= 1.0)
            shifted -= 1.0;
        const double main = secondDifference (polynomial (phase), history);
        const double other = secondDifference (polynomial (shifted), history + 2);
        if (warmUp < 2)
        {
            ++warmUp;
            return 0.0f;
        }
        return static_cast<float> ((main - other) * scale + (2.0 * width - 1.0));
    }

    // Catmull-Rom cubic through four neighbouring table points.
    static float interpolate (const float* t, int i, float x) noexcept
    {
        const float ym = t[(i - 1) & SkyWavetable::tableMask];
        const float y0 = t[i & SkyWavetable::tableMask];
        const float y1 = t[(i + 1) & SkyWavetable::tableMask];
        const float y2 = t[(i + 2) & SkyWavetable::tableMask];
        return y0 + x * (0.5f * (y1 - ym))
               + x * x * (ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
               + x * x * x * (-0.5f * ym + 1.5f * y0 - 1.5f * y1 + 0.5f * y2);
    }

    void readSky (float& left, float& right) const noexcept
    {
        if (wavetable == nullptr)
        {
            left = right = 0.0f;
            return;
        }

        const auto v = wavetable->view();
        const double pos = phase * SkyWavetable::tableSize;
        const int i = static_cast<int> (pos);
        const auto t = static_cast<float> (pos - i);

        left = interpolate (wavetable->table (v.activeBank, 0, level), i, t);
        right = interpolate (wavetable->table (v.activeBank, 1, level), i, t);

        if (v.crossfade < 1.0f)
        {
            const int other = 1 - v.activeBank;
            const float c = v.crossfade;
            left = left * c + interpolate (wavetable->table (other, 0, level), i, t) * (1.0f - c);
            right = right * c + interpolate (wavetable->table (other, 1, level), i, t) * (1.0f - c);
        }
    }
};

class ReferenceVoice
{
public:
    static constexpr int maxUnison = 7;
    static constexpr int controlBlockSize = 32;

    // An exponential ADSR stage machine. The attack aims at 1.3 and stops at 1, so its
    // coefficient can be chosen to reach 1 after exactly the attack time.
    struct Envelope
    {
        enum State
        {
            idle = 0,
            attack = 1,
            decay = 2,
            release = 3
        };

        int state = idle;
        float value = 0.0f;
        float sustain = 1.0f;
        float attackCoef = 1.0f, decayCoef = 1.0f, releaseCoef = 1.0f;
        double sampleRate = 44100.0;

        // [audio thread] Coefficients from times in seconds and a sustain level.
        void setParameters (float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds) noexcept;

        // [audio thread] One sample; returns the new value.
        float step() noexcept
        {
            switch (state)
            {
                case attack:
                    value += (1.3f - value) * attackCoef;
                    if (value >= 1.0f)
                    {
                        value = 1.0f;
                        state = decay;
                    }
                    break;
                case decay:
                    value += (sustain - value) * decayCoef;
                    if (value < 0.0001f)
                    {
                        value = 0.0f;
                        state = idle;
                    }
                    break;
                case release:
                    value -= value * releaseCoef;
                    if (value < 0.0001f)
                    {
                        value = 0.0f;
                        state = idle;
                    }
                    break;
                default:
                    break;
            }
            return value;
        }
    };

    // Set by the engine.
    int channel = 1;          // 1 .. 16
    float noteBend = 0.0f;    // per-note bend, semitones
    float pressure = 0.0f;    // 0 .. 1
    float timbre = 0.5f;      // 0 .. 1

    ReferenceOscillator osc1[maxUnison];
    ReferenceOscillator osc2[maxUnison];
    ReferenceOscillator subOsc;
    HelioBank helio;
    OrbitVoice orbit;

    Envelope ampEnv;
    Envelope filterEnv;
    ReferenceSVF filter;

    int note = -1;
    float velocity = 0.0f;    // 0 .. 1
    unsigned age = 0;
    bool active = false;
    bool releasing = false;
    float level = 0.0f;       // the amp envelope's value
    float glideNote = 60.0f;  // note numbers
    float glideTarget = 60.0f;
    float declick = 1.0f;
    float tail[2] {};

    // [message thread while the audio callback is stopped (prepareToPlay), or audio thread; no
    // allocation; the first call in the process builds the shared orbit table] Sample rate,
    // wavetable and tuning client (both may be null); seeds every random source from the voice
    // index so voices differ reproducibly.
    void prepare (double sampleRate, const SkyWavetable* wavetable, int voiceIndex, MTSClient* mts) noexcept;

    // [audio thread] Starts or restarts the voice. A sounding voice keeps its envelope values and
    // filter state and crossfades from its last output; the last argument is not consulted.
    void startNote (int midiNote, float noteVelocity, unsigned noteAge, bool) noexcept;

    // [audio thread] Both envelopes that are not idle enter release; the voice is marked
    // releasing.
    void release() noexcept;

    // [audio thread] Stops at once: envelopes idle at 0, not active, not releasing.
    void silence() noexcept;

    // [audio thread] Adds numSamples samples of this voice into the buffer from sample `start`
    // on (a one-channel buffer gets the mean of left and right). Does nothing unless active.
    void render (juce::AudioBuffer<float>& buffer, int start, int numSamples, const SynthParams& params) noexcept;

private:
    void controlBlock (const SynthParams& params) noexcept;
    void updateUnisonTables (int voices, float detune, float spread) noexcept;
    void renderSources (float* left, float* right, int n, const SynthParams& params) noexcept;

    // Unison tables for the last (count, detune, spread) seen.
    float unisonLeft[maxUnison] {};
    float unisonRight[maxUnison] {};
    float unisonRatio[maxUnison] {};
    int unisonCount = 0;
    float unisonDetuneFor = -1.0f;
    float unisonSpreadFor = -1.0f;

    // Drift: slow random walks of pitch (0) and cut-off (1), new targets every `driftPeriod`
    // control blocks.
    juce::Random driftRandom[2];
    float driftWalk[2] {};
    float driftTarget[2] {};
    int driftCountdown[2] {};
    int driftPeriod = 100;
    float driftCoef = 0.0f;
    float driftRateFor = -1.0f;
    float controlRate = 44100.0f / controlBlockSize;

    juce::Random noiseRandom;
    MTSClient* mtsClient = nullptr;

    // Drive: per channel previous input and antiderivative (first-order antiderivative
    // anti-aliasing of tanh), in double for the reason given at logCosh.
    double drivePrevX[2] {};
    double drivePrevF[2] {};
    float driveGain = 1.0f;
    float driveNormaliser = 1.0f;

    double sampleRate = 44100.0;

    float pulsePhaseA = 0.0f, pulsePhaseB = 0.0f;
    float pulseLoudness = 1.0f;
    float pulseCutoffOctaves = 0.0f;
    float pulsePitch = 0.0f;
    float tonePhase = 0.0f;

    float declickCoef = 1.0f;
    float lastOut[2] {};
    float tailDecay = 0.0f;

    float filterEnvSeen = 0.0f;      // the filter envelope as the next control block reads it
    float oscLevel[3] {};            // smoothed levels of oscillator 1, oscillator 2, sub
    bool levelsFromTarget = false;   // (changed with the live voice) started from idle
    int activeUnison = 1;
    bool helioOn = false;
    bool orbitOn = false;
    float helioGain = 0.0f;          // summed smoothed levels of the Helio oscillators
    float orbitGain = 0.0f;          // summed smoothed levels of the Orbit oscillators
    int controlCountdown = 0;
};

namespace detail
{
constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

// max (x, floor) that also maps NaN to the floor, so a bad setting cannot reach a coefficient.
inline float atLeast (float x, float floor) noexcept { return x > floor ? x : floor; }

inline float clamp01 (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// One-pole coefficient that covers 1 - 1/e of the way in `samples` samples.
inline float onePole (double samples) noexcept { return (float) (1.0 - std::exp (-1.0 / samples)); }

// Keeps a modulator phase in [0, 1); a non-finite phase restarts at 0.
inline float wrapPhase (float phase) noexcept
{
    phase -= std::floor (phase);
    return phase >= 0.0f && phase < 1.0f ? phase : 0.0f;
}

// Taylor coefficients of log cosh x in powers x^2, x^4 .. x^18 (2^2n (2^2n - 1) B_2n / (2n (2n)!)).
// Up to |x| = 0.5 the truncation error is below 1.1e-11.
inline constexpr double logCoshSeries[9] {
    0.5, -0.08333333333333333, 0.022222222222222223, -0.006746031746031746, 0.0021869488536155205,
    -0.0007386029608251831, 0.0002565805740408915, -9.09896491907074e-05, 3.277930227475478e-05
};
inline constexpr double seriesLimit = 0.5;

// log cosh x, the antiderivative of tanh. Double precision: the drive divides differences of it
// by input steps as small as 0.0001, so float rounding (6e-8 of ln 2) would come out as noise of
// up to 1e-3 on quiet signals. Small inputs (every input of an undriven voice) take the series,
// which is smooth and costs a few multiplications; larger ones the overflow-free closed form.
inline double logCosh (double x) noexcept
{
    const double ax = std::abs (x);
    if (ax < seriesLimit)
    {
        const double x2 = x * x;
        double sum = logCoshSeries[8];
        for (int i = 7; i >= 0; --i)
            sum = sum * x2 + logCoshSeries[i];
        return sum * x2;
    }
    return ax + std::log1p (std::exp (-2.0 * ax)) - std::numbers::ln2;
}

// tanh, from the derivative of the same series for small inputs.
inline double smallTanh (double x) noexcept
{
    if (std::abs (x) >= seriesLimit)
        return std::tanh (x);
    const double x2 = x * x;
    double sum = 18.0 * logCoshSeries[8];
    for (int i = 7; i >= 0; --i)
        sum = sum * x2 + 2.0 * (i + 1) * logCoshSeries[i];
    return sum * x;
}

// Adds n stereo samples of a kind the voice synthesises itself (HelioBank, OrbitVoice), scaled
// by the summed levels of the oscillators playing it.
template <typename Source>
inline void addScaled (Source& source, float gain, float* left, float* right, int n) noexcept
{
    for (int s = 0; s < n; ++s)
    {
        float l, r;
        source.processSample (l, r);
        left[s] += l * gain;
        right[s] += r * gain;
    }
}

inline int waveOf (std::int32_t wave) noexcept { return std::clamp<int> (wave, ReferenceOscillator::saw, ReferenceOscillator::orbit); }
} // namespace detail
using namespace detail;

inline void ReferenceVoice::Envelope::setParameters (float attackSeconds, float decaySeconds, float sustainLevel,
                                     float releaseSeconds) noexcept
{
    // The attack aims at 1.3: 1.3 (1 - exp(-t / tau)) reaches 1 at t = tau ln (1.3 / 0.3) =
    // 1.466 tau, so tau = attack / 1.466. Decay and release get three time constants.
    attackCoef = onePole (atLeast (attackSeconds, 0.0005f) / 1.466 * sampleRate);
    decayCoef = onePole (atLeast (decaySeconds, 0.001f) / 3.0 * sampleRate);
    releaseCoef = onePole (atLeast (releaseSeconds, 0.001f) / 3.0 * sampleRate);
    sustain = clamp01 (sustainLevel);
}

inline void ReferenceVoice::prepare (double newSampleRate, const SkyWavetable* wavetable, int voiceIndex, MTSClient* mts) noexcept
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    mtsClient = mts;

    const auto rate = (float) sampleRate;
    for (auto& o : osc1)
        o.prepare (rate, wavetable);
    for (auto& o : osc2)
        o.prepare (rate, wavetable);
    subOsc.prepare (rate, wavetable);

    // Seeds from the voice index (a golden-ratio hash for the drifts), so each voice wanders its
    // own way but the same way on every run.
    controlRate = rate / controlBlockSize;
    const auto index = (std::uint32_t) voiceIndex;
    const std::uint32_t x = index * 2654435769u;
    driftRandom[0].setSeed ((std::int64_t) (x ^ 0xA5D105u));
    driftRandom[1].setSeed ((std::int64_t) (x ^ 0x854E1B6Eu));
    for (int w = 0; w < 2; ++w)
    {
        driftCountdown[w] = 0;
        driftWalk[w] = driftTarget[w] = 0.0f;
    }
    driftRateFor = -1.0f;
    noiseRandom.setSeed ((std::int64_t) ((index * 7919u) ^ 0xC0FFEEu));

    helio.prepare (rate, (std::int64_t) ((index * 6151u) ^ 0x50DA1u));
    orbit.prepare (sampleRate);

    filter.prepare (rate);
    filter.setParams (1000.0f, 0.7f, ReferenceSVF::lowPass, 1);

    ampEnv = {};
    filterEnv = {};
    ampEnv.sampleRate = filterEnv.sampleRate = sampleRate;

    declickCoef = onePole (0.002 * sampleRate);
    tailDecay = (float) std::exp (-1.0 / (0.004 * sampleRate));
    declick = 1.0f;
    tail[0] = tail[1] = lastOut[0] = lastOut[1] = 0.0f;
    drivePrevX[0] = drivePrevX[1] = drivePrevF[0] = drivePrevF[1] = 0.0f;
    unisonCount = 0;
    level = 0.0f;
    active = releasing = false;
}

inline void ReferenceVoice::startNote (int midiNote, float noteVelocity, unsigned noteAge, bool) noexcept
{
    const bool wasActive = active;

    note = midiNote;
    velocity = clamp01 (noteVelocity);
    age = noteAge;
    glideTarget = glideNote = (float) midiNote;

    // A restart crossfades: the new sound fades in from 0 while the old output decays as a tail.
    if (wasActive)
    {
        declick = 0.0f;
        tail[0] = lastOut[0];
        tail[1] = lastOut[1];
    }
    else
    {
        filter.reset();
        tail[0] = tail[1] = 0.0f;
        levelsFromTarget = true;   // changed with the live voice: the levels start at their targets
    }

    noteBend = 0.0f;
    pressure = 0.0f;
    timbre = 0.5f;

    // Copy 0 and the sub start on phase 0 (a defined attack); the other copies at random
    // phases, so stacked copies do not start as one loud spike.
    osc1[0].reset (0.0);
    osc2[0].reset (0.0);
    subOsc.reset (0.0);
    for (int c = 1; c < maxUnison; ++c)
    {
        osc1[c].reset (noiseRandom.nextFloat());
        osc2[c].reset (noiseRandom.nextFloat());
    }

    helio.startNote (velocity, ! wasActive);
    orbit.startNote (! wasActive);

    ampEnv.state = Envelope::attack;
    filterEnv.state = Envelope::attack;
    controlCountdown = 0;
    active = true;
    releasing = false;
}

inline void ReferenceVoice::release() noexcept
{
    if (ampEnv.state != Envelope::idle)
        ampEnv.state = Envelope::release;
    if (filterEnv.state != Envelope::idle)
        filterEnv.state = Envelope::release;
    releasing = true;
}

inline void ReferenceVoice::silence() noexcept
{
    ampEnv.state = filterEnv.state = Envelope::idle;
    ampEnv.value = filterEnv.value = 0.0f;
    level = 0.0f;
    active = releasing = false;
}

inline void ReferenceVoice::updateUnisonTables (int voices, float detune, float spread) noexcept
{
    if (voices == unisonCount && detune == unisonDetuneFor && spread == unisonSpreadFor)
        return;

    unisonCount = voices;
    unisonDetuneFor = detune;
    unisonSpreadFor = spread;

    // Copies spread evenly over -1 .. 1, detuned in proportion and panned with constant power;
    // 1 / sqrt(n) keeps the stack about as loud as one copy.
    const float norm = 1.0f / std::sqrt ((float) voices);
    for (int i = 0; i < voices; ++i)
    {
        const float x = voices == 1 ? 0.0f : 2.0f * (float) i / (float) (voices - 1) - 1.0f;
        unisonRatio[i] = std::exp2 (detune * x / 1200.0f);
        const float pan = std::clamp (x * spread, -1.0f, 1.0f);
        const float angle = (pan + 1.0f) * std::numbers::pi_v<float> / 4.0f;
        unisonLeft[i] = std::cos (angle) * norm * 1.41f;
        unisonRight[i] = std::sin (angle) * norm * 1.41f;
    }
}

inline void ReferenceVoice::controlBlock (const SynthParams& p) noexcept
{
    // 1. Drift: two random walks that pick a new target every period and glide towards it.
    if (p.driftRate != driftRateFor)
    {
        driftRateFor = p.driftRate;
        driftPeriod = std::max (1, (int) std::min (controlRate / atLeast (p.driftRate, 0.01f), 1.0e7f));
        driftCoef = onePole (driftPeriod);
    }
    for (int w = 0; w < 2; ++w)
    {
        if (driftCountdown[w]-- <= 1)
        {
            driftTarget[w] = 2.0f * driftRandom[w].nextFloat() - 1.0f;
            driftCountdown[w] = driftPeriod;
        }
        driftWalk[w] += (driftTarget[w] - driftWalk[w]) * driftCoef;
    }

    // 2. Glide (the engine's legato path moves the target; a started voice sits on it).
    const float glide = p.mono && p.glideTime > 0.001f ? onePole (p.glideTime * sampleRate / controlBlockSize) : 1.0f;
    glideNote += (glideTarget - glideNote) * glide;

    // 3. Pulse modulator: two sines at rate and 1.83 x rate.
    const float rate = p.pulseRate;
    pulsePhaseA = wrapPhase (pulsePhaseA + (float) (controlBlockSize * rate / sampleRate));
    pulsePhaseB = wrapPhase (pulsePhaseB + (float) (controlBlockSize * 1.83 * rate / sampleRate));
    const float pulse = std::sin (twoPi * pulsePhaseA) + 0.45f * std::sin (twoPi * pulsePhaseB);
    pulseLoudness = 1.0f;
    pulseCutoffOctaves = 0.0f;
    pulsePitch = 0.0f;
    if (p.pulseTarget == 0)
        pulseCutoffOctaves = pulse * p.pulseDepth * 1.3f;
    else if (p.pulseTarget == 1)
        pulsePitch = pulse * p.pulseDepth * 0.8f;
    else if (p.pulseTarget == 2)
        pulseLoudness = 1.0f - 0.45f * p.pulseDepth * (1.0f - pulse);

    // 4. Microtuning (0 without a client or a connected master).
    const auto retune = (float) MTS_RetuningInSemitones (mtsClient, std::clamp (note, 0, 127), -1);

    // 5. Pitch in fractional note numbers.
    const float pitch = glideNote + p.pitchBend + p.pitchOffset + noteBend + p.pitchEnvAmount * filterEnvSeen
                        + driftWalk[0] * p.driftPitch / 100.0f + pulsePitch + retune - 0.6f * p.sag;

    // 6. Oscillator frequencies.
    const auto frequencyOf = [pitch] (const SynthParams::Osc& o)
    {
        return 440.0f * std::exp2 ((pitch + 12.0f * (float) o.octave + (float) o.semi + o.fine / 100.0f - 69.0f) / 12.0f);
    };
    const float f1 = frequencyOf (p.osc1);
    const float f2 = frequencyOf (p.osc2);
    const int wave1 = waveOf (p.osc1.wave);
    const int wave2 = waveOf (p.osc2.wave);

    // 7. Unison copies (ReferenceOscillator::setFrequency clamps to 8 Hz .. 0.45 x sample rate).
    activeUnison = std::clamp<int> (p.unisonVoices, 1, maxUnison);
    updateUnisonTables (activeUnison, p.unisonDetune, p.unisonSpread);
    for (int i = 0; i < activeUnison; ++i)
    {
        osc1[i].setWave (wave1);
        osc1[i].setWidth (p.osc1.pw);
        osc1[i].setFrequency (unisonRatio[i] * f1);
        osc2[i].setWave (wave2);
        osc2[i].setWidth (p.osc2.pw);
        osc2[i].setFrequency (unisonRatio[i] * f2);
    }

    // 8. Sub: a square an octave below oscillator 1.
    subOsc.setWave (ReferenceOscillator::pulse);
    subOsc.setWidth (0.5f);
    subOsc.setFrequency (f1 * 0.5f);

    // 9. and 10. The kinds the voice synthesises itself.
    helio.oscIsHelio[0] = wave1 == ReferenceOscillator::helio;
    helio.oscIsHelio[1] = wave2 == ReferenceOscillator::helio;
    helioOn = helio.oscIsHelio[0] || helio.oscIsHelio[1];
    if (helioOn)
        helio.tune (helio.oscIsHelio[0] ? f1 : f2, p.helioDrive, p.helioKickCount, p.helioKick);

    const bool orbit1 = wave1 == ReferenceOscillator::orbit;
    const bool orbit2 = wave2 == ReferenceOscillator::orbit;
    orbitOn = orbit1 || orbit2;
    if (orbitOn)
        orbit.controlBlock (orbit1 ? f1 : f2, p.orbit, p.orbitSky, p.orbitSpectrum);

    // 11. Levels move 30 % of the way each control block, so level changes do not click.
    // (Changed with the live voice: a voice started from idle takes them at once.)
    if (levelsFromTarget)
    {
        oscLevel[0] = p.osc1.level;
        oscLevel[1] = p.osc2.level;
        oscLevel[2] = p.sub;
        levelsFromTarget = false;
    }
    oscLevel[0] += (p.osc1.level - oscLevel[0]) * 0.3f;
    oscLevel[1] += (p.osc2.level - oscLevel[1]) * 0.3f;
    oscLevel[2] += (p.sub - oscLevel[2]) * 0.3f;
    helioGain = (helio.oscIsHelio[0] ? oscLevel[0] : 0.0f) + (helio.oscIsHelio[1] ? oscLevel[1] : 0.0f);
    orbitGain = (orbit1 ? oscLevel[0] : 0.0f) + (orbit2 ? oscLevel[1] : 0.0f);

    // 12. Cut-off in octaves around the set frequency.
    const float octaves = p.envAmount * 5.0f * filterEnvSeen + driftWalk[1] * p.driftCutoff + pulseCutoffOctaves
                          + (glideNote - 60.0f) * p.keyTrack / 12.0f + (velocity - 0.75f) * p.velToCutoff * 4.0f
                          + pressure * p.mpePressToCutoff + (timbre - 0.5f) * 2.0f * p.mpeTimbreToCutoff - p.sag;
    const float topHz = std::min (0.45f * (float) sampleRate, 20000.0f);
    const float hz = std::clamp (atLeast (p.cutoff * std::exp2 (octaves), 20.0f), 20.0f, topHz);
    const float q = std::clamp (atLeast (p.resonance, 0.5f), 0.5f, 20.0f);
    const int mode = p.filterType == 1 ? ReferenceSVF::bandPass : (p.filterType == 2 ? ReferenceSVF::highPass : ReferenceSVF::lowPass);
    filter.setParams (hz, q, mode, p.filterType == 3 ? 2 : 1);

    // 13. Drive: gain 0.2 .. 25 into tanh, normalised so small signals pass at about unity.
    const float d = p.drive > 0.0f ? 0.2f + 24.8f * std::min (p.drive, 1.0f) : 0.2f;
    if (d != driveGain)
    {
        driveGain = d;
        driveNormaliser = 0.7f / std::tanh (0.7f * d);
    }
}

inline void ReferenceVoice::renderSources (float* left, float* right, int n, const SynthParams& p) noexcept
{
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    // Oscillators, copy by copy; each copy of oscillator 1 ring-modulates the same copy of
    // oscillator 2 (4ab is full ring modulation of two unit signals).
    const float ring = clamp01 (p.ring);
    const float level1 = oscLevel[0];
    const float level2 = oscLevel[1];
    for (int c = 0; c < activeUnison; ++c)
    {
        ReferenceOscillator& a = osc1[c];
        ReferenceOscillator& b = osc2[c];
        const float gl = unisonLeft[c];
        const float gr = unisonRight[c];
        for (int s = 0; s < n; ++s)
        {
            float al, ar, bl, br;
            a.getNextStereo (al, ar);
            b.getNextStereo (bl, br);
            al *= level1;
            ar *= level1;
            bl *= level2;
            br *= level2;
            const float sumL = al + bl;
            const float sumR = ar + br;
            left[s] += gl * (sumL + (4.0f * al * bl - sumL) * ring);
            right[s] += gr * (sumR + (4.0f * ar * br - sumR) * ring);
        }
    }

    const float subLevel = oscLevel[2];
    for (int s = 0; s < n; ++s)
    {
        const float v = subOsc.getNextSample() * subLevel;
        left[s] += v;
        right[s] += v;
    }

    if (p.noise > 0.0001f)
    {
        const float amount = p.noise * p.noise * 0.7f;
        for (int s = 0; s < n; ++s)
        {
            left[s] += amount * (2.0f * noiseRandom.nextFloat() - 1.0f);
            right[s] += amount * (2.0f * noiseRandom.nextFloat() - 1.0f);
        }
    }

    if (helioOn)
        addScaled (helio, helioGain, left, right, n);
    if (orbitOn)
        addScaled (orbit, orbitGain, left, right, n);

    // The pulse as an audible sine (target Tone), before drive, filter and envelope.
    if (p.pulseTarget == 3 && p.pulseDepth > 0.0001f)
    {
        const auto step = (float) (p.pulseRate / sampleRate);
        for (int s = 0; s < n; ++s)
        {
            tonePhase = wrapPhase (tonePhase + step);
            const float v = p.pulseDepth * std::sin (twoPi * tonePhase) * 0.35f;
            left[s] += v;
            right[s] += v;
        }
    }
}

inline void ReferenceVoice::render (juce::AudioBuffer<float>& buffer, int start, int numSamples, const SynthParams& p) noexcept
{
    if (! active || numSamples <= 0)
        return;

    ampEnv.setParameters (p.ampAttack, p.ampDecay, p.ampSustain, p.ampRelease);
    filterEnv.setParameters (p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease);

    const float dynamics = p.ampDynamics;
    const float noteGain = (dynamics * velocity + 1.0f - dynamics) * 0.35f * (1.0f + p.mpePressToAmp * pressure);

    const int channels = buffer.getNumChannels();
    float* outL = channels > 0 ? buffer.getWritePointer (0, start) : nullptr;
    float* outR = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;

    float srcL[controlBlockSize];
    float srcR[controlBlockSize];

    int done = 0;
    while (done < numSamples)
    {
        if (controlCountdown < 1)
        {
            controlBlock (p);
            controlCountdown = controlBlockSize;
        }
        const int n = std::min (controlCountdown, numSamples - done);
        renderSources (srcL, srcR, n, p);

        const float gainNow = noteGain * pulseLoudness;
        for (int s = 0; s < n; ++s)
        {
            filterEnvSeen = filterEnv.step();
            level = ampEnv.step();
            if (ampEnv.state == Envelope::idle)
            {
                // The amp envelope has ended: the voice stops on this sample. The filter
                // envelope keeps its value; the next start attacks from there.
                ampEnv.value = 0.0f;
                level = 0.0f;
                active = releasing = false;
                return;
            }

            // tanh drive with first-order antiderivative anti-aliasing: the mean of tanh over
            // the step from the previous input, (F(x) - F(x0)) / (x - x0) with F = log cosh.
            float driven[2];
            const float in[2] { srcL[s], srcR[s] };
            for (int c = 0; c < 2; ++c)
            {
                const double x = (double) (in[c] * driveGain);
                const double f = logCosh (x);
                const double dx = x - drivePrevX[c];
                const double y = std::abs (dx) > 0.0001 ? (f - drivePrevF[c]) / dx
                                                        : smallTanh (0.5 * (x + drivePrevX[c]));
                drivePrevX[c] = x;
                drivePrevF[c] = f;
                driven[c] = (float) y * driveNormaliser;
            }

            declick += (1.0f - declick) * declickCoef;

            const float fl = filter.processSample (0, driven[0]);
            const float fr = filter.processSample (1, driven[1]);
            const float gain = level * gainNow * declick;
            const float ol = fl * gain + tail[0];
            const float orr = fr * gain + tail[1];
            tail[0] *= tailDecay;
            tail[1] *= tailDecay;
            lastOut[0] = ol;
            lastOut[1] = orr;

            const int i = done + s;
            if (outR != nullptr)
            {
                outL[i] += ol;
                outR[i] += orr;
            }
            else if (outL != nullptr)
            {
                outL[i] += 0.5f * (ol + orr);
            }
        }

        controlCountdown -= n;
        done += n;
    }
}

} // namespace reference
