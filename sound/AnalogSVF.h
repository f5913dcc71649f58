#pragma once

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
