// The step sequencer: its pattern text, the undoable store, and playback on the audio thread.

#include "processor/PluginProcessor.h"

void MorvanelProcessor::prepareSequencer (double, int) {}

int MorvanelProcessor::playSequencer (int, DrumKit::Hit*, int hitCount, int, juce::MidiBuffer&) noexcept
{
    return hitCount;
}

void MorvanelProcessor::resetSequencerPlayback() noexcept {}
