// How the rendered sources become the output: the synth bus (live synthesizer crossfaded with the
// constellation voices, times the synth trim), the drum bus with its send and dry shares and what
// a loop capture hears of it, the environment gate, the three effect chains, master gain and the
// output ceiling.

#include "processor/PluginProcessor.h"

namespace
{
// 0 at or below -100 dB.
float decibelsToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, -100.0f);
}

// Multiplies every channel by the straight line from g0 toward g1 over the block.
void applyGainLine (juce::AudioBuffer<float>& buffer, int numSamples, float g0, float g1) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // A settled ramp gives two equal ends and takes the flat path. Otherwise JUCE steps by (g1
        // - g0) / numSamples, so the last sample lies one step short of g1 and the next block,
        // which starts at g1, continues the line without a repeated value.
        if (g0 == g1)
            buffer.applyGain (ch, 0, numSamples, g0);
        else
            buffer.applyGainRamp (ch, 0, numSamples, g0, g1);
    }
}

// Empties the stages that hold sound from earlier blocks. Callers use it when a chain's input
// breaks off or starts anew, so that an old tail does not ring into unrelated material.
void resetChain (FXChain& chain) noexcept
{
    chain.cavity.reset();
    chain.delay.reset();
    chain.plate.reset();
}
} // namespace

void MorvanelProcessor::prepareBuses (double sampleRate, int maxBlockSize)
{
    // At least 8192 samples, whatever was announced: a maximum of 512 still gives 8192, one of
    // 16384 gives 16384. The render stages compare their block with these lengths and take a
    // fallback when it is longer.
    const int length = juce::jmax (8192, maxBlockSize);
    // A bus that already has the right shape is left alone, so preparing again with the same sizes
    // does not allocate.
    for (auto* bus : { &loopBus, &layerBuffer, &captureBuffer, &drumBus })
        if (bus->getNumChannels() != 2 || bus->getNumSamples() != length)
            bus->setSize (2, length);

    loopBusActive = environmentMuted = false;

    auxLevelRamp.reset (sampleRate, 0.05);
    auxPosition = 0.0;
    auxFilterState[0] = auxFilterState[1] = 0.0f;

    // The master gain starts at its setting; the synth trim keeps its value (silence at the first
    // preparation), so the synth bus fades in over the trim's 20 ms instead of starting on a step.
    synthTrimRamp.reset (sampleRate, 0.02);
    masterGainRamp.reset (sampleRate, 0.02);
    masterGainRamp.setCurrentAndTarget (decibelsToGain (params.masterGain->load()));
}

void MorvanelProcessor::followLooperSeek() noexcept
{
    const int seeks = loopStation.seekGeneration.load (std::memory_order_relaxed);
    // Only a change of the count matters, so several seeks between two blocks lead to a single
    // reset.
    if (seeks == seekSeen)
        return;
    seekSeen = seeks;
    resetChain (loopFx);   // the sequencer notices the seek itself when it plays (stage 14)
}

void MorvanelProcessor::gatePatternCapture (juce::MidiBuffer& midi) noexcept
{
    if (! isRenderingPattern())
        return;

    // The sequencer marks the render as started when it plays its first step (stage 14).
    if (isNewPatternRender())
    {
        // Held notes must be ended here, because the clear below also removes the note-offs that
        // would have ended them. This happens only at the start of a render, while the clear
        // happens in each block of it.
        liveSynth.allNotesOff (true);
        liveKit.silence();
        loopStation.clearHeldNotes();
    }
    midi.clear();
}

void MorvanelProcessor::handHitsToLooper (const DrumKit::Hit* hits, int hitCount, const juce::MidiBuffer& synthMidi, int numSamples) noexcept
{
    drumHitMidi.clear();
    for (int i = 0; i < hitCount; ++i)
    {
        // Velocity 0.5 gives 63.5, which lround takes to 64; values above 1 stop at 127, the
        // largest MIDI data byte.
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, (int) std::lround (hits[i].velocity * 127.0f));
        // 0x99 is a note-on on channel 10, the usual drum channel. The mask keeps the note a valid
        // data byte, below 128.
        const juce::uint8 noteOn[3] = { 0x99, (juce::uint8) (hits[i].note & 0x7f), velocity };
        drumHitMidi.addEvent (noteOn, 3, hits[i].sampleOffset);
    }
    loopStation.captureMidi (synthMidi, LoopStation::synth, numSamples);
    loopStation.captureMidi (drumHitMidi, LoopStation::drums, numSamples);
}

