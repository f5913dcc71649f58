// The looper wired into the whole audio callback: a synth capture keeps sounding from its layer
// after the key is let go and fades out when muted, drum-mode hits land in a drum layer and play
// on the bar grid, a take writes its WAV and MIDI, and processBlock allocates nothing while a
// capture runs beside a playing layer.

#include "tests/common/ParameterSetter.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::int64 bar = 96000;   // one 4/4 bar at 120 BPM and 48 kHz

// Only the instrument's own notes sound: no world sounds, dry effect chains and a short release,
// so whatever sounds after a key is let go comes from the loop.
void quietInstrument (MorvanelProcessor& p)
{
    for (const char* id : { "rain_level", "storm_level", "quake_level" })
        setParameter (p, id, 0.0f);
    setParameter (p, "dly_on", 0.0f);
    setParameter (p, "rev_on", 0.0f);
    setParameter (p, "aenv_attack", 0.005f);
    setParameter (p, "aenv_release", 0.02f);
}

using TimedMidi = std::vector<std::pair<juce::int64, juce::MidiMessage>>;

// Renders whole blocks until the host has rendered at least `until` samples, each message at its
// absolute sample position; returns the output of these blocks.
juce::AudioBuffer<float> renderUntil (ProcessorHost& host, juce::int64 until, const TimedMidi& events = {})
{
    const auto from = host.position();
    const auto blocks = std::max<juce::int64> (0, (until - from + blockSize - 1) / blockSize);
    juce::AudioBuffer<float> out (2, (int) (blocks * blockSize));
    out.clear();
    juce::MidiBuffer midi;
    for (juce::int64 b = 0; b < blocks; ++b)
    {
        const auto start = host.position();
        midi.clear();
        for (const auto& [time, message] : events)
            if (time >= start && time < start + blockSize)
                midi.addEvent (message, (int) (time - start));
        const auto& rendered = host.renderBlock (midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, (int) (b * blockSize), rendered, ch, 0, blockSize);
    }
    return out;
}

double rmsBoth (const juce::AudioBuffer<float>& buffer, juce::int64 start, juce::int64 length)
{
    return 0.5 * (AudioMeasure::rms (buffer, 0, (int) start, (int) length)
                  + AudioMeasure::rms (buffer, 1, (int) start, (int) length));
}

// A bar-synced one-bar synth capture into layer 0, armed before the first block (so the capture
// starts on the transport's first sample), with middle C held from sample 0 to releaseAt.
// Returns the output from the first sample.
juce::AudioBuffer<float> captureHeldNote (ProcessorHost& host, juce::int64 releaseAt)
{
    auto& station = host.as<MorvanelProcessor>().loopStation;
    EXPECT_TRUE (station.arm (0, LoopStation::synth, 1, 120.0, -1, 0, false, false));
    const TimedMidi notes { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                            { releaseAt, juce::MidiMessage::noteOff (1, 60) } };
    auto out = renderUntil (host, releaseAt + bar, notes);
    station.service();   // frees handed-back clips, refreshes the overview
    return out;
}
} // namespace

class LooperThroughProcessor : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
    }
};

TEST_F (LooperThroughProcessor, ASynthCaptureKeepsSoundingAfterTheKeyIsLetGoAndFadesOutWhenMuted)
{
    ProcessorHost host (rate, blockSize);
    auto& p = host.as<MorvanelProcessor>();
    quietInstrument (p);
    auto& station = p.loopStation;

    // Held through two bars: the capture takes bar 0, its tail gathers in bar 1.
    const auto out = captureHeldNote (host, 2 * bar);
    ASSERT_EQ (station.slots[0].clip.load(), station.slots[0].current);
    const auto* clip = station.slots[0].clip.load();
    ASSERT_NE (clip, nullptr) << "the capture was never installed in its layer";
    EXPECT_EQ (clip->loopLength(), (int) bar);
    EXPECT_GT (AudioMeasure::peak (clip->audio, 0), 0.01f) << "the capture bus never carried the synth";
    EXPECT_TRUE (station.playing.load());

    // The live note alone (second half of bar 0) against the loop alone (bar 3, no key held).
    const double live = rmsBoth (out, bar / 2, bar / 2);
    const auto loopBar = renderUntil (host, 4 * bar);
    ASSERT_GT (live, 0.01);
    const double looped = rmsBoth (loopBar, bar / 2, bar / 2);
    // The second half of the loop holds no folded tail: it is the captured note at the layer's
    // default gain of 0.8.
    EXPECT_NEAR (looped / live, 0.8, 0.15) << "the layer does not sound as captured once the key is let go";

    // Muting the layer fades it over 250 ms instead of cutting it, then it is silent.
    station.slots[0].muted.store (true);
    const auto muted = renderUntil (host, host.position() + 48000);
    EXPECT_GT (rmsBoth (muted, 0, 2400), 0.1 * looped) << "muting cut the layer without a fade";
    EXPECT_LT (rmsBoth (muted, 4800, 4800), rmsBoth (muted, 0, 2400));
    EXPECT_LT (AudioMeasure::peak (muted, 0, 14400), 1.0e-5f);
    EXPECT_LT (AudioMeasure::peak (muted, 1, 14400), 1.0e-5f);
}

