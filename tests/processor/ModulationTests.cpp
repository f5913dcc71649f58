// The block's parameters beyond the sky pushes: fast and static matrix routes, the wheel, chords,
// Helio flares, tempo sync, the kit settings, the display snapshot under stress, pitch through
// the whole processor and the audio thread's allocation discipline.

#include "tests/common/AllocationCounter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/processor/ModulationRig.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using F = AstroMapping::Feed;
constexpr int lfo1 = 1, pulse = 3, wheel = 26;
constexpr int toCutoff = 1, toDelayTime = 14, toDelayMix = 16, toDrumTone = 22;

juce::MidiBuffer noteOn (int note, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    return midi;
}

juce::MidiBuffer modWheelAt (int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 1, value), 0);
    return midi;
}
} // namespace

class Modulation : public ModulationTest {};

TEST_F (Modulation, LfoOnCutoffMovesTheFilterWithin32Samples)
{
    plainFilter();
    route (0, lfo1, toCutoff, 1.0f);
    set ("lfo1_rate", 10.0f);

    // One control step: the LFO has run 32 samples and the filter already follows it, although
    // the block's own record (the display snapshot) keeps the unmodulated cut-off.
    juce::AudioBuffer<float> step (2, 32);
    auto midi = noteOn (57);
    p->processBlock (step, midi);
    const double phase = 32.0 * 10.0 / 48000.0;
    EXPECT_NEAR (voiceCutoffHz(), 1000.0 * std::exp2 (3.0 * std::sin (juce::MathConstants<double>::twoPi * phase)), 1.0);
    EXPECT_FLOAT_EQ (snapshot().synth.cutoff, 1000.0f);
}

