// Bank entries 71 to 77: the Orbit oscillator alone (oscillator 2 silent), each tuned to a body
// or an alignment.

#include "params/FactoryBankBuilder.h"

namespace FactoryBank
{
namespace
{
// Every "ORBITS" entry plays the Orbit wave on oscillator 1 and silences oscillator 2.
FactoryPreset& appendOrbit (Bank& bank, const char* name)
{
    // The new entry is already in the bank here, so the caller's later writes through the returned
    // reference refine these shared settings or override them.
    auto& e = append (bank, name, "ORBITS");
    // Wave 5 is the Orbit wave. It is the zero osc2Level that silences oscillator 2, not its wave
    // number, so raising that level in an entry would make it sound.
    e.osc1Wave = 5; e.osc2Wave = 1; e.osc1Level = 0.85f; e.osc2Level = 0.0f;
    e.unisonVoices = 1;
    return e;
}
} // namespace

// Builds seven presets on top of appendOrbit. Each block shapes filter, envelopes and space, then
// sets the orbit fields; all but entry 72 end with setSky. The order of the blocks is the order in
// the bank.
void addOrbits (Bank& bank)
{
    {   // 71
        auto& e = appendOrbit (bank, "Rose of Venus");
        e.sub = 0.15f;
        e.cutoff = 2400.0f; e.resonance = 0.8f; e.filterEnvAmount = 0.2f;
        e.ampAttack = 0.9f; e.ampDecay = 0.6f; e.ampSustain = 0.85f; e.ampRelease = 2.8f;
        // The filter opens over 1.8 s, twice the amp attack, so the note goes on brightening after
        // it has reached full level.
        e.filterAttack = 1.8f; e.filterSustain = 0.7f; e.filterRelease = 2.0f;
        e.driftPitch = 3.0f;
        e.delayMix = 0.12f; e.reverbSize = 0.8f; e.reverbMix = 0.38f;
        // Trim follows the envelope: the entries that sustain at 0.85 or more sit between -9.4 and
        // -10.6, the ones that die away near -4. Revisit it when changing sustain or the orbit
        // levels.
        e.synthTrim = -9.4f;
        e.orbitTonic = 3; e.orbitLaw = 2.5f; e.orbitSoften = 0.3f;
        // Index 3 is skipped on purpose of the pattern: it equals orbitTonic, and that level keeps
        // its default. Entries 74 to 77 do the same with their own tonic, so a new tonic means
        // reworking this list.
        e.orbitLevel[0] = 0.0f; e.orbitLevel[1] = 0.15f; e.orbitLevel[2] = 0.35f; e.orbitLevel[4] = 0.5f;
        e.orbitLevel[5] = 0.25f; e.orbitLevel[6] = 0.25f; e.orbitLevel[7] = 0.2f; e.orbitLevel[8] = 0.2f;
        // West longitudes are negative, as are southern latitudes in entry 74.
        setSky (e, 1338946200000LL, 21.3069, -157.8583, "Honolulu, US");
    }
    {   // 72
        auto& e = appendOrbit (bank, "Music of the Spheres");
        e.cutoff = 1800.0f; e.resonance = 0.7f; e.filterEnvAmount = 0.15f;
        e.ampAttack = 1.4f; e.ampDecay = 1.0f; e.ampSustain = 0.9f; e.ampRelease = 3.5f;
        e.filterAttack = 2.5f; e.filterSustain = 0.8f; e.filterRelease = 3.0f;
        e.delayMix = 0.1f; e.reverbSize = 0.9f; e.reverbMix = 0.45f;
        e.synthTrim = -9.5f;
        // Tonic and levels are left at their defaults here, so this entry follows any change to
        // them; it is also the one that sets orbitFold.
        e.orbitFold = 1; e.orbitSoften = 0.45f;
    }
    {   // 73
        auto& e = appendOrbit (bank, "Great Conjunction");
        e.cutoff = 3200.0f; e.resonance = 0.8f; e.filterEnvAmount = 0.3f;
        e.ampAttack = 0.004f; e.ampDecay = 1.6f; e.ampSustain = 0.35f; e.ampRelease = 1.8f;
        e.filterDecay = 1.2f; e.filterSustain = 0.3f; e.filterRelease = 1.5f;
        e.delayMix = 0.18f; e.reverbSize = 0.7f; e.reverbMix = 0.3f;
        e.synthTrim = -4.3f;
        e.orbitTonic = 0; e.orbitFrame = 0.0f; e.orbitLaw = 1.0f; e.orbitSoften = 0.1f; e.orbitSky = 0.5f;
        // Levels 5 and 6 are left out and keep their defaults, so they sound with index 0 while
        // the other six are muted.
        e.orbitLevel[0] = 0.8f; e.orbitLevel[1] = 0.0f; e.orbitLevel[2] = 0.0f; e.orbitLevel[3] = 0.0f;
        e.orbitLevel[4] = 0.0f; e.orbitLevel[7] = 0.0f; e.orbitLevel[8] = 0.0f;
        setSky (e, 1608574800000LL, 51.4779, 0.0, "Greenwich, GB");
    }
    {   // 74
        auto& e = appendOrbit (bank, "Opposition of Mars");
        e.osc1Octave = -1;
        e.filterDrive = 0.3f; e.sub = 0.3f;
        e.cutoff = 700.0f; e.resonance = 2.2f; e.filterEnvAmount = 0.5f;
        e.ampAttack = 0.003f; e.ampDecay = 0.3f; e.ampRelease = 0.2f;
        e.filterDecay = 0.35f; e.filterSustain = 0.25f;
        // The glide of 0.06 s goes with this voice mode; the other Orbit entries set neither.
        e.voiceMode = 1; e.glideTime = 0.06f;
        e.delayMix = 0.0f; e.reverbMix = 0.08f;
        // The one positive trim of the group, so extra level or drive added here has less headroom
        // than elsewhere.
        e.synthTrim = 5.1f;
        e.orbitTonic = 4; e.orbitLaw = 4.0f; e.orbitSoften = 0.12f; e.orbitEcc = 2.0f; e.orbitSky = 0.6f;
        e.orbitLevel[0] = 0.0f; e.orbitLevel[1] = 0.0f; e.orbitLevel[2] = 0.0f; e.orbitLevel[3] = 0.2f;
        e.orbitLevel[5] = 0.3f; e.orbitLevel[6] = 0.0f; e.orbitLevel[7] = 0.0f; e.orbitLevel[8] = 0.0f;
        setSky (e, 1061977860000LL, -33.8688, 151.2093, "Sydney, AU");
    }
    {   // 75
        auto& e = appendOrbit (bank, "Mercury Glass");
        e.cutoff = 1500.0f; e.filterEnvAmount = 0.55f;
        e.ampAttack = 0.002f; e.ampDecay = 0.9f; e.ampSustain = 0.0f; e.ampRelease = 0.9f;
        // Both envelopes fall to zero, but the filter gets there in 0.5 s against 0.9 for the
        // level, so the tone dulls before it fades.
        e.filterDecay = 0.5f; e.filterSustain = 0.0f; e.filterRelease = 0.6f;
        e.delayMix = 0.2f; e.reverbSize = 0.6f; e.reverbMix = 0.28f;
        e.synthTrim = -4.0f;
        e.orbitTonic = 2; e.orbitLaw = 3.0f; e.orbitSoften = 0.2f; e.orbitSky = 0.4f;
        e.orbitLevel[0] = 0.0f; e.orbitLevel[1] = 0.45f; e.orbitLevel[3] = 0.3f; e.orbitLevel[4] = 0.0f;
        e.orbitLevel[5] = 0.0f; e.orbitLevel[6] = 0.0f; e.orbitLevel[7] = 0.0f; e.orbitLevel[8] = 0.0f;
        setSky (e, 1573485600000LL, 40.7128, -74.006, "New York, US");
    }
    {   // 76
        auto& e = appendOrbit (bank, "Year Bell");
        e.cutoff = 5200.0f; e.resonance = 0.7f; e.filterEnvAmount = 0.1f;
        // Zero sustain lets a held note ring out like a struck bell, and the equal release gives a
        // key let go early the same long fade.
        e.ampAttack = 0.002f; e.ampDecay = 2.4f; e.ampSustain = 0.0f; e.ampRelease = 2.4f;
        e.filterDecay = 1.5f; e.filterSustain = 0.2f; e.filterRelease = 2.0f;
        e.delayMix = 0.1f; e.reverbSize = 0.85f; e.reverbMix = 0.4f;
        e.synthTrim = -4.1f;
        e.orbitTonic = 0; e.orbitFrame = 0.0f; e.orbitLaw = 1.5f; e.orbitSoften = 0.35f; e.orbitSky = 0.5f;
        e.orbitLevel[1] = 0.2f; e.orbitLevel[2] = 0.45f; e.orbitLevel[3] = 0.6f; e.orbitLevel[4] = 0.5f;
        e.orbitLevel[5] = 0.0f; e.orbitLevel[6] = 0.0f; e.orbitLevel[7] = 0.0f; e.orbitLevel[8] = 0.0f;
        setSky (e, 242312160000LL, 28.3922, -80.6077, "Cape Canaveral, US");
    }
    {   // 77
        auto& e = appendOrbit (bank, "Neptune Found");
        e.osc1Octave = -1;
        e.cutoff = 900.0f; e.resonance = 0.8f; e.filterEnvAmount = 0.1f;
        e.ampAttack = 2.5f; e.ampDecay = 1.0f; e.ampSustain = 1.0f; e.ampRelease = 5.0f;
        e.filterAttack = 4.0f; e.filterSustain = 0.8f; e.filterRelease = 4.0f;
        e.delayMix = 0.1f; e.reverbSize = 0.95f; e.reverbMix = 0.5f;
        e.synthTrim = -10.6f;
        e.orbitTonic = 8; e.orbitLaw = 1.0f; e.orbitSoften = 0.2f; e.orbitSky = 0.3f;
        // Everything below index 5 is muted, then the levels climb 0.3, 0.5, 0.8 towards the tonic
        // at index 8, which keeps its default.
        e.orbitLevel[0] = 0.0f; e.orbitLevel[1] = 0.0f; e.orbitLevel[2] = 0.0f; e.orbitLevel[3] = 0.0f;
        e.orbitLevel[4] = 0.0f; e.orbitLevel[5] = 0.3f; e.orbitLevel[6] = 0.5f; e.orbitLevel[7] = 0.8f;
        // The time is negative, so it must stay in a signed 64-bit type all the way.
        setSky (e, -3890077200000LL, 52.52, 13.405, "Berlin, DE");
    }
}
} // namespace FactoryBank
