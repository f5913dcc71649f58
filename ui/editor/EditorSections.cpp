// The editor's fourteen parameter sections: their items in layout order, the live values that
// make knobs draw where the sound really is, the conditions under which a control has an audible
// effect (the section dims it otherwise), the ring weights of the orrery view, and WORLD MIX's
// two buttons, AUX... and STRIKE.

#include "ui/editor/PluginEditor.h"

#include "common/UserFolders.h"
#include "params/ParamIDs.h"

#include <cmath>
#include <limits>

namespace
{
using Condition = std::function<bool()>;
using LiveValue = std::function<float()>;
using Tree = juce::AudioProcessorValueTreeState;

// Conditions read the parameter's current value in its own units (floats their value, choices
// their index, switches 0 or 1) through the pointer looked up once here; the processor outlives
// its editor. A missing ID gives a condition that is always true.
Condition valueTest (Tree& tree, const juce::String& id, std::function<bool (float)> test)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    if (value == nullptr)
        return [] { return true; };
    return [value, test = std::move (test)] { return test (value->load (std::memory_order_relaxed)); };
}

Condition isOn (Tree& t, const juce::String& id)
{
    return valueTest (t, id, [] (float v) { return v > 0.5f; });
}

// A value of magnitude 0.0001 or less counts as zero.
Condition isNonZero (Tree& t, const juce::String& id)
{
    return valueTest (t, id, [] (float v) { return std::abs (v) > 0.0001f; });
}

Condition choiceIs (Tree& t, const juce::String& id, int n)
{
    return valueTest (t, id, [n] (float v) { return (int) v == n; });
}

Condition choiceIsNot (Tree& t, const juce::String& id, int n)
{
    return valueTest (t, id, [n] (float v) { return (int) v != n; });
}

// False for NaN.
Condition isBelow (Tree& t, const juce::String& id, float x)
{
    return valueTest (t, id, [x] (float v) { return v < x; });
}

Condition allOf (Condition a, Condition b)
{
    return [a = std::move (a), b = std::move (b)] { return a() && b(); };
}

Condition anyOf (Condition a, Condition b)
{
    return [a = std::move (a), b = std::move (b)] { return a() || b(); };
}

using Snapshot = MorvanelProcessor::DisplaySnapshot;

// One value of the newest display snapshot, where the audio thread last had it, modulation
// included. NaN (no arc) until the first block has been rendered, and whenever no untorn copy
// could be taken.
LiveValue liveValue (MorvanelProcessor& processor, float (*pick) (const Snapshot&))
{
    return [&processor, pick]
    {
        Snapshot snapshot;
        if (processor.processedBlocks.load (std::memory_order_relaxed) == 0 || ! processor.readDisplaySnapshot (snapshot))
            return std::numeric_limits<float>::quiet_NaN();
        return pick (snapshot);
    };
}
} // namespace

