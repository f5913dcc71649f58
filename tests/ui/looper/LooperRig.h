#pragma once

// A looper on its own (no processor) for the tests of the looper page's parts: a station at
// 48 kHz whose audio thread is one call, and loops made to order.

#include "tests/common/TestEnvironment.h"

#include "looper/LoopStation.h"

#include <cmath>
#include <memory>

namespace LooperRig
{
constexpr double rate = 48000.0;

// A loop of `frames` samples at 48 kHz, two different saw-like channels of mid level, on the
// 24-bit grid (k / 2^23) so that a trip through a 24-bit WAV gives it back sample for sample.
inline std::unique_ptr<LoopStation::Clip> makeLoop (int frames, double bpm = 120.0, int bars = 1)
{
    auto clip = std::make_unique<LoopStation::Clip>();
    clip->sampleRate = rate;
    clip->bpm = bpm;
    clip->bars = bars;
    clip->audio.setSize (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto k = (float) (((juce::int64) i * 7919) % 2000001 - 1000000);   // |k| < 2^22
        const auto m = (float) (((juce::int64) i * 104729) % 1000001 - 500000);
        clip->audio.setSample (0, i, k / 8388608.0f);
        clip->audio.setSample (1, i, m / 8388608.0f);
    }
    clip->computePeaks();
    return clip;
}

// Appends a note-on (velocity > 0) or note-off to a store: on channel 1 for the synth part (1),
// on channel 10 for the drum part (0).
inline void note (RecordedMidi& midi, juce::int64 time, int pitch, int velocity, int part = 1)
{
    const int status = (velocity > 0 ? 0x90 : 0x80) | (part == 0 ? 9 : 0);
    const std::uint8_t bytes[3] = { (std::uint8_t) status, (std::uint8_t) pitch, (std::uint8_t) velocity };
    midi.append (time, bytes, 3, part);
}

class StationTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        station = std::make_unique<LoopStation>();
        station->prepare (rate);
    }

    void TearDown() override
    {
        station.reset();
        TempHomeTest::TearDown();
    }

    // The audio thread's command drain, sequencer stopped.
    void block() { station->applyCommands (0.0, false); }

    LoopStation::Clip* layerClip (int layer) const { return station->slots[(size_t) layer].clip.load(); }

    // A loop loaded into a layer and installed by the audio thread.
    LoopStation::Clip* install (int layer, std::unique_ptr<LoopStation::Clip> clip)
    {
        auto* raw = clip.get();
        EXPECT_TRUE (station->loadClip (layer, std::move (clip))) << station->statusMessage;
        block();
        return raw;
    }

    std::unique_ptr<LoopStation> station;
};
} // namespace LooperRig
