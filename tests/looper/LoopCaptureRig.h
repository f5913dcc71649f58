#pragma once

#include "tests/common/TestEnvironment.h"

#include "looper/LoopStation.h"

#include <cmath>
#include <functional>

// A headless run of the looper's per-block duties in the audio callback's order: the command
// drain, the block's MIDI into the capture, the MIDI-mode layers, then the sample loop over a
// capture bus whose content is a function of the transport position.
class LoopRigTest : public TempHomeTest
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int busSize = 8192;

    void SetUp() override
    {
        TempHomeTest::SetUp();
        restart();
        output.setSize (2, busSize);
        bus.setSize (2, busSize);
        synthMidi.ensureSize (8192);
        drumMidi.ensureSize (8192);
        for (auto& layer : layers)
            layer.prepare();
    }

    // A new station and a fresh fixture, for tables of cases.
    void restart()
    {
        station.reset();
        station = std::make_unique<LoopStation>();
        station->prepare (rate);
        signal = [] (juce::int64 t) { return ramp (t); };
        sequencerBeats = 0.0;
        sequencerRunning = false;
    }

    void TearDown() override
    {
        station.reset();
        TempHomeTest::TearDown();
    }

    // A distinct, always audible value per transport sample (right = -left).
    static float ramp (juce::int64 t) { return 0.25f + 0.5f * (float) ((t % 997) / 997.0); }

    // One block of n samples; the MIDI buffers are emptied afterwards.
    void block (int n = blockSize)
    {
        station->applyCommands (sequencerBeats, sequencerRunning);
        station->captureMidi (synthMidi, LoopStation::synth, n);
        station->captureMidi (drumMidi, LoopStation::drums, n);
        station->renderLayerMidi (layers, n);

        output.clear();
        const auto start = station->playPosition;
        for (int i = 0; i < n; ++i)
        {
            const float x = signal (start + i);
            bus.setSample (0, i, x);
            bus.setSample (1, i, -x);
        }
        station->processLoops (output, bus, n);
        synthMidi.clear();
        drumMidi.clear();
    }

    // Blocks until the transport reaches position (the last one shortened to land on it).
    void runUntil (juce::int64 position)
    {
        for (int guard = 0; station->playPosition < position && guard < 1000000; ++guard)
            block ((int) juce::jmin<juce::int64> (busSize, position - station->playPosition));
    }

    LoopStation::Clip* published (int slot) const { return station->slots[(size_t) slot].clip.load(); }

    // A 1-bar loop at bpm with constant (or ramp) audio, loaded into a layer.
    LoopStation::Clip* load (int slot, double bpm = 120.0, float level = 0.5f, bool rampAudio = false)
    {
        auto clip = std::make_unique<LoopStation::Clip>();
        clip->sampleRate = rate;
        clip->bpm = bpm;
        clip->bars = 1;
        clip->length = (int) std::llround (rate * 240.0 / bpm);
        clip->audio.setSize (2, clip->length);
        for (int i = 0; i < clip->length; ++i)
        {
            const float x = rampAudio ? (float) i / (float) clip->length : level;
            clip->audio.setSample (0, i, x);
            clip->audio.setSample (1, i, x);
        }
        auto* raw = clip.get();
        EXPECT_TRUE (station->loadClip (slot, std::move (clip)));
        station->applyCommands (0.0, false);
        return raw;
    }

    void noteOn (juce::MidiBuffer& midi, int offset, int note, int velocity, int channel = 1)
    {
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), offset);
    }

    std::unique_ptr<LoopStation> station;
    juce::AudioBuffer<float> output, bus;
    juce::MidiBuffer synthMidi, drumMidi;
    std::array<LoopStation::LayerMidi, LoopStation::numSlots> layers;
    std::function<float (juce::int64)> signal = [] (juce::int64 t) { return ramp (t); };
    double sequencerBeats = 0.0;
    bool sequencerRunning = false;
};
