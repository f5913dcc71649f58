/*
 * Pins down the plugin's parameter set as a host sees it: order, IDs, names, ranges, defaults,
 * skews and choice texts. A hand-written table of Expected rows, built through four short factory
 * functions, is compared by position with what the test host registers. Further tests check the
 * strings made by ParamIDs, sample choice texts at given indices, and recompute the skew curve
 * from its formula. The fixture gives each of its tests a fresh host, so defaults can be read as
 * current values. Adding, moving or renaming a parameter means changing the table to match.
 */
#include "tests/params/ParamTestHost.h"

#include "params/ParamIDs.h"
#include "params/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Selects which JUCE parameter class the layout test expects the registered object to cast to, and
// which extra checks run for it.
enum class Kind { Float, Int, Bool, Choice };

// One expected parameter. For Float: range start..end, default, optional centre (0 = linear) and
// step (0 = continuous). For Int: min..max and default. For Bool: default 0 or 1. For Choice: the
// number of items and the default index.
struct Expected
{
    // Both strings are held as bare pointers, so they must outlive the table. String literals do;
    // the characters of a temporary juce::String would not.
    const char* id;
    const char* name;
    Kind kind;
    // Stored as float for every kind, so that one comparison of start, end and default serves Int,
    // Bool and Choice as well.
    float start, end, defaultValue;
    // Since 0 means linear, a skewed range centred on 0 cannot be described here. Any other centre
    // has to be positive, because the layout test scales a tolerance by it.
    float centre = 0.0f;
    float step = 0.0f;
};

// Centre comes before step, so a stepped linear range must pass an explicit 0 for centre: seq_bpm
// ends in 96, 0, 1, meaning default 96, linear, step 1.
Expected fl (const char* id, const char* name, float start, float end, float def, float centre = 0.0f, float step = 0.0f)
{
    return { id, name, Kind::Float, start, end, def, centre, step };
}
Expected in (const char* id, const char* name, int min, int max, int def)
{
    // The casts are required: brace initialisation rejects the narrowing of a non-constant int to
    // float. Centre and step keep their zero defaults.
    return { id, name, Kind::Int, (float) min, (float) max, (float) def };
}
Expected bo (const char* id, const char* name, bool def)
{
    return { id, name, Kind::Bool, 0.0f, 1.0f, def ? 1.0f : 0.0f };
}
Expected ch (const char* id, const char* name, int numItems, int def)
{
    // The range covers indices, not the item count: 6 items become 0..5. The layout test adds the
    // 1 back when it checks the size of the list.
    return { id, name, Kind::Choice, 0.0f, (float) (numItems - 1), (float) def };
}