TEST_F (Modulation, FastRouteSweepsTheFilterInsideABlock)
{
    // A steady high saw through the low-pass while the Pulse source (250 Hz, a 192-sample
    // period) sweeps the cut-off between 1/8 and 8 times 1 kHz. Rendered in control steps, the
    // level of 32-sample slices swings by far more than 3 to 1 within the second half of a block;
    // one setting per block would leave those slices level.
    plainFilter();
    set ("osc1_wave", 0.0f);
    set ("osc2_level", 0.0f);
    set ("uni_voices", 1.0f);
    set ("aenv_attack", 0.001f);
    set ("pulse_rate", 250.0f);
    route (0, pulse, toCutoff, 1.0f);

    host->renderBlock (noteOn (108));
    for (int block = 0; block < 4; ++block)
        host->renderBlock();
    const auto& out = host->renderBlock();
    double quietest = 1.0e9, loudest = 0.0;
    for (int slice = 8; slice < 16; ++slice)
    {
        const double level = AudioMeasure::rms (out, 0, slice * 32, 32);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    EXPECT_GT (quietest, 0.0);
    EXPECT_GT (loudest, 3.0 * quietest);
}

TEST_F (Modulation, StaticRoutesActOncePerBlock)
{
    // LFO 1 on the delay mix is a static route: each block takes the LFO at its start, so the
    // values follow sin(2 pi r t) at t = 0, 512, 1024 ... samples.
    set ("astro_influence", 0.0f);
    set ("lfo1_rate", 5.0f);
    route (0, lfo1, toDelayMix, 1.0f);
    for (int block = 0; block < 6; ++block)
    {
        host->renderBlock();
        const double lfo = std::sin (juce::MathConstants<double>::twoPi * block * 512.0 * 5.0 / 48000.0);
        EXPECT_NEAR (snapshot().fx.delayMix, juce::jlimit (0.0, 1.0, 0.22 + 0.3 * lfo), 1.0e-5) << block;
    }

    // The wheel and the sky values are unipolar sources: full wheel, depth -0.5, cut-off down
    // 1.5 octaves; Harmony 0.4 with depth 1 on the drum tone, 0.6 octaves up.
    route (0, wheel, toCutoff, -0.5f);
    route (1, 4 + F::harmony, toDrumTone, 1.0f);
    p->takeModWheel (modWheelAt (127));
    auto sky = testSky();
    sky[F::harmony] = 0.4f;
    playSky (sky);
    EXPECT_NEAR (snapshot().synth.cutoff, 1100.0f * std::exp2 (-1.5f), 0.01f);
    EXPECT_NEAR (p->liveKit.getParams().toneHz, 6000.0f * std::exp2 (1.5f * 0.4f), 0.5f);
    for (const auto& kit : p->loopLayers.layerKits)
        EXPECT_EQ (kit.getParams().toneHz, p->liveKit.getParams().toneHz);

    // The last controller-1 event wins, on any channel; other controllers are ignored.
    juce::MidiBuffer moves;
    moves.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    moves.addEvent (juce::MidiMessage::controllerEvent (16, 1, 0), 10);
    moves.addEvent (juce::MidiMessage::controllerEvent (1, 2, 127), 20);
    p->takeModWheel (moves);
    host->renderBlock();
    EXPECT_NEAR (snapshot().synth.cutoff, 1100.0f, 0.01f);
}

TEST_F (Modulation, ChordShapesIncludingTheSkyChord)
{
    struct Case { int mode; float harmony, tension; std::vector<int> intervals; };
    const Case cases[] = {
        { 0, 0.5f, 0.5f, {} },
        { 1, 0.5f, 0.5f, { 0, 7, 12 } },
        { 4, 0.5f, 0.5f, { 0, 4, 7, 11 } },
        { 5, 0.5f, 0.5f, { 0, 3, 7, 10 } },
        { 6, 0.5f, 0.5f, { 0, 5, 7 } },
        { 7, 0.8f, 0.2f, { 0, 4, 7, 11 } },
        { 7, 0.5f, 0.45f, { 0, 4, 7, 14 } },
        { 7, 0.3f, 0.9f, { 0, 3, 6, 10 } },
        { 7, 0.3f, 0.35f, { 0, 3, 7, 14 } },
        { 7, 0.6f, 0.6f, { 0, 4, 7, 10, 14 } },
        { 7, 0.2f, 0.5f, { 0, 3, 7 } },
    };
    for (const auto& c : cases)
    {
        set ("chord_mode", (float) c.mode);
        auto sky = testSky();
        sky[F::harmony] = c.harmony;
        sky[F::tension] = c.tension;
        playSky (sky);
        const auto shown = snapshot().synth;
        std::vector<int> got (shown.chordShape, shown.chordShape + shown.chordSize);
        EXPECT_EQ (got, c.intervals) << "mode " << c.mode << " h " << c.harmony << " t " << c.tension;
        for (int i = shown.chordSize; i < 6; ++i)
            EXPECT_EQ (shown.chordShape[i], 0);
    }
}

TEST_F (Modulation, HelioKicksOnEachXrayFlare)
{
    auto sky = testSky();
    const auto kicksAt = [&] (float xray)
    {
        sky[F::xray] = xray;
        playSky (sky);
        return snapshot().synth.helioKickCount;
    };
    EXPECT_EQ (kicksAt (0.5f), 0);
    EXPECT_EQ (kicksAt (0.7f), 1);   // rises through 0.6
    EXPECT_FLOAT_EQ (snapshot().synth.helioKick, 0.7f);
    host->renderBlock();
    EXPECT_EQ (snapshot().synth.helioKickCount, 1);   // staying high is one flare
    EXPECT_EQ (kicksAt (0.6f), 1);
    EXPECT_EQ (kicksAt (0.95f), 2);
    EXPECT_FLOAT_EQ (snapshot().synth.helioKick, 0.95f);
    EXPECT_NEAR (snapshot().synth.helioDrive, 0.6f * sky[F::sunspots] + 0.4f * sky[F::f107], 1.0e-6f);
}

TEST_F (Modulation, TempoSyncReachesTheChainsAndTheSynthButNotTheDisplay)
{
    // 120 BPM without a host tempo: a quarter note is 0.5 s and a quarter-note pulse 2 Hz.
    set ("astro_influence", 0.0f);
    set ("dly_sync", 7.0f);     // 1/4
    set ("pulse_sync", 3.0f);   // 1/4
    host->renderBlock();
    EXPECT_FLOAT_EQ (p->buses.synthFx.getParams().delayTimeL, 0.5f);
    EXPECT_FLOAT_EQ (p->buses.synthFx.getParams().delayTimeR, 0.5f);
    EXPECT_FLOAT_EQ (p->loopLayers.loopFx.getParams().delayTimeL, 0.5f);
    EXPECT_FLOAT_EQ (p->buses.captureFx.getParams().delayTimeR, 0.5f);
    EXPECT_FLOAT_EQ (p->liveSynth.getParams().pulseRate, 2.0f);

    // The display shows the patch's own times and rate.
    const auto shown = snapshot();
    EXPECT_FLOAT_EQ (shown.fx.delayTimeL, raw ("dly_time_l"));
    EXPECT_FLOAT_EQ (shown.synth.pulseRate, raw ("pulse_rate"));

    // A Delay Time route of +1 adds 0.3 s to both.
    route (0, wheel, toDelayTime, 1.0f);
    p->takeModWheel (modWheelAt (127));
    host->renderBlock();
    EXPECT_NEAR (p->buses.synthFx.getParams().delayTimeL, 0.8f, 1.0e-6f);
    EXPECT_NEAR (p->buses.synthFx.getParams().delayTimeR, 0.8f, 1.0e-6f);

    // A host that tells its tempo sets the beat: 90 BPM, a 2/3 s quarter note; below 20 BPM a
    // quarter note is held at 3 s.
    struct Head : juce::AudioPlayHead
    {
        double bpm = 90.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    } head;
    route (0, 0, 0, 0.0f);
    p->setPlayHead (&head);
    host->renderBlock();
    EXPECT_NEAR (p->buses.synthFx.getParams().delayTimeL, 2.0f / 3.0f, 1.0e-6f);
    EXPECT_NEAR (p->liveSynth.getParams().pulseRate, 1.5f, 1.0e-5f);
    head.bpm = 10.0;
    host->renderBlock();
    EXPECT_NEAR (p->buses.synthFx.getParams().delayTimeL, 2.0f, 1.0e-6f);   // 3 s, clamped to 2
    p->setPlayHead (nullptr);
}

TEST_F (Modulation, KitSettingsComeFromTheParameters)
{
    set ("astro_influence", 0.0f);
    set ("drum_tune", 7.0f);
    set ("drum_tone", 3000.0f);
    set ("drum_decay", 2.0f);
    set ("drum_level", 1.5f);
    host->renderBlock();
    for (const DrumKit* kit : { &p->liveKit, &p->loopLayers.layerKits[0], &p->loopLayers.layerKits[3] })
    {
        EXPECT_NEAR (kit->getTuneRatio(), std::exp2 (7.0f / 12.0f), 1.0e-5f);
        EXPECT_NEAR (kit->getParams().toneHz, 3000.0f, 0.01f);
        EXPECT_NEAR (kit->getToneCoefficient(), 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 3000.0f / 48000.0f), 1.0e-5f);
        EXPECT_FLOAT_EQ (kit->getParams().decay, 2.0f);
        EXPECT_FLOAT_EQ (kit->getParams().level, 1.5f);
    }
}

