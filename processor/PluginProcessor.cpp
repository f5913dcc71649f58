#include "processor/PluginProcessor.h"

MorvanelProcessor::MorvanelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

MorvanelProcessor::~MorvanelProcessor() = default;

void MorvanelProcessor::prepareToPlay (double, int) {}

void MorvanelProcessor::releaseResources() {}

bool MorvanelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void MorvanelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
    processedBlocks.fetch_add (1, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* MorvanelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void MorvanelProcessor::getStateInformation (juce::MemoryBlock&) {}

void MorvanelProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvanelProcessor();
}
