/*
 * Runs a plugin processor without a real host: it prepares the instance once, then feeds it MIDI
 * and collects stereo output. Queued messages and those passed by the caller are merged in
 * renderBlock(), which reuses member buffers; render() cuts a longer stretch into such blocks and
 * joins the results.
 */
#include "tests/common/ProcessorHost.h"

#include "feeds/NetFetch.h"

namespace
{
// Hosted processors never reach the network: every service is switched off before one is built.
juce::AudioProcessor* createOffline()
{
    netAllowedMask = 0;
    return createPluginFilter();
}
} // namespace

ProcessorHost::ProcessorHost (double sampleRate, int blockSize)
    : instance (createOffline()), rate (sampleRate), block (blockSize)
{
    instance->setPlayConfigDetails (0, 2, rate, block);
    instance->prepareToPlay (rate, block);
    blockBuffer.setSize (2, block);
    // Reserved up front so that adding events during rendering need not allocate while they fit.
    blockMidi.ensureSize (4096);
    pendingMidi.ensureSize (4096);
}

ProcessorHost::~ProcessorHost()
{
    instance->releaseResources();
}

void ProcessorHost::queue (const juce::MidiMessage& message, int samplePosition)
{
    pendingMidi.addEvent (message, samplePosition);
}

const juce::AudioBuffer<float>& ProcessorHost::renderBlock (const juce::MidiBuffer& midi)
{
    blockMidi.clear();
    // Queued events go in first, so they precede the caller's at the same position. Positions are
    // clamped into the block: with 512 samples, 700 becomes 511.
    for (const auto m : pendingMidi)
        blockMidi.addEvent (m.data, m.numBytes, juce::jlimit (0, block - 1, m.samplePosition));
    for (const auto m : midi)
        blockMidi.addEvent (m.data, m.numBytes, juce::jlimit (0, block - 1, m.samplePosition));
    pendingMidi.clear();

    blockBuffer.setSize (2, block, false, false, true);
    blockBuffer.clear();
    instance->processBlock (blockBuffer, blockMidi);
    samplesRendered += block;
    return blockBuffer;
}

juce::AudioBuffer<float> ProcessorHost::render (int numSamples, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();
    juce::MidiBuffer slice;

    // Asking for 1000 samples with blocks of 512 renders two full blocks and keeps 488 samples of
    // the second, so position() advances by 1024. An event at 600 reaches the second block at 88;
    // events outside the requested length are dropped.
    for (int start = 0; start < numSamples; start += block)
    {
        const int n = juce::jmin (block, numSamples - start);
        slice.clear();
        for (const auto m : midi)
            if (m.samplePosition >= start && m.samplePosition < start + n)
                slice.addEvent (m.data, m.numBytes, m.samplePosition - start);

        const auto& rendered = renderBlock (slice);
        // Copied at once, because the next renderBlock() overwrites the buffer this reference
        // points to.
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, rendered, ch, 0, n);
    }
    return out;
}
