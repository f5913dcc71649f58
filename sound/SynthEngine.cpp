#include "sound/SynthEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
// A MIDI data byte as a 0 .. 1 amount; a malformed byte above 127 counts as 127.
float dataAmount (std::uint8_t byte) noexcept { return (float) std::min<int> (byte, 127) / 127.0f; }
} // namespace

SynthEngine::SynthEngine() = default;

void SynthEngine::setWavetableAndTuning (const SkyWavetable* newWavetable, MTSClient* mts) noexcept
{
    wavetable = newWavetable;
    mtsClient = mts;
}

void SynthEngine::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    reset();
}

void SynthEngine::reset() noexcept
{
    // Voice i takes index i for its random seeds, so every reset starts the same way.
    for (int i = 0; i < numVoices; ++i)
        voices[i].prepare (sampleRate, wavetable, i, mtsClient);

    bendSemitones = 0.0f;
    rampedValuesKnown = false;
    dcBlocker.prepare (sampleRate, dcCornerHz);
    clearPlayState();
}

void SynthEngine::clearPlayState() noexcept
{
    for (auto& e : strumQueue)
        e.active = false;
    heldCount = 0;
    sustainDown = false;
    std::fill (std::begin (releaseOnSustainUp), std::end (releaseOnSustainUp), false);
    for (auto& c : chordChildren)
        c.count = 0;
}

void SynthEngine::setParams (const SynthParams& newParams) noexcept
{
    params = newParams;
    Orbit::refreshSpectrum (orbitSpectrum, orbitSpectrumFor, params.orbit.law, params.orbit.soften, params.orbit.frame);
    params.orbitSpectrum = &orbitSpectrum;
}

void SynthEngine::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                           const juce::MidiBuffer& midi) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int bufferSamples = buffer.getNumSamples();
    const int start = std::clamp (startSample, 0, bufferSamples);
    const int length = std::clamp (numSamples, 0, bufferSamples - start);

    if (params.mono != lastMono)
    {
        allNotesOff (true);
        lastMono = params.mono;
    }

    bendSemitones = bendValue * params.bendRange;
    params.pitchBend = bendSemitones;

    // Level, spread, cut-off, resonance, pulse width and drive move across this call from where
    // the last one left them (the first call after a reset starts on its own values).
    const auto values = Voice::SettingsRamp::of (params);
    ramp = Voice::SettingsRamp::between (rampedValuesKnown ? rampedValues : values, values, start, length);
    rampedValues = values;
    rampedValuesKnown = true;

    // Split the range at every event, so each message acts on its own sample.
    int cursor = 0;
    for (const auto event : midi)
    {
        const int position = std::clamp (event.samplePosition, 0, length);
        if (cursor < position)
        {
            renderSpan (buffer, start + cursor, position - cursor);
            cursor = position;
        }
        handleMessage (event.data, event.numBytes);
    }
    if (cursor < length)
        renderSpan (buffer, start + cursor, length - cursor);
}

