// Applying an entry of the factory bank: the whole entry (sound, effects, drums, sequencer,
// pattern, masks and sky), or only its synth voice and orbit oscillator.

#include "processor/PluginProcessor.h"

#include "params/FactoryPresets.h"
#include "params/ParamIDs.h"
#include "params/Params.h"
#include "params/FactoryPresetSettings.h"

#include <string_view>

namespace
{
using Sink = FactoryPresetSettings::Sink;

// A run of settings, in order.
void sendAll (const Sink& sink, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        sink (id, value);
}

void orbit (const FactoryPreset& e, const Sink& sink)
{
    sendAll (sink, {
        { "orbit_tonic", (float) e.orbitTonic },
        { "orbit_fold", (float) e.orbitFold },
        { "orbit_frame", e.orbitFrame },
        { "orbit_law", e.orbitLaw },
        { "orbit_soften", e.orbitSoften },
        { "orbit_ecc", e.orbitEcc },
        { "orbit_sky", e.orbitSky },
        { "orbit_width", e.orbitWidth }
    });
    for (int body = 0; body < 9; ++body)
        sink (ParamIDs::orbitLevelID (body), e.orbitLevel[body]);
}

// The six settings of both oscillators: one oscillator after the other, or field by field.
void oscillators (const FactoryPreset& e, bool interleaved, const Sink& sink)
{
    static constexpr const char* names[6] = { "wave", "octave", "semi", "fine", "level", "pw" };
    const auto value = [&e] (int osc, int field)
    {
        switch (field)
        {
            case 0:  return (float) (osc == 0 ? e.osc1Wave : e.osc2Wave);
            case 1:  return (float) (osc == 0 ? e.osc1Octave : e.osc2Octave);
            case 2:  return 0.0f;
            case 3:  return osc == 0 ? 0.0f : e.osc2Fine;
            case 4:  return osc == 0 ? e.osc1Level : e.osc2Level;
            default: return e.pulseWidth;
        }
    };
    for (int outer = 0; outer < (interleaved ? 6 : 2); ++outer)
        for (int inner = 0; inner < (interleaved ? 2 : 6); ++inner)
        {
            const int osc = interleaved ? inner : outer;
            const int field = interleaved ? outer : inner;
            sink (ParamIDs::oscID (osc, names[field]), value (osc, field));
        }
}

// Filter, voice shaping, envelopes, drift, voice mode, chords and unison.
void voice (const FactoryPreset& e, const Sink& sink)
{
    sendAll (sink, {
        { "filt_type", (float) e.filterType },
        { "filt_cutoff", e.cutoff },
        { "filt_reso", e.resonance },
        { "filt_env_amt", e.filterEnvAmount },
        { "filt_drive", e.filterDrive },
        { "osc_ring", e.ring },
        { "osc_noise", e.noise },
        { "osc_sub", e.sub },
        { "pitch_env_amt", e.pitchEnvAmount },
        { "aenv_attack", e.ampAttack },
        { "aenv_decay", e.ampDecay },
        { "aenv_sustain", e.ampSustain },
        { "aenv_release", e.ampRelease },
        { "fenv_attack", e.filterAttack },
        { "fenv_decay", e.filterDecay },
        { "fenv_sustain", e.filterSustain },
        { "fenv_release", e.filterRelease },
        { "drift_rate", e.driftRate },
        { "drift_pitch", e.driftPitch },
        { "drift_cutoff", e.driftCutoff },
        { "voice_mode", (float) e.voiceMode },
        { "glide_time", e.glideTime },
        { "chord_mode", (float) e.chordMode },
        { "chord_strum", e.chordStrum },
        { "uni_voices", (float) e.unisonVoices },
        { "uni_detune", e.unisonDetune },
        { "uni_spread", e.unisonSpread }
    });
}

const FactoryPreset* entryAt (int index)
{
    const auto& bank = getFactoryPresets();
    return juce::isPositiveAndBelow (index, (int) bank.size()) ? &bank[(size_t) index] : nullptr;
}

// The sink of the loaders: the parameter tree. The bank names only parameters of the tree (a
// test walks every entry); an ID it does not hold is skipped.
Sink treeSink (juce::AudioProcessorValueTreeState& apvts)
{
    return [&apvts] (const juce::String& id, float value)
    {
        const bool known = Params::setPlainValue (apvts, id, value);
        jassertquiet (known);
    };
}

// A pattern row's digit: a level "1".."9" (of 9), or a note "1".."9", "A".."O" (10..24).
int digitValue (char c, bool letters)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (letters && c >= 'A' && c <= 'O')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void FactoryPresetSettings::sound (const FactoryPreset& e, bool interleavedOscillators, const Sink& sink)
{
    orbit (e, sink);
    oscillators (e, interleavedOscillators, sink);
    voice (e, sink);
}

void FactoryPresetSettings::effectsDrumsAndSequencer (const FactoryPreset& e, const Sink& sink)
{
    sendAll (sink, {
        { "dly_on", (float) e.delayOn },
        { "dly_time_l", e.delayTimeL },
        { "dly_time_r", e.delayTimeR },
        { "dly_feedback", e.delayFeedback },
        { "dly_tone", e.delayTone },
        { "dly_mix", e.delayMix },
        { "rev_on", (float) e.reverbOn },
        { "rev_size", e.reverbSize },
        { "rev_mix", e.reverbMix },
        { "rev_predelay", 0.02f },
        { "engine_mode", (float) e.engineMode },
        { "drum_level", e.drumLevel },
        { "drum_tune", e.drumTune },
        { "drum_decay", e.drumDecay },
        { "drum_tone", e.drumTone },
        { "drum_kick_pitch", e.kickPitch },
        { "drum_kick_punch", e.kickPunch },
        { "drum_kick_click", e.kickClick },
        { "drum_snare_body", e.snareBody },
        { "drum_snare_snap", e.snareSnap },
        { "drum_hat_tone", e.hatTone },
        { "drum_drive", e.drumDrive },
        { "drum_crush", e.drumCrush },
        { "drum_wobble", e.drumWobble },
        { "seq_on", (float) e.seqOn },
        { "seq_swing", e.seqSwing },
        { "seq_bpm", e.seqBpm },
        { "seq_root", e.seqRoot }
    });
}

void FactoryPresetSettings::closing (const FactoryPreset& e, const Sink& sink)
{
    // LIVE off: the processor's listener stops the sky engine following the present.
    sendAll (sink, {
        { "dly_sync", 0.0f },
        { "astro_influence", e.skyInfluence },
        { "astro_live", 0.0f },
        { "synth_trim", e.synthTrim }
    });
}

void MorvanelProcessor::loadFactoryPreset (int index)
{
    undoManager.clearUndoHistory();
    const auto* entry = entryAt (index);
    if (entry == nullptr)
        return;
    const auto& e = *entry;

    const auto toTree = treeSink (apvts);
    FactoryPresetSettings::sound (e, false, toTree);
    FactoryPresetSettings::effectsDrumsAndSequencer (e, toTree);

    // The pattern: every slot emptied, then the entry's rows into the edit slot (slot A after the
    // clear). Each stored hit or note is persisted on its own, one undoable step each.
    clearSeqAll();
    if (e.pattern != nullptr)
    {
        const auto editSlot = [this] { return juce::jlimit (0, 3, seqSlot.load()); };
        const std::string_view text (e.pattern);
        size_t rowStart = 0;
        for (int row = 0; row < 9 && rowStart <= text.size(); ++row)
        {
            const auto rowEnd = std::min (text.find ('/', rowStart), text.size());
            const auto cells = text.substr (rowStart, rowEnd - rowStart);
            for (int step = 0; step < 16 && step < (int) cells.size(); ++step)
            {
                const int n = digitValue (cells[(size_t) step], row == 8);
                if (row < 8 && n >= 1)
                {
                    seqLevel[editSlot()][row][step].store (std::min (1.0f, (float) n / 9.0f));
                    persistSeqState();
                }
                else if (row == 8 && n > 0)
                {
                    seqNote[editSlot()][step].store ((float) std::min (24, n));
                    persistSeqState();
                }
            }
            rowStart = rowEnd + 1;
        }
    }

    FactoryPresetSettings::closing (e, toTree);

    setSkyLockMask (0);
    setSkyFeedMask (31);

    for (auto& offset : astroEngine.bodyOffsetDeg)
        offset.store (0.0);
    astroEngine.rerenderGeometry();

    astroEngine.setLocation (e.latitude, e.longitude, juce::String (e.place != nullptr ? e.place : ""), false);
    if (e.skyTimeUtcMs != 0)
    {
        astroEngine.setSkyTime (e.skyTimeUtcMs);
    }
    else
    {
        astroEngine.atPresent.store (true);
        astroEngine.resampleRequested.store (true);
        astroEngine.wake();
    }
}

void MorvanelProcessor::loadFactorySound (int index)
{
    const auto* entry = entryAt (index);
    if (entry == nullptr)
        return;

    FactoryPresetSettings::sound (*entry, true, treeSink (apvts));
}
