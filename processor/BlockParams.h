#pragma once

#include "params/ModMatrix.h"
#include "params/ParamPointers.h"
#include "sky/AstroMapping.h"
#include "sound/AuxPlayer.h"
#include "sound/DrumKit.h"
#include "sound/FXChain.h"
#include "sound/OrbitTypes.h"
#include "sound/SynthParams.h"
#include "sound/WorldSounds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// What one block plays with: the parameters, the sky values and the modulators turned into the
// synth, effect, kit, world and aux records. Pure functions: parameter handles, the sky values
// and the modulation state in, records out; the modulation state is the only thing they change.
// No allocation, no lock. [audio thread; any thread with its own state]
namespace BlockParams
{
// The modulators and what runs on across blocks; never reset.
struct ModulationState
{
    double lfoPhase[2] {};           // LFO 1, Pulse source; 0..1
    float sampleHoldValue = 0.5f;    // LFO 2
    double sampleHoldCountdown = 0.0;
    juce::Random random;             // LFO 2's draws
    float flarePrevXray = 0.0f;
    int flareCount = 0;
    float flareStrength = 0.0f;
    float modWheel = 0.0f;           // controller 1, 0..1
    float quakeSag = 0.0f;           // how far the quakes bend the synthesizer down, 0..1
};

// What the block reads besides the parameters.
struct Inputs
{
    const float* sky = nullptr;           // the block's 22 sky values (ramped and masked)
    int lockMask = 0;                     // lock bits of the ten sound destinations
    int feedMask = 31;                    // the feed groups switched on
    std::optional<double> hostBpm;        // the host's tempo, when it tells one
    const Orbit::Sky* orbitSky = nullptr; // the orbit data the voices play
    float worldAccents[3] {};             // rain, quake rumble, thunder, after their decay
    int numSamples = 0;
    double sampleRate = 44100.0;
};

// An LFO or Pulse row aimed at one of the thirteen synthesizer destinations: applied per
// 32-sample control step rather than once per block.
struct FastRoute
{
    ModMatrix::Source source = ModMatrix::noSource;
    ModMatrix::Destination destination = ModMatrix::noDestination;
    float depth = 0.0f;
};

// The block's records and what the control steps and the effects still need.
struct Records
{
    SynthParams synth;               // the voices' record (the layer synths play it too)
    FXChain::Params fx;              // the effect record (all three chains)
    DrumKit::Params kit;             // the live kit and every layer kit
    WorldSounds::Params world;
    AuxPlayer::Params aux;

    FastRoute fastRoutes[8];
    int fastRouteCount = 0;

    double lfoRate[2] { 0.4, 1.2 };  // LFO 1 and LFO 2, Hz
    double pulseSourceRate = 7.83;   // the Pulse source, Hz
    double quarterSeconds = 0.5;     // the tempo's quarter note
    float delayTimeOffset = 0.0f;    // seconds, the Delay Time routes
};

// Takes the modulation wheel (controller 1 on any channel, the last one wins) from a block's MIDI.
void takeModWheel (ModulationState& state, const juce::MidiBuffer& midi) noexcept;

// Every parameter, the sky pushes, chords, the Helio flares, the modulators at the block start
// and the matrix into the records; the quake sag fades over the block. The effect record is what
// the display shows: tempo sync and the Delay Time routes come after (finishEffects).
void build (const ParamPointers& params, const Inputs& inputs, ModulationState& state, Records& out) noexcept;

// What the display does not show: the synced delay times and pulse rate, and the Delay Time
// routes.
void finishEffects (const ParamPointers& params, Records& records) noexcept;

// The record of one control step of the live synthesizer: the modulators advance over the step
// (their values are those at its end) and the fast routes act on a fresh copy of the block's
// record, so they never accumulate.
void controlStep (const Records& records, const float* sky, int length, double sampleRate, ModulationState& state,
                  SynthParams& out) noexcept;

// The control step's length: 32 samples while a fast route runs, else the whole block.
int controlStepLength (const Records& records, int numSamples) noexcept;
} // namespace BlockParams
