// The frame of the audio callback: what happens before and after the stages, in which order the
// stages run, and the frame's own decisions (denormals, late callbacks, MIDI intake, drum mode,
// output peaks, DSP load, the diagnostic self-capture).

#include "processor/PluginProcessor.h"

#include <cstdlib>

namespace
{
constexpr int maxHits = 32;

// Read once per process: both count when present with any value.
bool environmentSwitch (const char* name)
{
    return std::getenv (name) != nullptr;
}
} // namespace

void MorvanelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    if (total <= preparedBlockSize)
    {
        renderBlock (buffer, midi);
        return;
    }

    // A block longer than the prepared size is rendered in chunks of the prepared size, each
    // with the MIDI that falls into it, so no stage ever sees more samples than it was sized for.
    float* channels[8] {};
    const int numChannels = juce::jmin (buffer.getNumChannels(), 8);
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, total - start);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer (ch, start);
        juce::AudioBuffer<float> chunk (channels, numChannels, length);

        chunkMidi.clear();
        for (const auto m : midi)
            if (m.samplePosition >= start && m.samplePosition < start + length)
                chunkMidi.addEvent (m.data, m.numBytes, m.samplePosition - start);

        renderBlock (chunk, chunkMidi);
    }
    midi.clear();
}

void MorvanelProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    static const bool dbgNoWorld = environmentSwitch ("MORVANEL_NO_WORLD");
    static const bool dbgNoFx = environmentSwitch ("MORVANEL_NO_FX");

    // 2. A clear start; a block of no samples ends here.
    const int numSamples = buffer.getNumSamples();
    if (! buffer.hasBeenCleared())
        buffer.clear();
    if (numSamples == 0)
        return;

    // 3. Timing and late callbacks.
    const auto startTicks = tickSource();
    measureTiming (numSamples);

    // 4. Looper commands; a seek restarts what follows the loop transport.
    loopStation.applyCommands (seqPosition.load (std::memory_order_relaxed), seqClockRunning.load (std::memory_order_relaxed));
    followLooperSeek();

    // 5. MIDI intake: the screen's notes join MIDI input, which the keyboard state will show.
    auto& blockMidi = takeMidiIn (midi);

    // 6. A pattern capture hears only the sequencer.
    gatePatternCapture (blockMidi);

    // 7. Engine-mode change; 8. drum mode turns note-ons into hits.
    followEngineMode();
    DrumKit::Hit hits[maxHits];
    int hitCount = 0;
    drumModeSynthMidi.clear();
    if (drumModeActive)
        hitCount = collectDrumModeHits (blockMidi, hits, hitCount);
    juce::MidiBuffer& synthMidi = drumModeActive ? drumModeSynthMidi : blockMidi;

    // 9. Sky values; 10. the block's parameters; 11. world-sound control; 12. display snapshot.
    advanceSkyValues (numSamples);
    takeModWheel (blockMidi);   // after the pattern-capture gate: a render takes no live wheel moves
    buildBlockParams (numSamples);
    controlWorld (numSamples);
    publishDisplaySnapshot();
    skyWavetable.advanceCrossfade (numSamples, currentSampleRate);
    thunderWorker.startReadyClaps();

    // 14. The sequencer; 15. the hits in time order.
    hitCount = playSequencer (numSamples, hits, hitCount, maxHits, synthMidi);
    DrumKit::sortHits (hits, hitCount);
    handHitsToLooper (hits, hitCount, synthMidi, numSamples);

    // 16. The live synthesizer is the synth bus; 17. the constellation voices; 18. synth trim.
    renderLiveSynth (buffer, synthMidi, numSamples);
    mixConstellation (buffer, synthMidi, numSamples);
    applySynthTrim (buffer, numSamples);

    // 19. The drum kit; 20. pending quakes; 21. the environment.
    const bool kitInDrumBus = mixDrums (buffer, hits, hitCount, numSamples);
    countDownQuakes (numSamples);
    const auto* auxClip = auxTexture.acquireForBlock();   // every block, so old clips can be freed
    if (environmentSounds() && ! dbgNoWorld)
    {
        renderWorld (buffer, numSamples);
        playAuxTexture (buffer, auxClip, numSamples);
    }

    // 22. The effect chains; 23. the loop layers; 24. master gain; 25. the output ceiling.
    runEffectChains (buffer, kitInDrumBus, numSamples, dbgNoFx);
    renderLoopLayers (buffer, numSamples, dbgNoFx);
    applyMasterGainAndCeiling (buffer, numSamples);

    // 26. Output peaks and DSP load; 27. listen-back; 28. the take feed; 29. self-capture.
    measureOutput (buffer, startTicks);
    loopStation.renderListenBack (buffer, numSamples);
    loopStation.feedTake (buffer, numSamples);
    feedSelfCapture (buffer);

    processedBlocks.fetch_add (1, std::memory_order_relaxed);

    // 30. The processor emits no MIDI of its own.
    midi.clear();
    intakeMidi.clear();
}

