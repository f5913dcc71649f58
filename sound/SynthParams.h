#pragma once

#include "sound/Orbit.h"
#include "sound/OrbitTypes.h"

#include <cstdint>

// Every synthesizer setting of one block (or one 32-sample control step of the live
// synthesizer). The processor builds it from the parameters, the sky pushes and the modulation
// matrix and hands it whole to SynthEngine::setParams before rendering; the engine and its voices
// only read it. The defaults are those of a freshly built engine.
struct SynthParams
{
    struct Osc
    {
        std::int32_t wave = 0;     // 0 Saw, 1 Sine, 2 Pulse, 3 Sky, 4 Helio, 5 Orbit
        std::int32_t octave = 0;   // -2 .. 2
        std::int32_t semi = 0;     // -12 .. 12
        float fine = 0.0f;         // cents
        float level = 0.8f;
        float pw = 0.5f;           // pulse width
    };

    Osc osc1;
    Osc osc2;
    std::int32_t filterType = 0;   // 0 Low, 1 Band, 2 High, 3 Low 24
    float cutoff = 1400.0f;        // Hz, before modulation
    float resonance = 0.9f;        // Q
    float envAmount = 0.35f;       // -1 .. 1, filter-envelope depth (5 octaves at 1)
    float keyTrack = 0.0f;         // 0 .. 1
    float ring = 0.0f;             // 0 .. 1, ring-modulation mix
    float noise = 0.0f;            // 0 .. 1
    float sub = 0.0f;              // 0 .. 1, sub-oscillator level
    float pitchEnvAmount = 0.0f;   // semitones at full filter envelope (-24 .. 24)
    float drive = 0.0f;            // 0 .. 1
    float velToCutoff = 0.35f;     // 0 .. 1
    float ampDynamics = 1.0f;      // 0 .. 1, velocity to loudness
    float filterAttack = 0.01f, filterDecay = 0.25f, filterSustain = 0.4f, filterRelease = 0.3f;
    float ampAttack = 0.005f, ampDecay = 0.15f, ampSustain = 0.8f, ampRelease = 0.25f;
    float driftRate = 0.4f;        // Hz
    float driftPitch = 6.0f;       // cents
    float driftCutoff = 0.3f;      // octaves
    bool mono = false;             // voice_mode Mono
    float glideTime = 0.05f;       // seconds
    std::int32_t unisonVoices = 3; // 1 .. 7
    float unisonDetune = 12.0f;    // cents at the outermost copies
    float unisonSpread = 0.7f;     // 0 .. 1
    float pitchBend = 0.0f;        // global bend in semitones, written by the engine
    float pitchOffset = 0.0f;      // semitones added to every voice
    float mpePressToAmp = 0.5f;    // loudness per unit pressure
    float mpePressToCutoff = 0.5f; // octaves per unit pressure
    float mpeTimbreToCutoff = 0.7f;// octaves per unit of timbre away from 0.5, doubled
    float pulseRate = 7.83f;       // Hz of the pulse modulator
    float pulseDepth = 0.0f;       // 0 .. 1
    std::int32_t pulseTarget = 0;  // 0 Filter, 1 Pitch, 2 Amp, 3 Tone
    float sag = 0.0f;              // 0 .. 1: -0.6 semitone and -1 octave of cut-off per unit
    std::int32_t chordShape[6] {}; // chord notes above the root, the first 0 (engine only)
    std::int32_t chordSize = 0;    // chord notes including the root (engine only)
    float chordStrum = 0.0f;       // seconds between chord notes (engine only)
    float bendRange = 2.0f;        // semitones of the global bend at full deflection (engine only)
    float helioDrive = 0.3f;       // 0 .. 1, stretches and brightens the Helio bank
    float helioKick = 0.0f;        // energy of a Helio kick
    std::int32_t helioKickCount = 0; // a change fires one Helio kick
    Orbit::Params orbit;
    Orbit::Sky orbitSky;
    const Orbit::Spectrum* orbitSpectrum = nullptr;   // the engine's analysis; null silences Orbit
};
