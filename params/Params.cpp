/*
 * Declares the instrument's parameters as one ordered table and makes the host parameters from it.
 * buildTable passes one Rows object through the add functions in enum order; its short methods
 * turn an ID, a name, a range and a default into a Row, and table() keeps the result in a static.
 * createParameterLayout walks that table and makeParameter picks the JUCE class for each kind, so
 * table position, Index value and host order agree. The last two functions set a live parameter in
 * plain units, one with the usual undo recording and the other around it.
 */
#include "params/Params.h"

#include "params/ModMatrix.h"
#include "params/ParamIDs.h"
#include "params/ParamTable.h"

#include <memory>

namespace
{
using namespace Param;
using Range = juce::NormalisableRange<float>;

// All parameters share this hint. Audio Unit builds use it when they order parameters, so a new
// value for existing rows could reorder them in such hosts.
constexpr int versionHint = 1;

// A continuous linear range, or a stepped one when step > 0 (values snap to start + k * step).
Range linear (float start, float end, float step = 0.0f)
{
    // The skew stays at 1, so the middle of the travel is the arithmetic mean: -12 to 12 has 0
    // there.
    return { start, end, step };
}

// A range whose skew puts `centre` at the middle of the normalised travel:
// skew = ln 0.5 / ln ((centre - start) / (end - start)).
Range centred (float start, float end, float centre)
{
    Range range (start, end);
    // The centre must lie strictly between start and end, or the logarithms have no usable value.
    // For 0.001 to 10 with centre 0.3 the ratio is 0.299 / 9.999 = 0.0299, which gives a skew of
    // about 0.197 and spreads the short times over half the travel.
    range.setSkewForCentre (centre);
    return range;
}

// The rows in host order; each says its own index, and table() checks that they agree.
class Rows
{
public:
    // The default is in plain units, and the caller keeps it inside the range.
    void real (Index index, const juce::String& id, const juce::String& name, Range range, float defaultValue)
    {
        add ({ index, id, name, Kind::real, range, defaultValue, {} });
    }

    void integer (Index index, const juce::String& id, const juce::String& name, int minValue, int maxValue, int defaultValue)
    {
        // Bounds and default are stored as floats so that all kinds share one Row type;
        // makeParameter casts them back. Small whole numbers survive this exactly.
        add ({ index, id, name, Kind::integer, linear ((float) minValue, (float) maxValue, 1.0f), (float) defaultValue, {} });
    }

    void toggle (Index index, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        add ({ index, id, name, Kind::toggle, linear (0.0f, 1.0f, 1.0f), defaultValue ? 1.0f : 0.0f, {} });
    }

    void choice (Index index, const juce::String& id, const juce::String& name, const juce::StringArray& items, int defaultIndex)
    {
        // The range runs from 0 to the last index, so six waves give 0 to 5. A list needs at least
        // two items, since one would leave a range of no width.
        add ({ index, id, name, Kind::choice, linear (0.0f, (float) (items.size() - 1), 1.0f), (float) defaultIndex, items });
    }

    // Attack, decay and release share one skewed range (0.3 s at mid-travel); sustain is a level.
    void envelope (Index attack, const char* attackID, const char* decayID, const char* sustainID, const char* releaseID,
                   const juce::String& prefix, float a, float d, float s, float r)
    {
        const auto time = centred (0.001f, 10.0f, 0.3f);
        real (attack, attackID, prefix + " Attack", time, a);
        // The offsets rely on the enum listing attack, decay, sustain and release side by side, as
        // it does for both envelopes.
        real (Index (attack + 1), decayID, prefix + " Decay", time, d);
        real (Index (attack + 2), sustainID, prefix + " Sustain", linear (0.0f, 1.0f), s);
        real (Index (attack + 3), releaseID, prefix + " Release", time, r);
    }

    // Moves the rows out and leaves this object without them, so it is the last call on a Rows.
    std::vector<Row> take() { return std::move (rows); }

private:
    // Before the push, the size is the index that must come next: 0 for the first row, 6 for
    // osc2Wave. The check exists in debug builds only, so run one after changing the enum or the
    // rows.
    void add (Row row)
    {
        // A row out of place would give its parameter another's handle.
        jassert (row.index == (int) rows.size());
        rows.push_back (std::move (row));
    }

