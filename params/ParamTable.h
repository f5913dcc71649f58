#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Every host parameter of the instrument, declared once. An index names a parameter in code; its
// row in the table holds the ID, the name and how it behaves. The layout
// (Params::createParameterLayout), the handles the audio thread reads (ParamPointers) and the
// factory-preset appliers (FactoryPresetSettings) all read this table, so an ID is typed in one
// place. The order is the host's parameter order and the IDs are the keys of automation and of
// the saved state: neither may change.
namespace Param
{
enum Index : int
{
    // The two oscillators.
    osc1Wave, osc1Octave, osc1Semi, osc1Fine, osc1Level, osc1Pw,
    osc2Wave, osc2Octave, osc2Semi, osc2Fine, osc2Level, osc2Pw,

    // The voice.
    oscRing, oscNoise, oscSub, pitchEnvAmt,
    filtType, filtCutoff, filtReso, filtDrive, filtEnvAmt, filtKeytrack, filtVelAmt, ampDyn,
    fenvAttack, fenvDecay, fenvSustain, fenvRelease,
    aenvAttack, aenvDecay, aenvSustain, aenvRelease,
    driftRate, driftPitch, driftCutoff, voiceMode, glideTime, chordMode, chordStrum,
    uniVoices, uniDetune, uniSpread, pulseRate, pulseDepth, pulseTarget,

    // The world, the drums and the sequencer.
    rainLevel, quakeLevel, stormLevel, engineMode,
    drumLevel, drumTune, drumDecay, drumTone, drumKickPitch, drumKickPunch, drumKickClick,
    drumSnareBody, drumSnareSnap, drumHatTone, drumDrive, drumCrush, drumWobble, drumWidth, drumSend,
    seqOn, seqSwing, seqBpm, seqRoot, seqScale, auxLevel, revMode, bendRange, ceilingOn,

    // The modulation matrix, row by row.
    mtx1Src, mtx1Depth, mtx1Dest, mtx2Src, mtx2Depth, mtx2Dest, mtx3Src, mtx3Depth, mtx3Dest,
    mtx4Src, mtx4Depth, mtx4Dest, mtx5Src, mtx5Depth, mtx5Dest, mtx6Src, mtx6Depth, mtx6Dest,
    mtx7Src, mtx7Depth, mtx7Dest, mtx8Src, mtx8Depth, mtx8Dest,

    // The modulators and the Orbit oscillator.
    lfo1Rate, lfo2Rate, lfo1Sync, lfo2Sync, mpePressAmp, mpePressCut, mpeTimbCut,
    orbitTonic, orbitFrame, orbitLaw, orbitSoften, orbitEcc, orbitFold, orbitSky, orbitWidth,
    orbitLvl0, orbitLvl1, orbitLvl2, orbitLvl3, orbitLvl4, orbitLvl5, orbitLvl6, orbitLvl7, orbitLvl8,

    // The constellation, the aux texture, sync, rain colour, the effects and the outputs.
    constOn, constBlend, constIntensity, constHold, auxTone, dlySync, pulseSync,
    rainMode, rainColor, rainTrack, rainDrive,
    dlyOn, dlyTimeL, dlyTimeR, dlyFeedback, dlyTone, dlyMix, dlyCross, dlyWow,
    revOn, revSize, revPredelay, revMix, revTone,
    astroInfluence, astroLive, synthTrim, masterGain,

    count
};

// The members of a family: oscillator 0 or 1, matrix row 0..7, body 0 (the Sun) .. 8 (Neptune).
constexpr Index oscWave (int osc) noexcept { return Index (osc1Wave + 6 * osc); }
constexpr Index oscOctave (int osc) noexcept { return Index (osc1Octave + 6 * osc); }
constexpr Index oscSemi (int osc) noexcept { return Index (osc1Semi + 6 * osc); }
constexpr Index oscFine (int osc) noexcept { return Index (osc1Fine + 6 * osc); }
constexpr Index oscLevel (int osc) noexcept { return Index (osc1Level + 6 * osc); }
constexpr Index oscPw (int osc) noexcept { return Index (osc1Pw + 6 * osc); }
constexpr Index mtxSrc (int row) noexcept { return Index (mtx1Src + 3 * row); }
constexpr Index mtxDepth (int row) noexcept { return Index (mtx1Depth + 3 * row); }
constexpr Index mtxDest (int row) noexcept { return Index (mtx1Dest + 3 * row); }
constexpr Index orbitLevel (int body) noexcept { return Index (orbitLvl0 + body); }

inline constexpr int numOscillators = 2;
inline constexpr int numMatrixRows = 8;
inline constexpr int numBodies = 9;

enum class Kind
{
    real,      // a float in a range, continuous or stepped
    integer,   // an int from the range's start to its end
    toggle,    // off or on
    choice     // one of the choices, by index
};

struct Row
{
    Index index;
    juce::String id;
    juce::String name;
    Kind kind;
    juce::NormalisableRange<float> range;   // real: with its step and skew; integer: its bounds
    float defaultValue;                      // in the parameter's own units; a choice: its index
    juce::StringArray choices;               // choice only
};

// The table in host order: row i describes index i. Built on first use.
// [message thread, may allocate on the first call]
const std::vector<Row>& table();

// One row, and its ID. [message thread]
const Row& row (Index index);
const juce::String& id (Index index);
} // namespace Param
