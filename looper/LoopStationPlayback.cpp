// The four layers on the audio thread: audio-mode layers read from their recorded audio at the
// session's speed, MIDI-mode layers as the events their synthesizers and kits play, and the
// layers' MIDI into a running take. Nothing here allocates, frees or locks.

#include "looper/LoopStation.h"

#include <cmath>

namespace
{
// Room one event takes in a MidiBuffer: sample position, size and up to 3 bytes, with margin.
constexpr int midiEventBytes = 16;

bool hasRoom (const juce::MidiBuffer& buffer) noexcept
{
    return buffer.data.size() + midiEventBytes <= LoopStation::layerMidiBytes;
}

bool isChannelMessage (std::uint8_t status) noexcept { return status >= 0x80 && status < 0xF0; }
bool onDrumChannel (std::uint8_t status) noexcept { return isChannelMessage (status) && (status & 0x0F) == 9; }
} // namespace

void LoopStation::LayerMidi::prepare()
{
    events.ensureSize (layerMidiBytes);
    synthMidi.ensureSize (layerMidiBytes);
}

//==================================================================================================
// Audio-mode layers, one sample at a time inside processLoops

void LoopStation::mixLayers (float* const* out, int numChannels, int index, const LayerMixing& mixing) noexcept
{
    const double tempo = sessionTempo.load (std::memory_order_relaxed);
    const double transportBeats = (double) playPosition / mixing.rate * tempo / 60.0;
    // A bar-synced capture's old loop keeps playing through the count-in.
    const bool captureSilencesItsLayer = captureClip != nullptr
                                      && (playPosition >= captureStart || captureClip->freeCapture || captureClip->firstNote);

    for (int k = 0; k < numSlots; ++k)
    {
        auto& slot = slots[(size_t) k];
        slot.fade = slot.muted.load (std::memory_order_relaxed) ? juce::jmax (0.0f, slot.fade - mixing.fadeStep)
                                                                 : juce::jmin (1.0f, slot.fade + mixing.fadeStep);
        const float gain = slot.gain.load (std::memory_order_relaxed);
        slot.smoothedGain = slot.smoothedGain < 0.0f ? gain : slot.smoothedGain + (gain - slot.smoothedGain) * mixing.smoothing;

        const Clip* clip = slot.current;
        if (clip == nullptr || slot.fade <= 0.0f || slot.midiMode.load (std::memory_order_relaxed)
            || k == justCompletedSlot || (captureSilencesItsLayer && k == captureSlot))
            continue;

        const int length = clip->loopLength();
        const double loopBeats = clip->loopBeats();
        if (length <= 0 || loopBeats <= 0.0 || clip->audio.getNumChannels() < 2)
            continue;

        // Where the loop is: beats since its origin, as a fraction of its cycle, in its samples.
        // A tempo other than the clip's changes the read speed (and the pitch with it).
        const double beats = transportBeats - clip->origin / clip->sampleRate * clip->bpm / 60.0;
        const double cycles = beats / loopBeats;
        double phase = cycles - std::trunc (cycles);
        if (phase < 0.0)
            phase += 1.0;
        const double position = phase * length;
        // phase * length may round up to length itself: stay on the last sample, interpolating
        // toward the first.
        const int i = juce::jmin ((int) position, length - 1);
        const auto frac = (float) juce::jlimit (0.0, 1.0, position - i);
        const int next = i + 1 < length ? i + 1 : 0;

        const float fade = slot.fade;
        const float g = (3.0f - 2.0f * fade) * fade * fade * slot.smoothedGain;
        const float* a0 = clip->audio.getReadPointer (0);
        const float* a1 = clip->audio.getReadPointer (1);
        const float left = (a0[i] + (a0[next] - a0[i]) * frac) * g;
        const float right = (a1[i] + (a1[next] - a1[i]) * frac) * g;
        if (numChannels > 0)
            out[0][index] += left;
        for (int ch = 1; ch < numChannels; ++ch)
            out[ch][index] += right;
    }
}

//==================================================================================================
// MIDI-mode layers

