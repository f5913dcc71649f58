#include "sound/Voice.h"

#include "sound/OnePole.h"
#include "sound/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace
{
constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
using Pair = VectorLanes::DoublePair;

// max (x, floor) that also maps NaN to the floor, so a bad setting cannot reach a coefficient.
float atLeast (float x, float floor) noexcept { return x > floor ? x : floor; }

float clamp01 (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Keeps a modulator phase in [0, 1); a non-finite phase restarts at 0.
float wrapPhase (float phase) noexcept
{
    phase -= std::floor (phase);
    return phase >= 0.0f && phase < 1.0f ? phase : 0.0f;
}

// Taylor coefficients of log cosh x in powers x^2, x^4 .. x^18 (2^2n (2^2n - 1) B_2n / (2n (2n)!)).
// Up to |x| = 0.5 the truncation error is below 1.1e-11.
constexpr double seriesCoefficients[9] {
    0.5, -0.08333333333333333, 0.022222222222222223, -0.006746031746031746, 0.0021869488536155205,
    -0.0007386029608251831, 0.0002565805740408915, -9.09896491907074e-05, 3.277930227475478e-05
};
constexpr double seriesLimit = 0.5;

// log cosh x, the antiderivative of tanh, in two parts. Double precision: the drive divides
// differences of it by input steps as small as 0.0001, so float rounding (6e-8 of ln 2) would
// come out as noise of up to 1e-3 on quiet signals. Small inputs (every input of an undriven
// voice) take the series, which is smooth and costs a few multiplications; larger ones the
// overflow-free closed form.
// The series part, in Estrin's scheme (pairs of terms, then pairs of pairs) rather than
// Horner's: the same polynomial with a chain of dependent steps less than half as long, which
// counts because the drive runs inside the filter's loop. The two differ in the last bits only.
template <typename T>
T logCoshSeries (T x) noexcept
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x8 = x4 * x4;
    const auto* c = seriesCoefficients;
    const T p01 = c[0] + c[1] * x2, p23 = c[2] + c[3] * x2, p45 = c[4] + c[5] * x2, p67 = c[6] + c[7] * x2;
    const T low = p01 + p23 * x4, high = p45 + p67 * x4 + c[8] * x8;
    return (low + high * x8) * x2;
}

double logCoshFar (double x) noexcept
{
    // From |x| = 18 on, log1p (exp (-2|x|)) < 2.4e-16 is below half a unit in the last place of
    // |x|, so |x| + it rounds to |x| itself: skipping it gives the identical result.
    const double ax = std::abs (x);
    if (ax >= 18.0)
        return ax - std::numbers::ln2;
    return ax + std::log1p (std::exp (-2.0 * ax)) - std::numbers::ln2;
}

// tanh, from the derivative of the same series for small inputs.
double smallTanh (double x) noexcept
{
    if (std::abs (x) >= seriesLimit)
        return std::tanh (x);
    const double x2 = x * x;
    double sum = 18.0 * seriesCoefficients[8];
    for (int i = 7; i >= 0; --i)
        sum = sum * x2 + 2.0 * (i + 1) * seriesCoefficients[i];
    return sum * x;
}

// Adds n stereo samples of a kind the voice synthesises itself (HelioBank, OrbitVoice), scaled
// by the summed levels of the oscillators playing it.
template <typename Source>
void addScaled (Source& source, float gain, float* left, float* right, int n) noexcept
{
    for (int s = 0; s < n; ++s)
    {
        float l, r;
        source.processSample (l, r);
        left[s] += l * gain;
        right[s] += r * gain;
    }
}

int waveOf (std::int32_t wave) noexcept { return std::clamp<int> (wave, DPWOscillator::saw, DPWOscillator::orbit); }
} // namespace

