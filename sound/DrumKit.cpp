#include "sound/DrumKit.h"

#include "sound/OnePole.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float silentAmp = 1.0e-4f;

bool isHat (int note) noexcept { return note == 42 || note == 44 || note == 46; }

// A draw in 0..1 that never reaches 1, so 2a - 1 stays strictly inside (-1, 1).
float drawUnit (juce::Random& r) noexcept { return std::min (r.nextFloat(), 0.9999999f); }

// log cosh x, written so that it neither overflows nor loses small values.
double logCosh (double x) noexcept
{
    const double ax = std::abs (x);
    return ax + std::log1p (std::exp (-2.0 * ax)) - 0.69314718055994530942;
}
} // namespace

DrumKit::DrumKit()
{
    random.setSeedRandomly();
    level.setCurrentAndTarget (params.level);
}

void DrumKit::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    level.reset (sampleRate, 0.02);
    level.jumpToNextTarget();
    reset();
    deriveCoefficients();
}

void DrumKit::reset() noexcept
{
    silence();
    std::fill (std::begin (driveHistory), std::end (driveHistory), 0.0f);
    toneState[0] = toneState[1] = 0.0f;
    held[0] = held[1] = 0.0f;
    crushCounter = 0;
}

void DrumKit::setParams (const Params& newParams) noexcept
{
    params = newParams;
    level.setTarget (params.level);
    deriveCoefficients();
}

void DrumKit::deriveCoefficients() noexcept
{
    tuneRatio = std::exp2 (juce::jlimit (-12.0f, 12.0f, params.tune) / 12.0f);
    toneCoeff = (float) OnePole::cutoffCoefficient ((double) params.toneHz, sampleRate);
}

void DrumKit::silence() noexcept
{
    for (auto& v : voices)
        v = Voice {};
    for (auto& v : fading)
        v = Voice {};
    level.setCurrentAndTarget (level.getTargetValue());
}

void DrumKit::sortHits (Hit* hits, int numHits) noexcept
{
    if (hits != nullptr && numHits > 1)
        std::sort (hits, hits + numHits,
                   [] (const Hit& a, const Hit& b) { return a.sampleOffset < b.sampleOffset; });
}

float DrumKit::panPosition (int note) noexcept
{
    static constexpr float table[] = { -0.35f, -0.12f, 0.0f, -0.12f, -0.5f, 0.45f,
                                       -0.5f, 0.45f, 0.3f, 0.55f, 0.3f };   // notes 37..47
    return note >= 37 && note <= 47 ? table[note - 37] : 0.0f;
}

float DrumKit::quickFade() const noexcept
{
    return OnePole::decayFactor (0.004f * (float) sampleRate);
}

void DrumKit::fadeOut (const Voice& stolen) noexcept
{
    // The slot that has least left to fade: an idle one, else the quietest.
    const auto loudness = [] (const Voice& v) { return v.active ? std::max (v.toneAmp, v.noiseAmp) : -1.0f; };
    auto& slot = *std::min_element (std::begin (fading), std::end (fading),
                                    [&] (const Voice& a, const Voice& b) { return loudness (a) < loudness (b); });
    slot = stolen;
    const float fade = quickFade();
    slot.toneDecay = std::min (slot.toneDecay, fade);
    slot.noiseDecay = std::min (slot.noiseDecay, fade);
}

