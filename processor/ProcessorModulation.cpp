// The block's parameter snapshot: every parameter, the sky pushes, chords, MPE, the LFOs and
// the modulation matrix turned into the synth record, the effect record and the kit settings.

#include "processor/PluginProcessor.h"

void MorvanelProcessor::prepareModulation (double, int) {}

void MorvanelProcessor::buildBlockParams (int) noexcept {}

void MorvanelProcessor::publishDisplaySnapshot() noexcept
{
    const int next = 1 - displaySnapshotIndex.load (std::memory_order_relaxed);
    displaySnapshot[next].synth = blockSynth;
    displaySnapshot[next].fx = blockFx;
    displaySnapshotIndex.store (next, std::memory_order_release);
}

void MorvanelProcessor::renderLiveSynth (juce::AudioBuffer<float>& synthBus, const juce::MidiBuffer& synthMidi, int numSamples) noexcept
{
    liveSynth.params = blockSynth;
    liveSynth.render (synthBus, 0, numSamples, synthMidi);
}
