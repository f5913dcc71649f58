// The audio callback: the stages of a block in order over the engines, and the frame's own
// decisions between them (denormals, oversized blocks, late callbacks, MIDI intake, the
// pattern-capture gate, drum mode, the constellation, quakes and strikes, output meters).

#include "processor/PluginProcessor.h"

#include "processor/SkyToSound.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr int maxHits = 32;
constexpr auto relaxed = std::memory_order_relaxed;

// Read once per process: both count when present with any value.
bool environmentSwitch (const char* name)
{
    return std::getenv (name) != nullptr;
}

// Copies the events of `from` in [start, start + length) to `to`, shifted to start at 0, as far
// as `room` bytes of `to` go: `to` was given that room when preparing, and growing it would
// allocate on the audio thread. What does not fit (only a flood of sysex comes near) is left out.
void copyWithinRoom (juce::MidiBuffer& to, const juce::MidiBuffer& from, int start, int length, int room) noexcept
{
    constexpr int eventHeaderBytes = 6;   // the buffer's own sample position and size of each event
    for (const auto m : from)
        if (m.samplePosition >= start && m.samplePosition < start + length
            && to.data.size() + eventHeaderBytes + m.numBytes <= room)
            to.addEvent (m.data, m.numBytes, m.samplePosition - start);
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
        copyWithinRoom (chunkMidi, midi, start, length, midiRoomBytes);

        renderBlock (chunk, chunkMidi);
    }
    midi.clear();
}

void MorvanelProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    static const bool noWorld = environmentSwitch ("MORVANEL_NO_WORLD");
    static const bool noFx = environmentSwitch ("MORVANEL_NO_FX");

    // A clear start; a block of no samples ends here.
    const int numSamples = buffer.getNumSamples();
    if (! buffer.hasBeenCleared())
        buffer.clear();
    if (numSamples == 0)
        return;

    // Timing and late callbacks.
    const auto startTicks = tickSource();
    measureTiming (numSamples);

    // The looper's commands first; a seek clears the loop effect chain's tails.
    loopStation.applyCommands (seqPosition.load (relaxed), seqClockRunning.load (relaxed));
    loopLayers.followSeek();

    // MIDI intake: the screen's notes join MIDI input, which the keyboard state will show. A
    // pattern capture hears only the sequencer.
    auto& blockMidi = takeMidiIn (midi);
    const auto transport = readTransport();
    gatePatternCapture (blockMidi, transport);

    // Drum mode turns note-ons into hits and leaves the synthesizer the rest.
    followEngineMode();
    DrumKit::Hit hits[maxHits];
    int hitCount = 0;
    drumModeSynthMidi.clear();
    if (drumModeActive)
        hitCount = collectDrumModeHits (blockMidi, hits, hitCount);
    juce::MidiBuffer& synthMidi = drumModeActive ? drumModeSynthMidi : blockMidi;

    // The sky values and the constellation they draw; the block's records from the parameters,
    // the sky and the modulators; the world's controls and the strikes the pages asked for; the
    // display snapshot, then the effect settings with tempo sync.
    skyRamps.advance (numSamples, skyFeedMask.load (relaxed));
    followConstellation();
    takeModWheel (blockMidi);   // after the pattern-capture gate: a render takes no live wheel moves
    buildBlockParams (transport, numSamples);
    world.setParams (records.world, numSamples);
    startAskedStrikes();
    displaySnapshot.publish ({ records.synth, records.fx });
    BlockParams::finishEffects (params, records);
    buses.setEffectParams (records.fx);
    loopLayers.setEffectParams (records.fx);
    skyWavetable.advanceCrossfade (numSamples, currentSampleRate);
    world.startReadyClaps();

    // The sequencer's steps, all hits in time order, and the block's notes and hits to the looper.
    hitCount = sequencer.play (transport, numSamples, hits, hitCount, maxHits, synthMidi);
    DrumKit::sortHits (hits, hitCount);
    handHitsToLooper (hits, hitCount, synthMidi, numSamples);

    // The synth bus: the live synthesizer, the constellation voices, the synth trim.
    renderLiveSynth (buffer, synthMidi, numSamples);
    mixConstellation (buffer, synthMidi, numSamples);
    buses.applySynthTrim (buffer, numSamples, params.read (Param::synthTrim));

    // The drums (and what a loop capture hears); quakes that fall due; the world sounds and the
    // aux texture while the environment sounds.
    const OutputBuses::CaptureTap capture { loopStation.captureBusSource(), loopStation.captureGeneration };
    const float drumSend = juce::jlimit (0.0f, 1.0f, params.read (Param::drumSend));
    const bool kitInDrumBus = buses.mixDrums (buffer, liveKit, hits, hitCount, numSamples, drumSend,
                                              loopStation.freezeDrums.load (relaxed), capture);
    countDownQuakes (numSamples);
    const auto* auxClip = auxTexture.acquireForBlock();   // every block, so old clips can be freed
    if (buses.environmentSounds (loopStation.mutesEnvironment(), loopStation.freezeWorld.load (relaxed)) && ! noWorld)
    {
        world.process (buffer, numSamples);
        auxPlayer.setParams (records.aux);
        auxPlayer.process (buffer, auxClip, numSamples);
    }

    // The effect chains, the loop layers, master gain and the output ceiling.
    buses.runEffectChains (buffer, kitInDrumBus, numSamples, noFx, capture);
    loopLayers.setSynthParams (records.synth);
    loopLayers.process (buffer, buses.captureBus (numSamples), numSamples, noFx);
    buses.applyMasterGainAndCeiling (buffer, numSamples, params.read (Param::masterGain), params.read (Param::ceilingOn) > 0.5f);

    // The meters, listen-back, the take and the self-capture take the final output.
    measureOutput (buffer, startTicks);
    loopStation.renderListenBack (buffer, numSamples);
    loopStation.feedTake (buffer, numSamples);
    selfCapture.feed (buffer);

    processedBlocks.fetch_add (1, relaxed);

    // The processor emits no MIDI of its own.
    midi.clear();
    intakeMidi.clear();
}

