/*
 * Plays the MIDI-mode layers through a synth and a kit each, sums them into a stereo bus, runs it
 * through the loop effects and adds it to the output. The station decides for each block what a
 * layer plays and whether it must start over; this code only renders it. Settings go in before
 * process(), which reads the synth record through a stored pointer.
 */
#include "looper/LoopLayers.h"

void LoopLayers::prepare (const juce::dsp::ProcessSpec& spec, const SkyWavetable* wavetable, MTSClient* mts)
{
    for (int k = 0; k < LoopStation::numSlots; ++k)
    {
        layerSynths[(size_t) k].setWavetableAndTuning (wavetable, mts);
        layerSynths[(size_t) k].prepare (spec);
        layerKits[k].prepare (spec);
        layerGains[k].reset (spec.sampleRate, 0.02);
        layerGains[k].jumpToNextTarget();
    }
    loopFx.prepare (spec);
    for (auto& layer : layerMidi)
        layer.prepare();

    const int length = juce::jmax (8192, (int) spec.maximumBlockSize);
    for (auto* bus : { &loopBus, &layerBuffer })
        if (bus->getNumChannels() != 2 || bus->getNumSamples() != length)
            bus->setSize (2, length);
    loopBusActive = false;
}

void LoopLayers::followSeek() noexcept
{
    const int seeks = station.seekGeneration.load (std::memory_order_relaxed);
    // Compares a counter, so several seeks between two calls cost one reset.
    if (seeks == seekSeen)
        return;
    seekSeen = seeks;
    loopFx.reset();
}

void LoopLayers::setKitParams (const DrumKit::Params& kit) noexcept
{
    for (auto& layerKit : layerKits)
        layerKit.setParams (kit);
}

void LoopLayers::setSynthParams (const SynthParams& synth) noexcept
{
    // Keeps only the address: the record must stay alive and unchanged until process() has run.
    synthParams = &synth;
}

void LoopLayers::process (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& captureBus, int numSamples,
                          bool noFx) noexcept
{
    // A block longer than the bus skips the MIDI layers altogether, yet processLoops below still
    // runs.
    const bool fits = numSamples <= loopBus.getNumSamples();
    const bool any = fits && station.renderLayerMidi (layerMidi, numSamples);

    juce::AudioBuffer<float> bus (loopBus.getArrayOfWritePointers(), 2, juce::jmin (numSamples, loopBus.getNumSamples()));
    bus.clear();
    juce::AudioBuffer<float> layer (layerBuffer.getArrayOfWritePointers(), 2, bus.getNumSamples());

    for (int k = 0; k < LoopStation::numSlots && fits; ++k)
    {
        auto& work = layerMidi[(size_t) k];
        auto& synth = layerSynths[(size_t) k];
        const auto gain = layerGains[k].advanceBlock (work.gain, numSamples);
        // Handled before the active test, so a layer that has just gone inactive also lets go of
        // its voices.
        if (work.restart)
        {
            synth.allNotesOff (true);
            layerKits[k].silence();
        }
        if (! work.active)
            continue;

        layer.clear();
        if (synthParams != nullptr)
            synth.setParams (*synthParams);
        else
            synth.setParams ({});
        synth.process (layer, 0, numSamples, work.synthMidi);
        layerKits[k].process (layer, work.hits, work.numHits);
        // The clear flag survives only when neither synth nor kit asked for write access, which
        // spares mixing a silent layer.
        if (! layer.hasBeenCleared())
            for (int ch = 0; ch < 2; ++ch)
                bus.addFromWithRamp (ch, 0, layer.getReadPointer (ch), numSamples, gain.start, gain.end);
    }

    // Audio-mode layers and the loop capture, sample by sample, onto the output.
    station.processLoops (output, captureBus, numSamples);

    // On the first block without an active layer the chain is emptied, or old echoes would sound
    // when a layer next starts.
    if (! any && loopBusActive)
        loopFx.reset();
    loopBusActive = any;
    if (any)
    {
        if (! noFx)
            loopFx.process (bus);
        // Channels past the second get the right side: with four outputs, 0 takes left and 1 to 3
        // take right.
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, bus, juce::jmin (ch, 1), 0, numSamples);
    }
}