void MorvanelProcessor::renderLoopLayers (juce::AudioBuffer<float>& output, int numSamples, bool noFx) noexcept
{
    // A block longer than the bus skips the MIDI layers altogether: renderLayerMidi is not called
    // and the slot loop does not run. The audio-mode loops further down still play.
    const bool fits = numSamples <= loopBus.getNumSamples();
    const bool any = fits && loopStation.renderLayerMidi (layerMidi, numSamples);

    // A view onto memory allocated in prepareBuses, cut to this block, so nothing of the bus is
    // allocated here.
    juce::AudioBuffer<float> bus (loopBus.getArrayOfWritePointers(), 2, juce::jmin (numSamples, loopBus.getNumSamples()));
    bus.clear();
    juce::AudioBuffer<float> layer (layerBuffer.getArrayOfWritePointers(), 2, bus.getNumSamples());

    for (int k = 0; k < LoopStation::numSlots && fits; ++k)
    {
        auto& work = layerMidi[(size_t) k];
        auto& synth = layerSynths[(size_t) k];
        // Handled before the active test, so a slot that restarts and has nothing to play in this
        // block still falls silent.
        if (work.restart)
        {
            synth.allNotesOff (true);
            layerKits[k].silence();
        }
        if (! work.active)
            continue;

        // The slots share this one buffer; without the clear, each slot would also carry the sound
        // of those before it.
        layer.clear();
        synth.params = blockSynth;
        synth.bendRange = params.bendRange->load();
        synth.refreshOrbitSpectrum();
        synth.render (layer, 0, numSamples, work.synthMidi);
        layerKits[k].process (layer, work.hits, work.numHits);
        // Synth and kit of a slot are already summed in the layer, so one gain sets the level of
        // both.
        for (int ch = 0; ch < 2; ++ch)
            bus.addFrom (ch, 0, layer, ch, 0, numSamples, work.gain);
    }

    // Audio-mode layers and the loop capture, sample by sample, onto the output.
    const int captureLength = captureBuffer.getNumSamples() >= numSamples ? numSamples : 0;
    juce::AudioBuffer<float> captureView (captureBuffer.getArrayOfWritePointers(), 2, captureLength);
    // These loops go straight to the output and not to the bus, so loopFx below does not process
    // them.
    loopStation.processLoops (output, captureView, numSamples);

    // loopFx runs only while a MIDI layer plays. Its tail would otherwise stand still during the
    // pause and sound when the next layer starts, so it is cleared in the first block without one.
    if (! any && loopBusActive)
        resetChain (loopFx);
    loopBusActive = any;
    if (any)
    {
        if (! noFx)
            loopFx.process (bus);
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, bus, juce::jmin (ch, 1), 0, numSamples);
    }
}