//==================================================================================================
// The stages

void MorvanelProcessor::measureTiming (int numSamples) noexcept
{
    const auto now = tickSource();
    if (lastCallbackTicks != 0 && ! isNonRealtime())
    {
        const double gap = juce::Time::highResolutionTicksToSeconds (now - lastCallbackTicks);
        if (gap < 1.0 && gap > 1.5 * blockSeconds + 0.002)
            lateCallbacks.fetch_add (1, relaxed);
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
    copyWithinRoom (intakeMidi, midi, 0, std::numeric_limits<int>::max(), midiRoomBytes - screenNoteRoomBytes);
    screenNotes.addQueuedNotes (intakeMidi);
    return intakeMidi;
}

SequencerPlayer::Transport MorvanelProcessor::readTransport() const noexcept
{
    SequencerPlayer::Transport t;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue())
                t.hostBpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); position->getIsPlaying() && ppq.hasValue())
                t.hostBeats = *ppq;
        }
    }

    t.seekGeneration = loopStation.seekGeneration.load (relaxed);
    t.sessionTempoSet = loopStation.sessionTempoSet.load (relaxed);
    t.sessionTempo = loopStation.sessionTempo.load (relaxed);
    t.loopsPlaying = loopStation.playing.load (relaxed);
    t.loopPosition = loopStation.playPosition;
    t.loopSampleRate = loopStation.sampleRate.load (relaxed);
    t.drumsFrozen = loopStation.freezeDrums.load (relaxed);
    t.synthFrozen = loopStation.freezeSynth.load (relaxed);

    // A capture that carries a step count renders a sequencer pattern.
    if (const auto* clip = loopStation.captureClip; clip != nullptr && clip->sequenceSteps > 0)
        t.render = { clip->sequenceSteps, clip->sequenceSlot, clip->origin, clip->sampleRate, clip->bpm,
                     loopStation.captureGeneration };
    return t;
}

void MorvanelProcessor::gatePatternCapture (juce::MidiBuffer& midi, const SequencerPlayer::Transport& transport) noexcept
{
    if (transport.render.steps <= 0)
        return;

    // A new render starts from silence; the sequencer marks it as started when it plays.
    if (sequencer.startsNewRender (transport.render))
    {
        liveSynth.allNotesOff (true);
        liveKit.silence();
        loopStation.clearHeldNotes();
    }
    midi.clear();
}