TEST_F (Modulation, Note69PlaysConcertA)
{
    // The default patch without sky, drift or unison (whose copies sit 12 cents either side, so
    // the strongest single line would be a detuned copy).
    set ("astro_influence", 0.0f);
    set ("drift_pitch", 0.0f);
    set ("drift_cutoff", 0.0f);
    set ("uni_voices", 1.0f);

    const auto out = host->render (48000, noteOn (69));
    const auto* left = out.getReadPointer (0) + 9600;
    const double hz = AudioMeasure::dominantFrequency (left, 32768, 48000.0, 300.0, 600.0, 0.5);
    EXPECT_NEAR (hz, 440.0, 440.0 * 0.005);
}

TEST_F (Modulation, DisplaySnapshotNeverTears)
{
    // The audio thread writes blocks whose records carry one counter in fields at both ends of
    // both records; a reader on another thread must always find them agreeing.
    set ("astro_influence", 0.0f);
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 16);
        juce::MidiBuffer midi;
        for (int i = 0; ! stop.load(); ++i)
        {
            const float c = (float) (i % 1000);
            p->params[Param::oscFine (0)]->store (c / 10.0f - 50.0f);
            p->params[Param::orbitLevel (8)]->store (c / 1000.0f);
            p->params[Param::dlyTimeL]->store (0.001f + c / 1000.0f);
            p->params[Param::revTone]->store (c / 1000.0f);
            p->processBlock (buffer, midi);
            written.store (i + 1);
        }
    });

    // The copies hold the records' defaults until the first block.
    while (written.load() == 0)
        std::this_thread::yield();

    int reads = 0, torn = 0;
    const auto until = juce::Time::getMillisecondCounter() + 400;
    while (juce::Time::getMillisecondCounter() < until || written.load() < 2000)
    {
        MorvanelProcessor::DisplaySnapshot shown;
        if (! p->readDisplaySnapshot (shown))
            continue;
        ++reads;
        const float c = std::round ((shown.synth.osc1.fine + 50.0f) * 10.0f);
        const bool agree = std::abs (shown.synth.orbit.level[8] * 1000.0f - c) < 0.01f
                           && std::abs ((shown.fx.delayTimeL - 0.001f) * 1000.0f - c) < 0.01f
                           && std::abs (shown.fx.reverbTone * 1000.0f - c) < 0.01f;
        torn += agree ? 0 : 1;
        if (juce::Time::getMillisecondCounter() > until + 10000)
            break;
    }
    stop = true;
    audio.join();

    EXPECT_GT (written.load(), 1000);
    EXPECT_GT (reads, 100);
    EXPECT_EQ (torn, 0);
}

TEST_F (Modulation, BlocksAllocateNothing)
{
    // Sixteen notes, a fast route, static routes of every kind, the wheel and a chord.
    route (0, lfo1, toCutoff, 0.7f);
    route (1, 2, 9, 0.5f);
    route (2, wheel, toDelayMix, 0.5f);
    route (3, 4 + F::tension, toDrumTone, 0.5f);
    set ("chord_mode", 7.0f);
    set ("dly_sync", 4.0f);
    juce::MidiBuffer notes;
    for (int i = 0; i < 16; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 40 + 2 * i, (juce::uint8) 90), i * 30);
    notes.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 100);
    host->renderBlock();

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        if (block == 0)
            midi.addEvents (notes, 0, -1, 0);
        AllocationCounter::Scope scope;
        p->takeModWheel (midi);
        p->processBlock (buffer, midi);
        EXPECT_EQ (scope.count(), 0) << block;
    }
    EXPECT_GT (AudioMeasure::peakAll (buffer), 0.0f);
}