// The whole set in host order (index = position in this list).
std::vector<Expected> expectedParameters()
{
    // Holds indices 0 to 72. The numbers at the line ends are positions, so an entry inserted here
    // shifts every later one, the matrix and the tail included, and the total must still equal
    // Params::numParameters.
    std::vector<Expected> t {
        ch ("osc1_wave", "Osc 1 Wave", 6, 3),
        in ("osc1_octave", "Osc 1 Octave", -2, 2, 0),
        in ("osc1_semi", "Osc 1 Semi", -12, 12, 0),
        fl ("osc1_fine", "Osc 1 Fine", -100, 100, 0),
        fl ("osc1_level", "Osc 1 Level", 0, 1, 0.8f),
        fl ("osc1_pw", "Osc 1 PW", 0.05f, 0.95f, 0.5f),
        ch ("osc2_wave", "Osc 2 Wave", 6, 3),
        in ("osc2_octave", "Osc 2 Octave", -2, 2, 0),
        in ("osc2_semi", "Osc 2 Semi", -12, 12, 0),
        fl ("osc2_fine", "Osc 2 Fine", -100, 100, 6),
        fl ("osc2_level", "Osc 2 Level", 0, 1, 0.5f),
        fl ("osc2_pw", "Osc 2 PW", 0.05f, 0.95f, 0.5f),
        fl ("osc_ring", "Ring", 0, 1, 0),                                   // 12
        fl ("osc_noise", "Noise", 0, 1, 0),
        fl ("osc_sub", "Sub", 0, 1, 0),
        fl ("pitch_env_amt", "Pitch Env", -24, 24, 0),
        ch ("filt_type", "Filter Type", 4, 0),
        fl ("filt_cutoff", "Cutoff", 20, 20000, 1100, 1000),
        fl ("filt_reso", "Resonance", 0.5f, 20, 0.9f, 2),
        fl ("filt_drive", "Drive", 0, 1, 0),
        fl ("filt_env_amt", "Filter Env Amount", -1, 1, 0.35f),
        fl ("filt_keytrack", "Filter Keytrack", 0, 1, 0),
        fl ("filt_vel_amt", "Velocity", 0, 1, 0.35f),
        fl ("amp_dyn", "Dynamics", 0, 1, 1),
        fl ("fenv_attack", "Filter Env Attack", 0.001f, 10, 0.01f, 0.3f),   // 24
        fl ("fenv_decay", "Filter Env Decay", 0.001f, 10, 0.25f, 0.3f),
        fl ("fenv_sustain", "Filter Env Sustain", 0, 1, 0.4f),
        fl ("fenv_release", "Filter Env Release", 0.001f, 10, 0.3f, 0.3f),
        fl ("aenv_attack", "Amp Env Attack", 0.001f, 10, 0.25f, 0.3f),
        fl ("aenv_decay", "Amp Env Decay", 0.001f, 10, 0.15f, 0.3f),
        fl ("aenv_sustain", "Amp Env Sustain", 0, 1, 0.8f),
        fl ("aenv_release", "Amp Env Release", 0.001f, 10, 1.1f, 0.3f),
        fl ("drift_rate", "Drift Rate", 0.05f, 5, 0.4f, 0.5f),              // 32
        fl ("drift_pitch", "Drift Pitch", 0, 50, 6),
        fl ("drift_cutoff", "Drift Cutoff", 0, 2, 0.3f),
        ch ("voice_mode", "Voice Mode", 2, 0),
        fl ("glide_time", "Glide Time", 0, 2, 0.05f),
        ch ("chord_mode", "Chord", 8, 0),
        fl ("chord_strum", "Chord Strum", 0, 0.25f, 0, 0.04f),
        in ("uni_voices", "Unison Voices", 1, 7, 3),
        fl ("uni_detune", "Unison Detune", 0, 50, 12),
        fl ("uni_spread", "Unison Spread", 0, 1, 0.7f),
        fl ("pulse_rate", "Pulse Rate", 0.25f, 250, 7.83f, 7.83f),
        fl ("pulse_depth", "Pulse Depth", 0, 1, 0.25f),
        ch ("pulse_target", "Pulse Target", 4, 0),
        fl ("rain_level", "Rain Level", 0, 2, 1),                           // 45
        fl ("quake_level", "Quake Level", 0, 2, 1),
        fl ("storm_level", "Storm Level", 0, 2, 1),
        ch ("engine_mode", "Engine Mode", 2, 0),
        fl ("drum_level", "Drum Level", 0, 2, 0.9f),
        fl ("drum_tune", "Drum Tune", -12, 12, 0),
        fl ("drum_decay", "Drum Decay", 0.25f, 4, 1),
        fl ("drum_tone", "Drum Tone", 500, 16000, 6000, 4000),
        fl ("drum_kick_pitch", "Kick Pitch", 28, 90, 44, 48),
        fl ("drum_kick_punch", "Kick Punch", 0, 1, 0.6f),
        fl ("drum_kick_click", "Kick Click", 0, 1, 0.3f),
        fl ("drum_snare_body", "Snare Body", 100, 400, 185, 190),
        fl ("drum_snare_snap", "Snare Snap", 0, 1, 0.65f),
        fl ("drum_hat_tone", "Hat Tone", 2000, 12000, 6500, 6000),
        fl ("drum_drive", "Drum Drive", 0, 1, 0.35f),
        fl ("drum_crush", "Drum Crush", 0, 1, 0),
        fl ("drum_wobble", "Drum Wobble", 0, 1, 0.25f),
        fl ("drum_width", "Drum Width", 0, 1, 0.35f),
        fl ("drum_send", "Drum FX", 0, 1, 1),
        bo ("seq_on", "Seq On", false),                                     // 64
        fl ("seq_swing", "Seq Swing", 0, 0.5f, 0),
        fl ("seq_bpm", "Seq Tempo", 60, 180, 96, 0, 1),
        fl ("seq_root", "Seq Root Note", 24, 72, 36, 0, 1),
        ch ("seq_scale", "Seq Scale", 7, 0),
        fl ("aux_level", "Aux Level", 0, 1.5f, 0),
        ch ("rev_mode", "Reverb Mode", 2, 0),
        fl ("bend_range", "Pitch Bend Range", 0, 24, 2, 0, 1),
        bo ("ceiling_on", "Output Ceiling", true),                          // 72
    };

    // 73 .. 96: the matrix, three per row.
    static const char* const srcIDs[] { "mtx1_src", "mtx2_src", "mtx3_src", "mtx4_src", "mtx5_src", "mtx6_src", "mtx7_src", "mtx8_src" };
    // These arrays run in parallel: element n of each belongs to matrix row n + 1. The IDs are
    // spelled out instead of built with ParamIDs::mtxID, so the table stays independent of that
    // helper.
    static const char* const depthIDs[] { "mtx1_depth", "mtx2_depth", "mtx3_depth", "mtx4_depth", "mtx5_depth", "mtx6_depth", "mtx7_depth", "mtx8_depth" };
    static const char* const destIDs[] { "mtx1_dest", "mtx2_dest", "mtx3_dest", "mtx4_dest", "mtx5_dest", "mtx6_dest", "mtx7_dest", "mtx8_dest" };
    static const char* const srcNames[] { "Matrix 1 Source", "Matrix 2 Source", "Matrix 3 Source", "Matrix 4 Source", "Matrix 5 Source", "Matrix 6 Source", "Matrix 7 Source", "Matrix 8 Source" };
    static const char* const depthNames[] { "Matrix 1 Depth", "Matrix 2 Depth", "Matrix 3 Depth", "Matrix 4 Depth", "Matrix 5 Depth", "Matrix 6 Depth", "Matrix 7 Depth", "Matrix 8 Depth" };
    static const char* const destNames[] { "Matrix 1 Dest", "Matrix 2 Dest", "Matrix 3 Dest", "Matrix 4 Dest", "Matrix 5 Dest", "Matrix 6 Dest", "Matrix 7 Dest", "Matrix 8 Dest" };
    // Row r fills positions 73 + 3r to 75 + 3r, so the last row, r = 7, takes 94, 95 and 96.
    for (int row = 0; row < 8; ++row)
    {
        // The push order source, depth, dest is itself part of the expectation, as positions are
        // compared. 27 items give indices 0 to 26, with 0 as the default.
        t.push_back (ch (srcIDs[row], srcNames[row], 27, 0));
        t.push_back (fl (depthIDs[row], depthNames[row], -1, 1, 0));
        t.push_back (ch (destIDs[row], destNames[row], 27, 0));
    }

    // Kept as a second list because the generated matrix rows must come between the two
    // hand-written parts.
    const std::vector<Expected> rest {
        fl ("lfo1_rate", "LFO 1 Rate", 0.02f, 10, 0.4f, 0.5f),               // 97
        fl ("lfo2_rate", "LFO 2 Rate", 0.02f, 10, 1.2f, 0.5f),
        ch ("lfo1_sync", "LFO 1 Sync", 8, 0),
        ch ("lfo2_sync", "LFO 2 Sync", 8, 0),
        fl ("mpe_press_amp", "MPE Pressure > Amp", 0, 1, 0.5f),
        fl ("mpe_press_cut", "MPE Pressure > Cutoff", 0, 2, 0.5f),
        fl ("mpe_timb_cut", "MPE Timbre > Cutoff", 0, 2, 0.7f),
        ch ("orbit_tonic", "Orbit Tonic", 10, 9),
        fl ("orbit_frame", "Orbit Frame", 0, 1, 1),
        fl ("orbit_law", "Orbit Law", 0, 4, 2),
        fl ("orbit_soften", "Orbit Soften", 0, 1, 0.25f),
        fl ("orbit_ecc", "Orbit Eccentricity", 0, 3, 1),
        bo ("orbit_fold", "Orbit Fold", false),
        fl ("orbit_sky", "Orbit Sky", 0, 1, 1),
        fl ("orbit_width", "Orbit Width", 0, 1, 1),
        fl ("orbit_lvl0", "Orbit Sun", 0, 1, 1),                             // 112
        fl ("orbit_lvl1", "Orbit Moon", 0, 1, 1),
        fl ("orbit_lvl2", "Orbit Mercury", 0, 1, 1),
        fl ("orbit_lvl3", "Orbit Venus", 0, 1, 1),
        fl ("orbit_lvl4", "Orbit Mars", 0, 1, 1),
        fl ("orbit_lvl5", "Orbit Jupiter", 0, 1, 1),
        fl ("orbit_lvl6", "Orbit Saturn", 0, 1, 1),
        fl ("orbit_lvl7", "Orbit Uranus", 0, 1, 1),
        fl ("orbit_lvl8", "Orbit Neptune", 0, 1, 1),
        bo ("const_on", "Constellation", false),                            // 121
        fl ("const_blend", "Constellation Blend", 0, 1, 0.25f),
        fl ("const_intensity", "Constellation Intensity", 0, 1, 0.5f),
        bo ("const_hold", "Constellation Hold", false),
        fl ("aux_tone", "Aux Tone", 200, 12000, 4500, 2000),
        ch ("dly_sync", "Delay Sync", 10, 0),
        ch ("pulse_sync", "Pulse Sync", 7, 0),
        ch ("rain_mode", "Rain Mode", 4, 1),
        fl ("rain_color", "Rain Color", 0, 1, 0.5f),
        fl ("rain_track", "Rain Color Track", 0, 1, 0.6f),
        fl ("rain_drive", "Rain Drive", 0, 1, 0.5f),
        bo ("dly_on", "Delay On", true),                                    // 132
        fl ("dly_time_l", "Delay Time L", 0.001f, 2, 0.35f, 0.3f),
        fl ("dly_time_r", "Delay Time R", 0.001f, 2, 0.5f, 0.3f),
        fl ("dly_feedback", "Delay Feedback", 0, 0.95f, 0.35f),
        fl ("dly_tone", "Delay Tone", 200, 12000, 4000, 2000),
        fl ("dly_mix", "Delay Mix", 0, 1, 0.22f),
        fl ("dly_cross", "Delay Cross", 0, 1, 0),
        fl ("dly_wow", "Delay Wow", 0, 1, 0.1f),
        bo ("rev_on", "Reverb On", true),                                   // 140
        fl ("rev_size", "Reverb Size", 0, 1, 0.5f),
        fl ("rev_predelay", "Reverb Predelay", 0.001f, 0.2f, 0.02f, 0.03f),
        fl ("rev_mix", "Reverb Mix", 0, 1, 0.2f),
        fl ("rev_tone", "Reverb Tone", 0, 1, 0.5f),
        fl ("astro_influence", "Sky Amount", 0, 2, 0.5f),
        bo ("astro_live", "Astro Live", true),
        fl ("synth_trim", "Trim", -24, 6, 0),
        fl ("master_gain", "Master Gain", -60, 6, -6),                      // 148
    };
    // 73 entries plus 24 matrix entries put the first of these at index 97; the 52 here bring the
    // total to 149, with master_gain last at 148.
    t.insert (t.end(), rest.begin(), rest.end());
    return t;
}