void MorvanelEditor::fillSections()
{
    auto& t = processorRef.apvts;
    auto& p = processorRef;

    const auto filterEnvActive = anyOf (isNonZero (t, "filt_env_amt"), isNonZero (t, "pitch_env_amt"));
    const auto delayActive = allOf (isOn (t, "dly_on"), isNonZero (t, "dly_mix"));
    const auto reverbActive = allOf (isOn (t, "rev_on"), isNonZero (t, "rev_mix"));

    // The two oscillators run the same steps; only oscillator 2 shows its fine tune and level as
    // the sound has them, oscillator 1 has noise and sub, oscillator 2 the ring modulator.
    for (int osc = 0; osc < 2; ++osc)
    {
        auto& section = osc == 0 ? osc1Section : osc2Section;
        const auto id = [osc] (const char* name) { return ParamIDs::oscID (osc, name); };
        const auto oscAudible = isNonZero (t, id ("level"));

        section.addCombo (id ("wave"), "Wave", 1.7f);
        section.addKnob (id ("octave"), "Octave", {}, 1.0f, oscAudible);
        section.addKnob (id ("semi"), "Semi", {}, 1.0f, oscAudible);
        section.addKnob (id ("fine"), "Fine",
                         osc == 1 ? liveValue (p, [] (const Snapshot& s) { return s.synth.osc2.fine; }) : LiveValue(),
                         1.0f, oscAudible);
        section.addKnob (id ("pw"), "PW",
                         osc == 0 ? liveValue (p, [] (const Snapshot& s) { return s.synth.osc1.pw; })
                                  : liveValue (p, [] (const Snapshot& s) { return s.synth.osc2.pw; }),
                         1.0f, allOf (oscAudible, choiceIs (t, id ("wave"), 2)));
        if (osc == 0)
        {
            section.addKnob ("osc_noise", "Noise");
            section.addKnob ("osc_sub", "Sub");
        }
        else
        {
            section.addKnob ("osc_ring", "Ring", {}, 1.0f, allOf (isNonZero (t, "osc1_level"), isNonZero (t, "osc2_level")));
        }
        section.addKnob (id ("level"), "Level",
                         osc == 1 ? liveValue (p, [] (const Snapshot& s) { return s.synth.osc2.level; }) : LiveValue());
    }

    filterSection.addCombo ("filt_type", "Type", 1.7f);
    filterSection.addKnob ("filt_cutoff", "Cutoff", liveValue (p, [] (const Snapshot& s) { return s.synth.cutoff; }));
    filterSection.addKnob ("filt_reso", "Reso", liveValue (p, [] (const Snapshot& s) { return s.synth.resonance; }));
    filterSection.addKnob ("filt_env_amt", "Sweep", liveValue (p, [] (const Snapshot& s) { return s.synth.envAmount; }));
    filterSection.addKnob ("filt_keytrack", "Keytrk");
    filterSection.addKnob ("filt_drive", "Drive");
    filterSection.addKnob ("filt_vel_amt", "Vel");

    ampEnvSection.addKnob ("aenv_attack", "Attack");
    ampEnvSection.addKnob ("aenv_decay", "Decay", {}, 1.0f, isBelow (t, "aenv_sustain", 0.999f));
    ampEnvSection.addKnob ("aenv_sustain", "Sustain");
    ampEnvSection.addKnob ("aenv_release", "Release");
    ampEnvSection.addKnob ("amp_dyn", "Dyn");

    const auto unisonActive = valueTest (t, "uni_voices", [] (float v) { return v > 1.5f; });
    unisonSection.addKnob ("uni_voices", "Voices");
    unisonSection.addKnob ("uni_detune", "Detune", {}, 1.0f, unisonActive);
    unisonSection.addKnob ("uni_spread", "Spread", {}, 1.0f, unisonActive);

    filterEnvSection.addKnob ("fenv_attack", "Attack", {}, 1.0f, filterEnvActive);
    filterEnvSection.addKnob ("fenv_decay", "Decay", {}, 1.0f, allOf (filterEnvActive, isBelow (t, "fenv_sustain", 0.999f)));
    filterEnvSection.addKnob ("fenv_sustain", "Sustain", {}, 1.0f, filterEnvActive);
    filterEnvSection.addKnob ("fenv_release", "Release", {}, 1.0f, filterEnvActive);
    filterEnvSection.addKnob ("pitch_env_amt", "Pitch");

    driftVoiceSection.addKnob ("drift_rate", "Rate", {}, 1.0f, anyOf (isNonZero (t, "drift_pitch"), isNonZero (t, "drift_cutoff")));
    driftVoiceSection.addKnob ("drift_pitch", "Pitch", liveValue (p, [] (const Snapshot& s) { return s.synth.driftPitch; }));
    driftVoiceSection.addKnob ("drift_cutoff", "Cutoff", liveValue (p, [] (const Snapshot& s) { return s.synth.driftCutoff; }));
    driftVoiceSection.addCombo ("voice_mode", "Mode", 1.7f);
    driftVoiceSection.addKnob ("glide_time", "Glide", {}, 1.0f, choiceIs (t, "voice_mode", 1));
    driftVoiceSection.addKnob ("bend_range", "Bend");
    driftVoiceSection.addCombo ("chord_mode", "Chord", 1.7f);
    driftVoiceSection.addKnob ("chord_strum", "Strum", {}, 1.0f, choiceIsNot (t, "chord_mode", 0));

    // The knobs that carry the most of the sound get a larger share of their ring.
    filterSection.setRadialWeight ({ "filt_cutoff", "filt_reso" }, 1.35f);
    ampEnvSection.setRadialWeight ({ "aenv_attack", "aenv_release" }, 1.35f);
    unisonSection.setRadialWeight ({ "uni_detune" }, 1.35f);
    osc1Section.setRadialWeight ({ "osc1_level" }, 1.35f);
    osc2Section.setRadialWeight ({ "osc2_level" }, 1.35f);

    constellationSection.setStacked (true);
    constellationSection.setComponentID ("constellation-controls");
    const auto constellationOn = isOn (t, "const_on");
    constellationSection.addToggle ("const_on", "On");
    constellationSection.addKnob ("const_blend", "Blend", {}, 1.6f, constellationOn);
    constellationSection.addKnob ("const_intensity", "Intensity", {}, 1.6f, constellationOn);
    constellationSection.addToggle ("const_hold", "Hold");

    pulseSection.setStacked (true);
    pulseSection.addKnob ("pulse_rate", "Rate Hz", {}, 2.6f, allOf (isNonZero (t, "pulse_depth"), choiceIs (t, "pulse_sync", 0)));
    pulseSection.addCombo ("pulse_sync", "Sync to tempo", 1.0f);
    pulseSection.addCombo ("pulse_target", "What it moves", 1.0f);

    worldMixSection.addVSlider ("pulse_depth", "PULSE");
    worldMixSection.addVSlider ("rain_level", "RAIN");
    worldMixSection.addVSlider ("storm_level", "STORM");
    worldMixSection.addVSlider ("quake_level", "QUAKE");
    worldMixSection.addVSlider ("aux_level", "AUX");
    worldMixSection.addKnob ("aux_tone", "Aux Tone", {}, 1.0f, isNonZero (t, "aux_level"));
    worldMixSection.addButton ("AUX...", [this] { chooseAuxTexture(); }, {}, 0.8f);
    worldMixSection.addButton ("STRIKE", [this] { strikeLightning(); }, "strike", 1.35f);

    const auto freeDelay = allOf (delayActive, choiceIs (t, "dly_sync", 0));
    delaySection.addToggle ("dly_on", "On");
    delaySection.addCombo ("dly_sync", "Sync", 1.7f);
    delaySection.addKnob ("dly_time_l", "Time L", liveValue (p, [] (const Snapshot& s) { return s.fx.delayTimeL; }), 1.0f, freeDelay);
    delaySection.addKnob ("dly_time_r", "Time R", liveValue (p, [] (const Snapshot& s) { return s.fx.delayTimeR; }), 1.0f, freeDelay);
    delaySection.addKnob ("dly_feedback", "Feedback", liveValue (p, [] (const Snapshot& s) { return s.fx.delayFeedback; }), 1.0f, delayActive);
    delaySection.addKnob ("dly_tone", "Tone", {}, 1.0f, delayActive);
    delaySection.addKnob ("dly_mix", "Mix", liveValue (p, [] (const Snapshot& s) { return s.fx.delayMix; }), 1.0f, isOn (t, "dly_on"));
    delaySection.addKnob ("dly_cross", "Cross", {}, 1.0f, delayActive);
    delaySection.addKnob ("dly_wow", "Wow", {}, 1.0f, delayActive);

    drumsSection.addKnob ("drum_level", "Level");
    drumsSection.addKnob ("drum_tune", "Tune");
    drumsSection.addKnob ("drum_decay", "Decay");
    drumsSection.addKnob ("drum_tone", "Tone");

    reverbMasterSection.addToggle ("rev_on", "On");
    reverbMasterSection.addCombo ("rev_mode", "Mode", 1.7f);
    reverbMasterSection.addKnob ("rev_size", "Size", liveValue (p, [] (const Snapshot& s) { return s.fx.reverbSize; }), 1.0f, reverbActive);
    reverbMasterSection.addKnob ("rev_predelay", "Predly", {}, 1.0f, reverbActive);
    reverbMasterSection.addKnob ("rev_tone", "Tone", {}, 1.0f, reverbActive);
    reverbMasterSection.addKnob ("rev_mix", "Mix", liveValue (p, [] (const Snapshot& s) { return s.fx.reverbMix; }), 1.0f, isOn (t, "rev_on"));
    reverbMasterSection.addKnob ("synth_trim", "Trim");
    reverbMasterSection.addKnob ("master_gain", "Master");
    reverbMasterSection.addToggle ("ceiling_on", "Ceil");

    orbitSection.setComponentID ("orbit-controls");
    orbitSection.addCombo ("orbit_tonic", "Tonic", 2.1f);
    orbitSection.addKnob ("orbit_frame", "Frame");
    orbitSection.addKnob ("orbit_law", "Law");
    orbitSection.addKnob ("orbit_soften", "Soften");
    orbitSection.addKnob ("orbit_ecc", "Eccentric");
    orbitSection.addToggle ("orbit_fold", "Fold");
    orbitSection.addKnob ("orbit_sky", "Sky");
    orbitSection.addKnob ("orbit_width", "Width");
}

