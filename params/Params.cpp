#include "params/Params.h"

#include "params/ParamIDs.h"

#include <memory>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Range = juce::NormalisableRange<float>;

constexpr int versionHint = 1;

// A continuous linear range, or a stepped one when step > 0 (values snap to start + k * step).
Range linear (float start, float end, float step = 0.0f)
{
    return { start, end, step };
}

// A range whose skew puts `centre` at the middle of the normalised travel:
// skew = ln 0.5 / ln ((centre - start) / (end - start)).
Range centred (float start, float end, float centre)
{
    Range range (start, end);
    range.setSkewForCentre (centre);
    return range;
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, Range range, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range, defaultValue));
}

void addInt (Layout& layout, const juce::String& id, const juce::String& name, int minValue, int maxValue, int defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, versionHint }, name, minValue, maxValue, defaultValue));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, versionHint }, name, defaultValue));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& items, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint }, name, items, defaultIndex));
}

// Attack, decay and release share one skewed range (0.3 s at mid-travel); sustain is a level.
void addEnvelope (Layout& layout,
                  const char* attackID, const char* decayID, const char* sustainID, const char* releaseID,
                  const juce::String& prefix,
                  float attack, float decay, float sustain, float release)
{
    const auto time = centred (0.001f, 10.0f, 0.3f);
    addFloat (layout, attackID, prefix + " Attack", time, attack);
    addFloat (layout, decayID, prefix + " Decay", time, decay);
    addFloat (layout, sustainID, prefix + " Sustain", linear (0.0f, 1.0f), sustain);
    addFloat (layout, releaseID, prefix + " Release", time, release);
}

// The matrix sources 4 to 25 are the 22 sky values in feed order, under the labels the sky pages
// show for them.
const juce::StringArray& matrixSources()
{
    static const juce::StringArray items {
        "Off", "LFO 1", "LFO 2", "Pulse",
        "Solar Wind", "Density", "Bz South", "Kp", "Sunspots", "F10.7", "X-ray", "Cloud",
        "Moon Phase", "Harmony", "Tension", "Sun Alt", "Moon Alt", "Seismic", "Tide",
        "Mag Field", "Mag Decl", "Rain", "Storm", "Wind", "Rumble", "Rumble Hi",
        "Wheel"
    };
    return items;
}

const juce::StringArray& matrixDestinations()
{
    static const juce::StringArray items {
        "Off", "Cutoff", "Resonance", "Env Amount", "Pitch", "Osc2 Fine", "Pulse Width",
        "Osc1 Level", "Osc2 Level", "Uni Detune", "Uni Spread", "Drift Pitch", "Drift Cutoff",
        "Pulse Depth", "Delay Time", "Delay Feedb", "Delay Mix", "Reverb Size", "Reverb Mix",
        "Drum Drive", "Drum Crush", "Drum Wobble", "Drum Tone", "Rain Level", "Storm Level",
        "Quake Level", "Aux Level"
    };
    return items;
}

// Body order: 0 Sun, 1 Moon, 2 Mercury ... 8 Neptune.
constexpr const char* bodyNames[9] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };

void addOscillators (Layout& layout)
{
    const juce::StringArray waves { "Saw", "Sine", "Pulse", "Sky", "Helio", "Orbit" };
    for (int osc = 0; osc < 2; ++osc)
    {
        const auto word = [osc] (const char* w) { return "Osc " + juce::String (osc + 1) + " " + w; };
        addChoice (layout, ParamIDs::oscID (osc, "wave"), word ("Wave"), waves, 3);
        addInt (layout, ParamIDs::oscID (osc, "octave"), word ("Octave"), -2, 2, 0);
        addInt (layout, ParamIDs::oscID (osc, "semi"), word ("Semi"), -12, 12, 0);
        // The two oscillators differ only here: oscillator 2 starts slightly sharp and quieter.
        addFloat (layout, ParamIDs::oscID (osc, "fine"), word ("Fine"), linear (-100.0f, 100.0f), osc == 0 ? 0.0f : 6.0f);
        addFloat (layout, ParamIDs::oscID (osc, "level"), word ("Level"), linear (0.0f, 1.0f), osc == 0 ? 0.8f : 0.5f);
        addFloat (layout, ParamIDs::oscID (osc, "pw"), word ("PW"), linear (0.05f, 0.95f), 0.5f);
    }
}