void MorvanelProcessor::mixConstellation (juce::AudioBuffer<float>& output, const juce::MidiBuffer& synthMidi, int numSamples) noexcept
{
    if (params.constOn->load() <= 0.5f)
    {
        // The same hard stop that controller 120 gets below, whereas controller 123 passes true.
        constellation.allNotesOff (false);
        return;
    }

    const float blend = juce::jlimit (0.0f, 1.0f, params.constBlend->load());
    constellation.intensity = juce::jlimit (0.0f, 1.0f, params.constIntensity->load());

    // Notes are followed even at a blend of 0, so keys already held are known when the blend is
    // raised. Sample positions are not used: all events take effect before the block is rendered.
    for (const auto m : synthMidi)
    {
        const auto* d = m.data;
        if (m.numBytes < 3)
            continue;
        // Dropping the low four bits removes the channel, so all channels play the same voices.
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

    // A linear crossfade: at a blend of 0.3 the synth keeps 0.7 and the constellation is added at
    // 0.3.
    if (blend > 0.0f)
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.applyGain (ch, 0, numSamples, 1.0f - blend);

    if (blend > 0.00001f && constellation.current.starCount > 0 && numSamples <= constellation.capacity)
    {
        constellation.render (numSamples);
        output.addFrom (0, 0, constellation.getOutput (0), numSamples, blend);
        if (output.getNumChannels() > 1)
            output.addFrom (1, 0, constellation.getOutput (1), numSamples, blend);
    }
}

void MorvanelProcessor::applySynthTrim (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    synthTrimRamp.setTarget (decibelsToGain (params.synthTrim->load()));
    const float g0 = synthTrimRamp.getCurrentValue();
    const float g1 = synthTrimRamp.skip (numSamples);
    const auto outside = [] (float g) { return g < 0.9999f || g > 1.0001f; };
    // Both ends are tested, so a ramp that starts or ends at unity is still applied; only a trim
    // resting within 0.0001 of 1 is skipped.
    if (outside (g0) || outside (g1))
        applyGainLine (output, numSamples, g0, g1);
}

bool MorvanelProcessor::mixDrums (juce::AudioBuffer<float>& output, const DrumKit::Hit* hits, int hitCount, int numSamples) noexcept
{
    const bool frozen = loopStation.freezeDrums.load (std::memory_order_relaxed);

    // Without room to keep the kit apart, it plays into the output at full level. Returning false
    // then stops runEffectChains from adding a dry share out of a bus that does not hold this
    // block.
    if (numSamples > drumBus.getNumSamples())
    {
        if (! frozen)
            liveKit.process (output, hits, hitCount);
        return false;
    }

    juce::AudioBuffer<float> drums (drumBus.getArrayOfWritePointers(), 2, numSamples);
    drums.clear();
    if (! frozen)
        liveKit.process (drums, hits, hitCount);

    const float send = juce::jlimit (0.0f, 1.0f, params.drumSend->load());
    const int source = loopStation.captureBusSource();
    // Must come before the drums are added to the output below: for the mix sources the output is
    // still the synth bus alone, and taking it later would count the drums twice. With a send of
    // 0.3, mixWithoutEnvironment gets the drums in full and mixWithEnvironment gets 0.7 of them.
    if (source >= 0)
    {
        for (int ch = 0; ch < juce::jmin (2, output.getNumChannels()); ++ch)
        {
            if (source == LoopStation::drums)
                captureBuffer.copyFrom (ch, 0, drums, ch, 0, numSamples);
            else
                captureBuffer.copyFrom (ch, 0, output, ch, 0, numSamples);

            if (source == LoopStation::mixWithoutEnvironment)
                captureBuffer.addFrom (ch, 0, drums, ch, 0, numSamples);
            else if (source == LoopStation::mixWithEnvironment)
                captureBuffer.addFrom (ch, 0, drums, ch, 0, numSamples, 1.0f - send);
        }
    }

    if (! drums.hasBeenCleared())
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, drums, juce::jmin (ch, 1), 0, numSamples, send);

    return ! frozen;
}

bool MorvanelProcessor::environmentSounds() noexcept
{
    const bool muted = loopStation.mutesEnvironment();
    // Cleared only on the step into muting, not in each muted block. freezeWorld also makes the
    // result false but leaves the chain's tail alone.
    if (muted && ! environmentMuted)
        resetChain (synthFx);
    environmentMuted = muted;

    return ! muted && ! loopStation.freezeWorld.load (std::memory_order_relaxed);
}

