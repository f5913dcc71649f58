#pragma once

#include "sound/AdsrEnvelope.h"
#include "sound/AnalogSVF.h"
#include "sound/DPWOscillator.h"
#include "sound/HelioBank.h"
#include "sound/LinearRamp.h"
#include "sound/MtsEspClient.h"
#include "sound/OrbitVoice.h"
#include "sound/SkyWavetable.h"
#include "sound/SynthParams.h"
#include "sound/UnisonOscillator.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One voice of SynthEngine: two oscillators of up to seven unison copies, a sub oscillator,
// noise, ring modulation, the Helio and Orbit kinds, a pitch envelope, two slow random drifts,
// the pulse modulator, a driven state-variable filter, amplitude and filter envelopes, MPE
// pressure and timbre, and a click-free restart (the new sound fades in over about 2 ms while the
// last output decays over about 4 ms).
//
// Everything slow (exp, exp2, sin, tan, MTS queries) runs once per 32-sample control block; the
// per-sample path is oscillators, two envelope steps, the drive, the filter and the gain. Each
// stage runs over a whole control block at a time (the unison copies as vector lanes, the drive
// over the block's samples, the filter's channels and stages as lanes), and a stage that cannot
// be heard (an oscillator or the sub at level 0, ring at 0, a finished restart fade or tail) is
// skipped, its oscillators only moved on so that they come back in step. The engine reads and
// writes the public note state directly. Plain class, audio thread only, no allocation.
class Voice
{
public:
    static constexpr int maxUnison = 7;
    static constexpr int controlBlockSize = 32;
    // How long the loudness and the cut-off take to follow a change of pressure: a jump taken on
    // one sample steps a note by up to 6 dB.
    static constexpr double pressureGlideSeconds = 0.005;

    // The settings that would step audibly if a voice took them once per render call: the
    // oscillator and sub levels, the unison spread, the cut-off, the resonance, the oscillators'
    // pulse widths and the drive. The engine gives each call the distance from the previous
    // call's values; each control block then takes them a share of the way along a straight line
    // (the cut-off in octaves), reaching the call's own values at its last control block. A sweep
    // thus moves in control-block steps whatever the host's block size. The default is no
    // distance: the call's values throughout.
    struct SettingsRamp
    {
        // The settings concerned, as one record holds them.
        struct Values
        {
            float levels[3] {};   // oscillator 1, oscillator 2, sub
            float spread = 0.0f;
            float cutoff = 0.0f;
            float resonance = 0.0f;
            float widths[2] {};   // pulse widths of oscillator 1 and 2
            float drive = 0.0f;
        };

        float levels[3] {};         // previous minus current
        float spread = 0.0f;
        float cutoffOctaves = 0.0f;  // log2 (previous / current)
        float resonance = 0.0f;
        float widths[2] {};
        float drive = 0.0f;
        int start = 0;               // the buffer sample at which the call began
        float inverseLength = 0.0f;  // 1 / the call's length in samples

        static Values of (const SynthParams& p) noexcept;

        // From the previous call's values to this call's, over [start, start + length). Distances
        // that are not finite count as none.
        static SettingsRamp between (const Values& previous, const Values& current, int start, int length) noexcept;

        // The share of the distance still to go for a control block starting at a buffer sample:
        // 1 - (its end within the call) / length, at least 0.
        float remainingAt (int position) const noexcept;
    };

    // Set by the engine.
    int channel = 1;          // 1 .. 16
    float noteBend = 0.0f;    // per-note bend, semitones
    float pressure = 0.0f;    // 0 .. 1; the voice glides to it (pressureGlideSeconds)
    float timbre = 0.5f;      // 0 .. 1

    UnisonOscillator osc1;     // up to seven unison copies each
    UnisonOscillator osc2;
    UnisonOscillator subOsc;   // one copy
    HelioBank helio;
    OrbitVoice orbit;

    AdsrEnvelope ampEnv;
    AdsrEnvelope filterEnv;
    AnalogSVF filter;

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
    // filter state and crossfades from its last output; the last argument is not consulted. The
    // note starts unpressed at once, not gliding from the last note's pressure.
    void startNote (int midiNote, float noteVelocity, unsigned noteAge, bool) noexcept;

    // [audio thread] Both envelopes that are not idle enter release; the voice is marked
    // releasing.
    void release() noexcept;

    // [audio thread] Stops at once: envelopes idle at 0, not active, not releasing.
    void silence() noexcept;

    // [audio thread] Adds numSamples samples of this voice into the buffer from sample `start`
    // on (a one-channel buffer gets the mean of left and right), the ramped settings moving as
    // `ramp` says. Does nothing unless active.
    void render (juce::AudioBuffer<float>& buffer, int start, int numSamples, const SynthParams& params,
                 const SettingsRamp& ramp) noexcept;

    // [audio thread] The same with the record's values throughout.
    void render (juce::AudioBuffer<float>& buffer, int start, int numSamples, const SynthParams& params) noexcept
    {
        render (buffer, start, numSamples, params, SettingsRamp {});
    }

private:
    void controlBlock (const SynthParams& params, const SettingsRamp& ramp, float remaining) noexcept;
    void updateUnisonTables (int voices, float detune, float spread) noexcept;
    void renderSources (float* left, float* right, int n, const SynthParams& params) noexcept;
    // Writes the oscillators' mix over left and right; false (nothing written) when neither
    // sounds.
    bool mixOscillators (float* left, float* right, int n, float ring) noexcept;
    void addNoise (float* left, float* right, int n, float amount) noexcept;
    // pressureGains: a per-sample factor on gainNow while the pressure glides, else null.
    void finishSamples (float* left, float* right, int n, float* outL, float* outR, float gainNow,
                        const float* pressureGains) noexcept;

    // Per-copy samples of the two oscillators and the sub for the current control block.
    UnisonOscillator::Block oscBlock[2];
    UnisonOscillator::Block subBlock;
    float ampLevels[controlBlockSize] {};   // the amp envelope per sample of the block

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
    LinearRamp<float> pressureHeard; // the pressure the loudness and the cut-off follow
    float oscLevel[3] {};            // smoothed levels of oscillator 1, oscillator 2, sub
    bool levelsFromTarget = false;   // a voice started from idle: the levels start at their targets
    int activeUnison = 1;
    bool helioOn = false;
    bool orbitOn = false;
    float helioGain = 0.0f;          // summed smoothed levels of the Helio oscillators
    float orbitGain = 0.0f;          // summed smoothed levels of the Orbit oscillators
    int controlCountdown = 0;
};