void addVoice (Layout& layout)
{
    addFloat (layout, "osc_ring", "Ring", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "osc_noise", "Noise", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "osc_sub", "Sub", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "pitch_env_amt", "Pitch Env", linear (-24.0f, 24.0f), 0.0f);
    addChoice (layout, "filt_type", "Filter Type", { "Low", "Band", "High", "Low 24" }, 0);
    addFloat (layout, "filt_cutoff", "Cutoff", centred (20.0f, 20000.0f, 1000.0f), 1100.0f);
    addFloat (layout, "filt_reso", "Resonance", centred (0.5f, 20.0f, 2.0f), 0.9f);
    addFloat (layout, "filt_drive", "Drive", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "filt_env_amt", "Filter Env Amount", linear (-1.0f, 1.0f), 0.35f);
    addFloat (layout, "filt_keytrack", "Filter Keytrack", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "filt_vel_amt", "Velocity", linear (0.0f, 1.0f), 0.35f);
    addFloat (layout, "amp_dyn", "Dynamics", linear (0.0f, 1.0f), 1.0f);

    addEnvelope (layout, "fenv_attack", "fenv_decay", "fenv_sustain", "fenv_release", "Filter Env", 0.01f, 0.25f, 0.4f, 0.3f);
    addEnvelope (layout, "aenv_attack", "aenv_decay", "aenv_sustain", "aenv_release", "Amp Env", 0.25f, 0.15f, 0.8f, 1.1f);

    addFloat (layout, "drift_rate", "Drift Rate", centred (0.05f, 5.0f, 0.5f), 0.4f);
    addFloat (layout, "drift_pitch", "Drift Pitch", linear (0.0f, 50.0f), 6.0f);
    addFloat (layout, "drift_cutoff", "Drift Cutoff", linear (0.0f, 2.0f), 0.3f);
    addChoice (layout, "voice_mode", "Voice Mode", { "Poly", "Mono" }, 0);
    addFloat (layout, "glide_time", "Glide Time", linear (0.0f, 2.0f), 0.05f);
    addChoice (layout, "chord_mode", "Chord", { "Off", "Power", "Major", "Minor", "Maj 7", "Min 7", "Sus 4", "Sky" }, 0);
    addFloat (layout, "chord_strum", "Chord Strum", centred (0.0f, 0.25f, 0.04f), 0.0f);
    addInt (layout, "uni_voices", "Unison Voices", 1, 7, 3);
    addFloat (layout, "uni_detune", "Unison Detune", linear (0.0f, 50.0f), 12.0f);
    addFloat (layout, "uni_spread", "Unison Spread", linear (0.0f, 1.0f), 0.7f);
    addFloat (layout, "pulse_rate", "Pulse Rate", centred (0.25f, 250.0f, 7.83f), 7.83f);
    addFloat (layout, "pulse_depth", "Pulse Depth", linear (0.0f, 1.0f), 0.25f);
    addChoice (layout, "pulse_target", "Pulse Target", { "Filter", "Pitch", "Amp", "Tone" }, 0);
}