// GoogleTest constructs a new fixture for each TEST_F, so no test can see parameter values left
// behind by another.
class ParamLayout : public ::testing::Test
{
protected:
    ParamTestHost host;
};
} // namespace

// Needs no host, since only the string building is under test. The other tests and the table rely
// on these exact spellings.
TEST (ParamIDsTest, FormsOscillatorMatrixAndOrbitLevelIDs)
{
    // Oscillator and matrix indices count from 0 while the IDs count from 1, so index 0 gives osc1
    // and index 7 gives mtx8.
    EXPECT_EQ (ParamIDs::oscID (0, "wave"), "osc1_wave");
    EXPECT_EQ (ParamIDs::oscID (1, "fine"), "osc2_fine");
    EXPECT_EQ (ParamIDs::mtxID (0, "src"), "mtx1_src");
    EXPECT_EQ (ParamIDs::mtxID (7, "dest"), "mtx8_dest");
    // Orbit levels differ: the index goes into the ID unchanged, so 0 to 8 give orbit_lvl0 to
    // orbit_lvl8.
    EXPECT_EQ (ParamIDs::orbitLevelID (0), "orbit_lvl0");
    EXPECT_EQ (ParamIDs::orbitLevelID (8), "orbit_lvl8");
    // Any index still gives a string; the tree simply has no such parameter.
    EXPECT_EQ (ParamIDs::oscID (2, "wave"), "osc3_wave");
    EXPECT_EQ (ParamIDs::mtxID (11, "depth"), "mtx12_depth");
}

