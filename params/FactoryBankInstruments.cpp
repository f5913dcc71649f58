// Bank entries 0 to 22: pads, keys, basses, drones and textures (with the first omen, "Sunquake").

#include "params/FactoryBankBuilder.h"

namespace FactoryBank
{
// Fills the bank with 23 playable presets, one scoped block each. A block calls append with a name
// and category, then overwrites fields of the entry it gets back. Fields left alone keep the
// template's values, so a change to the template alters these sounds too. Most blocks end with
// setSky, which ties the preset to a moment and place; entries 0, 19 and 22 leave that out. The
// block numbers follow the order of the append calls, so a block inserted midway shifts the
// numbers after it.
void addInstruments (Bank& bank)
{
    {   // 0: the reference pad, two Sky waves under a slow filter swell.
        // The reference matters: with plain auto the assignments below would change a local copy
        // and leave the bank entry at its template values. The braces end e before the next append
        // call, so no block writes through an earlier entry's reference.
        auto& e = append (bank, "Solar Corona", "PADS");
        // Wave codes as this bank uses them: 1 is sine, 2 pulse, 3 Sky and 4 Helio. An oscillator
        // whose wave is not set plays the template's saw.
        e.osc1Wave = 3; e.osc2Wave = 3; e.osc2Octave = -1;
        e.filterDrive = 0.1f; e.noise = 0.04f; e.sub = 0.24f;
        e.cutoff = 900.0f; e.filterEnvAmount = 0.25f;
        e.ampAttack = 0.8f; e.ampSustain = 0.9f; e.ampRelease = 2.5f;
        // The filter attack outlasts the amp attack, 1.5 against 0.8 seconds, so the tone keeps
        // brightening for 0.7 seconds after the note has reached full level.
        e.filterAttack = 1.5f; e.filterSustain = 0.7f;
        e.unisonVoices = 5; e.unisonDetune = 14.0f; e.unisonSpread = 0.9f;
        e.delayMix = 0.15f; e.reverbSize = 0.8f; e.reverbMix = 0.4f;
        // The trim evens out loudness between presets, so recheck it after changing levels, drive,
        // unison or sustain. No setSky follows, so this pad carries no moment or place of its own.
        e.synthTrim = -9.2f;
    }
    {   // 1
        // The category comes from this string, not from the position: this omen sits at index 1
        // between two pads.
        auto& e = append (bank, "Sunquake", "OMENS & ANOMALIES");
        e.osc1Wave = 4; e.osc2Wave = 3; e.osc2Octave = -1; e.osc1Level = 0.85f; e.osc2Level = 0.25f;
        e.filterDrive = 0.16f; e.sub = 0.18f;
        e.cutoff = 2600.0f; e.resonance = 1.2f; e.filterEnvAmount = 0.15f;
        e.ampAttack = 0.12f; e.ampDecay = 0.3f; e.ampSustain = 0.75f; e.ampRelease = 2.2f;
        e.driftRate = 0.3f; e.driftPitch = 3.0f; e.driftCutoff = 0.15f;
        // The one preset here that sets a chord. The strum staggers the chord's notes instead of
        // starting them together.
        e.chordMode = 7; e.chordStrum = 0.045f;
        // With a single unison voice there is nothing to detune or spread, so those two fields are
        // left unset.
        e.unisonVoices = 1;
        e.pulseDepth = 0.15f;
        // Feedback of 0.42 scales each repeat by that factor, so successive echoes fall to about
        // 0.42, 0.18 and 0.07. Values near 1 would hardly die away.
        e.delayTimeL = 0.42f; e.delayTimeR = 0.58f; e.delayFeedback = 0.42f; e.delayTone = 3200.0f; e.delayMix = 0.28f;
        e.reverbSize = 0.72f; e.reverbMix = 0.32f;
        e.synthTrim = -7.7f;
        // The arguments are the moment in Unix milliseconds, latitude, longitude and a label.
        // North and east are positive, so -16.63 lies west of Greenwich. The moment is far beyond
        // 32 bits, hence the LL literal.
        setSky (e, 1067975100000LL, 28.29, -16.63, "Tenerife, ES");
    }
    {   // 2: a geomagnetic storm: Sky under a detuned Helio octave, drifting, the pulse on the tone.
        auto& e = append (bank, "Reykjavik Aurora Storm", "PADS");
        e.osc1Wave = 3; e.osc2Wave = 4; e.osc2Octave = 1; e.osc2Fine = 9.0f; e.osc2Level = 0.35f;
        e.filterDrive = 0.08f; e.noise = 0.06f; e.sub = 0.12f;
        e.cutoff = 1600.0f; e.resonance = 1.6f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 1.2f; e.ampSustain = 0.9f; e.ampRelease = 3.5f;
        e.filterAttack = 2.2f; e.filterSustain = 0.65f;
        e.driftRate = 0.9f; e.driftPitch = 10.0f; e.driftCutoff = 0.9f;
        e.unisonVoices = 5; e.unisonDetune = 18.0f; e.unisonSpread = 1.0f;
        // The target codes used here are 1 for pitch, 2 for amplitude and 3 for tone; left unset,
        // the pulse works the filter. At 0.6 Hz one cycle takes about 1.7 seconds.
        e.pulseRate = 0.6f; e.pulseDepth = 0.4f; e.pulseTarget = 3; e.stormLevel = 1.4f;
        e.delayTimeL = 0.45f; e.delayTimeR = 0.62f; e.delayMix = 0.2f;
        e.reverbSize = 0.88f; e.reverbMix = 0.42f;
        e.skyInfluence = 1.2f;
        e.synthTrim = -10.4f;
        setSky (e, 1715378400000LL, 64.15, -21.94, "Reykjavik, IS");
    }
    {   // 3: still and clear: Sky with a soft sine an octave up, long echoes.
        auto& e = append (bank, "Full Moon Over Kyoto", "PADS");
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Fine = 3.0f; e.osc2Level = 0.3f;
        e.filterDrive = 0.05f; e.sub = 0.1f;
        e.cutoff = 1200.0f; e.resonance = 0.7f; e.filterEnvAmount = 0.2f;
        e.ampAttack = 0.6f; e.ampDecay = 0.8f; e.ampSustain = 0.85f; e.ampRelease = 3.0f;
        e.filterAttack = 1.0f; e.filterSustain = 0.75f;
        e.driftPitch = 4.0f;
        e.unisonVoices = 4; e.unisonDetune = 8.0f; e.unisonSpread = 0.8f;
        // The two delay times stand at 2 to 3, so the sides interlock: three left steps of 0.5 and
        // two right steps of 0.75 both come to 1.5.
        e.delayTimeL = 0.5f; e.delayTimeR = 0.75f; e.delayFeedback = 0.4f; e.delayTone = 2800.0f; e.delayMix = 0.2f;
        e.reverbSize = 0.85f; e.reverbMix = 0.38f;
        e.skyInfluence = 0.7f;
        e.synthTrim = -8.1f;
        setSky (e, 1767452400000LL, 35.01, 135.77, "Kyoto, JP");
    }
    {   // 4: old stone at midwinter: low Sky over a saw, warm and slow, a little weather.
        auto& e = append (bank, "Stonehenge Solstice", "PADS");
        // osc2Wave is left out on purpose of the sound: the second oscillator is the template's
        // saw, an octave above the lowered Sky.
        e.osc1Wave = 3; e.osc1Octave = -1; e.osc2Fine = 4.0f; e.osc2Level = 0.45f;
        e.filterDrive = 0.14f; e.noise = 0.05f; e.sub = 0.3f;
        e.cutoff = 700.0f; e.resonance = 1.1f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 1.6f; e.ampSustain = 0.95f; e.ampRelease = 4.0f;
        e.filterAttack = 2.5f; e.filterSustain = 0.6f;
        e.driftRate = 0.2f; e.driftPitch = 8.0f; e.driftCutoff = 0.5f;
        e.unisonVoices = 5; e.unisonDetune = 16.0f; e.unisonSpread = 0.85f;
        e.rainLevel = 0.8f;
        e.delayMix = 0.12f; e.reverbSize = 0.92f; e.reverbMix = 0.45f;
        e.skyInfluence = 0.8f;
        e.synthTrim = -11.3f;
        setSky (e, 1797847200000LL, 51.18, -1.83, "Stonehenge, GB");
    }
    {   // 5: pressure and dark water: two octaves down, closed filter, a slow swell on the cutoff.
        auto& e = append (bank, "Mariana Deep", "PADS");
        // Both oscillators are lowered, by one and two octaves, so they stay one octave apart
        // while the whole sound moves down.
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Level = 0.55f;
        e.filterDrive = 0.12f; e.noise = 0.08f; e.sub = 0.35f;
        e.cutoff = 420.0f; e.resonance = 1.8f; e.filterEnvAmount = 0.18f;
        // At a sustain of 1.0 the amp envelope has nowhere to decay to, so ampDecay would have no
        // effect. The other presets with full sustain leave it unset as well.
        e.ampAttack = 2.2f; e.ampSustain = 1.0f; e.ampRelease = 4.5f;
        e.filterAttack = 3.0f; e.filterSustain = 0.8f; e.filterRelease = 3.0f;
        e.driftRate = 0.15f; e.driftPitch = 5.0f; e.driftCutoff = 0.7f;
        e.unisonVoices = 4; e.unisonDetune = 10.0f;
        // No pulseTarget is set, which keeps the pulse on the cutoff. At 0.3 Hz each swell lasts
        // about 3.3 seconds.
        e.pulseRate = 0.3f; e.pulseDepth = 0.35f;
        e.delayTone = 1500.0f; e.delayMix = 0.14f;
        e.reverbSize = 0.95f; e.reverbMix = 0.48f;
        e.synthTrim = -12.4f;
        setSky (e, 1772373600000LL, 11.35, 142.2, "Mariana Trench");
    }
    {   // 6: the reference keys, Sky over a narrow pulse.
        auto& e = append (bank, "Harvest Keys", "KEYS");
        // There is one pulseWidth per preset, and it shapes whichever oscillator uses wave 2, here
        // the second. Moving further below 0.5 makes the pulse thinner.
        e.osc1Wave = 3; e.osc2Wave = 2; e.osc2Level = 0.4f; e.pulseWidth = 0.3f;
        e.filterDrive = 0.18f; e.sub = 0.16f;
        e.cutoff = 2200.0f; e.filterEnvAmount = 0.45f;
        e.ampAttack = 0.003f; e.ampDecay = 0.35f; e.ampSustain = 0.45f; e.ampRelease = 0.5f;
        e.filterDecay = 0.4f; e.filterSustain = 0.2f;
        e.unisonVoices = 2; e.unisonDetune = 7.0f;
        e.delayMix = 0.18f; e.reverbMix = 0.22f;
        e.synthTrim = -4.0f;
        setSky (e, 1759793400000LL, 44.98, -93.27, "Minneapolis, US");
    }
    {   // 7: a tine piano in the rain: sine with a thin pulse an octave up and a touch of ring.
        auto& e = append (bank, "Tokyo Rain Keys", "KEYS");
        e.osc1Wave = 1; e.osc2Wave = 2; e.osc2Octave = 1; e.osc2Level = 0.3f; e.pulseWidth = 0.18f;
        e.filterDrive = 0.12f; e.ring = 0.1f; e.sub = 0.12f;
        e.cutoff = 2800.0f; e.resonance = 1.1f;
        e.ampAttack = 0.002f; e.ampDecay = 0.9f; e.ampSustain = 0.3f; e.ampRelease = 0.8f;
        // The filter decay of 0.6 ends before the amp decay of 0.9, so a held note first loses its
        // brightness and then goes on fading in level.
        e.filterDecay = 0.6f; e.filterSustain = 0.25f;
        e.unisonVoices = 2; e.unisonDetune = 5.0f;
        e.rainLevel = 1.4f;
        e.delayTimeL = 0.3f; e.delayTimeR = 0.45f; e.delayTone = 3500.0f; e.delayMix = 0.24f;
        e.reverbSize = 0.6f; e.reverbMix = 0.26f;
        e.synthTrim = -3.6f;
        setSky (e, 1749978000000LL, 35.68, 139.69, "Tokyo, JP");
    }
    {   // 8: glassy light on water: bright Sky and sine, a long bell-like decay.
        auto& e = append (bank, "Venice Dawn", "KEYS");
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Fine = 4.0f; e.osc2Level = 0.35f;
        e.filterDrive = 0.08f; e.sub = 0.1f;
        e.cutoff = 3200.0f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 0.004f; e.ampDecay = 1.1f; e.ampSustain = 0.35f; e.ampRelease = 1.2f;
        e.filterDecay = 0.8f; e.filterSustain = 0.3f;
        e.driftPitch = 4.0f;
        e.unisonVoices = 2; e.unisonDetune = 6.0f; e.unisonSpread = 0.85f;
        e.delayTimeL = 0.4f; e.delayTimeR = 0.6f; e.delayFeedback = 0.4f; e.delayMix = 0.2f;
        e.reverbSize = 0.65f; e.reverbMix = 0.3f;
        e.skyInfluence = 0.6f;
        e.synthTrim = -4.8f;
        setSky (e, 1775969100000LL, 45.44, 12.32, "Venice, IT");
    }
    {   // 9: the reference bass, mono and dry.
        auto& e = append (bank, "Tectonic Mono", "BASS");
        e.osc2Wave = 2; e.osc1Octave = -2; e.osc2Octave = -1; e.pulseWidth = 0.35f;
        e.filterDrive = 0.45f; e.sub = 0.15f; e.pitchEnvAmount = -3.0f;
        e.cutoff = 350.0f; e.resonance = 2.5f; e.filterEnvAmount = 0.55f;
        e.ampAttack = 0.002f; e.ampDecay = 0.2f; e.ampSustain = 0.9f; e.ampRelease = 0.12f;
        // With a filter sustain of 0.0 the envelope's push is gone after the 0.18 second decay,
        // and the cutoff rests at 350 Hz while the amp still holds at 0.9. Raising the sustain
        // would turn the pluck into a steadily brighter tone.
        e.filterDecay = 0.18f; e.filterSustain = 0.0f;
        // Voice mode 1 is mono, and the glide slides the pitch from one note to the next.
        e.voiceMode = 1; e.glideTime = 0.08f;
        e.unisonVoices = 1;
        e.quakeLevel = 1.5f;
        // The delay is switched off outright, so no delay times or mix are given; a small amount
        // of reverb remains.
        e.delayOn = 0; e.reverbMix = 0.08f;
        // The three basses are the only entries with a positive trim; all the others are turned
        // down.
        e.synthTrim = 4.5f;
        setSky (e, 1785585600000LL, 38.3, 142.37, "Tohoku coast, JP");
    }
    {   // 10: molten and ringing: two saws an octave down with ring modulation, hard drive.
        auto& e = append (bank, "Ring of Fire", "BASS");
        e.osc1Octave = -1; e.osc2Octave = -1; e.osc2Fine = 10.0f; e.osc2Level = 0.6f;
        // Ring modulation yields sums and differences of the two inputs. With both saws in the
        // same octave, the fundamentals give a tone about an octave up and a very slow beat, which
        // osc2Fine sets.
        e.filterDrive = 0.6f; e.ring = 0.25f; e.sub = 0.3f; e.pitchEnvAmount = -2.0f;
        e.cutoff = 500.0f; e.resonance = 3.2f; e.filterEnvAmount = 0.6f;
        e.ampAttack = 0.002f; e.ampDecay = 0.25f; e.ampSustain = 0.85f; e.ampRelease = 0.15f;
        e.filterDecay = 0.25f; e.filterSustain = 0.1f;
        e.voiceMode = 1; e.glideTime = 0.1f;
        e.unisonVoices = 2; e.unisonDetune = 8.0f;
        e.quakeLevel = 1.4f;
        e.delayOn = 0; e.reverbSize = 0.4f; e.reverbMix = 0.07f;
        e.synthTrim = 3.2f;
        setSky (e, 1781492400000LL, -8.65, 115.22, "Bali, ID");
    }
    {   // 11: the loudest growl: a narrow pulse two octaves down, resonant and driven, the pulse
        // working the filter at the Schumann rate.
        auto& e = append (bank, "Perihelion Growl", "BASS");
        e.osc1Wave = 2; e.osc1Octave = -2; e.osc2Octave = -1; e.osc2Fine = 14.0f; e.osc2Level = 0.55f; e.pulseWidth = 0.22f;
        e.filterDrive = 0.7f; e.sub = 0.2f; e.pitchEnvAmount = -4.0f;
        e.cutoff = 280.0f; e.resonance = 4.5f; e.filterEnvAmount = 0.7f;
        e.ampAttack = 0.002f; e.ampDecay = 0.3f; e.ampSustain = 0.95f; e.ampRelease = 0.1f;
        e.filterDecay = 0.22f; e.filterSustain = 0.05f;
        e.voiceMode = 1; e.glideTime = 0.12f;
        e.unisonVoices = 1;
        // Neither pulseRate nor pulseTarget is set: the Schumann rate and the filter target both
        // come from the template, so changing either there changes this growl.
        e.pulseDepth = 0.3f;
        e.delayOn = 0; e.reverbMix = 0.05f;
        e.synthTrim = 5.6f;
        // This moment is 7,200,000 ms, or two hours, after the one in entry 3, so the two skies
        // differ mainly by place.
        setSky (e, 1767459600000LL, -33.87, 151.21, "Sydney, AU");
    }
    {   // 12: the reference drone, the sky at full influence.
        auto& e = append (bank, "Carrington Event", "DRONES");
        e.osc1Wave = 3; e.osc2Wave = 3; e.osc2Octave = -1; e.osc2Fine = 12.0f;
        e.filterDrive = 0.22f; e.noise = 0.1f; e.sub = 0.2f;
        e.cutoff = 1100.0f;
        e.ampAttack = 2.5f; e.ampSustain = 1.0f; e.ampRelease = 5.0f;
        e.driftPitch = 18.0f; e.driftCutoff = 0.8f;
        e.unisonVoices = 7; e.unisonDetune = 22.0f; e.unisonSpread = 1.0f;
        e.pulseDepth = 0.6f;
        e.reverbSize = 0.95f; e.reverbMix = 0.45f;
        // 2.0 is full influence; the other presets that set this field use 0.6 to 1.6.
        e.skyInfluence = 2.0f;
        e.synthTrim = -13.2f;
        // The moment is negative because it lies before the Unix epoch, so the type must be
        // signed. Longitude 0.0 is a real position on the prime meridian, not a missing value.
        setSky (e, -3481790400000LL, 51.48, 0.0, "Greenwich, GB");
    }
    {   // 13: the blast over the taiga: a falling pitch into a wide, noisy roar, quakes at full.
        auto& e = append (bank, "Tunguska Morning", "DRONES");
        e.osc1Wave = 3; e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Fine = 9.0f; e.osc2Level = 0.6f;
        e.filterDrive = 0.4f; e.noise = 0.2f; e.sub = 0.32f; e.pitchEnvAmount = -5.0f;
        e.cutoff = 650.0f; e.resonance = 1.4f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.01f; e.ampSustain = 1.0f; e.ampRelease = 5.0f;
        // After the near-instant amp attack, the filter falls for 2.5 seconds from its full 0.5
        // push to 0.5 x 0.3 = 0.15, so the roar darkens while its level holds.
        e.filterDecay = 2.5f; e.filterSustain = 0.3f;
        e.driftPitch = 12.0f; e.driftCutoff = 0.6f;
        e.unisonVoices = 6; e.unisonDetune = 20.0f; e.unisonSpread = 1.0f;
        e.quakeLevel = 2.0f;
        e.reverbSize = 0.95f; e.reverbMix = 0.44f;
        e.skyInfluence = 1.4f;
        e.synthTrim = -13.8f;
        setSky (e, -1940975160000LL, 60.89, 101.9, "Tunguska, RU");
    }
    {   // 14: engines lighting: a low roar whose filter opens over six seconds.
        auto& e = append (bank, "Apollo 11 Launch", "DRONES");
        e.osc2Wave = 3; e.osc1Octave = -1; e.osc2Octave = -1; e.osc2Fine = 18.0f; e.osc2Level = 0.55f;
        e.filterDrive = 0.35f; e.noise = 0.28f; e.sub = 0.3f; e.pitchEnvAmount = -7.0f;
        e.cutoff = 800.0f; e.filterEnvAmount = 0.45f;
        e.ampAttack = 3.0f; e.ampSustain = 1.0f; e.ampRelease = 4.0f;
        // The amp attack is 3 seconds, so the level is full halfway through this 6 second opening
        // and the second half is heard as brightness alone.
        e.filterAttack = 6.0f; e.filterSustain = 0.9f; e.filterRelease = 3.0f;
        e.driftRate = 0.8f; e.driftPitch = 10.0f; e.driftCutoff = 0.5f;
        e.unisonVoices = 6; e.unisonDetune = 18.0f; e.unisonSpread = 1.0f;
        e.quakeLevel = 1.5f;
        e.reverbSize = 0.88f; e.reverbMix = 0.36f;
        e.skyInfluence = 1.2f;
        e.synthTrim = -12.6f;
        setSky (e, -14552880000LL, 28.6, -80.6, "Cape Canaveral, US");
    }
    {   // 15: the hush of totality: sine and Sky under a dark filter, a slow tone pulse, the
        // world sounds held down.
        auto& e = append (bank, "Eclipse Totality", "DRONES");
        e.osc1Wave = 1; e.osc2Wave = 3; e.osc2Octave = 1; e.osc2Fine = 5.0f; e.osc2Level = 0.35f;
        e.filterDrive = 0.1f; e.noise = 0.06f; e.sub = 0.25f;
        e.cutoff = 750.0f; e.resonance = 1.6f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 3.5f; e.ampSustain = 1.0f; e.ampRelease = 6.0f;
        e.filterAttack = 5.0f; e.filterSustain = 0.7f; e.filterRelease = 4.0f;
        e.driftRate = 0.2f; e.driftPitch = 8.0f; e.driftCutoff = 0.9f;
        e.unisonVoices = 5; e.unisonDetune = 14.0f; e.unisonSpread = 1.0f;
        // At 0.5 Hz the tone pulse takes two seconds per cycle.
        e.pulseRate = 0.5f; e.pulseDepth = 0.5f; e.pulseTarget = 3; e.rainLevel = 0.3f;
        e.reverbSize = 0.97f; e.reverbMix = 0.5f;
        e.skyInfluence = 1.6f;
        e.synthTrim = -11.9f;
        setSky (e, 1503339960000LL, 36.97, -87.66, "Hopkinsville, US");
    }
    {   // 16: polar night: thin, high and resonant, seven wide voices, a wind on the storm level.
        auto& e = append (bank, "Deep Arctic Winter", "DRONES");
        e.osc1Wave = 3; e.osc2Wave = 1; e.osc2Octave = 1; e.osc2Fine = 8.0f; e.osc2Level = 0.3f;
        e.filterDrive = 0.05f; e.noise = 0.16f; e.sub = 0.08f;
        // The only negative filter envelope here: it closes the filter instead of opening it. The
        // push reaches -0.2 after the 4 second attack, then eases to -0.2 x 0.5 = -0.1 at sustain.
        e.cutoff = 2200.0f; e.resonance = 2.6f; e.filterEnvAmount = -0.2f;
        e.ampAttack = 4.0f; e.ampSustain = 1.0f; e.ampRelease = 6.0f;
        e.filterAttack = 4.0f; e.filterSustain = 0.5f;
        e.driftRate = 0.1f; e.driftPitch = 10.0f; e.driftCutoff = 1.2f;
        e.unisonVoices = 7; e.unisonDetune = 26.0f; e.unisonSpread = 1.0f;
        e.stormLevel = 1.6f;
        e.reverbSize = 0.98f; e.reverbMix = 0.5f;
        e.skyInfluence = 1.5f;
        e.synthTrim = -14.2f;
        setSky (e, 1768478400000LL, 78.22, 15.63, "Svalbard, NO");
    }
    {   // 17: a supercell: noise through a resonant, fast-drifting filter; rain and storm high.
        auto& e = append (bank, "Storm Chaser", "TEXTURES");
        e.osc2Wave = 3; e.osc2Octave = -1; e.osc2Level = 0.4f;
        e.filterDrive = 0.3f; e.noise = 0.45f; e.sub = 0.15f;
        // The highest resonance in this bank section. It picks a pitched band out of the noise,
        // and the cutoff drift below moves that band about.
        e.cutoff = 1200.0f; e.resonance = 5.0f; e.filterEnvAmount = 0.4f;
        e.ampAttack = 1.0f; e.ampSustain = 1.0f; e.ampRelease = 3.0f;
        e.filterAttack = 2.0f; e.filterSustain = 0.6f;
        e.driftRate = 1.5f; e.driftPitch = 8.0f; e.driftCutoff = 1.5f;
        e.unisonVoices = 4; e.unisonDetune = 20.0f;
        e.pulseDepth = 0.55f; e.rainLevel = 1.5f; e.stormLevel = 2.0f;
        e.delayTimeL = 0.25f; e.delayTimeR = 0.4f; e.delayFeedback = 0.45f; e.delayMix = 0.2f;
        e.reverbSize = 0.8f; e.reverbMix = 0.3f;
        e.skyInfluence = 1.3f;
        e.synthTrim = -11.2f;
        setSky (e, 1747778400000LL, 35.22, -97.44, "Norman, Oklahoma, US");
    }
    {   // 18: temple bells in the monsoon: Helio resonators with a sine, ringing, heavy rain.
        auto& e = append (bank, "Monsoon Temple", "TEXTURES");
        // Lowering only the Helio leaves the sine an octave above it.
        e.osc1Wave = 4; e.osc2Wave = 1; e.osc1Octave = -1; e.osc2Level = 0.4f;
        e.filterDrive = 0.1f; e.ring = 0.12f; e.noise = 0.05f; e.sub = 0.18f;
        e.cutoff = 1700.0f; e.resonance = 1.3f; e.filterEnvAmount = 0.25f;
        e.ampAttack = 0.5f; e.ampDecay = 1.5f; e.ampSustain = 0.7f; e.ampRelease = 3.5f;
        e.driftPitch = 3.0f;
        e.unisonVoices = 2; e.unisonDetune = 6.0f;
        e.rainLevel = 1.8f;
        e.delayTimeL = 0.48f; e.delayTimeR = 0.64f; e.delayTone = 2600.0f; e.delayMix = 0.18f;
        e.reverbSize = 0.85f; e.reverbMix = 0.4f;
        e.synthTrim = -9.7f;
        setSky (e, 1752561000000LL, 19.08, 72.88, "Mumbai, IN");
    }
    {   // 19: the reference texture: two sines, the pulse deep on the tone.
        auto& e = append (bank, "Schumann Meditation", "TEXTURES");
        e.osc1Wave = 1; e.osc2Wave = 1; e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Level = 0.6f;
        e.sub = 0.2f;
        e.cutoff = 900.0f;
        e.ampAttack = 2.0f; e.ampSustain = 1.0f; e.ampRelease = 5.0f;
        e.driftPitch = 2.0f;
        // One voice keeps the sines free of unison beating, so the pulse is the main movement.
        e.unisonVoices = 1;
        e.pulseDepth = 0.85f; e.pulseTarget = 3;
        e.delayOn = 0; e.reverbSize = 0.9f; e.reverbMix = 0.4f;
        // The lowest trim of these presets.
        e.synthTrim = -16.7f;
    }
    {   // 20: a needle on a drum: a thin pulse trembling in pitch at 12 Hz, quakes loud.
        auto& e = append (bank, "Seismograph", "TEXTURES");
        e.osc1Wave = 2; e.osc2Wave = 1; e.osc1Octave = -1; e.osc2Octave = -2; e.osc2Level = 0.45f; e.pulseWidth = 0.12f;
        e.filterDrive = 0.3f; e.noise = 0.08f; e.sub = 0.22f;
        e.cutoff = 1000.0f; e.resonance = 3.0f; e.filterEnvAmount = 0.2f;
        e.ampAttack = 0.3f; e.ampSustain = 1.0f; e.ampRelease = 2.0f;
        e.driftRate = 2.5f; e.driftPitch = 4.0f; e.driftCutoff = 1.0f;
        e.unisonVoices = 1;
        // 12 Hz gives a cycle of about 83 ms, quick enough to be heard as a tremble in pitch, not
        // a slow bend.
        e.pulseRate = 12.0f; e.pulseDepth = 0.5f; e.pulseTarget = 1; e.quakeLevel = 1.9f;
        e.delayTimeL = 0.18f; e.delayTimeR = 0.27f; e.delayFeedback = 0.3f; e.delayMix = 0.15f;
        e.reverbSize = 0.6f; e.reverbMix = 0.25f;
        e.skyInfluence = 1.0f;
        e.synthTrim = -6.9f;
        setSky (e, 1785542400000LL, -33.45, -70.67, "Santiago, CL");
    }
    {   // 21: rain on tin: short noisy plucks, the pulse patters on the amplitude, rain at full.
        auto& e = append (bank, "Tin Roof Rain", "TEXTURES");
        e.osc1Wave = 1; e.osc2Wave = 2; e.osc2Octave = 1; e.osc2Level = 0.25f; e.pulseWidth = 0.15f;
        e.filterDrive = 0.1f; e.noise = 0.3f; e.sub = 0.06f;
        e.cutoff = 4200.0f; e.resonance = 1.8f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.002f; e.ampDecay = 0.18f; e.ampSustain = 0.15f; e.ampRelease = 0.6f;
        e.filterDecay = 0.15f; e.filterSustain = 0.1f;
        e.unisonVoices = 1;
        // At 9 Hz a cycle lasts about 111 ms, so the 0.18 second amp decay holds roughly one and a
        // half patters before the level settles at 0.15.
        e.pulseRate = 9.0f; e.pulseDepth = 0.4f; e.pulseTarget = 2; e.rainLevel = 2.0f;
        e.delayTimeL = 0.12f; e.delayTimeR = 0.19f; e.delayFeedback = 0.3f; e.delayTone = 6500.0f; e.delayMix = 0.2f;
        e.reverbSize = 0.45f; e.reverbMix = 0.22f;
        e.synthTrim = -5.9f;
        setSky (e, 1757692800000LL, 3.14, 101.69, "Kuala Lumpur, MY");
    }
    {   // 22: whatever the sky says right now: a neutral Sky pad at high influence, every world
        // sound a little forward; the filter stays at the template's 1400 Hz.
        auto& e = append (bank, "Now, Here", "TEXTURES");
        e.osc1Wave = 3; e.osc2Wave = 3; e.osc2Octave = -1;
        e.filterDrive = 0.12f; e.noise = 0.04f; e.sub = 0.2f;
        // The only block that sets no cutoff, so a new template cutoff would change this preset
        // directly.
        e.filterEnvAmount = 0.3f;
        e.ampAttack = 1.2f; e.ampSustain = 0.95f; e.ampRelease = 3.0f;
        e.filterAttack = 1.5f; e.filterSustain = 0.6f;
        e.driftPitch = 5.0f; e.driftCutoff = 0.6f;
        e.unisonVoices = 4; e.unisonDetune = 14.0f; e.unisonSpread = 0.9f;
        e.rainLevel = 1.0f; e.quakeLevel = 1.2f;
        e.delayMix = 0.16f; e.reverbSize = 0.82f; e.reverbMix = 0.38f;
        e.skyInfluence = 1.6f;
        // Leaving out setSky is what this preset depends on: a fixed moment and place here would
        // tie it to one sky.
        e.synthTrim = -10.1f;
    }
}
} // namespace FactoryBank
