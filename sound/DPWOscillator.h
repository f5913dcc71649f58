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

    // [audio thread]
    void setWidth (float newWidth) noexcept { width = std::clamp (newWidth, 0.05f, 0.95f); }

    // [audio thread] Tuning, once per control block: frequency, increment, DPW scale and the Sky
    // wave's table level (the highest level whose harmonics stay below 0.45 x sample rate).
    void setFrequency (float hz) noexcept
    {
        const float nyquistGuard = 0.45f * sampleRate;
        frequency = hz >= 8.0f ? std::min (hz, nyquistGuard) : 8.0f;   // NaN takes the floor too
        increment = static_cast<double> (frequency) / sampleRate;
        const double s = std::sin (std::numbers::pi * increment);
        scale = std::numbers::pi * std::numbers::pi / (24.0 * s * s);
        level = nyquistGuard > 16.0f * frequency ? 0 : (nyquistGuard > 8.0f * frequency ? 1 : 2);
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