void addWorldDrumsAndSequencer (Layout& layout)
{
    addFloat (layout, "rain_level", "Rain Level", linear (0.0f, 2.0f), 1.0f);
    addFloat (layout, "quake_level", "Quake Level", linear (0.0f, 2.0f), 1.0f);
    addFloat (layout, "storm_level", "Storm Level", linear (0.0f, 2.0f), 1.0f);
    addChoice (layout, "engine_mode", "Engine Mode", { "Synth", "Drums" }, 0);
    addFloat (layout, "drum_level", "Drum Level", linear (0.0f, 2.0f), 0.9f);
    addFloat (layout, "drum_tune", "Drum Tune", linear (-12.0f, 12.0f), 0.0f);
    addFloat (layout, "drum_decay", "Drum Decay", linear (0.25f, 4.0f), 1.0f);
    addFloat (layout, "drum_tone", "Drum Tone", centred (500.0f, 16000.0f, 4000.0f), 6000.0f);
    addFloat (layout, "drum_kick_pitch", "Kick Pitch", centred (28.0f, 90.0f, 48.0f), 44.0f);
    addFloat (layout, "drum_kick_punch", "Kick Punch", linear (0.0f, 1.0f), 0.6f);
    addFloat (layout, "drum_kick_click", "Kick Click", linear (0.0f, 1.0f), 0.3f);
    addFloat (layout, "drum_snare_body", "Snare Body", centred (100.0f, 400.0f, 190.0f), 185.0f);
    addFloat (layout, "drum_snare_snap", "Snare Snap", linear (0.0f, 1.0f), 0.65f);
    addFloat (layout, "drum_hat_tone", "Hat Tone", centred (2000.0f, 12000.0f, 6000.0f), 6500.0f);
    addFloat (layout, "drum_drive", "Drum Drive", linear (0.0f, 1.0f), 0.35f);
    addFloat (layout, "drum_crush", "Drum Crush", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "drum_wobble", "Drum Wobble", linear (0.0f, 1.0f), 0.25f);
    addFloat (layout, "drum_width", "Drum Width", linear (0.0f, 1.0f), 0.35f);
    addFloat (layout, "drum_send", "Drum FX", linear (0.0f, 1.0f), 1.0f);

    addBool (layout, "seq_on", "Seq On", false);
    addFloat (layout, "seq_swing", "Seq Swing", linear (0.0f, 0.5f), 0.0f);
    // Tempo and root are stepped floats rather than ints: saved states and automation hold them so.
    addFloat (layout, "seq_bpm", "Seq Tempo", linear (60.0f, 180.0f, 1.0f), 96.0f);
    addFloat (layout, "seq_root", "Seq Root Note", linear (24.0f, 72.0f, 1.0f), 36.0f);
    addChoice (layout, "seq_scale", "Seq Scale", { "Minor Pent", "Major Pent", "Minor", "Major", "Dorian", "Phrygian", "Chromatic" }, 0);
    addFloat (layout, "aux_level", "Aux Level", linear (0.0f, 1.5f), 0.0f);
    addChoice (layout, "rev_mode", "Reverb Mode", { "Plate", "Cavity" }, 0);
    addFloat (layout, "bend_range", "Pitch Bend Range", linear (0.0f, 24.0f, 1.0f), 2.0f);
    addBool (layout, "ceiling_on", "Output Ceiling", true);
}

void addMatrix (Layout& layout)
{
    for (int slot = 0; slot < 8; ++slot)
    {
        const auto row = "Matrix " + juce::String (slot + 1);
        addChoice (layout, ParamIDs::mtxID (slot, "src"), row + " Source", matrixSources(), 0);
        addFloat (layout, ParamIDs::mtxID (slot, "depth"), row + " Depth", linear (-1.0f, 1.0f), 0.0f);
        addChoice (layout, ParamIDs::mtxID (slot, "dest"), row + " Dest", matrixDestinations(), 0);
    }
}

