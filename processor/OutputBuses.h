#pragma once

#include "sound/ConstellationEngine.h"
#include "sound/DrumKit.h"
#include "sound/FXChain.h"
#include "sound/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// How the rendered sources become the output: the constellation's blend into the synth bus, the
// synth bus times the synth trim, the drum bus with its send and dry shares and what a loop
// capture hears of it, the environment gate, the synth and capture effect chains, master gain and
// the output ceiling. Every level among them glides over 20 ms on a LinearRamp and is applied as
// a straight line across each block, so a setting moved once per host block never steps the
// output. [audio thread unless said]
class OutputBuses
{
public:
    // What a loop capture records this block, from the looper.
    struct CaptureTap
    {
        int source = -1;       // LoopStation::Source of the capture (or its tail), -1 none
        int generation = 0;    // counts the captures begun
    };

    // Sizes the drum and capture buses (at least 8192 samples) and the chains; the master gain
    // starts at its setting, the synth trim keeps its value (silence at the first preparation), so
    // the synth bus fades in over the trim's 20 ms instead of starting on a step. The drum send
    // and the constellation blend take their first block's settings without a glide.
    // [message thread, while audio is stopped; may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec, float masterGainDb);

    // The synth and capture chains' settings of the block.
    void setEffectParams (const FXChain::Params& fx) noexcept;

    // The constellation voices take the blend's share of the synth bus: the bus is multiplied by
    // (1 - blend), and the voices, rendered when a share of them can be heard and the
    // constellation has stars, are added times blend, both along the blend's glide (toward 0
    // while the constellation is off). Returns whether the voices still have a share after the
    // block.
    bool blendConstellation (juce::AudioBuffer<float>& output, ConstellationEngine& voices, int numSamples,
                             float blend) noexcept;

    // Multiplies the synth bus by the trim's glide toward trimDb.
    void applySynthTrim (juce::AudioBuffer<float>& output, int numSamples, float trimDb) noexcept;

    // The live kit into the drum bus (unless a loop plays the drums), what the capture hears of
    // the drums and the mix so far into the capture bus, and the send share into the output.
    // The send glides toward `send`; the block's line of it also sets the dry shares that
    // runEffectChains and the capture take. Returns whether the kit rendered into the drum bus
    // (else straight into the output, or not).
    bool mixDrums (juce::AudioBuffer<float>& output, DrumKit& kit, const DrumKit::Hit* hits, int hitCount,
                   int numSamples, float send, bool drumsFrozen, const CaptureTap& capture) noexcept;

    // Whether the world sounds and the aux texture play this block; the synth chain's tails are
    // cleared when the looper starts muting the environment.
    bool environmentSounds (bool mutedByLooper, bool worldFrozen) noexcept;

    // The synth chain over the output, the dry share of the drum bus (1 - send along the block's
    // line from mixDrums), and the capture chain over the capture bus (cleared at a new capture;
    // skipped for captures of the mix with the environment). noFx leaves both chains out.
    void runEffectChains (juce::AudioBuffer<float>& output, bool kitInDrumBus, int numSamples, bool noFx,
                          const CaptureTap& capture) noexcept;

    // Master gain glides toward masterDb; above 0.85 the soft ceiling bends the level along a tanh
    // so that it never exceeds 1.
    void applyMasterGainAndCeiling (juce::AudioBuffer<float>& output, int numSamples, float masterDb, bool ceilingOn) noexcept;

    // The capture bus for the block: what the capture records (no samples when the block does
    // not fit).
    juce::AudioBuffer<float> captureBus (int numSamples) noexcept;

    FXChain synthFx, captureFx;

private:
    juce::AudioBuffer<float> drumBus, captureBuffer;
    LinearRamp<float> synthTrimRamp, masterGainRamp, drumSendRamp, constellationBlendRamp;
    LinearRamp<float>::Line sendLine;   // the drum send over the block, from mixDrums
    bool environmentMuted = false;
    int captureFxGeneration = -1;
};
