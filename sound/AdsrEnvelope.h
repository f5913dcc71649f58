#pragma once

// An exponential ADSR stage machine, stepped once a sample: the attack rises as a one-pole
// towards 1.3 and stops at 1 (so its coefficient can be chosen to reach 1 after exactly the
// attack time), the decay falls as a one-pole towards the sustain level, the release towards 0;
// below 0.0001 the envelope is idle at 0. The synth voice's amplitude and filter envelopes and
// the constellation voices use it. Plain value type: audio thread, no allocation.
class AdsrEnvelope
{
public:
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
    float attackCoef = 1.0f, decayCoef = 1.0f, releaseCoef = 1.0f;   // one-pole, per sample
    double sampleRate = 44100.0;                                       // for setParameters

    // [audio thread] Coefficients from times in seconds at `sampleRate` and a sustain level 0..1:
    // the attack reaches 1 after its time, decay and release take three time constants. Only
    // recomputed when a setting or the sample rate changed.
    void setParameters (float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds) noexcept;

    // [audio thread] True when a step would change nothing: idle, or a decay that has come as
    // close to its sustain level as float steps allow.
    bool settled() const noexcept
    {
        return state == idle || (state == decay && ! (value < 0.0001f) && value + (sustain - value) * decayCoef == value);
    }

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

private:
    float settingsFor[4] { -1.0f, -1.0f, -1.0f, -1.0f };   // attack, decay, sustain, release
    double sampleRateFor = 0.0;
};