void Voice::prepare (double newSampleRate, const SkyWavetable* wavetable, int voiceIndex, MTSClient* mts) noexcept
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    mtsClient = mts;

    const auto rate = (float) sampleRate;
    osc1.prepare (rate, wavetable);
    osc2.prepare (rate, wavetable);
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
    filter.setParams (1000.0f, 0.7f, AnalogSVF::lowPass, 1);

    ampEnv = {};
    filterEnv = {};
    ampEnv.sampleRate = filterEnv.sampleRate = sampleRate;

    pressureHeard.reset (sampleRate, pressureGlideSeconds);
    pressureHeard.setCurrentAndTarget (0.0f);
    declickCoef = (float) OnePole::timeCoefficient (0.002 * sampleRate);
    tailDecay = (float) OnePole::decayFactor (0.004 * sampleRate);
    declick = 1.0f;
    tail[0] = tail[1] = lastOut[0] = lastOut[1] = 0.0f;
    drivePrevX[0] = drivePrevX[1] = drivePrevF[0] = drivePrevF[1] = 0.0f;
    unisonCount = 0;
    level = 0.0f;
    active = releasing = false;
}

void Voice::startNote (int midiNote, float noteVelocity, unsigned noteAge, bool) noexcept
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
        // Nothing sounded that the level smoothing must lead away from: the levels start where
        // the settings put them (else a never-used voice, its levels at 0, fades in as a
        // staircase of control blocks).
        levelsFromTarget = true;
    }

    noteBend = 0.0f;
    pressure = 0.0f;
    pressureHeard.setCurrentAndTarget (0.0f);   // a new note does not glide from the last one's
    timbre = 0.5f;

    // Copy 0 and the sub start on phase 0 (a defined attack); the other copies at random
    // phases, so stacked copies do not start as one loud spike.
    osc1.reset (0, 0.0);
    osc2.reset (0, 0.0);
    subOsc.reset (0, 0.0);
    for (int c = 1; c < maxUnison; ++c)
    {
        osc1.reset (c, noiseRandom.nextFloat());
        osc2.reset (c, noiseRandom.nextFloat());
    }

    helio.startNote (velocity, ! wasActive);
    orbit.startNote (! wasActive);

    ampEnv.state = AdsrEnvelope::attack;
    filterEnv.state = AdsrEnvelope::attack;
    controlCountdown = 0;
    active = true;
    releasing = false;
}

void Voice::release() noexcept
{
    if (ampEnv.state != AdsrEnvelope::idle)
        ampEnv.state = AdsrEnvelope::release;
    if (filterEnv.state != AdsrEnvelope::idle)
        filterEnv.state = AdsrEnvelope::release;
    releasing = true;
}

void Voice::silence() noexcept
{
    ampEnv.state = filterEnv.state = AdsrEnvelope::idle;
    ampEnv.value = filterEnv.value = 0.0f;
    level = 0.0f;
    active = releasing = false;
}

void Voice::updateUnisonTables (int voices, float detune, float spread) noexcept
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

Voice::SettingsRamp::Values Voice::SettingsRamp::of (const SynthParams& p) noexcept
{
    return { { p.osc1.level, p.osc2.level, p.sub }, p.unisonSpread, p.cutoff, p.resonance, { p.osc1.pw, p.osc2.pw }, p.drive };
}

Voice::SettingsRamp Voice::SettingsRamp::between (const Values& previous, const Values& current, int start, int length) noexcept
{
    const auto distance = [] (float d) { return std::isfinite (d) ? d : 0.0f; };
    SettingsRamp r;
    for (int i = 0; i < 3; ++i)
        r.levels[i] = distance (previous.levels[i] - current.levels[i]);
    r.spread = distance (previous.spread - current.spread);
    r.resonance = distance (previous.resonance - current.resonance);
    for (int i = 0; i < 2; ++i)
        r.widths[i] = distance (previous.widths[i] - current.widths[i]);
    r.drive = distance (previous.drive - current.drive);
    // Cut-offs are positive (the parameter's range starts at 20 Hz); anything else jumps.
    r.cutoffOctaves = previous.cutoff > 0.0f && current.cutoff > 0.0f ? distance (std::log2 (previous.cutoff / current.cutoff)) : 0.0f;
    r.start = start;
    r.inverseLength = length > 0 ? 1.0f / (float) length : 0.0f;
    return r;
}

float Voice::SettingsRamp::remainingAt (int position) const noexcept
{
    return std::max (0.0f, 1.0f - (float) (position - start + controlBlockSize) * inverseLength);
}

