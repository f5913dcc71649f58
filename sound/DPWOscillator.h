#pragma once

#include "sound/SkyWavetable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// One oscillator of a synth voice. Saw and Pulse are differentiated polynomial waveforms (DPW,
// third order): the second difference of x^3 - x over a phase ramp, scaled, is a saw with
// strongly reduced aliasing and no tables. Sine is computed; the Sky wave reads the sky wavetable with
// Catmull-Rom interpolation and follows its bank crossfade. Helio and Orbit are synthesised by
// the voice itself, so the oscillator gives silence for them.
//
// Plain data, used on the audio thread only; nothing here allocates.
class DPWOscillator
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

    // [audio thread] A new width carries the shifted saw's history over to it (see
    // historyBefore).
    void setWidth (float newWidth) noexcept
    {
        const float w = clampWidth (newWidth);
        if (w != width && wave == pulse)
            historyBefore (phase, increment, w, history[2], history[3]);
        width = w;
    }

    // [audio thread] Tuning, once per control block: frequency, increment, DPW scale and the Sky
    // wave's table level (the highest level whose harmonics stay below 0.45 x sample rate). A new
    // increment carries the saws' histories over to it (see historyBefore).
    void setFrequency (float hz) noexcept
    {
        const double before = increment;
        frequency = clampFrequency (hz, sampleRate);
        increment = static_cast<double> (frequency) / sampleRate;
        scale = scaleFor (increment);
        level = levelFor (frequency, sampleRate);
        if (increment != before && (wave == saw || wave == pulse))
        {
            historyBefore (phase, increment, 0.0, history[0], history[1]);
            historyBefore (phase, increment, width, history[2], history[3]);
        }
    }

    // The tuning formulas, shared with UnisonOscillator. A frequency clamped to 8 Hz .. 0.45 x
    // the sample rate (NaN takes the floor).
    static float clampFrequency (float hz, float rate) noexcept
    {
        return hz >= 8.0f ? std::min (hz, 0.45f * rate) : 8.0f;
    }

    // The DPW scale: the second difference of x^3 - x grows as 24 sin^2(pi increment) / pi^2.
    static double scaleFor (double inc) noexcept
    {
        const double s = std::sin (std::numbers::pi * inc);
        return std::numbers::pi * std::numbers::pi / (24.0 * s * s);
    }

    // The Sky wave's table level for a clamped frequency.
    static int levelFor (float hz, float rate) noexcept
    {
        const float nyquistGuard = 0.45f * rate;
        return nyquistGuard > 16.0f * hz ? 0 : (nyquistGuard > 8.0f * hz ? 1 : 2);
    }

    static float clampWidth (float w) noexcept { return std::clamp (w, 0.05f, 0.95f); }

    // The per-sample formulas below also take GCC / Clang vectors of doubles (the unison copies
    // as lanes, see UnisonOscillator): the same operations in the same order, lane by lane.

    // The polynomial x^3 - x over the phase mapped to -1 .. 1.
    template <typename T>
    static T polynomial (T ph) noexcept
    {
        const T x = 2.0 * ph - 1.0;
        return x * x * x - x;
    }

    // Second difference of a polynomial value against the two stored ones (newer, older); shifts
    // them.
    template <typename T>
    static T secondDifference (T p, T& newer, T& older) noexcept
    {
        const T d = p - 2.0 * newer + older;
        older = newer;
        newer = p;
        return d;
    }

    // The history a saw would hold had it run at `inc` up to the phase `ph` (the polynomial at
    // the two phases before it, shifted by `shift` for the pulse's second saw). The second
    // difference assumes equal phase steps: after a retune or a width change, a history left at
    // the old step or shift makes one sample's difference carry the polynomial's slope times the
    // change, scaled by up to 1 / (24 increment^2) (a spike several times the wave's height on a
    // pitch jump, on every width move of a modulated pulse). Rebuilt this way the wave goes on
    // as if it had always run at the new setting.
    static void historyBefore (double ph, double inc, double shift, double& newer, double& older) noexcept
    {
        newer = polynomial (wrapped (ph - inc + shift));
        older = polynomial (wrapped (ph - 2.0 * inc + shift));
    }

    // A phase within one cycle of [0, 1) brought into it (no floor call: this runs per copy and
    // control block).
    static double wrapped (double ph) noexcept
    {
        return ph < 0.0 ? ph + 1.0 : (ph >= 1.0 ? ph - 1.0 : ph);
    }

    // One phase step: the phase stays in [0, 1).
    template <typename T>
    static T advanced (T ph, T inc) noexcept
    {
        ph += inc;
        return ph >= 1.0 ? ph - 1.0 : ph;
    }

    // The pulse's second saw runs `width` ahead.
    // (The width is a float, or lanes of doubles holding floats: the sums are the same.)
    template <typename T, typename Width>
    static T shiftedPhase (T ph, Width w) noexcept
    {
        const T shifted = ph + w;
        return shifted >= 1.0 ? shifted - 1.0 : shifted;
    }

    // The pulse: the difference of the two saws, scaled, plus the offset that centres it.
    template <typename T, typename Width>
    static T pulseOf (T main, T other, T dpwScale, Width w) noexcept
    {
        return (main - other) * dpwScale + (2.0 * w - 1.0);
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
    void advance() noexcept { phase = advanced (phase, increment); }

    // The second difference is tiny at low frequencies (24 x increment^2: 7e-7 at 8 Hz), so the
    // phase and the polynomial are kept in double; a float phase's rounding alone would add
    // noise of 1e-3 at 100 Hz and 15 % at 8 Hz.
    float nextSaw() noexcept
    {
        const double d = secondDifference (polynomial (phase), history[0], history[1]);
        if (warmUp < 2)
        {
            ++warmUp;
            return 0.0f;
        }
        return static_cast<float> (d * scale);
    }

    float nextPulse() noexcept
    {
        const double main = secondDifference (polynomial (phase), history[0], history[1]);
        const double other = secondDifference (polynomial (shiftedPhase (phase, width)), history[2], history[3]);
        if (warmUp < 2)
        {
            ++warmUp;
            return 0.0f;
        }
        return static_cast<float> (pulseOf (main, other, scale, width));
    }

    // The cubic of the table point at the phase, in the active bank and, during a fade, the other.
    void readSky (float& left, float& right) const noexcept
    {
        if (wavetable == nullptr)
        {
            left = right = 0.0f;
            return;
        }

        const auto v = wavetable->view();
        const double pos = phase * SkyWavetable::tableSize;
        const int i = static_cast<int> (pos) & SkyWavetable::tableMask;
        const auto t = static_cast<float> (pos - static_cast<int> (pos));

        left = SkyWavetable::evaluate (wavetable->cubics (v.activeBank, 0, level) + 4 * i, t);
        right = SkyWavetable::evaluate (wavetable->cubics (v.activeBank, 1, level) + 4 * i, t);

        if (v.crossfade < 1.0f)
        {
            const int other = 1 - v.activeBank;
            const float c = v.crossfade;
            left = left * c + SkyWavetable::evaluate (wavetable->cubics (other, 0, level) + 4 * i, t) * (1.0f - c);
            right = right * c + SkyWavetable::evaluate (wavetable->cubics (other, 1, level) + 4 * i, t) * (1.0f - c);
        }
    }
};