TEST_F (LooperThroughProcessor, DrumModeHitsLandInADrumLayerAndPlayOnTheBarGrid)
{
    ProcessorHost host (rate, blockSize);
    auto& p = host.as<MorvanelProcessor>();
    quietInstrument (p);
    setParameter (p, "engine_mode", 1.0f);
    auto& station = p.loopStation;

    // One hit 10000 samples into the captured bar (note 60 plays the kick, 36).
    constexpr juce::int64 offset = 10000;
    ASSERT_TRUE (station.arm (0, LoopStation::drums, 1, 120.0, -1, 0, false, false));
    const auto out = renderUntil (host, 4 * bar, { { offset, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110) } });
    station.service();

    const auto* clip = station.slots[0].clip.load();
    ASSERT_NE (clip, nullptr) << "the drum capture was never installed in its layer";
    EXPECT_EQ (clip->source, (int) LoopStation::drums);
    int noteOns = 0;
    for (int i = 0; i < clip->midi.size(); ++i)
    {
        const auto& e = clip->midi[i];
        if (e.size == 3 && e.data[0] == 0x99 && e.data[2] > 0)
        {
            ++noteOns;
            EXPECT_EQ (e.time, offset);
            EXPECT_EQ (e.data[1], 36);
            EXPECT_EQ (e.part, 0);
        }
    }
    EXPECT_EQ (noteOns, 1) << "the hit did not reach the layer's MIDI";

    // Bar 0 is the live hit, bars 1 to 3 the loop (the live kit is frozen once the layer holds
    // the drums): each begins at the same offset in its bar. The threshold sits far below the
    // hit's level, so the loop's gain of 0.8 does not move the measured onset.
    const float threshold = 1.0e-4f;
    ASSERT_GT (AudioMeasure::peakAll (out), 0.1f);
    for (int k = 0; k < 4; ++k)
    {
        const int barStart = (int) (k * bar);
        const int onset = AudioMeasure::onsetSample (out, 0, threshold, barStart);
        ASSERT_GE (onset, 0) << "bar " << k << " is silent";
        EXPECT_NEAR (onset - barStart, (int) offset, 2) << "bar " << k;
        EXPECT_GT (AudioMeasure::peak (out, 0, onset, 4800), 0.3f * AudioMeasure::peak (out, 0, (int) offset, 4800))
            << "bar " << k << " plays the hit much softer than it was captured";
    }
}

TEST_F (LooperThroughProcessor, ATakeSavesItsWavAndMidiBeside)
{
    ProcessorHost host (rate, blockSize);
    auto& p = host.as<MorvanelProcessor>();
    quietInstrument (p);
    auto& station = p.loopStation;

    const auto file = LoopStation::recordingsFolder().getChildFile ("take.wav");
    ASSERT_TRUE (station.startTake (file, 120.0)) << station.statusMessage;
    renderUntil (host, 40 * blockSize, { { 1000, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) },
                                         { 30 * blockSize, juce::MidiMessage::noteOff (1, 64) } });
    ASSERT_TRUE (station.stopTake());

    const bool saved = pumpMessagesUntil ([&] {
        host.renderBlock();   // the audio thread lets go of the writer on its next block
        station.service();
        return station.statusMessage.startsWith ("Saved");
    }, 5000);
    ASSERT_TRUE (saved) << station.statusMessage;
    EXPECT_EQ (station.takeState.load(), 0);

    ASSERT_TRUE (file.existsAsFile());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GE (reader->lengthInSamples, 40 * blockSize);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    EXPECT_LT (AudioMeasure::peak (audio, 0, 0, 1000), 1.0e-4f) << "sound before the note";
    EXPECT_GT (AudioMeasure::peak (audio, 0, 1000, 20 * blockSize), 0.01f) << "the take is silent";

    const auto midiFile = file.withFileExtension (".mid");
    ASSERT_TRUE (midiFile.existsAsFile());
    juce::FileInputStream in (midiFile);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    bool noteFound = false;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            noteFound = noteFound || (e->message.isNoteOn() && e->message.getNoteNumber() == 64);
    EXPECT_TRUE (noteFound) << "the take's MIDI lacks the played note";
}

TEST_F (LooperThroughProcessor, ProcessBlockAllocatesNothingWhileACaptureRunsBesideAPlayingLayer)
{
    ProcessorHost host (rate, blockSize);
    auto& p = host.as<MorvanelProcessor>();
    quietInstrument (p);
    auto& station = p.loopStation;

    captureHeldNote (host, bar + bar / 2);
    ASSERT_NE (station.slots[0].current, nullptr);

    // Layer 0 plays while layer 1 captures a bar of new notes; halfway layer 0 turns to MIDI
    // playback through its own synthesizer. The capture ends inside the measured blocks.
    ASSERT_TRUE (station.arm (1, LoopStation::synth, 1, 120.0, -1, 0, false, false));
    host.renderBlock();
    ASSERT_EQ (station.armedSlot.load(), 1);

    // The capture waits for the next bar line, then takes one bar.
    const int blocks = (int) ((4 * bar - host.position()) / blockSize) + 20;
    std::int64_t allocations = 0;
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 40 == 0)
            host.queue (juce::MidiMessage::noteOn (1, 62 + b / 40, (juce::uint8) 90), 100);
        if (b % 40 == 20)
            host.queue (juce::MidiMessage::noteOff (1, 62 + b / 40), 300);
        if (b == blocks / 2)
            station.slots[0].midiMode.store (true);

        AllocationCounter::arm();
        const auto& rendered = host.renderBlock();
        allocations += AllocationCounter::disarm();
        loudest = std::max (loudest, AudioMeasure::peakAll (rendered));
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (loudest, 0.01f);
    EXPECT_NE (station.slots[1].current, nullptr) << "the second capture never finished";
    EXPECT_NE (station.slots[0].current, nullptr);
    station.service();
}