// Walks the registered parameters and the table side by side. EXPECT failures let the loop go on
// and report more mismatches, while an ASSERT failure ends the whole test at that parameter.
TEST_F (ParamLayout, EveryParameterInHostOrderWithItsKindRangeDefaultAndSkew)
{
    const auto expected = expectedParameters();
    // Must be fatal, together with the size check on params below: the loop runs to params.size()
    // and indexes expected without a bounds check.
    ASSERT_EQ ((int) expected.size(), Params::numParameters);

    const auto& params = host.getParameters();
    ASSERT_EQ (params.size(), Params::numParameters);
    // Asking only for direct subgroups is enough, because a deeper group would have to sit inside
    // one of them.
    EXPECT_TRUE (host.getParameterTree().getSubgroups (false).isEmpty()) << "the host must see one flat list";

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[(size_t) i];
        // Adds the index and ID to any failure message in this pass, as the checks below do not
        // name the parameter themselves.
        SCOPED_TRACE (juce::String (i) + " " + e.id);

        // The ID, version hint and range are reached through this base class. The cast also yields
        // null for a null entry, so the assertion covers both cases.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterIndex(), i);
        EXPECT_EQ (ranged->getParameterID(), juce::String (e.id));
        // 100 is the maximum length to return, well above the longest name in the table, so the
        // full name is compared.
        EXPECT_EQ (ranged->getName (100), juce::String (e.name));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());

        const auto& range = ranged->getNormalisableRange();
        // JUCE reports defaults normalised to 0..1, so the value goes back through the range to be
        // compared in real units.
        const float defaultValue = range.convertFrom0to1 (ranged->getDefaultValue());
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        // The round trip through a skewed range loses some float precision, so the tolerance grows
        // with the default: 0.11 for the cutoff's 1100, but never below 0.0001, which keeps a
        // default of 0 testable.
        EXPECT_NEAR (defaultValue, e.defaultValue, 1.0e-4f * std::max (1.0f, std::abs (e.defaultValue)));

        switch (e.kind)
        {
            case Kind::Float:
            {
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                // A step of 0 means the range does not snap to a grid.
                EXPECT_FLOAT_EQ (range.interval, e.step);
                EXPECT_FALSE (range.symmetricSkew);
                if (e.centre != 0.0f)
                {
                    // The centre is the value at the middle of the control's travel: for
                    // filt_cutoff, 1000 must map to 0.5 and 0.5 back to 1000. Checking both
                    // directions covers the skew without stating its exponent.
                    EXPECT_NEAR (range.convertTo0to1 (e.centre), 0.5f, 1.0e-5f);
                    EXPECT_NEAR (range.convertFrom0to1 (0.5f), e.centre, 1.0e-4f * e.centre);
                }
                else
                {
                    // An exponent of 1 leaves the proportion unchanged, which makes the range
                    // linear.
                    EXPECT_FLOAT_EQ (range.skew, 1.0f);
                }
                if (e.step > 0.0f)
                {
                    // Whole steps above start, whatever the normalised position.
                    const float v = ranged->convertFrom0to1 (0.37f);
                    // Goes through the parameter's conversion, which snaps, rather than the
                    // range's, which does not. For seq_bpm, 60 + 0.37 * 120 = 104.4 becomes 104.
                    // Comparing with round works only while start and step are whole numbers, as
                    // they are for the stepped entries in the table.
                    EXPECT_FLOAT_EQ (v, std::round (v));
                }
                break;
            }
            case Kind::Int:
                // The class matters even where the range looks alike: seq_root also moves in whole
                // steps but is expected to be a Float.
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr);
                break;
            case Kind::Bool:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case Kind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                EXPECT_EQ (choice->choices.size(), (int) e.end + 1);
                // Reads the current index, not the default, which works because the host is new
                // and nothing has set a value yet.
                EXPECT_EQ (choice->getIndex(), (int) e.defaultValue);
                break;
            }
        }
    }
}

