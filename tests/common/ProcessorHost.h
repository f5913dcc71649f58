#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A headless host for the instrument's processor: created with createPluginFilter(), prepared
// at a rate and block size, driven block by block with MIDI. Used by tests, benchmarks and when
// debugging sound.
class ProcessorHost
{
public:
    explicit ProcessorHost (double sampleRate = 48000.0, int blockSize = 512);
    ~ProcessorHost();

    juce::AudioProcessor& processor() noexcept { return *instance; }

    template <typename ProcessorType>
    ProcessorType& as() { return dynamic_cast<ProcessorType&> (*instance); }

    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }
    juce::int64 position() const noexcept { return samplesRendered; }

    // Renders numSamples in blocks of the prepared size. MIDI event positions count from the
    // first sample of this call. Returns the stereo output.
    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& midi = {});

    // Renders one block into the host's own preallocated buffers; nothing here allocates except
    // what the processor itself does (tests arm the allocation counter around it).
    const juce::AudioBuffer<float>& renderBlock (const juce::MidiBuffer& midi = {});

    // Adds a message to the MIDI of the next renderBlock() call without allocating when the
    // preallocated capacity suffices.
    void queue (const juce::MidiMessage& message, int samplePosition = 0);

private:
    std::unique_ptr<juce::AudioProcessor> instance;
    double rate;
    int block;
    juce::int64 samplesRendered = 0;
    juce::AudioBuffer<float> blockBuffer;
    juce::MidiBuffer blockMidi;
    juce::MidiBuffer pendingMidi;
};