void MorvanelProcessor::measureTiming (int numSamples) noexcept
{
    const auto now = tickSource();
    if (lastCallbackTicks != 0 && ! isNonRealtime())
    {
        const double gap = juce::Time::highResolutionTicksToSeconds (now - lastCallbackTicks);
        if (gap < 1.0 && gap > 1.5 * blockSeconds + 0.002)
            lateCallbacks.fetch_add (1, std::memory_order_relaxed);
    }
    lastCallbackTicks = now;
    // The prepared rate: a host that only calls prepareToPlay never sets getSampleRate().
    blockSeconds = numSamples / juce::jmax (currentSampleRate, 1.0);
}

juce::MidiBuffer& MorvanelProcessor::takeMidiIn (juce::MidiBuffer& midi) noexcept
{
    // No lock: the keyboard state belongs to the message thread, and notes cross both ways
    // through the screen-note rings.
    screenNotes.showInput (midi);
    if (! screenNotes.hasQueuedNotes())
        return midi;

    // The host's buffer may lack room; this one was sized when preparing.
    intakeMidi.clear();
    intakeMidi.addEvents (midi, 0, -1, 0);
    screenNotes.addQueuedNotes (intakeMidi);
    return intakeMidi;
}

void MorvanelProcessor::followEngineMode() noexcept
{
    const bool drums = (int) params.engineMode->load (std::memory_order_relaxed) == 1;
    if (drums != drumModeActive)
    {
        drumModeActive = drums;
        liveSynth.allNotesOff (true);
    }
}

int MorvanelProcessor::collectDrumModeHits (const juce::MidiBuffer& midi, DrumKit::Hit* hits, int count) noexcept
{
    for (const auto m : midi)
    {
        if (count >= maxHits)
            break;
        if (m.numBytes < 3 || (m.data[0] & 0xf0) != 0x90 || m.data[2] == 0)
            continue;
        hits[count++] = { 36 + (m.data[1] & 0x7f) % 12, (m.data[2] & 0x7f) / 127.0f, m.samplePosition };
    }
    return count;
}

void MorvanelProcessor::measureOutput (const juce::AudioBuffer<float>& buffer, juce::int64 startTicks) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const auto peakOf = [&] (int ch)
    {
        if (buffer.hasBeenCleared())
            return 0.0f;
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (ch), numSamples);
        return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    };
    outputPeak[0].store (peakOf (0), std::memory_order_relaxed);
    if (buffer.getNumChannels() >= 2)
        outputPeak[1].store (peakOf (1), std::memory_order_relaxed);

    const double cost = juce::Time::highResolutionTicksToSeconds (tickSource() - startTicks)
                        / juce::jmax (blockSeconds, 0.000001);
    const float load = dspLoad.load (std::memory_order_relaxed);
    dspLoad.store (load + 0.05f * ((float) cost - load), std::memory_order_relaxed);
    dspPeak.store (juce::jmax (0.995f * dspPeak.load (std::memory_order_relaxed), (float) cost),
                   std::memory_order_relaxed);
}

void MorvanelProcessor::feedSelfCapture (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (! tapArmed.load() || tapRemaining.load() <= 0)
        return;

    const int wanted = tapRemaining.load();
    const int m = juce::jmin (buffer.getNumSamples(), wanted, tapBuffer.getNumSamples() - tapWritten);
    if (m <= 0)
        return;

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels(), tapBuffer.getNumChannels()); ++ch)
    {
        if (buffer.hasBeenCleared())
            tapBuffer.clear (ch, tapWritten, m);
        else
            tapBuffer.copyFrom (ch, tapWritten, buffer, ch, 0, m);
    }
    tapWritten += m;
    tapRemaining.store (wanted - m);
}