void SynthEngine::handleMessage (const std::uint8_t* data, int numBytes) noexcept
{
    // Raw bytes rather than juce::MidiMessage: a long system message would make that allocate.
    if (data == nullptr || numBytes < 1)
        return;
    const int status = data[0];
    if (status < 0x80 || status >= 0xF0)
        return;   // running status and system messages are not used

    const int type = status & 0xF0;
    const int channel = (status & 0x0F) + 1;
    const int needed = type == 0xC0 || type == 0xD0 ? 2 : 3;
    if (numBytes < needed)
        return;
    const int data1 = data[1];
    const int data2 = needed == 3 ? data[2] : 0;

    // Timbre and channel pressure: per channel on 2 .. 16 (MPE member channels), everywhere on 1.
    const auto toChannel = [this, channel] (auto&& apply)
    {
        for (auto& v : voices)
            if (v.active && (channel == 1 || v.channel == channel))
                apply (v);
    };

    switch (type)
    {
        case 0x90:
        case 0x80:
            if (data1 > 127)
                return;   // not a note number: ignore rather than index with it
            if (type == 0x90 && data2 > 0)
                noteOn (data1, dataAmount ((std::uint8_t) data2), channel, false);
            else
                noteOff (data1, false);
            break;

        case 0xA0:
        {
            const float value = dataAmount ((std::uint8_t) data2);
            for (auto& v : voices)
                if (v.active && v.note == data1)
                    v.pressure = value;
            break;
        }

        case 0xB0:
            if (data1 == 64)
            {
                if (data2 < 64 && sustainDown)
                {
                    for (int i = 0; i < numVoices; ++i)
                    {
                        if (! releaseOnSustainUp[i])
                            continue;
                        releaseOnSustainUp[i] = false;
                        if (voices[i].active)
                            voices[i].release();
                    }
                }
                sustainDown = data2 > 63;
            }
            else if (data1 == 74)
            {
                const float value = dataAmount ((std::uint8_t) data2);
                toChannel ([value] (Voice& v) { v.timbre = value; });
            }
            else if (data1 == 123)
            {
                allNotesOff (true);
            }
            else if (data1 == 120)
            {
                // All sound off means silence from this sample: the DC blocker's settling tail
                // goes with the voices.
                allNotesOff (false);
                dcBlocker.reset();
            }
            break;

        case 0xD0:
        {
            const float value = dataAmount ((std::uint8_t) data1);
            toChannel ([value] (Voice& v) { v.pressure = value; });
            break;
        }

        case 0xE0:
        {
            const int raw = (data1 & 0x7F) | ((data2 & 0x7F) << 7);
            const float position = (float) (raw - 8192) / 8192.0f;
            if (channel == 1)
            {
                bendValue = position;
                bendSemitones = position * params.bendRange;   // heard from the next span
            }
            else
            {
                for (auto& v : voices)
                    if (v.active && v.channel == channel)
                        v.noteBend = position * 48.0f;
            }
            break;
        }

        default:
            break;   // program change
    }
}

void SynthEngine::renderSpan (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    params.pitchBend = bendSemitones;

    while (numSamples > 0)
    {
        // Start due strummed notes; the span ends at the next one that is still waiting, so every
        // strummed note starts on its exact sample.
        int length = numSamples;
        for (auto& e : strumQueue)
        {
            if (! e.active)
                continue;
            if (e.delaySamples > 0)
            {
                length = std::min (length, e.delaySamples);
            }
            else
            {
                e.active = false;
                noteOn (e.note, e.velocity, e.channel, true);
            }
        }
        length = std::max (length, 1);

        renderVoices (buffer, start, length);

        for (auto& e : strumQueue)
            if (e.active)
                e.delaySamples -= length;

        start += length;
        numSamples -= length;
    }
}

void SynthEngine::renderVoices (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const int channels = buffer.getNumChannels();
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (mixPiece, numSamples - done);
        const int at = start + done;
        done += n;

        const bool sounding = std::any_of (std::begin (voices), std::end (voices), [] (const Voice& v) { return v.active; });
        if (! sounding && dcBlocker.atRest())
            continue;

        // The voices render into the piece as into the buffer at `at` (their ramp counts from
        // the call's start in buffer samples, so it is moved by the same amount).
        std::fill (mix[0], mix[0] + n, 0.0f);
        std::fill (mix[1], mix[1] + n, 0.0f);
        float* pieceChannels[2] { mix[0], mix[1] };
        juce::AudioBuffer<float> piece (pieceChannels, 2, n);
        auto pieceRamp = ramp;
        pieceRamp.start -= at;
        for (auto& v : voices)
            v.render (piece, 0, n, params, pieceRamp);

        dcBlocker.process (mix[0], mix[1], n);
        if (channels > 1)
        {
            juce::FloatVectorOperations::add (buffer.getWritePointer (0, at), mix[0], n);
            juce::FloatVectorOperations::add (buffer.getWritePointer (1, at), mix[1], n);
        }
        else if (channels == 1)
        {
            float* out = buffer.getWritePointer (0, at);
            for (int i = 0; i < n; ++i)
                out[i] += 0.5f * (mix[0][i] + mix[1][i]);
        }
    }
}

void SynthEngine::cancelStrum (int rootNote) noexcept
{
    for (auto& e : strumQueue)
        if (e.active && e.rootNote == rootNote)
            e.active = false;
}

void SynthEngine::removeHeld (int note) noexcept
{
    heldCount = (int) (std::remove (heldNotes, heldNotes + heldCount, note) - heldNotes);
}

