/*
 * Turns the fields of a factory entry into calls on a sink, each with an ID looked up in the
 * parameter table and a float. The file keeps no state: the public functions walk fixed lists, so
 * the order in which a list is written is the order in which the sink sees it. Switches and
 * choices travel as their index cast to float. A few settings that an entry doesn't carry are sent
 * as constants, so that they don't keep what an earlier sound left.
 */
#include "params/FactoryPresetSettings.h"

#include "params/ParamTable.h"

namespace
{
using Sink = FactoryPresetSettings::Sink;
using namespace Param;

// A run of settings, in order.
void sendAll (const Sink& sink, std::initializer_list<std::pair<Index, float>> values)
{
    // The sink is called at once for each pair, so a later pair can rely on the earlier ones
    // having been delivered.
    for (const auto& [index, value] : values)
        sink (Param::id (index), value);
}

void orbit (const FactoryPreset& e, const Sink& sink)
{
    // This is the order of application, not of the table: fold goes second here, while its index
    // lies between those of ecc and sky.
    sendAll (sink, {
        { orbitTonic, (float) e.orbitTonic },
        { orbitFold, (float) e.orbitFold },
        { orbitFrame, e.orbitFrame },
        { orbitLaw, e.orbitLaw },
        { orbitSoften, e.orbitSoften },
        { orbitEcc, e.orbitEcc },
        { orbitSky, e.orbitSky },
        { orbitWidth, e.orbitWidth }
    });
    // The levels are a family of consecutive indices, so body 8 reaches orbitLvl8 and the last
    // element of the entry's nine-element array.
    for (int body = 0; body < numBodies; ++body)
        sink (Param::id (orbitLevel (body)), e.orbitLevel[body]);
}

// The six settings of both oscillators: one oscillator after the other, or field by field.
void oscillators (const FactoryPreset& e, bool interleaved, const Sink& sink)
{
    // The fields in the order of their parameters: wave, octave, semi, fine, level, pulse width.
    const auto value = [&e] (int osc, int field)
    {
        switch (field)
        {
            case 0:  return (float) (osc == 0 ? e.osc1Wave : e.osc2Wave);
            case 1:  return (float) (osc == 0 ? e.osc1Octave : e.osc2Octave);
            // Semi has no field in the entry. Sending 0 clears any offset set before the entry was
            // applied.
            case 2:  return 0.0f;
            // Only oscillator 2 carries a fine tuning; oscillator 1 goes back to 0 cents as the
            // reference.
            case 3:  return osc == 0 ? 0.0f : e.osc2Fine;
            case 4:  return osc == 0 ? e.osc1Level : e.osc2Level;
            default: return e.pulseWidth;
        }
    };
    // The distance between the two wave indices is the size of one oscillator's block, 6 here.
    constexpr int numFields = osc2Wave - osc1Wave;
    // Both orders make the same 12 calls. Interleaved, the outer loop runs over the fields:
    // osc1Wave, osc2Wave, osc1Octave and so on. Otherwise it runs over the oscillators, so all six
    // of the first precede osc2Wave.
    for (int outer = 0; outer < (interleaved ? numFields : numOscillators); ++outer)
        for (int inner = 0; inner < (interleaved ? numOscillators : numFields); ++inner)
        {
            const int osc = interleaved ? inner : outer;
            const int field = interleaved ? outer : inner;
            // Adding the field to the block's first index needs the enum order to match the switch
            // above: oscillator 1, field 3 gives 6 + 3 = 9, which is osc2Fine.
            sink (Param::id (Index (oscWave (osc) + field)), value (osc, field));
        }
}

// Filter, voice shaping, envelopes, drift, voice mode, chords and unison.
void voice (const FactoryPreset& e, const Sink& sink)
{
    sendAll (sink, {
        { filtType, (float) e.filterType },
        { filtCutoff, e.cutoff },
        { filtReso, e.resonance },
        { filtEnvAmt, e.filterEnvAmount },
        { filtDrive, e.filterDrive },
        { oscRing, e.ring },
        { oscNoise, e.noise },
        { oscSub, e.sub },
        { pitchEnvAmt, e.pitchEnvAmount },
        { aenvAttack, e.ampAttack },
        { aenvDecay, e.ampDecay },
        { aenvSustain, e.ampSustain },
        { aenvRelease, e.ampRelease },
        { fenvAttack, e.filterAttack },
        { fenvDecay, e.filterDecay },
        { fenvSustain, e.filterSustain },
        { fenvRelease, e.filterRelease },
        { driftRate, e.driftRate },
        { driftPitch, e.driftPitch },
        { driftCutoff, e.driftCutoff },
        { voiceMode, (float) e.voiceMode },
        { glideTime, e.glideTime },
        { chordMode, (float) e.chordMode },
        { chordStrum, e.chordStrum },
        { uniVoices, (float) e.unisonVoices },
        { uniDetune, e.unisonDetune },
        { uniSpread, e.unisonSpread }
    });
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
    // The predelay is the one constant in this run: 0.02 is also the table's default for it.
    sendAll (sink, {
        { dlyOn, (float) e.delayOn },
        { dlyTimeL, e.delayTimeL },
        { dlyTimeR, e.delayTimeR },
        { dlyFeedback, e.delayFeedback },
        { dlyTone, e.delayTone },
        { dlyMix, e.delayMix },
        { revOn, (float) e.reverbOn },
        { revSize, e.reverbSize },
        { revMix, e.reverbMix },
        { revPredelay, 0.02f },
        { engineMode, (float) e.engineMode },
        { drumLevel, e.drumLevel },
        { drumTune, e.drumTune },
        { drumDecay, e.drumDecay },
        { drumTone, e.drumTone },
        { drumKickPitch, e.kickPitch },
        { drumKickPunch, e.kickPunch },
        { drumKickClick, e.kickClick },
        { drumSnareBody, e.snareBody },
        { drumSnareSnap, e.snareSnap },
        { drumHatTone, e.hatTone },
        { drumDrive, e.drumDrive },
        { drumCrush, e.drumCrush },
        { drumWobble, e.drumWobble },
        { seqOn, (float) e.seqOn },
        { seqSwing, e.seqSwing },
        { seqBpm, e.seqBpm },
        { seqRoot, e.seqRoot }
    });
}

void FactoryPresetSettings::closing (const FactoryPreset& e, const Sink& sink)
{
    // LIVE off: the processor's listener stops the sky engine following the present.
    sendAll (sink, {
        { dlySync, 0.0f },
        { astroInfluence, e.skyInfluence },
        { astroLive, 0.0f },
        { synthTrim, e.synthTrim }
    });
}
