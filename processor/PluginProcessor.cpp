#include "processor/PluginProcessor.h"

#include "processor/ProcessLog.h"

namespace
{
// Steps that run once per process, in the first processor's constructor.
void startProcessOnce()
{
    static std::atomic<bool> started { false };
    bool expected = false;
    if (! started.compare_exchange_strong (expected, true))
        return;

    ProcessLog::open();
    ProcessLog::installCrashHandler();
}
} // namespace

MorvanelProcessor::MorvanelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    startProcessOnce();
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