void addModulationAndOrbit (Layout& layout)
{
    const juce::StringArray lfoSync { "Free", "1/16", "1/8T", "1/8", "1/4", "1/2", "1/1", "2/1" };
    addFloat (layout, "lfo1_rate", "LFO 1 Rate", centred (0.02f, 10.0f, 0.5f), 0.4f);
    addFloat (layout, "lfo2_rate", "LFO 2 Rate", centred (0.02f, 10.0f, 0.5f), 1.2f);
    addChoice (layout, "lfo1_sync", "LFO 1 Sync", lfoSync, 0);
    addChoice (layout, "lfo2_sync", "LFO 2 Sync", lfoSync, 0);
    addFloat (layout, "mpe_press_amp", "MPE Pressure > Amp", linear (0.0f, 1.0f), 0.5f);
    addFloat (layout, "mpe_press_cut", "MPE Pressure > Cutoff", linear (0.0f, 2.0f), 0.5f);
    addFloat (layout, "mpe_timb_cut", "MPE Timbre > Cutoff", linear (0.0f, 2.0f), 0.7f);

    addChoice (layout, "orbit_tonic", "Orbit Tonic",
               { "Year", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Brightest" }, 9);
    addFloat (layout, "orbit_frame", "Orbit Frame", linear (0.0f, 1.0f), 1.0f);
    addFloat (layout, "orbit_law", "Orbit Law", linear (0.0f, 4.0f), 2.0f);
    addFloat (layout, "orbit_soften", "Orbit Soften", linear (0.0f, 1.0f), 0.25f);
    addFloat (layout, "orbit_ecc", "Orbit Eccentricity", linear (0.0f, 3.0f), 1.0f);
    addBool (layout, "orbit_fold", "Orbit Fold", false);
    addFloat (layout, "orbit_sky", "Orbit Sky", linear (0.0f, 1.0f), 1.0f);
    addFloat (layout, "orbit_width", "Orbit Width", linear (0.0f, 1.0f), 1.0f);

    for (int body = 0; body < 9; ++body)
        addFloat (layout, ParamIDs::orbitLevelID (body), juce::String ("Orbit ") + bodyNames[body], linear (0.0f, 1.0f), 1.0f);
}

void addConstellationAuxAndEffects (Layout& layout)
{
    addBool (layout, "const_on", "Constellation", false);
    addFloat (layout, "const_blend", "Constellation Blend", linear (0.0f, 1.0f), 0.25f);
    addFloat (layout, "const_intensity", "Constellation Intensity", linear (0.0f, 1.0f), 0.5f);
    addBool (layout, "const_hold", "Constellation Hold", false);
    addFloat (layout, "aux_tone", "Aux Tone", centred (200.0f, 12000.0f, 2000.0f), 4500.0f);
    addChoice (layout, "dly_sync", "Delay Sync", { "Free", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2", "1/1" }, 0);
    addChoice (layout, "pulse_sync", "Pulse Sync", { "Free Hz", "1/16", "1/8", "1/4", "1/2", "1/1", "2 bars" }, 0);
    addChoice (layout, "rain_mode", "Rain Mode", { "Resonant", "Noise", "Both", "Off" }, 1);
    addFloat (layout, "rain_color", "Rain Color", linear (0.0f, 1.0f), 0.5f);
    addFloat (layout, "rain_track", "Rain Color Track", linear (0.0f, 1.0f), 0.6f);
    addFloat (layout, "rain_drive", "Rain Drive", linear (0.0f, 1.0f), 0.5f);

    addBool (layout, "dly_on", "Delay On", true);
    addFloat (layout, "dly_time_l", "Delay Time L", centred (0.001f, 2.0f, 0.3f), 0.35f);
    addFloat (layout, "dly_time_r", "Delay Time R", centred (0.001f, 2.0f, 0.3f), 0.5f);
    addFloat (layout, "dly_feedback", "Delay Feedback", linear (0.0f, 0.95f), 0.35f);
    addFloat (layout, "dly_tone", "Delay Tone", centred (200.0f, 12000.0f, 2000.0f), 4000.0f);
    addFloat (layout, "dly_mix", "Delay Mix", linear (0.0f, 1.0f), 0.22f);
    addFloat (layout, "dly_cross", "Delay Cross", linear (0.0f, 1.0f), 0.0f);
    addFloat (layout, "dly_wow", "Delay Wow", linear (0.0f, 1.0f), 0.1f);
    addBool (layout, "rev_on", "Reverb On", true);
    addFloat (layout, "rev_size", "Reverb Size", linear (0.0f, 1.0f), 0.5f);
    addFloat (layout, "rev_predelay", "Reverb Predelay", centred (0.001f, 0.2f, 0.03f), 0.02f);
    addFloat (layout, "rev_mix", "Reverb Mix", linear (0.0f, 1.0f), 0.2f);
    addFloat (layout, "rev_tone", "Reverb Tone", linear (0.0f, 1.0f), 0.5f);

    addFloat (layout, "astro_influence", "Sky Amount", linear (0.0f, 2.0f), 0.5f);
    addBool (layout, "astro_live", "Astro Live", true);
    addFloat (layout, "synth_trim", "Trim", linear (-24.0f, 6.0f), 0.0f);
    addFloat (layout, "master_gain", "Master Gain", linear (-60.0f, 6.0f), -6.0f);
}
} // namespace

namespace Params
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    addOscillators (layout);             // 0 .. 11
    addVoice (layout);                   // 12 .. 44
    addWorldDrumsAndSequencer (layout);  // 45 .. 72
    addMatrix (layout);                  // 73 .. 96
    addModulationAndOrbit (layout);      // 97 .. 120
    addConstellationAuxAndEffects (layout); // 121 .. 148
    return layout;
}

bool setPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}
} // namespace Params
