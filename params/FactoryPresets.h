#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One entry of the factory bank: a whole instrument setting tied to a moment of the sky. The
// member initialisers are the bank's template; each entry overwrites only the fields in which it
// differs. Choice and switch values are item indices (0 or 1 for switches); every other value is
// in its parameter's own units. Text fields point to constant ASCII text that lives as long as
// the program.
struct FactoryPreset
{
    const char* name = "";
    const char* category = "";

    int osc1Wave = 0;                  // osc1_wave: "Saw", "Sine", "Pulse", "Sky", "Helio", "Orbit"
    int osc2Wave = 0;                  // osc2_wave
    int osc1Octave = 0;                // osc1_octave
    int osc2Octave = 0;                // osc2_octave
    float osc2Fine = 6.0f;             // osc2_fine, cents
    float osc1Level = 0.8f;            // osc1_level
    float osc2Level = 0.5f;            // osc2_level
    float pulseWidth = 0.5f;           // osc1_pw and osc2_pw alike
    float filterDrive = 0.0f;          // filt_drive
    float ring = 0.0f;                 // osc_ring
    float noise = 0.0f;                // osc_noise
    float sub = 0.0f;                  // osc_sub
    float pitchEnvAmount = 0.0f;       // pitch_env_amt, semitones
    int filterType = 0;                // filt_type
    float cutoff = 1400.0f;            // filt_cutoff, Hz
    float resonance = 0.9f;            // filt_reso
    float filterEnvAmount = 0.35f;     // filt_env_amt
    float ampAttack = 0.005f;          // aenv_attack
    float ampDecay = 0.15f;            // aenv_decay
    float ampSustain = 0.8f;           // aenv_sustain
    float ampRelease = 0.25f;          // aenv_release
    float filterAttack = 0.01f;        // fenv_attack
    float filterDecay = 0.25f;         // fenv_decay
    float filterSustain = 0.4f;        // fenv_sustain
    float filterRelease = 0.3f;        // fenv_release
    float driftRate = 0.4f;            // drift_rate
    float driftPitch = 6.0f;           // drift_pitch
    float driftCutoff = 0.3f;          // drift_cutoff
    int voiceMode = 0;                 // voice_mode: 0 Poly, 1 Mono
    float glideTime = 0.05f;           // glide_time, seconds
    int chordMode = 0;                 // chord_mode
    float chordStrum = 0.0f;           // chord_strum
    int unisonVoices = 3;              // uni_voices
    float unisonDetune = 12.0f;        // uni_detune
    float unisonSpread = 0.7f;         // uni_spread

    // Carried per entry in the units of pulse_rate, pulse_depth, pulse_target, rain_level,
    // quake_level and storm_level; the loaders do not apply them.
    float pulseRate = 7.83f;
    float pulseDepth = 0.25f;
    int pulseTarget = 0;
    float rainLevel = 0.6f;
    float quakeLevel = 1.0f;
    float stormLevel = 1.0f;

    int engineMode = 0;                // engine_mode: 0 Synth, 1 Drums
    float drumTone = 6000.0f;          // drum_tone
    float drumDecay = 1.0f;            // drum_decay
    float drumTune = 0.0f;             // drum_tune
    float drumLevel = 0.9f;            // drum_level
    float kickPitch = 44.0f;           // drum_kick_pitch
    float kickPunch = 0.6f;            // drum_kick_punch
    float kickClick = 0.3f;            // drum_kick_click
    float snareBody = 185.0f;          // drum_snare_body
    float snareSnap = 0.65f;           // drum_snare_snap
    float hatTone = 6500.0f;           // drum_hat_tone
    float drumDrive = 0.35f;           // drum_drive
    float drumCrush = 0.0f;            // drum_crush
    float drumWobble = 0.25f;          // drum_wobble

    // Rows separated by "/", 16 characters each: lanes KICK, RIM, SNARE, L TOM, C HAT, H TOM,
    // O HAT, SYNTH with "1".."9" a hit of level digit / 9 and "0" none; an optional ninth row of
    // SYNTH-lane notes above seq_root ("1".."9", "A".."O" = 10..24, "0" none). Null: no pattern.
    const char* pattern = nullptr;
    int seqOn = 0;                     // seq_on
    float seqSwing = 0.0f;             // seq_swing
    float seqBpm = 96.0f;              // seq_bpm
    float seqRoot = 36.0f;             // seq_root, MIDI note

    int delayOn = 1;                   // dly_on
    float delayTimeL = 0.35f;          // dly_time_l, seconds
    float delayTimeR = 0.5f;           // dly_time_r, seconds
    float delayFeedback = 0.35f;       // dly_feedback
    float delayTone = 4000.0f;         // dly_tone, Hz
    float delayMix = 0.22f;            // dly_mix
    int reverbOn = 1;                  // rev_on
    float reverbSize = 0.5f;           // rev_size
    float reverbMix = 0.2f;            // rev_mix
    float skyInfluence = 0.5f;         // astro_influence
    float synthTrim = 0.0f;            // synth_trim, dB

    int orbitTonic = 9;                // orbit_tonic
    int orbitFold = 0;                 // orbit_fold
    float orbitFrame = 1.0f;           // orbit_frame
    float orbitLaw = 2.0f;             // orbit_law
    float orbitSoften = 0.25f;         // orbit_soften
    float orbitEcc = 1.0f;             // orbit_ecc
    float orbitSky = 1.0f;             // orbit_sky
    float orbitWidth = 1.0f;           // orbit_width
    float orbitLevel[9] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }; // orbit_lvl0..8, body order

    juce::int64 skyTimeUtcMs = 0;      // ms since the Unix epoch, UTC; 0 means "now" (live)
    double latitude = 51.4779;         // degrees north
    double longitude = 0.0;            // degrees east
    const char* place = "Greenwich, GB";
};

// The 78 entries in bank order (14 categories). Built on the first call (thread-safe static
// initialisation) and never changed afterwards; every call returns the same vector.
// [any thread; the first call allocates]
const std::vector<FactoryPreset>& getFactoryPresets();