void SynthEngine::noteOn (int note, float velocity, int channel, bool isChordChild) noexcept
{
    velocity = std::clamp (velocity, 0.0f, 1.0f);

    if (! isChordChild && ! params.mono && params.chordSize >= 2)
    {
        cancelStrum (note);
        auto& record = chordChildren[std::clamp (note, 0, 127)];
        record.count = 0;

        const double strum = (double) params.chordStrum * sampleRate;
        const int strumSamples = strum >= 1.0 ? (int) std::min (strum, 1.0e8) : 0;   // NaN gives 0
        const int size = std::min<int> (params.chordSize, 6);

        for (int k = 1; k < size; ++k)
        {
            const int interval = params.chordShape[k];
            if (interval == 0 || interval < -127 || interval > 127)
                continue;
            const int child = note + interval;
            if (child < 0 || child > 127)
                continue;

            if (record.count < maxChordChildren)
                record.intervals[record.count++] = (std::int8_t) interval;

            const float childVelocity = velocity * (1.0f - 0.07f * (float) k);
            if (strumSamples < 1)
            {
                noteOn (child, childVelocity, channel, true);
                continue;
            }
            // Chord notes wait in the strum queue; with all entries busy the note is dropped.
            for (auto& e : strumQueue)
            {
                if (e.active)
                    continue;
                e = { child, note, channel, k * strumSamples, childVelocity, true };
                break;
            }
        }
    }

    ++noteCounter;

    if (params.mono)
    {
        const bool wasHolding = heldCount > 0;
        removeHeld (note);
        if (heldCount < (int) std::size (heldNotes))
            heldNotes[heldCount++] = note;

        Voice& v = voices[0];
        if (wasHolding && v.active)
        {
            // Legato: the sounding voice glides to the new note without a new attack.
            v.note = note;
            v.glideTarget = (float) note;
            v.releasing = false;
        }
        else
        {
            v.startNote (note, velocity, noteCounter, false);
        }
        v.channel = channel;
        // A key that starts or retakes the mono voice is held: a release still pending from an
        // earlier note-off under the pedal must not end it when the pedal goes up.
        releaseOnSustainUp[0] = false;
        return;
    }

    int index = -1;
    for (int i = 0; i < numVoices && index < 0; ++i)
        if (voices[i].active && voices[i].note == note)
            index = i;
    for (int i = 0; i < numVoices && index < 0; ++i)
        if (! voices[i].active)
            index = i;
    if (index < 0)
        index = (int) (&findVoiceToSteal() - voices);

    releaseOnSustainUp[index] = false;
    voices[index].startNote (note, velocity, noteCounter, false);
    voices[index].channel = channel;
}

Voice& SynthEngine::findVoiceToSteal() noexcept
{
    // The quietest releasing voice, else the oldest; ties go to the lower index.
    int best = -1;
    for (int i = 0; i < numVoices; ++i)
        if (voices[i].releasing && (best < 0 || voices[i].level < voices[best].level))
            best = i;
    if (best >= 0)
        return voices[best];

    best = 0;
    for (int i = 1; i < numVoices; ++i)
        if (voices[i].age < voices[best].age)
            best = i;
    return voices[best];
}

void SynthEngine::releaseOrHold (int index) noexcept
{
    if (sustainDown)
        releaseOnSustainUp[index] = true;
    else
        voices[index].release();
}

void SynthEngine::noteOff (int note, bool isChordChild) noexcept
{
    if (note < 0 || note > 127)
        isChordChild = true;   // no chord record to look up

    if (! isChordChild)
    {
        auto& record = chordChildren[note];
        if (record.count > 0)
        {
            cancelStrum (note);
            const int count = std::min (record.count, maxChordChildren);
            record.count = 0;
            for (int i = 0; i < count; ++i)
                noteOff (note + record.intervals[i], true);
        }
    }

    if (params.mono)
    {
        removeHeld (note);
        Voice& v = voices[0];
        if (! v.active || v.note != note)
            return;
        if (heldCount > 0)
        {
            // Legato back to the newest key still held.
            v.note = heldNotes[heldCount - 1];
            v.glideTarget = (float) v.note;
            v.releasing = false;
            releaseOnSustainUp[0] = false;
        }
        else
        {
            releaseOrHold (0);
        }
        return;
    }

    for (int i = 0; i < numVoices; ++i)
        if (voices[i].active && voices[i].note == note && ! voices[i].releasing)
            releaseOrHold (i);
}

void SynthEngine::allNotesOff (bool soft) noexcept
{
    clearPlayState();

    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        if (soft)
            v.release();
        else
            v.silence();
    }
}