//==============================================================================================
void MorvanelEditor::chooseAuxTexture()
{
    fileChooser = std::make_unique<juce::FileChooser> (
        "Load an aux texture (Voyager plasma waves, whale song, static...)",
        UserFolders::location (juce::File::userDocumentsDirectory), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { loadAuxTextureFrom (chooser.getResult()); });
}

void MorvanelEditor::loadAuxTextureFrom (const juce::File& file)
{
    // Cancelled, or nothing that could be a file: nothing to say.
    if (file == juce::File() || ! file.existsAsFile())
        return;

    // A file refused, or loaded only in part, has its own sentence; a clean load invites to listen.
    const bool loaded = processorRef.loadAuxTexture (file);
    if (! loaded || processorRef.auxTextureStatus.isNotEmpty())
        showSkyStatus (processorRef.auxTextureStatus);
    else
        showSkyStatus ("aux texture: " + processorRef.auxTextureName + " (raise the AUX fader to hear it)");
}

void MorvanelEditor::strikeLightning()
{
    auto& random = juce::Random::getSystemRandom();
    const float distanceKm = 0.8f + 2.6f * random.nextFloat();
    const float strength = 0.85f + 0.15f * random.nextFloat();

    // The editor is the slots' only writer: the values first, the pending flag last, so the audio
    // thread never takes a half-written request.
    for (auto& slot : processorRef.strikeRequests)
    {
        if (slot.pending.load())
            continue;
        slot.distanceKm.store (distanceKm);
        slot.strength.store (strength);
        slot.azimuthDeg.store ((float) random.nextInt (360));
        slot.pending.store (true);
        break;
    }

    showSkyStatus ("lightning " + juce::String (distanceKm, 1) + " km off - the crack, then the roll");
}