void DrumKit::startHit (const Hit& hit) noexcept
{
    int chosen = -1;
    for (int i = 0; i < numVoices; ++i)
    {
        if (! voices[i].active)
        {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
    {
        // Every voice sounds: the one that is quietest now gives way. The newest hits are the
        // loudest, so a downbeat that lands with another hit after a fill keeps its voice
        // (taking voice 0, usually the newest hit, lost a kick to the hat on its own sample).
        // The measure is the tone's amplitude plus the noise's (each scales its part of the
        // voice's sound, and both parts are heard); the first of equals wins, so the choice is
        // deterministic.
        chosen = 0;
        float quietest = voices[0].toneAmp + voices[0].noiseAmp;
        for (int i = 1; i < numVoices; ++i)
        {
            const float amp = voices[i].toneAmp + voices[i].noiseAmp;
            if (amp < quietest)
            {
                quietest = amp;
                chosen = i;
            }
        }
        fadeOut (voices[chosen]);
    }

    const auto S = (float) sampleRate;
    const auto perSample = [S] (float seconds) { return OnePole::decayFactor (seconds * S); };
    const auto highPassCoeff = [S] (float hz) { return OnePole::cutoffCoefficient (hz, S); };

    // Hat choke: any hat cuts every sounding hat within about 4 ms.
    if (isHat (hit.note))
    {
        const float choke = quickFade();
        for (auto& v : voices)
        {
            if (v.active && isHat (v.note))
            {
                v.toneDecay = choke;
                v.noiseDecay = choke;
            }
        }
    }

    auto& v = voices[chosen];
    v = Voice {};
    v.note = hit.note;

    const float theta = (1.0f + juce::jlimit (0.0f, 1.0f, params.width) * panPosition (hit.note))
                        * juce::MathConstants<float>::pi * 0.25f;
    v.gainL = std::cos (theta);
    v.gainR = std::sin (theta);

    float vel = juce::jlimit (0.05f, 1.0f, hit.velocity);
    float r = tuneRatio;
    if (params.wobble > 0.001f)
    {
        const float a = drawUnit (random);
        r *= std::exp2 ((2.0f * a - 1.0f) * params.wobble * 0.09f);
        const float b = drawUnit (random);
        vel *= 1.0f - 0.35f * params.wobble * b;
    }

    const float D = params.decay;
    const auto setTone = [&] (float from, float to, float glideSeconds, float amp, float toneSeconds) {
        v.freq = from;
        v.freqEnd = to;
        v.glideCoeff = perSample (glideSeconds);
        v.toneAmp = amp;
        v.toneDecay = perSample (toneSeconds);
    };
    const auto setNoise = [&] (float amp, float noiseSeconds, float cutoffHz) {
        v.noiseAmp = amp;
        v.noiseDecay = perSample (noiseSeconds);
        v.noiseCoeff = highPassCoeff (cutoffHz);
    };

    switch (hit.note)
    {
        case 35:
        case 36: // kick: a fast downward sweep to the kick pitch, a short click
            setTone ((1.6f + 3.4f * params.kickPunch) * r * params.kickPitch, r * params.kickPitch,
                     0.055f - 0.035f * params.kickPunch, 0.95f * vel, 0.09f * D);
            setNoise (0.55f * params.kickClick * vel, 0.004f * D, 1200.0f);
            break;
        case 38:
        case 40: // snare: body tone against a noise snap
            setTone (r * params.snareBody, 0.81f * r * params.snareBody, 0.02f,
                     (0.75f - 0.45f * params.snareSnap) * vel, 0.05f * D);
            setNoise ((0.15f + 0.85f * params.snareSnap) * vel, 0.055f * D, 900.0f);
            break;
        case 41:
        case 43: // low tom
            setTone (130.0f * r, 72.0f * r, 0.05f, 0.7f * vel, 0.1f * D);
            break;
        case 45:
        case 47: // high tom
            setTone (185.0f * r, 105.0f * r, 0.05f, 0.65f * vel, 0.085f * D);
            break;
        case 42:
        case 44: // closed hat
            setNoise (0.5f * vel, 0.014f * D, r * params.hatTone);
            break;
        case 46: // open hat
            setNoise (0.45f * vel, 0.09f * D, 0.92f * r * params.hatTone);
            break;
        default: // rim, clap and every other note
            setTone (820.0f * r, 780.0f * r, 0.01f, 0.4f * vel, 0.012f * D);
            setNoise (0.2f * vel, 0.003f * D, 3000.0f);
            break;
    }

    v.active = true;
}

float DrumKit::saturate (float x, float* history) const noexcept
{
    // First-order anti-aliased tanh: the difference quotient of its antiderivative log cosh.
    const float xPrev = history[0];
    const double F = logCosh (x);
    float y;
    if (std::abs (x - xPrev) > 1.0e-4f)
        y = (float) ((F - (double) history[1]) / ((double) x - (double) xPrev));
    else
        y = std::tanh ((x + xPrev) * 0.5f);
    history[0] = x;
    history[1] = (float) F;
    return y;
}

void DrumKit::process (juce::AudioBuffer<float>& buffer, const Hit* hits, int numHits) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels < 1 || numSamples < 1)
        return;
    if (hits == nullptr)
        numHits = 0;

    // Quick exit: nothing to start, nothing sounding, the output filter at rest.
    const auto idle = [] (const Voice& v) { return ! v.active; };
    if (numHits <= 0 && std::abs (toneState[0]) < 1.0e-6f && std::abs (toneState[1]) < 1.0e-6f
        && std::all_of (std::begin (voices), std::end (voices), idle) && std::all_of (std::begin (fading), std::end (fading), idle))
    {
        level.skip (numSamples);
        return;
    }

    float* outL = buffer.getWritePointer (0);
    float* outR = numChannels > 1 ? buffer.getWritePointer (1) : outL;

    const bool crushOn = params.crush > 0.01f;
    const float steps = std::exp2 (12.0f - 9.0f * params.crush);
    const int holdLimit = (int) (13.0f * params.crush);
    const float g = 1.0f + 5.0f * params.drive;
    const float makeup = 0.78f / std::sqrt (g);
    const auto S = (float) sampleRate;

    // One voice's sample into the sums: the sine while it sounds, the high-passed noise while it
    // sounds; silent in both, the voice ends.
    float sumL = 0.0f, sumR = 0.0f;
    const auto renderVoice = [&] (Voice& v)
    {
        float s = 0.0f;
        if (v.toneAmp > silentAmp)
        {
            v.freq = v.freqEnd + (v.freq - v.freqEnd) * v.glideCoeff;
            v.phase += v.freq / S;
            if (v.phase >= 1.0f)
                v.phase -= 1.0f;
            v.toneAmp *= v.toneDecay;
            s += std::sin (twoPi * v.phase) * v.toneAmp;
        }
        if (v.noiseAmp > silentAmp)
        {
            const float w = 2.0f * random.nextFloat() - 1.0f;
            v.noiseState += v.noiseCoeff * (w - v.noiseState);
            v.noiseAmp *= v.noiseDecay;
            s += (w - v.noiseState) * v.noiseAmp;
        }
        if (v.toneAmp < silentAmp && v.noiseAmp < silentAmp)
            v.active = false;

        sumL += s * v.gainL;
        sumR += s * v.gainR;
    };

    int nextHit = 0;
    for (int n = 0; n < numSamples; ++n)
    {
        while (nextHit < numHits && hits[nextHit].sampleOffset <= n)
            startHit (hits[nextHit++]);

        sumL = sumR = 0.0f;
        for (auto& v : voices)
            if (v.active)
                renderVoice (v);
        for (auto& v : fading)
            if (v.active)
                renderVoice (v);

        bool take = true;
        if (crushOn)
        {
            if (crushCounter >= holdLimit)
                crushCounter = 0;
            else
            {
                ++crushCounter;
                take = false;
            }
        }

        const float sums[2] = { sumL, sumR };
        const float levelNow = level.getNextValue();
        for (int ch = 0; ch < 2; ++ch)
        {
            float y = saturate (g * sums[ch], driveHistory + 2 * ch) * makeup;
            if (crushOn)
            {
                if (take)
                    held[ch] = std::round (y * steps) / steps;   // std::round: halves away from zero
                y = held[ch];
            }
            toneState[ch] += toneCoeff * (y * levelNow - toneState[ch]);
        }

        outL[n] += toneState[0];
        outR[n] += toneState[1];
    }
}
