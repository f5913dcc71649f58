#pragma once

#include "looper/LoopStation.h"
#include "sound/DrumKit.h"
#include "sound/FXChain.h"
#include "sound/LinearRamp.h"
#include "sound/SynthEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// The looper's own playback of what its four layers hold: MIDI-mode layers through a layer
// synthesizer and a layer kit each, into the loop bus and its effect chain; audio-mode layers and
// the running capture through the station's sample loop. The owner hands it the block's synth,
// effect and kit settings (what the live instrument plays with) and lets it add the layers into
// the output once per block. A MIDI-mode layer's gain glides over 20 ms and is applied as a
// line across each block, so a gain moved once per block never steps the loop bus. Nothing here
// allocates or locks on the audio thread.
class LoopLayers
{
public:
    explicit LoopLayers (LoopStation& stationToPlay) noexcept : station (stationToPlay) {}

    // Sizes the loop bus and the layer buffer (at least 8192 samples), prepares the synths,
    // kits and the loop effect chain; the first block after it takes the layers' gains without a
    // glide. The wavetable and the tuning client may be null and must outlive the layers' use of
    // them. [message thread, while audio is stopped; may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec, const SkyWavetable* wavetable, MTSClient* mts);

    // The loop effect chain's settings; a seek of the loop transport clears its tails.
    // [audio thread, once per block after the looper's commands]
    void setEffectParams (const FXChain::Params& fx) noexcept { loopFx.setParams (fx); }
    void followSeek() noexcept;

    // The kits' settings. [audio thread]
    void setKitParams (const DrumKit::Params& kit) noexcept;

    // The synthesizer settings the MIDI-mode layers play with. [audio thread]
    void setSynthParams (const SynthParams& synth) noexcept;

    // The MIDI-mode layers into the loop bus along their gains' lines (restarted on a seek, a
    // switch or a new loop; a layer's gain glides whether it plays or not), the audio-mode
    // layers and the capture through the station (captureBus: what a capture records), then the
    // loop bus through its effect chain (skipped with noFx) into the output. Call after the
    // station has taken the block's MIDI. [audio thread]
    void process (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& captureBus, int numSamples,
                  bool noFx) noexcept;

    std::array<SynthEngine, LoopStation::numSlots> layerSynths;
    DrumKit layerKits[LoopStation::numSlots];
    FXChain loopFx;

private:
    LoopStation& station;
    std::array<LoopStation::LayerMidi, LoopStation::numSlots> layerMidi;
    juce::AudioBuffer<float> loopBus, layerBuffer;
    LinearRamp<float> layerGains[LoopStation::numSlots];
    const SynthParams* synthParams = nullptr;   // the block's record, valid for the block
    bool loopBusActive = false;
    int seekSeen = 0;
};
