#include "tests/looper/LoopCaptureRig.h"

#include <vector>

namespace
{
using LoopPlaybackTest = LoopRigTest;

struct Heard
{
    juce::int64 at;   // transport sample
    std::uint8_t status, note;
};
} // namespace

TEST_F (LoopPlaybackTest, ACapturedLayerPlaysSampleAlignedWithTheBarGridLoopAfterLoop)
{
    ASSERT_TRUE (station->arm (0, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    runUntil (96000);
    const auto* clip = published (0);
    ASSERT_NE (clip, nullptr);

    // Every sample of four more loops is the loop sample at (transport - origin) mod 96000,
    // times the layer gain 0.8.
    int mismatches = 0;
    for (int b = 0; b < 4 * 96000 / blockSize; ++b)
    {
        const auto start = station->playPosition;
        block();
        for (int i = 0; i < blockSize; ++i)
        {
            const auto index = (int) ((start + i - (juce::int64) clip->origin) % 96000);
            const float want = clip->audio.getSample (0, index) * 0.8f;
            mismatches += std::abs (output.getSample (0, i) - want) > 1.0e-5f ? 1 : 0;
            mismatches += std::abs (output.getSample (1, i) + want) > 1.0e-5f ? 1 : 0;
        }
    }
    EXPECT_EQ (mismatches, 0);
}

TEST_F (LoopPlaybackTest, MuteFadesWithoutAClickAndGainGlides)
{
    load (0, 120.0, 0.5f);
    station->playing.store (true);
    runUntil (4096);
    EXPECT_NEAR (output.getSample (0, 0), 0.4f, 1.0e-6f);

    station->slots[0].muted.store (true);
    std::vector<float> heard;
    for (int b = 0; b < 30; ++b)
    {
        block();
        for (int i = 0; i < blockSize; ++i)
            heard.push_back (output.getSample (0, i));
    }
    // Smoothstep of the fade level, which drops by 1 / 12000 per sample.
    for (int n : { 0, 2999, 5999, 8999 })
    {
        const float fade = 1.0f - (float) (n + 1) / 12000.0f;
        EXPECT_NEAR (heard[(size_t) n], 0.4f * (3.0f - 2.0f * fade) * fade * fade, 1.0e-4f) << n;
    }
    float largestStep = 0.0f;
    for (size_t n = 1; n < heard.size(); ++n)
        largestStep = std::max (largestStep, std::abs (heard[n] - heard[n - 1]));
    EXPECT_LT (largestStep, 0.4f * 1.5f / 12000.0f * 1.01f);   // the S-curve's steepest slope
    EXPECT_EQ (heard[12000], 0.0f);

    station->slots[0].muted.store (false);
    block();
    EXPECT_GT (output.getSample (0, blockSize - 1), 0.0f);
    EXPECT_LT (output.getSample (0, blockSize - 1), 0.01f);

    // Faded in again, a gain change glides with a 40 ms time constant (1920 samples).
    runUntil (station->playPosition + 12000);
    station->slots[0].gain.store (0.4f);
    block (1920);
    EXPECT_NEAR (output.getSample (0, 1919), 0.5 * (0.4 + 0.4 * std::exp (-1.0)), 1.0e-4);
}

TEST_F (LoopPlaybackTest, ALoopFollowsTheSessionTempoWithoutLeavingItsAudio)
{
    // A ramp loop at 120 BPM played at 90 BPM reads 0.75 samples per sample and still starts
    // each cycle on the 90 BPM bar line (128000 samples).
    auto* clip = load (0, 120.0, 0.0f, true);
    load (1, 90.0);
    station->clear (1);
    station->playing.store (true);
    block();
    const double step = 0.75 / 96000.0 * 0.8;
    for (juce::int64 barLine : { 128000, 256000, 384000 })
    {
        runUntil (barLine);
        block();
        EXPECT_NEAR (output.getSample (0, 0), clip->audio.getSample (0, 0), 1.0e-6f) << barLine;
        EXPECT_NEAR (output.getSample (0, 100) - output.getSample (0, 99), step, 1.0e-6);
    }
    // Just before a bar line it reads between the last sample and the first: 95999.25.
    runUntil (512000 - 1);
    block (1);
    EXPECT_NEAR (output.getSample (0, 0), 0.8f * 0.75f * 95999.0f / 96000.0f, 1.0e-5f);
}

TEST_F (LoopPlaybackTest, AMidiLayerSendsItsEventsOnTheRightSamples)
{
    // A loop of one bar with a synth note from sample 1000 to 20000 and a drum hit at 48000.
    auto* clip = load (0);
    const std::uint8_t on[3] = { 0x90, 60, 100 }, off[3] = { 0x80, 60, 0 }, hit[3] = { 0x99, 38, 127 };
    clip->midi.append (1000, on, 3, 1);
    clip->midi.append (20000, off, 3, 1);
    clip->midi.append (48000, hit, 3, 0);
    station->slots[0].midiMode.store (true);
    station->playing.store (true);

    std::vector<Heard> synthHeard, kitHeard;
    int restarts = 0;
    auto listen = [&] (int n)
    {
        const auto start = station->playPosition;
        block (n);
        const auto& layer = layers[0];
        restarts += layer.restart ? 1 : 0;
        for (const auto m : layer.synthMidi)
            synthHeard.push_back ({ start + m.samplePosition, m.data[0], m.data[1] });
        for (int h = 0; h < layer.numHits; ++h)
            kitHeard.push_back ({ start + layer.hits[h].sampleOffset, 0x99, (std::uint8_t) layer.hits[h].note });
    };
    for (int b = 0; b < 2 * 96000 / 480; ++b)
        listen (480);

    ASSERT_EQ (synthHeard.size(), 4u);
    const Heard expected[] = { { 1000, 0x90, 60 }, { 20000, 0x80, 60 }, { 97000, 0x90, 60 }, { 116000, 0x80, 60 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (synthHeard[i].at, expected[i].at) << i;
        EXPECT_EQ (synthHeard[i].status, expected[i].status) << i;
    }
    ASSERT_EQ (kitHeard.size(), 2u);   // channel 10 goes to the kit only
    EXPECT_EQ (kitHeard[0].at, 48000);
    EXPECT_EQ (kitHeard[0].note, 38);
    EXPECT_EQ (kitHeard[1].at, 144000);
    EXPECT_NEAR (layers[0].hits[0].velocity, 1.0f, 1.0e-6f);
    EXPECT_EQ (restarts, 1);   // the first block only
    EXPECT_EQ (layers[0].gain, 0.8f);

    // Switched on in the middle of the note, the layer starts over and strikes it at once.
    station->slots[0].midiMode.store (false);
    runUntil (96000 * 2 + 5000);
    EXPECT_FALSE (layers[0].active);
    station->slots[0].midiMode.store (true);
    synthHeard.clear();
    listen (480);
    EXPECT_TRUE (layers[0].restart);
    ASSERT_EQ (synthHeard.size(), 1u);
    EXPECT_EQ (synthHeard[0].at, 96000 * 2 + 5000);
    EXPECT_EQ (synthHeard[0].status, 0x90);

    // A seek starts the layer over too; a muted layer renders nothing.
    station->push (LoopStation::seek, 0, 1.0);
    listen (480);
    EXPECT_TRUE (layers[0].restart);
    station->slots[0].muted.store (true);
    listen (480);
    EXPECT_FALSE (layers[0].active);
    EXPECT_EQ (layers[0].events.getNumEvents(), 0);
}

TEST_F (LoopPlaybackTest, ATakeHoldsHeldNotesAndEveryLayersMidiOnItsOwnChannel)
{
    auto* clip = load (3);   // plays as audio, its MIDI still reaches the take
    const std::uint8_t on[3] = { 0x91, 64, 90 }, hit[3] = { 0x99, 36, 100 };
    clip->midi.append (600, on, 3, 1);
    clip->midi.append (700, hit, 3, 0);
    station->playing.store (true);

    noteOn (synthMidi, 0, 50, 127);   // held before the take
    block();
    ASSERT_TRUE (station->startTake (LoopStation::recordingsFolder().getChildFile ("t.wav"), 120.0));
    station->feedTake (output, blockSize);   // no take yet: nothing counted
    block();
    station->feedTake (output, blockSize);
    noteOn (drumMidi, 10, 42, 64, 10);
    block();
    station->feedTake (output, blockSize);
    ASSERT_TRUE (station->stopTake());
    block();
    // The writer thread finishes the take; the time-out only ends a test that hangs.
    for (int i = 0; i < 2000 && station->takeState.load() != 0; ++i)
    {
        station->service();
        juce::Thread::sleep (5);
    }
    ASSERT_EQ (station->takeState.load(), 0);

    const auto& midi = *station->takeMidi;
    struct Expected { juce::int64 time; std::uint8_t status, note; };
    const Expected expected[] = {
        { 0, 0x90, 50 },             // held when the take began
        { 88, 0x94, 64 },            // layer 3's channel-2 note moves to channel 5 (600 - 512)
        { 188, 0x99, 36 },           // drums stay on channel 10
        { 522, 0x99, 42 },           // a live hit, and its note-off 80 ms later
        { 522 + 3840, 0x89, 42 },
    };
    ASSERT_GE (midi.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (midi[i].time, expected[i].time);
        EXPECT_EQ (midi[i].data[0], expected[i].status);
        EXPECT_EQ (midi[i].data[1], expected[i].note);
    }
}