    std::vector<Row> rows;
};

// Body order: 0 Sun, 1 Moon, 2 Mercury ... 8 Neptune.
constexpr const char* bodyNames[numBodies] { "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune" };

// Each pass adds one oscillator's six rows, and the calls follow the enum: wave, octave, semi,
// fine, level, pulse width. Moving a call would break both the row check and the stride of 6 in
// oscWave and its siblings.
void addOscillators (Rows& rows)
{
    // Presets store a wave as its position in this list, so inserting or reordering names would
    // change the sound of existing ones.
    const juce::StringArray waves { "Saw", "Sine", "Pulse", "Sky", "Helio", "Orbit" };
    for (int osc = 0; osc < numOscillators; ++osc)
    {
        // Names count from 1 like the IDs: osc 0 with "Wave" gives "Osc 1 Wave".
        const auto word = [osc] (const char* w) { return "Osc " + juce::String (osc + 1) + " " + w; };
        // The default 3 is "Sky".
        rows.choice (oscWave (osc), ParamIDs::oscID (osc, "wave"), word ("Wave"), waves, 3);
        rows.integer (oscOctave (osc), ParamIDs::oscID (osc, "octave"), word ("Octave"), -2, 2, 0);
        rows.integer (oscSemi (osc), ParamIDs::oscID (osc, "semi"), word ("Semi"), -12, 12, 0);
        // The two oscillators differ only here: oscillator 2 starts slightly sharp and quieter.
        rows.real (oscFine (osc), ParamIDs::oscID (osc, "fine"), word ("Fine"), linear (-100.0f, 100.0f), osc == 0 ? 0.0f : 6.0f);
        rows.real (oscLevel (osc), ParamIDs::oscID (osc, "level"), word ("Level"), linear (0.0f, 1.0f), osc == 0 ? 0.8f : 0.5f);
        // The ends stay short of 0 and 1, where a pulse wave would be constant.
        rows.real (oscPw (osc), ParamIDs::oscID (osc, "pw"), word ("PW"), linear (0.05f, 0.95f), 0.5f);
    }
}

void addVoice (Rows& rows)
{
    rows.real (oscRing, "osc_ring", "Ring", linear (0.0f, 1.0f), 0.0f);
    rows.real (oscNoise, "osc_noise", "Noise", linear (0.0f, 1.0f), 0.0f);
    rows.real (oscSub, "osc_sub", "Sub", linear (0.0f, 1.0f), 0.0f);
    rows.real (pitchEnvAmt, "pitch_env_amt", "Pitch Env", linear (-24.0f, 24.0f), 0.0f);
    rows.choice (filtType, "filt_type", "Filter Type", { "Low", "Band", "High", "Low 24" }, 0);
    // Half the travel covers 20 to 1000 Hz and the other half 1000 to 20000 Hz.
    rows.real (filtCutoff, "filt_cutoff", "Cutoff", centred (20.0f, 20000.0f, 1000.0f), 1100.0f);
    rows.real (filtReso, "filt_reso", "Resonance", centred (0.5f, 20.0f, 2.0f), 0.9f);
    rows.real (filtDrive, "filt_drive", "Drive", linear (0.0f, 1.0f), 0.0f);
    // The sign lets the envelope amount go either way, with 0 at mid-travel.
    rows.real (filtEnvAmt, "filt_env_amt", "Filter Env Amount", linear (-1.0f, 1.0f), 0.35f);
    rows.real (filtKeytrack, "filt_keytrack", "Filter Keytrack", linear (0.0f, 1.0f), 0.0f);
    rows.real (filtVelAmt, "filt_vel_amt", "Velocity", linear (0.0f, 1.0f), 0.35f);
    rows.real (ampDyn, "amp_dyn", "Dynamics", linear (0.0f, 1.0f), 1.0f);

    // The filter envelope comes before the amp envelope because the enum has them so. The four
    // numbers are attack, decay, sustain and release.
    rows.envelope (fenvAttack, "fenv_attack", "fenv_decay", "fenv_sustain", "fenv_release", "Filter Env", 0.01f, 0.25f, 0.4f, 0.3f);
    // These defaults are slower than the template of the factory entries, which has an attack of
    // 0.005 and a release of 0.25; applying an entry replaces them.
    rows.envelope (aenvAttack, "aenv_attack", "aenv_decay", "aenv_sustain", "aenv_release", "Amp Env", 0.25f, 0.15f, 0.8f, 1.1f);

    rows.real (driftRate, "drift_rate", "Drift Rate", centred (0.05f, 5.0f, 0.5f), 0.4f);
    rows.real (driftPitch, "drift_pitch", "Drift Pitch", linear (0.0f, 50.0f), 6.0f);
    rows.real (driftCutoff, "drift_cutoff", "Drift Cutoff", linear (0.0f, 2.0f), 0.3f);
    rows.choice (voiceMode, "voice_mode", "Voice Mode", { "Poly", "Mono" }, 0);
    rows.real (glideTime, "glide_time", "Glide Time", linear (0.0f, 2.0f), 0.05f);
    rows.choice (chordMode, "chord_mode", "Chord", { "Off", "Power", "Major", "Minor", "Maj 7", "Min 7", "Sus 4", "Sky" }, 0);
    rows.real (chordStrum, "chord_strum", "Chord Strum", centred (0.0f, 0.25f, 0.04f), 0.0f);
    // The count starts at 1, so a voice is left even at the lowest setting.
    rows.integer (uniVoices, "uni_voices", "Unison Voices", 1, 7, 3);
    rows.real (uniDetune, "uni_detune", "Unison Detune", linear (0.0f, 50.0f), 12.0f);
    rows.real (uniSpread, "uni_spread", "Unison Spread", linear (0.0f, 1.0f), 0.7f);
    // Centre and default are the same number, so the control starts at the middle of its travel.
    rows.real (pulseRate, "pulse_rate", "Pulse Rate", centred (0.25f, 250.0f, 7.83f), 7.83f);
    rows.real (pulseDepth, "pulse_depth", "Pulse Depth", linear (0.0f, 1.0f), 0.25f);
    rows.choice (pulseTarget, "pulse_target", "Pulse Target", { "Filter", "Pitch", "Amp", "Tone" }, 0);
}

void addWorldDrumsAndSequencer (Rows& rows)
{
    rows.real (rainLevel, "rain_level", "Rain Level", linear (0.0f, 2.0f), 1.0f);
    rows.real (quakeLevel, "quake_level", "Quake Level", linear (0.0f, 2.0f), 1.0f);
    rows.real (stormLevel, "storm_level", "Storm Level", linear (0.0f, 2.0f), 1.0f);
    rows.choice (engineMode, "engine_mode", "Engine Mode", { "Synth", "Drums" }, 0);
    rows.real (drumLevel, "drum_level", "Drum Level", linear (0.0f, 2.0f), 0.9f);
    rows.real (drumTune, "drum_tune", "Drum Tune", linear (-12.0f, 12.0f), 0.0f);
    rows.real (drumDecay, "drum_decay", "Drum Decay", linear (0.25f, 4.0f), 1.0f);
    rows.real (drumTone, "drum_tone", "Drum Tone", centred (500.0f, 16000.0f, 4000.0f), 6000.0f);
    rows.real (drumKickPitch, "drum_kick_pitch", "Kick Pitch", centred (28.0f, 90.0f, 48.0f), 44.0f);
    rows.real (drumKickPunch, "drum_kick_punch", "Kick Punch", linear (0.0f, 1.0f), 0.6f);
    rows.real (drumKickClick, "drum_kick_click", "Kick Click", linear (0.0f, 1.0f), 0.3f);
    rows.real (drumSnareBody, "drum_snare_body", "Snare Body", centred (100.0f, 400.0f, 190.0f), 185.0f);
    rows.real (drumSnareSnap, "drum_snare_snap", "Snare Snap", linear (0.0f, 1.0f), 0.65f);
    rows.real (drumHatTone, "drum_hat_tone", "Hat Tone", centred (2000.0f, 12000.0f, 6000.0f), 6500.0f);
    rows.real (drumDrive, "drum_drive", "Drum Drive", linear (0.0f, 1.0f), 0.35f);
    rows.real (drumCrush, "drum_crush", "Drum Crush", linear (0.0f, 1.0f), 0.0f);
    rows.real (drumWobble, "drum_wobble", "Drum Wobble", linear (0.0f, 1.0f), 0.25f);
    rows.real (drumWidth, "drum_width", "Drum Width", linear (0.0f, 1.0f), 0.35f);
    rows.real (drumSend, "drum_send", "Drum FX", linear (0.0f, 1.0f), 1.0f);

    rows.toggle (seqOn, "seq_on", "Seq On", false);
    rows.real (seqSwing, "seq_swing", "Seq Swing", linear (0.0f, 0.5f), 0.0f);
    // Tempo and root are stepped floats rather than ints: saved states and automation hold them so.
    rows.real (seqBpm, "seq_bpm", "Seq Tempo", linear (60.0f, 180.0f, 1.0f), 96.0f);
    // The lowest and highest roots are four octaves apart, and the step of 1 keeps the value on
    // whole MIDI notes.
    rows.real (seqRoot, "seq_root", "Seq Root Note", linear (24.0f, 72.0f, 1.0f), 36.0f);
    rows.choice (seqScale, "seq_scale", "Seq Scale", { "Minor Pent", "Major Pent", "Minor", "Major", "Dorian", "Phrygian", "Chromatic" }, 0);
    rows.real (auxLevel, "aux_level", "Aux Level", linear (0.0f, 1.5f), 0.0f);
    rows.choice (revMode, "rev_mode", "Reverb Mode", { "Plate", "Cavity" }, 0);
    // Another stepped float: 0 to 24 in steps of 1 allows 25 values.
    rows.real (bendRange, "bend_range", "Pitch Bend Range", linear (0.0f, 24.0f, 1.0f), 2.0f);
    rows.toggle (ceilingOn, "ceiling_on", "Output Ceiling", true);
}

void addMatrix (Rows& rows)
{
    // Both lists are filled once and shared by all eight matrix rows. They keep the order of the
    // ModMatrix tables, so a stored choice index can be read as a Source or Destination: item 26
    // is "Wheel", the value of ModMatrix::wheel.
    juce::StringArray sources, destinations;
    for (const auto* name : ModMatrix::sourceNames)
        sources.add (name);
    for (const auto& named : ModMatrix::destinations)
        destinations.add (named.name);

    // Source, depth and destination alternate, as the stride of 3 in mtxSrc requires. Row 1 starts
    // at mtx1Src + 3, with the ID "mtx2_src" and the name "Matrix 2 Source".
    for (int row = 0; row < numMatrixRows; ++row)
    {
        const auto label = "Matrix " + juce::String (row + 1);
        // Source and destination both default to item 0, "Off", and the depth to 0, so a new
        // instance starts with no routes.
        rows.choice (mtxSrc (row), ParamIDs::mtxID (row, "src"), label + " Source", sources, 0);
        rows.real (mtxDepth (row), ParamIDs::mtxID (row, "depth"), label + " Depth", linear (-1.0f, 1.0f), 0.0f);
        rows.choice (mtxDest (row), ParamIDs::mtxID (row, "dest"), label + " Dest", destinations, 0);
    }
}

void addModulationAndOrbit (Rows& rows)
{
    // One list for both LFOs keeps an index meaning the same division in each.
    const juce::StringArray lfoSync { "Free", "1/16", "1/8T", "1/8", "1/4", "1/2", "1/1", "2/1" };
    rows.real (lfo1Rate, "lfo1_rate", "LFO 1 Rate", centred (0.02f, 10.0f, 0.5f), 0.4f);
    rows.real (lfo2Rate, "lfo2_rate", "LFO 2 Rate", centred (0.02f, 10.0f, 0.5f), 1.2f);
    rows.choice (lfo1Sync, "lfo1_sync", "LFO 1 Sync", lfoSync, 0);
    rows.choice (lfo2Sync, "lfo2_sync", "LFO 2 Sync", lfoSync, 0);
    rows.real (mpePressAmp, "mpe_press_amp", "MPE Pressure > Amp", linear (0.0f, 1.0f), 0.5f);
    rows.real (mpePressCut, "mpe_press_cut", "MPE Pressure > Cutoff", linear (0.0f, 2.0f), 0.5f);
    rows.real (mpeTimbCut, "mpe_timb_cut", "MPE Timbre > Cutoff", linear (0.0f, 2.0f), 0.7f);

    // The default 9 is the last item, "Brightest"; the factory entries' template uses the same
    // index.
    rows.choice (orbitTonic, "orbit_tonic", "Orbit Tonic",
                 { "Year", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Brightest" }, 9);
    rows.real (orbitFrame, "orbit_frame", "Orbit Frame", linear (0.0f, 1.0f), 1.0f);
    rows.real (orbitLaw, "orbit_law", "Orbit Law", linear (0.0f, 4.0f), 2.0f);
    rows.real (orbitSoften, "orbit_soften", "Orbit Soften", linear (0.0f, 1.0f), 0.25f);
    rows.real (orbitEcc, "orbit_ecc", "Orbit Eccentricity", linear (0.0f, 3.0f), 1.0f);
    // Fold stands between eccentricity and sky because the enum places it there.
    rows.toggle (orbitFold, "orbit_fold", "Orbit Fold", false);
    rows.real (orbitSky, "orbit_sky", "Orbit Sky", linear (0.0f, 1.0f), 1.0f);
    rows.real (orbitWidth, "orbit_width", "Orbit Width", linear (0.0f, 1.0f), 1.0f);

    // Body IDs count from 0, unlike those of the oscillators and matrix rows: body 0 gives
    // "orbit_lvl0" with the name "Orbit Sun". The juce::String around the first literal is needed,
    // since two C strings can't be joined with +.
    for (int body = 0; body < numBodies; ++body)
        rows.real (orbitLevel (body), ParamIDs::orbitLevelID (body), juce::String ("Orbit ") + bodyNames[body], linear (0.0f, 1.0f), 1.0f);
}

void addConstellationAuxAndEffects (Rows& rows)
{
    rows.toggle (constOn, "const_on", "Constellation", false);
    rows.real (constBlend, "const_blend", "Constellation Blend", linear (0.0f, 1.0f), 0.25f);
    rows.real (constIntensity, "const_intensity", "Constellation Intensity", linear (0.0f, 1.0f), 0.5f);
    rows.toggle (constHold, "const_hold", "Constellation Hold", false);
    rows.real (auxTone, "aux_tone", "Aux Tone", centred (200.0f, 12000.0f, 2000.0f), 4500.0f);
    // Item 0 is "Free", the value that the closing part of a factory preset sends.
    rows.choice (dlySync, "dly_sync", "Delay Sync", { "Free", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2", "1/1" }, 0);
    rows.choice (pulseSync, "pulse_sync", "Pulse Sync", { "Free Hz", "1/16", "1/8", "1/4", "1/2", "1/1", "2 bars" }, 0);
    // The default 1 is "Noise", not the first item.
    rows.choice (rainMode, "rain_mode", "Rain Mode", { "Resonant", "Noise", "Both", "Off" }, 1);
    rows.real (rainColor, "rain_color", "Rain Color", linear (0.0f, 1.0f), 0.5f);
    rows.real (rainTrack, "rain_track", "Rain Color Track", linear (0.0f, 1.0f), 0.6f);
    rows.real (rainDrive, "rain_drive", "Rain Drive", linear (0.0f, 1.0f), 0.5f);

    rows.toggle (dlyOn, "dly_on", "Delay On", true);
    rows.real (dlyTimeL, "dly_time_l", "Delay Time L", centred (0.001f, 2.0f, 0.3f), 0.35f);
    rows.real (dlyTimeR, "dly_time_r", "Delay Time R", centred (0.001f, 2.0f, 0.3f), 0.5f);
    // The top is 0.95 because repeats in a loop with a gain of 1 would not die away.
    rows.real (dlyFeedback, "dly_feedback", "Delay Feedback", linear (0.0f, 0.95f), 0.35f);
    rows.real (dlyTone, "dly_tone", "Delay Tone", centred (200.0f, 12000.0f, 2000.0f), 4000.0f);
    rows.real (dlyMix, "dly_mix", "Delay Mix", linear (0.0f, 1.0f), 0.22f);
    rows.real (dlyCross, "dly_cross", "Delay Cross", linear (0.0f, 1.0f), 0.0f);
    rows.real (dlyWow, "dly_wow", "Delay Wow", linear (0.0f, 1.0f), 0.1f);
    rows.toggle (revOn, "rev_on", "Reverb On", true);
    rows.real (revSize, "rev_size", "Reverb Size", linear (0.0f, 1.0f), 0.5f);
    rows.real (revPredelay, "rev_predelay", "Reverb Predelay", centred (0.001f, 0.2f, 0.03f), 0.02f);
    rows.real (revMix, "rev_mix", "Reverb Mix", linear (0.0f, 1.0f), 0.2f);
    rows.real (revTone, "rev_tone", "Reverb Tone", linear (0.0f, 1.0f), 0.5f);

    rows.real (astroInfluence, "astro_influence", "Sky Amount", linear (0.0f, 2.0f), 0.5f);
    // Live is on in a new instance, while a whole factory preset switches it off.
    rows.toggle (astroLive, "astro_live", "Astro Live", true);
    rows.real (synthTrim, "synth_trim", "Trim", linear (-24.0f, 6.0f), 0.0f);
    rows.real (masterGain, "master_gain", "Master Gain", linear (-60.0f, 6.0f), -6.0f);
}

// This compares only the number of parameters, so adding an Index also means raising the constant
// in Params. The order of the rows is checked as they are added.
static_assert (Param::count == Params::numParameters);

// The six calls follow the sections of the enum. Swapping two of them would put every row of both
// sections at a wrong index.
std::vector<Row> buildTable()
{
    Rows rows;
    addOscillators (rows);
    addVoice (rows);
    addWorldDrumsAndSequencer (rows);
    addMatrix (rows);
    addModulationAndOrbit (rows);
    addConstellationAuxAndEffects (rows);
    return rows.take();
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Row& row)
{
    const juce::ParameterID id { row.id, versionHint };
    switch (row.kind)
    {
        // The casts lose nothing, because Rows::integer made these floats from ints.
        case Kind::integer:
            return std::make_unique<juce::AudioParameterInt> (id, row.name, (int) row.range.start, (int) row.range.end,
                                                              (int) row.defaultValue);
        case Kind::toggle:
            // The stored default is exactly 0 or 1, so any threshold between them recovers the
            // bool.
            return std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f);
        case Kind::choice:
            // The row's range isn't passed on: JUCE derives it from the number of choices.
            return std::make_unique<juce::AudioParameterChoice> (id, row.name, row.choices, (int) row.defaultValue);
        case Kind::real:
        // Sharing the last return with default gives every path a parameter.
        default:
            return std::make_unique<juce::AudioParameterFloat> (id, row.name, row.range, row.defaultValue);
    }
}
} // namespace

namespace Param
{
// The vector doesn't change after it is built, so references to its rows and IDs stay valid for as
// long as the static lives.
const std::vector<Row>& table()
{
    static const std::vector<Row> rows = buildTable();
    return rows;
}

const Row& row (Index index)
{
    // The subscript is unchecked and relies on row i describing index i. Param::count is the size,
    // not a row.
    return table()[(size_t) index];
}

const juce::String& id (Index index)
{
    return row (index).id;
}
} // namespace Param

namespace Params
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Parameters enter the layout in table order, which makes it the host's order, and the layout
    // takes ownership of each one.
    for (const auto& row : Param::table())
        layout.add (makeParameter (row));
    return layout;
}

// Returns false for an unknown ID and changes nothing then.
bool setPlainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return false;
    // The host works in 0 to 1, so the plain value is converted first, which also limits and snaps
    // it: a seq_bpm of 96 becomes (96 - 60) / 120 = 0.3, and 200 becomes 1, meaning 180.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}

bool setPlainValueUnrecorded (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    // The lookup comes before copyState, so an unknown ID returns without pushing waiting changes
    // into the tree.
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return false;

    // The tree records a parameter change through its undo manager only later, when its timer (or
    // copyState) takes the parameters' values into the tree. Changes still waiting go in first, as
    // they would have; then the tree's copy of this value is written without the undo manager, so
    // that the next take finds it already there and records nothing.
    tree.copyState();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    // The tree keeps one child per parameter, found by its "id" property, with the plain value
    // under "value".
    auto child = tree.state.getChildWithProperty ("id", id);
    // The value is read back from the parameter rather than taken from the argument, since the
    // parameter may have snapped it: a seq_bpm of 96.4 is held as 96. Writing 96.4 would leave a
    // difference for the next take to record. The nullptr is what keeps this write out of the undo
    // history.
    if (child.isValid())
        child.setProperty ("value", tree.getRawParameterValue (id)->load(), nullptr);
    // True says that the parameter was found and set, whether or not the tree had a child to
    // update.
    return true;
}
} // namespace Params
