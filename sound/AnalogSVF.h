#pragma once

#include "sound/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The voice filter: a two-channel trapezoidal (zero-delay-feedback) state-variable filter with
// one or two identical stages. The first integrator saturates with a rational tanh-like curve,
// so resonance and hot input stay bounded instead of blowing up.
//
// Plain data; audio thread only; nothing allocates.
class AnalogSVF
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
    float c1 = 1.0f;   // a1 (g + k)
    float d = 0.0f;    // 2 g a1
    float c2 = 1.0f;   // 1 - 2 g c1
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
        c1 = a1 * (g + k);
        d = 2.0f * g * a1;
        c2 = 1.0f - 2.0f * g * c1;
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
        const Coefficients c = coefficients();
        for (int s = 0; s < stages; ++s)
        {
            const auto step = stage (x, ic1[channel][s], ic2[channel][s], c);
            ic1[channel][s] = step.s1;
            ic2[channel][s] = step.s2;
            x = mode == bandPass ? step.bp : (mode == highPass ? step.hp : step.lp);
        }
        return x;
    }

    // [audio thread] n samples of both channels through the stages, in place: the same
    // arithmetic as processSample, with the channels (and, for two stages, the stages one sample
    // apart: stage 2 filters sample s - 1 while stage 1 filters sample s) as the four lanes of
    // one vector, so a sample of a whole stereo 24 dB filter is one pass of vector arithmetic.
    void processBlock (float* left, float* right, int n) noexcept
    {
        processBlock (left, right, n, [left, right] (int i, float& l, float& r)
                      {
                          l = left[i];
                          r = right[i];
                      });
    }

    // [audio thread] As above, with the input of sample i (i = 0 .. n-1, in order) produced by
    // input (i, left, right) inside the filter's loop: the filter's sample-to-sample chain is
    // long, and work placed beside it (a per-sample stage feeding the filter) runs in its
    // shadow. The output goes to left[0 .. n-1] and right[0 .. n-1].
    template <typename Input>
    void processBlock (float* left, float* right, int n, Input&& input) noexcept
    {
        if (n <= 0)
            return;
        if (stageCount < 1)
        {
            for (int i = 0; i < n; ++i)
                input (i, left[i], right[i]);
            return;
        }
        switch (mode)
        {
            case bandPass: processLanes<bandPass> (left, right, n, input); break;
            case highPass: processLanes<highPass> (left, right, n, input); break;
            default: processLanes<lowPass> (left, right, n, input); break;
        }
    }

private:
    // Lanes: left stage 1, right stage 1, left stage 2, right stage 2.
    using Lanes = VectorLanes::FloatQuad;

    static float splat (float v, float) noexcept { return v; }
    static Lanes splat (float v, Lanes) noexcept { return Lanes { v, v, v, v }; }

    // Rational approximation of tanh, exact at the clip points +-3: the input is clamped there
    // first (the rational gives exactly -1 and 1 at +-3: 108 / 108 in float).
    template <typename T>
    static T saturate (T v) noexcept
    {
        const T low = splat (-3.0f, v), high = splat (3.0f, v);
        const T above = v < low ? low : v;
        const T a = above > high ? high : above;
        const T a2 = a * a;
        return a * (a2 + 27.0f) / (9.0f * a2 + 27.0f);
    }

    // The coefficients as values (copied out of the members, so stores to the sample arrays
    // cannot force them to be reloaded every sample).
    struct Coefficients
    {
        float g, a1, c1, d, c2;
    };
    Coefficients coefficients() const noexcept { return { g, a1, c1, d, c2 }; }

    template <typename T>
    struct StageResult
    {
        T hp, bp, lp, s1, s2;
    };

    // One stage, on a float or on lanes: the trapezoidal integrators
    //   hp = (x - (g + k) s1 - s2) a1, bp = g hp + s1, lp = g bp + s2,
    //   s1' = sat (g hp + bp), s2' = g bp + lp,
    // with hp and the saturator's input g hp + bp = 2 g hp + s1 expanded in terms of x - s2 and
    // s1, so that each state reaches the next with the fewest dependent steps.
    template <typename T>
    static StageResult<T> stage (T x, T s1, T s2, Coefficients c) noexcept
    {
        const T in = x - s2;
        const T hp = c.a1 * in - c.c1 * s1;
        const T bp = c.g * hp + s1;
        const T lp = c.g * bp + s2;
        return { hp, bp, lp, saturate (c.d * in + c.c2 * s1), c.g * bp + lp };
    }

    struct LaneStep
    {
        Lanes out, s1, s2;
    };

    template <int filterMode>
    static LaneStep laneStep (Lanes x, Lanes s1, Lanes s2, Coefficients c) noexcept
    {
        const auto r = stage (x, s1, s2, c);
        return { filterMode == bandPass ? r.bp : (filterMode == highPass ? r.hp : r.lp), r.s1, r.s2 };
    }

    template <int filterMode, typename Input>
    void processLanes (float* left, float* right, int n, Input& input) noexcept
    {
        Lanes s1 = { ic1[0][0], ic1[1][0], ic1[0][1], ic1[1][1] };
        Lanes s2 = { ic2[0][0], ic2[1][0], ic2[0][1], ic2[1][1] };
        const Coefficients c = coefficients();
        float l = 0.0f, r = 0.0f;

        if (stageCount < 2)
        {
            for (int i = 0; i < n; ++i)
            {
                input (i, l, r);
                const auto step = laneStep<filterMode> (Lanes { l, r, 0.0f, 0.0f }, s1, s2, c);
                left[i] = step.out[0];
                right[i] = step.out[1];
                s1 = step.s1;
                s2 = step.s2;
            }
            ic1[0][0] = s1[0];
            ic1[1][0] = s1[1];
            ic2[0][0] = s2[0];
            ic2[1][0] = s2[1];
            return;
        }

        // First sample: stage 1 only (stage 2 has nothing to filter yet).
        input (0, l, r);
        auto step = laneStep<filterMode> (Lanes { l, r, 0.0f, 0.0f }, s1, s2, c);
        s1 = Lanes { step.s1[0], step.s1[1], s1[2], s1[3] };
        s2 = Lanes { step.s2[0], step.s2[1], s2[2], s2[3] };
        float stage1Left = step.out[0], stage1Right = step.out[1];

        for (int i = 1; i < n; ++i)
        {
            input (i, l, r);
            step = laneStep<filterMode> (Lanes { l, r, stage1Left, stage1Right }, s1, s2, c);
            s1 = step.s1;
            s2 = step.s2;
            stage1Left = step.out[0];
            stage1Right = step.out[1];
            left[i - 1] = step.out[2];
            right[i - 1] = step.out[3];
        }

        // Last sample: stage 2 only.
        step = laneStep<filterMode> (Lanes { 0.0f, 0.0f, stage1Left, stage1Right }, s1, s2, c);
        left[n - 1] = step.out[2];
        right[n - 1] = step.out[3];
        ic1[0][0] = s1[0];
        ic1[1][0] = s1[1];
        ic2[0][0] = s2[0];
        ic2[1][0] = s2[1];
        ic1[0][1] = step.s1[2];
        ic1[1][1] = step.s1[3];
        ic2[0][1] = step.s2[2];
        ic2[1][1] = step.s2[3];
    }
};