void MorvanelProcessor::followEngineMode() noexcept
{
    const bool drums = (int) params.read (Param::engineMode) == 1;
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

void MorvanelProcessor::followConstellation() noexcept
{
    // The constellation follows the sky unless it is held.
    const bool held = params.read (Param::constHold) > 0.5f;
    if (held != constellationHoldSeen)
    {
        constellationHoldSeen = held;
        if (held)
            heldConstellation = constellation.current;
    }
    if (held)
    {
        constellation.takeOver (heldConstellation);
    }
    else if (skyRamps.version() != constellationVersion)
    {
        // The sky set carries the aspects of the sky it came with.
        constellationVersion = skyRamps.version();
        constellation.takeOver (SkyToSound::constellation (skyRamps.set(), 0.15f));
    }
}

void MorvanelProcessor::buildBlockParams (const SequencerPlayer::Transport& transport, int numSamples) noexcept
{
    // The world accents fall with a 5 s time constant. The pages raise them by max-merge; a raise
    // landing between this load and store is lost, which nothing depends on.
    const float decay = (float) std::exp (-numSamples / (5.0 * currentSampleRate));
    for (auto& accent : worldAccents)
        accent.store (accent.load (relaxed) * decay, relaxed);

    // New orbit data only when the sky callback published some; a copy a new sky disturbed is
    // taken in the next block.
    if (orbitSky.version() != orbitSkyVersion)
        orbitSky.read (orbitSkyNow, &orbitSkyVersion);

    BlockParams::Inputs in;
    in.sky = skyRamps.values();
    in.lockMask = skyLockMask.load (relaxed);
    in.feedMask = skyFeedMask.load (relaxed);
    in.hostBpm = transport.hostBpm;
    in.orbitSky = &orbitSkyNow;
    for (int i = 0; i < 3; ++i)
        in.worldAccents[i] = worldAccents[i].load (relaxed);
    in.numSamples = numSamples;
    in.sampleRate = currentSampleRate;
    BlockParams::build (params, in, modulation, records);

    liveKit.setParams (records.kit);
    loopLayers.setKitParams (records.kit);
}

void MorvanelProcessor::startAskedStrikes() noexcept
{
    // A request that finds every thunder voice still rendering stays pending and is tried again
    // in the next block.
    for (auto& request : strikeRequests)
    {
        if (! request.pending.load (std::memory_order_acquire))
            continue;

        const ThunderClap clap { juce::jlimit (0.2f, 40.0f, request.distanceKm.load (relaxed)),
                                 juce::jlimit (0.0f, 1.0f, request.strength.load (relaxed)),
                                 request.azimuthDeg.load (relaxed),
                                 world.askedClapGain() };
        if (! std::isfinite (clap.distanceKm) || ! std::isfinite (clap.intensity) || ! std::isfinite (clap.azimuthDeg))
        {
            request.pending.store (false, std::memory_order_release);
            continue;
        }
        if (world.requestClap (clap))
            request.pending.store (false, std::memory_order_release);
    }
}

void MorvanelProcessor::handHitsToLooper (const DrumKit::Hit* hits, int hitCount, const juce::MidiBuffer& synthMidi,
                                          int numSamples) noexcept
{
    drumHitMidi.clear();
    for (int i = 0; i < hitCount; ++i)
    {
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, (int) std::lround (hits[i].velocity * 127.0f));
        const juce::uint8 noteOn[3] = { 0x99, (juce::uint8) (hits[i].note & 0x7f), velocity };
        drumHitMidi.addEvent (noteOn, 3, hits[i].sampleOffset);
    }
    loopStation.captureMidi (synthMidi, LoopStation::synth, numSamples);
    loopStation.captureMidi (drumHitMidi, LoopStation::drums, numSamples);
}