void Voice::controlBlock (const SynthParams& p, const SettingsRamp& ramp, float remaining) noexcept
{
    // Drift of pitch and cut-off: two random walks, each picking a new target every period and
    // gliding towards it.
    if (p.driftRate != driftRateFor)
    {
        driftRateFor = p.driftRate;
        driftPeriod = std::max (1, (int) std::min (controlRate / atLeast (p.driftRate, 0.01f), 1.0e7f));
        driftCoef = (float) OnePole::timeCoefficient ((double) driftPeriod);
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

    // The note glides towards its target (the engine's legato path moves the target; a started
    // voice sits on it).
    const float glide = p.mono && p.glideTime > 0.001f
                            ? (float) OnePole::timeCoefficient (p.glideTime * sampleRate / controlBlockSize)
                            : 1.0f;
    glideNote += (glideTarget - glideNote) * glide;

    // The pulse modulator, two sines at rate and 1.83 x rate, moves on and is routed to its
    // target: cut-off, pitch or loudness.
    const float rate = p.pulseRate;
    pulsePhaseA = wrapPhase (pulsePhaseA + (float) (controlBlockSize * rate / sampleRate));
    pulsePhaseB = wrapPhase (pulsePhaseB + (float) (controlBlockSize * 1.83 * rate / sampleRate));
    // At depth 0 every use below multiplies the pulse by 0: its sines are not needed.
    const float pulse = p.pulseDepth != 0.0f ? std::sin (twoPi * pulsePhaseA) + 0.45f * std::sin (twoPi * pulsePhaseB) : 0.0f;
    pulseLoudness = 1.0f;
    pulseCutoffOctaves = 0.0f;
    pulsePitch = 0.0f;
    if (p.pulseTarget == 0)
        pulseCutoffOctaves = pulse * p.pulseDepth * 1.3f;
    else if (p.pulseTarget == 1)
        pulsePitch = pulse * p.pulseDepth * 0.8f;
    else if (p.pulseTarget == 2)
        pulseLoudness = 1.0f - 0.45f * p.pulseDepth * (1.0f - pulse);

    // The note's microtuning offset (0 without a client or a connected master).
    const auto retune = (float) MTS_RetuningInSemitones (mtsClient, std::clamp (note, 0, 127), -1);

    // The pitch in fractional note numbers: glide, bends, pitch envelope, drift, pulse, tuning
    // and sag.
    const float pitch = glideNote + p.pitchBend + p.pitchOffset + noteBend + p.pitchEnvAmount * filterEnvSeen
                        + driftWalk[0] * p.driftPitch / 100.0f + pulsePitch + retune - 0.6f * p.sag;

    // Each oscillator's frequency: the pitch moved by its octave, semitone and fine offsets.
    const auto frequencyOf = [pitch] (const SynthParams::Osc& o)
    {
        return 440.0f * std::exp2 ((pitch + 12.0f * (float) o.octave + (float) o.semi + o.fine / 100.0f - 69.0f) / 12.0f);
    };
    const float f1 = frequencyOf (p.osc1);
    const float f2 = frequencyOf (p.osc2);
    const int wave1 = waveOf (p.osc1.wave);
    const int wave2 = waveOf (p.osc2.wave);

    // Both oscillators' unison copies tuned around their frequencies (DPWOscillator::setFrequency
    // clamps to 8 Hz .. 0.45 x sample rate).
    activeUnison = std::clamp<int> (p.unisonVoices, 1, maxUnison);
    updateUnisonTables (activeUnison, p.unisonDetune, p.unisonSpread + remaining * ramp.spread);
    osc1.tune (activeUnison, wave1, p.osc1.pw + remaining * ramp.widths[0], unisonRatio, f1);
    osc2.tune (activeUnison, wave2, p.osc2.pw + remaining * ramp.widths[1], unisonRatio, f2);

    // The sub: a square an octave below oscillator 1.
    const float unity = 1.0f;
    subOsc.tune (1, DPWOscillator::pulse, 0.5f, &unity, f1 * 0.5f);

    // The kinds the voice synthesises itself, Helio and Orbit, are retuned while an oscillator
    // plays them.
    helio.oscIsHelio[0] = wave1 == DPWOscillator::helio;
    helio.oscIsHelio[1] = wave2 == DPWOscillator::helio;
    helioOn = helio.oscIsHelio[0] || helio.oscIsHelio[1];
    if (helioOn)
        helio.tune (helio.oscIsHelio[0] ? f1 : f2, p.helioDrive, p.helioKickCount, p.helioKick);

    const bool orbit1 = wave1 == DPWOscillator::orbit;
    const bool orbit2 = wave2 == DPWOscillator::orbit;
    orbitOn = orbit1 || orbit2;
    if (orbitOn)
        orbit.controlBlock (orbit1 ? f1 : f2, p.orbit, p.orbitSky, p.orbitSpectrum);

    // The oscillator and sub levels move 30 % of the way each control block, so level changes do
    // not click.
    const float targets[3] { p.osc1.level, p.osc2.level, p.sub };
    for (int i = 0; i < 3; ++i)
    {
        const float target = targets[i] + remaining * ramp.levels[i];
        oscLevel[i] = levelsFromTarget ? target : oscLevel[i] + (target - oscLevel[i]) * 0.3f;
    }
    levelsFromTarget = false;
    helioGain = (helio.oscIsHelio[0] ? oscLevel[0] : 0.0f) + (helio.oscIsHelio[1] ? oscLevel[1] : 0.0f);
    orbitGain = (orbit1 ? oscLevel[0] : 0.0f) + (orbit2 ? oscLevel[1] : 0.0f);

    // The filter's cut-off in octaves around the set frequency: envelope, drift, pulse, key
    // tracking, velocity, pressure, timbre and sag.
    const float octaves = p.envAmount * 5.0f * filterEnvSeen + driftWalk[1] * p.driftCutoff + pulseCutoffOctaves
                          + (glideNote - 60.0f) * p.keyTrack / 12.0f + (velocity - 0.75f) * p.velToCutoff * 4.0f
                          + pressureHeard.getCurrentValue() * p.mpePressToCutoff + (timbre - 0.5f) * 2.0f * p.mpeTimbreToCutoff
                          - p.sag;
    const float topHz = std::min (0.45f * (float) sampleRate, 20000.0f);
    const float hz = std::clamp (atLeast (p.cutoff * std::exp2 (octaves + remaining * ramp.cutoffOctaves), 20.0f), 20.0f, topHz);
    const float q = std::clamp (atLeast (p.resonance + remaining * ramp.resonance, 0.5f), 0.5f, 20.0f);
    const int mode = p.filterType == 1 ? AnalogSVF::bandPass : (p.filterType == 2 ? AnalogSVF::highPass : AnalogSVF::lowPass);
    filter.setParams (hz, q, mode, p.filterType == 3 ? 2 : 1);

    // The drive's gain, 0.2 .. 25 into tanh, normalised so small signals pass at about unity.
    const float drive = p.drive + remaining * ramp.drive;
    const float d = drive > 0.0f ? 0.2f + 24.8f * std::min (drive, 1.0f) : 0.2f;
    if (d != driveGain)
    {
        driveGain = d;
        driveNormaliser = 0.7f / std::tanh (0.7f * d);
    }
}

bool Voice::mixOscillators (float* left, float* right, int n, float ring) noexcept
{
    // Oscillators at level 0 are only moved on (their sound times 0 adds nothing, and without
    // ring modulation a copy's mix is then the other oscillator alone).
    const float levels[2] { oscLevel[0], oscLevel[1] };
    UnisonOscillator* oscs[2] { &osc1, &osc2 };
    const float* lanes[2][2] {};   // [oscillator][channel] -> the copy's first sample, or null
    bool sounding[2] {};
    // One copy of two Saws (or two Pulses) at once: the two oscillators as the lanes of a vector.
    const bool together = activeUnison == 1 && levels[0] != 0.0f && levels[1] != 0.0f
                          && UnisonOscillator::renderTogether (osc1, osc2, n, oscBlock[0], oscBlock[1]);
    for (int o = 0; o < 2; ++o)
    {
        if (levels[o] == 0.0f)
        {
            oscs[o]->skip (activeUnison, n);
            continue;
        }
        const auto kind = together ? UnisonOscillator::Output::mono : oscs[o]->render (activeUnison, n, oscBlock[o]);
        sounding[o] = kind != UnisonOscillator::Output::silent;
        lanes[o][0] = oscBlock[o].samples[0][0];
        lanes[o][1] = oscBlock[o].samples[kind == UnisonOscillator::Output::stereo ? 1 : 0][0];
    }
    if (! sounding[0] && ! sounding[1])
        return false;

    // Copy by copy in the order the copies are summed; each copy of oscillator 1 ring-modulates
    // the same copy of oscillator 2 (4ab is full ring modulation of two unit signals). The first
    // copy writes (the sum starts from 0), the others add.
    constexpr int stride = UnisonOscillator::maxBlock;
    float zeros[UnisonOscillator::maxBlock] {};
    const float l1 = levels[0], l2 = levels[1];
    const bool sameOnBothChannels = lanes[0][0] == lanes[0][1] && lanes[1][0] == lanes[1][1];
    const auto mixCopy = [&] (int c, auto first)
    {
        const auto put = [] (float& dest, float v)
        {
            if constexpr (decltype (first)::value)
                dest = 0.0f + v;
            else
                dest += v;
        };
        const float gl = unisonLeft[c], gr = unisonRight[c];
        if (ring <= 0.0f && sounding[0] && sounding[1] && sameOnBothChannels)
        {
            // Both oscillators the same on both channels: one mix, two pan gains.
            const float* a = lanes[0][0] + c * stride;
            const float* b = lanes[1][0] + c * stride;
            for (int s = 0; s < n; ++s)
            {
                const float mix = a[s] * l1 + b[s] * l2;
                put (left[s], gl * mix);
                put (right[s], gr * mix);
            }
            return;
        }

        const float gains[2] { gl, gr };
        float* out[2] { left, right };
        for (int ch = 0; ch < 2; ++ch)
        {
            const float g = gains[ch];
            float* dest = out[ch];
            const float* a = sounding[0] ? lanes[0][ch] + c * stride : zeros;
            const float* b = sounding[1] ? lanes[1][ch] + c * stride : zeros;
            if (ring > 0.0f)
            {
                for (int s = 0; s < n; ++s)
                {
                    const float av = a[s] * l1, bv = b[s] * l2;
                    const float sum = av + bv;
                    put (dest[s], g * (sum + (4.0f * av * bv - sum) * ring));
                }
            }
            else if (sounding[0] && sounding[1])
            {
                for (int s = 0; s < n; ++s)
                    put (dest[s], g * (a[s] * l1 + b[s] * l2));
            }
            else
            {
                const float* only = sounding[0] ? a : b;
                const float onlyLevel = sounding[0] ? l1 : l2;
                for (int s = 0; s < n; ++s)
                    put (dest[s], g * (only[s] * onlyLevel));
            }
        }
    };
    mixCopy (0, std::true_type {});
    for (int c = 1; c < activeUnison; ++c)
        mixCopy (c, std::false_type {});
    return true;
}

void Voice::addNoise (float* left, float* right, int n, float amount) noexcept
{
    // juce::Random's generator drawn inline (the same 48-bit congruential step and float
    // mapping), so the noise follows the generator's sequence exactly: left, then right.
    auto seed = (std::uint64_t) noiseRandom.getSeed();
    const auto draw = [&seed]
    {
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        const auto bits = (std::uint32_t) (seed >> 16);
        const float u = (float) bits / ((float) std::numeric_limits<std::uint32_t>::max() + 1.0f);
        return u == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : u;
    };
    for (int s = 0; s < n; ++s)
    {
        left[s] += amount * (2.0f * draw() - 1.0f);
        right[s] += amount * (2.0f * draw() - 1.0f);
    }
    noiseRandom.setSeed ((std::int64_t) seed);
}

void Voice::renderSources (float* left, float* right, int n, const SynthParams& p) noexcept
{
    if (! mixOscillators (left, right, n, clamp01 (p.ring)))
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
    }

    const float subLevel = oscLevel[2];
    if (subLevel != 0.0f)
    {
        subOsc.render (1, n, subBlock);
        const float* sub = subBlock.samples[0][0];
        for (int s = 0; s < n; ++s)
        {
            const float v = sub[s] * subLevel;
            left[s] += v;
            right[s] += v;
        }
    }
    else
    {
        subOsc.skip (1, n);
    }

    if (p.noise > 0.0001f)
        addNoise (left, right, n, p.noise * p.noise * 0.7f);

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

void Voice::finishSamples (float* left, float* right, int n, float* outL, float* outR, float gainNow,
                           const float* pressureGains) noexcept
{
    // The restart fade: per sample gain of envelope x note gain x fade. Once the fade has come
    // as close to 1 as float allows it stops moving, and the loop is skipped.
    float gains[controlBlockSize];
    if (declick + (1.0f - declick) * declickCoef == declick)
    {
        for (int s = 0; s < n; ++s)
            gains[s] = ampLevels[s] * gainNow * declick;
    }
    else
    {
        for (int s = 0; s < n; ++s)
        {
            declick += (1.0f - declick) * declickCoef;
            gains[s] = ampLevels[s] * gainNow * declick;
        }
    }
    if (pressureGains != nullptr)
        for (int s = 0; s < n; ++s)
            gains[s] *= pressureGains[s];

    // The drive, left and right as the two lanes of a pair, computed inside the filter's loop
    // (its chain from sample to sample is long enough to hide part of the drive's arithmetic).
    //
    // tanh drive with first-order antiderivative anti-aliasing: the mean of tanh over the step
    // from the previous input, (F(x) - F(x0)) / (x - x0) with F = log cosh; steps below 0.0001
    // take tanh at the midpoint instead.
    //
    // Two checks over the whole block choose the loop: whether any input needs F's closed form
    // (|x| >= 0.5, tested exactly on the float product the drive converts), and whether any step
    // may be below 0.0001 (tested on the float difference with a margin above its rounding, so
    // "no" is certain). An undriven voice playing an ordinary wave takes the plain loop.
    const float gainIn = driveGain, normaliser = driveNormaliser;
    // The drive's inputs as floats (the products it converts to double), after the previous
    // block's last one; the previous input is such a product too, unless a note was prepared
    // without one, which counts as a possible tiny step.
    float inputs[2][controlBlockSize + 1];
    int far = 0, near = 0;
    float* io[2] { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float* in = inputs[c];
        in[0] = (float) drivePrevX[c];
        near += (double) in[0] != drivePrevX[c] ? 1 : 0;
        for (int s = 0; s < n; ++s)
            in[s + 1] = io[c][s] * gainIn;
        for (int s = 1; s <= n; ++s)
        {
            far += std::abs (in[s]) < (float) seriesLimit ? 0 : 1;
            near += std::abs (in[s] - in[s - 1]) > 1.0001e-4f ? 0 : 1;
        }
    }

    Pair prevX = { drivePrevX[0], drivePrevX[1] };
    Pair prevF = { drivePrevF[0], drivePrevF[1] };
    const auto driveStep = [&] (int i, float& l, float& r, auto careful)
    {
        const Pair x = { (double) inputs[0][i + 1], (double) inputs[1][i + 1] };
        Pair f = logCoshSeries (x);
        const Pair dx = x - prevX;
        Pair y = (f - prevF) / dx;
        if constexpr (decltype (careful)::value)
        {
            for (int c = 0; c < 2; ++c)
                if (! (std::abs (x[c]) < seriesLimit))
                    f[c] = logCoshFar (x[c]);
            y = (f - prevF) / dx;
            for (int c = 0; c < 2; ++c)
                if (! (std::abs (dx[c]) > 0.0001))
                    y[c] = smallTanh (0.5 * (x[c] + prevX[c]));
        }
        prevX = x;
        prevF = f;
        l = (float) y[0] * normaliser;
        r = (float) y[1] * normaliser;
    };
    if (far == 0 && near == 0)
        filter.processBlock (left, right, n, [&] (int i, float& l, float& r) { driveStep (i, l, r, std::false_type {}); });
    else
        filter.processBlock (left, right, n, [&] (int i, float& l, float& r) { driveStep (i, l, r, std::true_type {}); });
    for (int c = 0; c < 2; ++c)
    {
        drivePrevX[c] = prevX[c];
        drivePrevF[c] = prevF[c];
    }


    if (tail[0] != 0.0f || tail[1] != 0.0f)
    {
        for (int s = 0; s < n; ++s)
        {
            left[s] = left[s] * gains[s] + tail[0];
            right[s] = right[s] * gains[s] + tail[1];
            tail[0] *= tailDecay;
            tail[1] *= tailDecay;
        }
    }
    else
    {
        // No tail: the gain goes straight into the output.
        lastOut[0] = left[n - 1] * gains[n - 1];
        lastOut[1] = right[n - 1] * gains[n - 1];
        if (outR != nullptr)
        {
            for (int s = 0; s < n; ++s)
            {
                outL[s] += left[s] * gains[s];
                outR[s] += right[s] * gains[s];
            }
        }
        else if (outL != nullptr)
        {
            for (int s = 0; s < n; ++s)
                outL[s] += 0.5f * (left[s] * gains[s] + right[s] * gains[s]);
        }
        return;
    }
    lastOut[0] = left[n - 1];
    lastOut[1] = right[n - 1];

    if (outR != nullptr)
    {
        for (int s = 0; s < n; ++s)
        {
            outL[s] += left[s];
            outR[s] += right[s];
        }
    }
    else if (outL != nullptr)
    {
        for (int s = 0; s < n; ++s)
            outL[s] += 0.5f * (left[s] + right[s]);
    }
}

void Voice::render (juce::AudioBuffer<float>& buffer, int start, int numSamples, const SynthParams& p,
                    const SettingsRamp& ramp) noexcept
{
    if (! active || numSamples <= 0)
        return;

    ampEnv.setParameters (p.ampAttack, p.ampDecay, p.ampSustain, p.ampRelease);
    filterEnv.setParameters (p.filterAttack, p.filterDecay, p.filterSustain, p.filterRelease);

    const float dynamics = p.ampDynamics;
    const float velocityGain = (dynamics * velocity + 1.0f - dynamics) * 0.35f;
    // A new pressure (the engine wrote it at its event's sample, where this call begins) glides.
    pressureHeard.setTarget (pressure);

    const int channels = buffer.getNumChannels();
    float* outL = channels > 0 ? buffer.getWritePointer (0, start) : nullptr;
    float* outR = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;

    alignas (32) float srcL[controlBlockSize];
    alignas (32) float srcR[controlBlockSize];

    int done = 0;
    while (done < numSamples)
    {
        if (controlCountdown < 1)
        {
            controlBlock (p, ramp, ramp.remainingAt (start + done));
            controlCountdown = controlBlockSize;
        }
        const int n = std::min (controlCountdown, numSamples - done);
        renderSources (srcL, srcR, n, p);

        // The envelopes first: the samples up to the one where the amp envelope ends. Held
        // notes spend most of their time with both envelopes settled, where a step changes
        // nothing.
        int live = n;
        if (ampEnv.settled() && filterEnv.settled())
        {
            filterEnvSeen = filterEnv.value;
            std::fill (ampLevels, ampLevels + n, ampEnv.value);
        }
        else
        {
            for (int s = 0; s < n; ++s)
            {
                filterEnvSeen = filterEnv.step();
                ampLevels[s] = ampEnv.step();
                if (ampEnv.state == AdsrEnvelope::idle)
                {
                    live = s;
                    break;
                }
            }
        }

        // The pressure's share of the loudness: one factor while it holds still, else one per
        // sample along its glide.
        float pressureGains[controlBlockSize];
        const bool pressureGlides = pressureHeard.isGliding();
        const float pressureGain = pressureGlides ? 1.0f : 1.0f + p.mpePressToAmp * pressureHeard.getCurrentValue();
        const float noteGain = velocityGain * pressureGain;
        if (pressureGlides)
            for (int s = 0; s < n; ++s)
                pressureGains[s] = 1.0f + p.mpePressToAmp * pressureHeard.getNextValue();

        if (live > 0)
            finishSamples (srcL, srcR, live, outL != nullptr ? outL + done : nullptr,
                           outR != nullptr ? outR + done : nullptr, noteGain * pulseLoudness,
                           pressureGlides ? pressureGains : nullptr);

        if (live < n)
        {
            // The amp envelope has ended: the voice stops on this sample. The filter envelope
            // keeps its value; the next start attacks from there.
            ampEnv.value = 0.0f;
            level = 0.0f;
            active = releasing = false;
            return;
        }
        level = ampLevels[n - 1];

        controlCountdown -= n;
        done += n;
    }
}