void LoopStation::renderMidi (int layer, juce::MidiBuffer& out, int numSamples, bool forTake, bool resync) const noexcept
{
    out.clear();
    if (layer < 0 || layer >= numSlots || numSamples <= 0 || ! playing.load (std::memory_order_relaxed))
        return;
    const auto& slot = slots[(size_t) layer];
    const Clip* clip = slot.current;
    if (clip == nullptr || slot.muted.load (std::memory_order_relaxed) || (captureClip != nullptr && captureSlot == layer)
        || (! forTake && ! slot.midiMode.load (std::memory_order_relaxed)))
        return;

    const double rate = sampleRate.load (std::memory_order_relaxed);
    const double tempo = sessionTempo.load (std::memory_order_relaxed);
    const double loopBeats = clip->loopBeats();
    if (loopBeats <= 0.0 || clip->sampleRate <= 0.0)
        return;
    const double samplesPerBeat = rate * 60.0 / tempo;
    const double startBeat = (double) playPosition / rate * tempo / 60.0 - clip->origin / clip->sampleRate * clip->bpm / 60.0;
    const double endBeat = startBeat + numSamples / samplesPerBeat;
    const double beatsPerClipSample = clip->bpm / 60.0 / clip->sampleRate;
    const juce::int64 length = clip->loopLength();
    const auto& midi = clip->midi;
    const int count = midi.size();

    if (resync)
    {
        // Sound the synth notes that are held at this point of the loop: per channel and note the
        // latest note-on or note-off before it (the later one in the store on a tie).
        double phase = std::fmod (startBeat, loopBeats);
        if (phase < 0.0)
            phase += loopBeats;
        std::int32_t latest[16][128];
        for (auto& channel : latest)
            std::fill (std::begin (channel), std::end (channel), -1);
        for (int e = 0; e < count; ++e)
        {
            const auto& event = midi[e];
            const int status = event.data[0] & 0xF0;
            if (event.part != 1 || event.size < 3 || (status != 0x80 && status != 0x90) || event.time >= length)
                continue;
            const double w = (double) event.time * beatsPerClipSample;
            if (w >= phase)
                continue;
            auto& slotOf = latest[event.data[0] & 0x0F][event.data[1] & 0x7F];
            if (slotOf < 0 || w >= (double) midi[slotOf].time * beatsPerClipSample)
                slotOf = e;
        }
        for (int channel = 0; channel < 16; ++channel)
            for (int note = 0; note < 128; ++note)
            {
                const int e = latest[channel][note];
                if (e < 0 || ! isNoteOn (midi[e].data, midi[e].size) || ! hasRoom (out))
                    continue;
                const std::uint8_t on[3] = { (std::uint8_t) (0x90 + channel), (std::uint8_t) note,
                                             (std::uint8_t) juce::jmin (127, (int) midi[e].data[2]) };
                out.addEvent (on, 3, 0);
            }
    }

    // Every occurrence of every stored event inside this block; events repeat once per cycle.
    for (int e = 0; e < count; ++e)
    {
        const auto& event = midi[e];
        if (event.size == 0 || event.time >= length)
            continue;
        std::uint8_t bytes[3] = { event.data[0], event.data[1], event.data[2] };
        if (event.part == 0 && isChannelMessage (bytes[0]))
            bytes[0] = (std::uint8_t) ((bytes[0] & 0xF0) | 9);

        const double w = (double) event.time * beatsPerClipSample;
        for (double at = std::ceil ((startBeat - w) / loopBeats - 1.0e-9) * loopBeats + w; at < endBeat; at += loopBeats)
        {
            const auto offset = std::llround ((at - startBeat) * samplesPerBeat);
            if (offset < 0 || offset >= numSamples)
                continue;
            if (! hasRoom (out))
                return;
            out.addEvent (bytes, event.size, (int) offset);
        }
    }
}

void LoopStation::recordLayerMidi (const juce::MidiBuffer& midi, int layer) noexcept
{
    if (activeWriter == nullptr || activeTakeMidi == nullptr)
        return;
    const juce::int64 takeAt = takeSamples.load (std::memory_order_relaxed);
    for (const auto m : midi)
    {
        if (m.numBytes < 1 || m.numBytes > 3)
            continue;
        std::uint8_t bytes[3] = { m.data[0], m.numBytes > 1 ? m.data[1] : (std::uint8_t) 0,
                                  m.numBytes > 2 ? m.data[2] : (std::uint8_t) 0 };
        const bool drum = onDrumChannel (bytes[0]);
        if (isChannelMessage (bytes[0]) && ! drum)
            bytes[0] = (std::uint8_t) ((bytes[0] & 0xF0) | ((layer + 1) & 0x0F));
        activeTakeMidi->append (takeAt + m.samplePosition, bytes, m.numBytes, drum ? 0 : 1);
    }
}

bool LoopStation::renderLayerMidi (std::array<LayerMidi, numSlots>& layers, int numSamples) noexcept
{
    const int seekNow = seekGeneration.load (std::memory_order_relaxed);
    const bool seeked = seekNow != layerSeekSeen;
    layerSeekSeen = seekNow;
    const bool transportRuns = playing.load (std::memory_order_relaxed);
    const bool takeRecords = activeWriter != nullptr;
    bool anyActive = false;

    for (int k = 0; k < numSlots; ++k)
    {
        auto& layer = layers[(size_t) k];
        const auto& slot = slots[(size_t) k];
        const bool active = transportRuns && slot.current != nullptr && slot.midiMode.load (std::memory_order_relaxed)
                         && ! slot.muted.load (std::memory_order_relaxed) && ! (captureClip != nullptr && captureSlot == k);

        layer.restart = seeked || active != layerWasActive[k] || slot.current != layerLastClip[k];
        layerWasActive[k] = active;
        layerLastClip[k] = slot.current;
        layer.active = active;
        layer.gain = slot.gain.load (std::memory_order_relaxed);
        layer.synthMidi.clear();
        layer.numHits = 0;

        if (active)
            renderMidi (k, layer.events, numSamples, false, layer.restart);
        else if (takeRecords)
            renderMidi (k, layer.events, numSamples, true, false);   // the take holds every layer
        else
            layer.events.clear();

        if (takeRecords)
            recordLayerMidi (layer.events, k);
        if (! active)
            continue;

        anyActive = true;
        // Channel 10 plays the layer's kit (note-ons only), everything else its synthesizer.
        for (const auto m : layer.events)
        {
            if (! onDrumChannel (m.data[0]))
                layer.synthMidi.addEvent (m.data, m.numBytes, m.samplePosition);
            else if (isNoteOn (m.data, m.numBytes) && layer.numHits < LayerMidi::maxHits)
                layer.hits[layer.numHits++] = { m.data[1] & 0x7F, (float) m.data[2] / 127.0f, m.samplePosition };
        }
    }
    return anyActive;
}
