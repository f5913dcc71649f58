#pragma once

#include "sound/SkyWavetable.h"
#include "sound/SynthEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// A headless render harness for one SynthEngine, driven the way the processor drives it: the
// settings are written before every block, MIDI events carry block-relative times, and the engine
// renders in fixed blocks (or in shorter steps). Events are scheduled at absolute sample times, so
// a test can ask for "the 2400th sample after the key" without caring where blocks fall. Shared by
// the tests and the benchmark.
struct SynthRig
{
    explicit SynthRig (double rate = 48000.0, int block = 512, MTSClient* mts = nullptr)
        : sampleRate (rate), blockSize (block), engine (std::make_unique<SynthEngine>())
    {
        loadSkyTable (wavetable);
        engine->setWavetableAndTuning (&wavetable, mts);
        engine->prepare ({ rate, (juce::uint32) block, 2 });
        blockMidi.ensureSize (4096);
        output.setSize (2, block);
    }

    // A fixed nine-harmonic sky wave (amplitude 1 / h), flipped in and faded up.
    static void loadSkyTable (SkyWavetable& table)
    {
        SkyWavetable::Partials partials {};
        for (int h = 1; h <= 9; ++h)
            partials[(size_t) h - 1] = { h, 1.0f / (float) h, 0.3f * (float) h, 0.1f * (float) (h - 5) };
        table.regenerate (partials);
        table.advanceCrossfade (1, 48000.0);
        table.advanceCrossfade (48000, 48000.0);
    }

    // The instrument's default sound: the parameter defaults where they exist (both
    // oscillators Sky, oscillator 2 six cents sharp at level 0.5, cut-off 1100 Hz, amp attack
    // 0.25 s and release 1.1 s, pulse depth 0.25, orbit tonic "Brightest"), else the record's.
    static SynthParams defaultSound()
    {
        SynthParams p;
        p.osc1 = { 3, 0, 0, 0.0f, 0.8f, 0.5f };
        p.osc2 = { 3, 0, 0, 6.0f, 0.5f, 0.5f };
        p.cutoff = 1100.0f;
        p.ampAttack = 0.25f;
        p.ampRelease = 1.1f;
        p.pulseDepth = 0.25f;
        p.orbit.tonic = 9;
        return p;
    }

    // A plain, steady test tone: one sine copy, no drift, pulse or filter movement, full
    // sustain, an open filter, velocity not shaping loudness.
    static SynthParams pureSine()
    {
        SynthParams p;
        p.osc1 = { 1, 0, 0, 0.0f, 1.0f, 0.5f };
        p.osc2 = { 1, 0, 0, 0.0f, 0.0f, 0.5f };
        p.unisonVoices = 1;
        p.driftPitch = 0.0f;
        p.driftCutoff = 0.0f;
        p.cutoff = 20000.0f;
        p.envAmount = 0.0f;
        p.velToCutoff = 0.0f;
        p.ampAttack = 0.001f;
        p.ampSustain = 1.0f;
        p.ampRelease = 0.05f;
        p.ampDynamics = 0.0f;
        return p;
    }

    // The plainest useful patch: two saws, no unison, the 24 dB low-pass, no sub, noise, ring,
    // drive or pulse modulation.
    static SynthParams plainTwoSaws()
    {
        SynthParams p;
        p.osc1 = { 0, 0, 0, 0.0f, 0.8f, 0.5f };
        p.osc2 = { 0, 0, 0, 7.0f, 0.6f, 0.5f };
        p.unisonVoices = 1;
        p.filterType = 3;
        p.cutoff = 1100.0f;
        p.ampRelease = 1.1f;
        return p;
    }

    // The heaviest voice the settings allow with one wave: both oscillators with seven unison
    // copies, the sub, noise, ring modulation, the two-stage (24 dB) filter and full drive.
    static SynthParams worstCase (int wave)
    {
        SynthParams p = defaultSound();
        p.osc1 = { wave, 0, 0, 0.0f, 0.8f, 0.3f };
        p.osc2 = { wave, 0, 7, 6.0f, 0.8f, 0.6f };
        p.unisonVoices = 7;
        p.unisonDetune = 25.0f;
        p.sub = 0.6f;
        p.noise = 0.5f;
        p.ring = 0.3f;
        p.filterType = 3;
        p.resonance = 4.0f;
        p.drive = 1.0f;
        return p;
    }

    void schedule (std::int64_t time, const juce::MidiMessage& m) { events.push_back ({ time, m }); }
    void noteOn (std::int64_t time, int note, int velocity = 100, int channel = 1)
    {
        schedule (time, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity));
    }
    void noteOff (std::int64_t time, int note, int channel = 1)
    {
        schedule (time, juce::MidiMessage::noteOff (channel, note));
    }
    void controller (std::int64_t time, int number, int value, int channel = 1)
    {
        schedule (time, juce::MidiMessage::controllerEvent (channel, number, value));
    }

    // Renders up to absolute sample `until` in blocks (never across a block boundary of the
    // fixed grid), appending the output to `recorded` when recording.
    void renderUntil (std::int64_t until)
    {
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.time < b.time; });
        while (now < until)
        {
            const std::int64_t blockEnd = (now / blockSize + 1) * blockSize;
            const int length = (int) (std::min (until, blockEnd) - now);
            blockMidi.clear();
            for (const auto& e : events)
                if (e.time >= now && e.time < now + length)
                    blockMidi.addEvent (e.message, (int) (e.time - now));

            output.setSize (2, length, false, false, true);
            output.clear();
            engine->setParams (params);
            engine->process (output, 0, length, blockMidi);
            if (recording)
                for (int c = 0; c < 2; ++c)
                    recorded[(size_t) c].insert (recorded[(size_t) c].end(), output.getReadPointer (c),
                                                 output.getReadPointer (c) + length);
            now += length;
        }
    }

    int activeVoices() const
    {
        return (int) std::count_if (std::begin (engine->voices), std::end (engine->voices),
                                    [] (const Voice& v) { return v.active; });
    }

    // The voice that plays a note (active), or null.
    const Voice* voiceFor (int note) const
    {
        for (const auto& v : engine->voices)
            if (v.active && v.note == note)
                return &v;
        return nullptr;
    }

    struct Event
    {
        std::int64_t time;
        juce::MidiMessage message;
    };

    double sampleRate;
    int blockSize;
    SkyWavetable wavetable;
    std::unique_ptr<SynthEngine> engine;
    SynthParams params;
    std::vector<Event> events;
    juce::MidiBuffer blockMidi;
    juce::AudioBuffer<float> output;
    std::int64_t now = 0;
    bool recording = true;
    std::vector<float> recorded[2];
};