// Checks samples rather than complete lists; the list lengths are covered by the layout test.
// Reordering items would keep the length but change what a stored index means.
TEST_F (ParamLayout, ChoiceItemsSitAtTheIndicesThatTheirReadersCompare)
{
    struct Item { const char* id; int index; const char* text; };
    const Item items[] {
        { "osc1_wave", 0, "Saw" }, { "osc1_wave", 3, "Sky" }, { "osc2_wave", 4, "Helio" }, { "osc2_wave", 5, "Orbit" },
        { "filt_type", 3, "Low 24" },
        { "voice_mode", 1, "Mono" },
        { "chord_mode", 0, "Off" }, { "chord_mode", 4, "Maj 7" }, { "chord_mode", 7, "Sky" },
        { "pulse_target", 3, "Tone" },
        { "engine_mode", 0, "Synth" }, { "engine_mode", 1, "Drums" },
        { "seq_scale", 0, "Minor Pent" }, { "seq_scale", 5, "Phrygian" }, { "seq_scale", 6, "Chromatic" },
        { "rev_mode", 0, "Plate" }, { "rev_mode", 1, "Cavity" },
        { "mtx1_src", 3, "Pulse" }, { "mtx1_src", 4, "Solar Wind" }, { "mtx4_src", 9, "F10.7" },
        { "mtx5_src", 13, "Harmony" }, { "mtx8_src", 25, "Rumble Hi" }, { "mtx8_src", 26, "Wheel" },
        { "mtx1_dest", 5, "Osc2 Fine" }, { "mtx2_dest", 15, "Delay Feedb" }, { "mtx8_dest", 26, "Aux Level" },
        { "lfo1_sync", 2, "1/8T" }, { "lfo2_sync", 7, "2/1" },
        { "orbit_tonic", 0, "Year" }, { "orbit_tonic", 8, "Neptune" }, { "orbit_tonic", 9, "Brightest" },
        { "dly_sync", 3, "1/16." }, { "dly_sync", 5, "1/4T" }, { "dly_sync", 6, "1/8." }, { "dly_sync", 9, "1/1" },
        { "pulse_sync", 0, "Free Hz" }, { "pulse_sync", 6, "2 bars" },
        { "rain_mode", 1, "Noise" }, { "rain_mode", 3, "Off" },
    };
    for (const auto& item : items)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter (item.id));
        // An unknown ID gives a null parameter, and a parameter of another kind fails the cast;
        // both stop here before the list is read.
        ASSERT_NE (choice, nullptr) << item.id;
        // StringArray returns an empty string for an index out of range, so a list that is too
        // short shows up as a text mismatch, not a crash.
        EXPECT_EQ (choice->choices[item.index], juce::String (item.text)) << item.id << " " << item.index;
    }

    // Every matrix row offers the same two lists.
    auto* first = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter ("mtx1_src"));
    auto* firstDest = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter ("mtx1_dest"));
    ASSERT_TRUE (first != nullptr && firstDest != nullptr);
    // Starts at 1 because slot 0, mtx1, is the reference. Together with the samples above, this
    // extends a text checked on one row, such as source 26 "Wheel" on mtx8, to all eight.
    for (int slot = 1; slot < 8; ++slot)
    {
        auto* src = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter (ParamIDs::mtxID (slot, "src")));
        auto* dest = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter (ParamIDs::mtxID (slot, "dest")));
        ASSERT_TRUE (src != nullptr && dest != nullptr);
        // Compares the texts and their order, not just the number of items.
        EXPECT_EQ (src->choices, first->choices);
        EXPECT_EQ (dest->choices, firstDest->choices);
    }
}