void MorvanelProcessor::playAuxTexture (juce::AudioBuffer<float>& output, const AuxTexture::Clip* clip, int numSamples) noexcept
{
    // A different clip starts from its beginning, since the old position may lie beyond its end.
    if (clip != auxPlaying)
    {
        auxPlaying = clip;
        auxPosition = 0.0;
    }

    auxLevelRamp.setTarget (juce::jlimit (0.0f, 1.5f, params.auxLevel->load() + auxLevelOffset));
    if (clip == nullptr || clip->length() < AuxTexture::minimumLength
        || (auxLevelRamp.getCurrentValue() < 0.0001f && auxLevelRamp.getTargetValue() < 0.0001f))
    {
        // The level ramp moves on even when nothing is played, so it does not lag behind its
        // setting when the texture returns.
        auxLevelRamp.skip (numSamples);
        return;
    }

    const float tone = juce::jlimit (200.0f, 12000.0f, params.auxTone->load());
    // Coefficient of a one-pole low-pass: a tone of 1000 Hz at 48 kHz gives 1 - exp(-0.131), about
    // 0.123 of the remaining distance per sample.
    const float coefficient = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * tone / (float) currentSampleRate);

    const int length = clip->length();
    const float* left = clip->audio.getReadPointer (0);
    // A mono clip has no channel 1, so its only channel feeds both sides.
    const float* right = clip->audio.getReadPointer (juce::jmin (1, clip->audio.getNumChannels() - 1));
    // 50 ms of the clip, but at most 45 % of its length, so the two fades never meet. At 48 kHz a
    // clip of 4000 samples gets min(1800, 2400) = 1800.
    const double fadeLength = juce::jmin (0.45 * length, 0.05 * clip->sampleRate);
    // Clip samples per output sample: a 44.1 kHz clip at 48 kHz advances 0.91875 each time and
    // keeps its pitch.
    const double increment = clip->sampleRate / currentSampleRate;
    const bool stereoOut = output.getNumChannels() > 1;

    for (int n = 0; n < numSamples; ++n)
    {
        const int i = juce::jlimit (0, length - 1, (int) auxPosition);
        const float f = (float) (auxPosition - i);
        // The last sample interpolates toward the first, so the read never passes the end.
        const int j = (i + 1) % length;

        // The texture fades to silence at both ends of its loop.
        const float edge = (float) juce::jlimit (0.0, 1.0, juce::jmin (i, length - 1 - i) / fadeLength);
        const float gain = auxLevelRamp.getNextValue() * edge * 0.8f;

        const float l = left[i] + f * (left[j] - left[i]);
        const float r = right[i] + f * (right[j] - right[i]);
        auxFilterState[0] += coefficient * (l - auxFilterState[0]);
        auxFilterState[1] += coefficient * (r - auxFilterState[1]);

        output.addSample (0, n, auxFilterState[0] * gain);
        if (stereoOut)
            output.addSample (1, n, auxFilterState[1] * gain);

        auxPosition += increment;
        // Subtracting the length instead of going to 0 keeps the fraction: in a clip of 1000
        // samples, 1000.4 continues at 0.4.
        if (auxPosition >= length)
            auxPosition -= length;
    }
}

void MorvanelProcessor::runEffectChains (juce::AudioBuffer<float>& output, bool kitInDrumBus, int numSamples, bool noFx) noexcept
{
    // The three chains got the block's settings with the parameter snapshot (stage 12).
    if (! noFx)
        synthFx.process (output);

    const float send = juce::jlimit (0.0f, 1.0f, params.drumSend->load());
    // The send share went through synthFx as part of the output; the dry share joins only now and
    // so bypasses it. The flag is the result of mixDrums: when false, the bus holds no kit sound
    // for this block.
    if (send < 0.9999f && kitInDrumBus)
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.addFrom (ch, 0, drumBus, juce::jmin (ch, 1), 0, numSamples, 1.0f - send);

    const int source = loopStation.captureBusSource();
    const int generation = loopStation.captureGeneration;
    if (source >= 0 && numSamples <= captureBuffer.getNumSamples())
    {
        // A new generation means a new capture, which must not begin with the effect tail of the
        // one before.
        if (generation != captureFxGeneration)
            resetChain (captureFx);
        if (source != LoopStation::mixWithEnvironment && ! noFx)
        {
            juce::AudioBuffer<float> capture (captureBuffer.getArrayOfWritePointers(), 2, numSamples);
            captureFx.process (capture);
        }
    }
    captureFxGeneration = generation;
}

void MorvanelProcessor::applyMasterGainAndCeiling (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    masterGainRamp.setTarget (decibelsToGain (params.masterGain->load()));
    const float g0 = masterGainRamp.getCurrentValue();
    // Advances the ramp even when the output is silent and the gain is not applied, so the gain
    // has settled by the time sound returns.
    const float g1 = masterGainRamp.skip (numSamples);
    if (! output.hasBeenCleared())
        applyGainLine (output, numSamples, g0, g1);

    if (params.ceilingOn->load() <= 0.5f || output.hasBeenCleared())
        return;

    // Soft ceiling: above 0.85 the level bends along a tanh so that it never exceeds 1.0.
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        auto* x = output.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (x[i]);
            // The curve leaves 0.85 with slope 1, so there is no kink at the threshold. An input
            // of 1.0 becomes 0.85 + 0.15 * tanh(1), about 0.964, and 2.0 comes out at practically
            // 1.0; copysign treats both polarities alike.
            if (magnitude > 0.85f)
                x[i] = std::copysign (0.85f + 0.15f * std::tanh ((magnitude - 0.85f) / 0.15f), x[i]);
        }
    }
}