void MorvanelProcessor::renderLiveSynth (juce::AudioBuffer<float>& synthBus, const juce::MidiBuffer& synthMidi,
                                         int numSamples) noexcept
{
    const double sampleRate = juce::jmax (1.0, currentSampleRate);
    const int stepLength = BlockParams::controlStepLength (records, numSamples);

    SynthParams step;
    for (int start = 0; start < numSamples; start += stepLength)
    {
        const int length = juce::jmin (stepLength, numSamples - start);
        BlockParams::controlStep (records, skyRamps.values(), length, sampleRate, modulation, step);
        liveSynth.setParams (step);

        if (length == numSamples)
        {
            liveSynth.process (synthBus, 0, numSamples, synthMidi);
            continue;
        }

        // The engine takes event times relative to the step's start and would clamp the others
        // onto the step's edges, so it gets only this step's events (times outside the block
        // count as its first or last sample, as a whole-block render would treat them). It
        // ignores system messages; they are left out.
        stepMidi.clear();
        for (const auto m : synthMidi)
        {
            const int position = juce::jlimit (0, numSamples - 1, m.samplePosition);
            if (position >= start && position < start + length && m.data[0] < 0xf0)
                stepMidi.addEvent (m.data, juce::jmin (m.numBytes, 3), position - start);
        }
        liveSynth.process (synthBus, start, length, stepMidi);
    }
}

void MorvanelProcessor::mixConstellation (juce::AudioBuffer<float>& output, const juce::MidiBuffer& synthMidi,
                                          int numSamples) noexcept
{
    // Switched off, the constellation's share glides back to the synth bus (a blend of 0); its
    // voices fade with their share and stop once it is gone.
    if (params.read (Param::constOn) <= 0.5f)
    {
        if (! buses.blendConstellation (output, constellation, numSamples, 0.0f))
            constellation.allNotesOff (false);
        return;
    }

    constellation.intensity = juce::jlimit (0.0f, 1.0f, params.read (Param::constIntensity));

    for (const auto m : synthMidi)
    {
        const auto* d = m.data;
        if (m.numBytes < 3)
            continue;
        const int status = d[0] & 0xf0;
        if (status == 0x90 && d[2] > 0)
            constellation.noteOn (d[1] & 0x7f, d[2] & 0x7f);
        else if (status == 0x80 || status == 0x90)
            constellation.noteOff (d[1] & 0x7f);
        else if (status == 0xb0 && d[1] == 123)
            constellation.allNotesOff (true);
        else if (status == 0xb0 && d[1] == 120)
            constellation.allNotesOff (false);
    }

    buses.blendConstellation (output, constellation, numSamples, juce::jlimit (0.0f, 1.0f, params.read (Param::constBlend)));
}

void MorvanelProcessor::countDownQuakes (int numSamples) noexcept
{
    const float quakeLevel = params.read (Param::quakeLevel);

    for (auto& slot : pendingQuakes)
    {
        // A slot counts only once its countdown is published, after its strength (triggerQuake).
        const auto countdown = slot.countdownSamples.load (std::memory_order_acquire);
        if (countdown < 0)
            continue;

        if (countdown - numSamples > 0)
        {
            slot.countdownSamples.store (countdown - numSamples, relaxed);
            continue;
        }

        const float strength = slot.strength.load (relaxed);
        slot.countdownSamples.store (-1, std::memory_order_release);

        // The first silent thump takes the quake; with all four sounding it only adds to the sag.
        world.startThump (strength, quakeLevel);
        const float m = QuakeThump::magnitudeOf (strength);
        modulation.quakeSag = std::min (1.0f, modulation.quakeSag + std::min (quakeLevel, 1.0f) * 0.7f * m);
    }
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
    outputPeak[0].store (peakOf (0), relaxed);
    if (buffer.getNumChannels() >= 2)
        outputPeak[1].store (peakOf (1), relaxed);

    const double cost = juce::Time::highResolutionTicksToSeconds (tickSource() - startTicks)
                        / juce::jmax (blockSeconds, 0.000001);
    const float load = dspLoad.load (relaxed);
    dspLoad.store (load + 0.05f * ((float) cost - load), relaxed);
    dspPeak.store (juce::jmax (0.995f * dspPeak.load (relaxed), (float) cost), relaxed);
}