// Recomputes the curve independently in double precision, so the shape between the ends is tested
// and not only the centre point.
TEST_F (ParamLayout, SkewedRangesNormaliseByThePowerLaw)
{
    // v normalises to ((v - start) / (end - start)) ^ skew with skew = ln 0.5 / ln ((c - start) / (end - start)).
    auto* cutoff = host.apvts.getParameter ("filt_cutoff");
    ASSERT_NE (cutoff, nullptr);
    // With the centre at 1000, the proportion is 980 / 19980, about 0.049, and the exponent comes
    // to about 0.23. For 440 the expected position is then (420 / 19980) ^ 0.23, about 0.41; the
    // two ends give exactly 0 and 1.
    const double skew = std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0));
    for (const double v : { 20.0, 100.0, 440.0, 5000.0, 20000.0 })
        EXPECT_NEAR (cutoff->convertTo0to1 ((float) v), std::pow ((v - 20.0) / 19980.0, skew), 1.0e-5) << v;

    // The conversion clamps what lies outside the range.
    EXPECT_FLOAT_EQ (cutoff->convertTo0to1 (5.0f), 0.0f);
    // Without clamping, the formula would give about 1.10 for 30000, and for 5 it would raise a
    // negative number to a fractional power, which is not a number.
    EXPECT_FLOAT_EQ (cutoff->convertTo0to1 (30000.0f), 1.0f);
}
