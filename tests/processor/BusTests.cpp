#include "tests/common/ParameterSetter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"
#include "tests/processor/StepMeasure.h"
#include "tests/processor/ToneWav.h"

#include "looper/LoopStation.h"
#include "params/FactoryPresets.h"
#include "processor/OutputBuses.h"
#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The mean of one channel over [start, start + length).
double meanOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += buffer.getSample (0, i);
    return sum / length;
}

// A chord held for a second, rendered after the attacks.
juce::AudioBuffer<float> renderChord (ProcessorHost& host, int seconds = 1)
{
    for (int note : { 48, 55, 60, 64, 67, 72 })
        host.queue (juce::MidiMessage::noteOn (1, note, 1.0f));
    host.render (4800);
    return host.render (seconds * 48000);
}

// The largest step from one sample to the next of one channel in [start, start + length).
float largestStep (const float* x, int start, int length)
{
    return Roughness::of (x, start, length).step;
}
} // namespace

class Buses : public TempHomeTest {};

// The master gain parameter reaches down to -60 dB (the -100 dB floor that means silence lies
// below its range): at -60 the output is a thousandth of the output at 0 dB.
TEST_F (Buses, MasterGainScalesTheWholeOutput)
{
    const auto peakAt = [] (float dB)
    {
        ProcessorHost host;
        auto& p = host.as<MorvanelProcessor>();
        setParameter (p, "astro_influence", 0.0f);
        setParameter (p, "drift_pitch", 0.0f);
        setParameter (p, "master_gain", dB);
        return AudioMeasure::rms (renderChord (host), 0);
    };
    const double unity = peakAt (0.0f);
    ASSERT_GT (unity, 1.0e-3);
    EXPECT_NEAR (peakAt (-60.0f) / unity, 0.001, 0.0002);
}

TEST_F (Buses, TheCeilingKeepsALoudPatchWithinOne)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "ceiling_on", 1.0f);
    setParameter (p, "master_gain", 24.0f);
    setParameter (p, "synth_trim", 12.0f);
    const auto loud = renderChord (host);
    EXPECT_TRUE (AudioMeasure::allFinite (loud));
    EXPECT_GT (AudioMeasure::peakAll (loud), 0.9f);
    EXPECT_LE (AudioMeasure::peakAll (loud), 1.0f);
}

TEST_F (Buses, FullConstellationBlendWithoutStarsSilencesTheSynth)
{
    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    setParameter (p, "const_on", 1.0f);
    setParameter (p, "const_blend", 1.0f);
    p.constellation.current = {};   // an empty sky: no star to play
    setParameter (p, "astro_influence", 0.0f);
    host.render (512);
    p.constellation.current = {};
    const auto out = renderChord (host);
    EXPECT_LT (AudioMeasure::peakAll (out), 1.0e-4f);

    setParameter (p, "const_on", 0.0f);
    const auto plain = renderChord (host);
    EXPECT_GT (AudioMeasure::peakAll (plain), 0.01f);
}

TEST_F (Buses, TheAuxTextureLoopsIntoTheOutput)
{
    // Two seconds of a 300 Hz tone as the texture.
    const auto file = writeToneWav (home.getChildFile ("texture.wav"), 300.0f, 2.0);
    ASSERT_TRUE (file.existsAsFile());

    ProcessorHost host;
    auto& p = host.as<MorvanelProcessor>();
    for (const char* id : { "aux_level", "rain_level", "storm_level", "quake_level" })
        setParameter (p, id, 0.0f);
    ASSERT_TRUE (p.loadAuxTexture (file));
    EXPECT_LT (AudioMeasure::peakAll (host.render (24000)), 1.0e-6f);

    setParameter (p, "aux_level", 1.0f);
    const auto out = host.render (48000);
    const double level = AudioMeasure::rms (out, 0, 24000, 12000);
    EXPECT_GT (level, 0.01);
    EXPECT_NEAR (AudioMeasure::dominantFrequency (out.getReadPointer (0, 24000), 12000, 48000.0, 100.0, 600.0), 300.0, 2.0);
}

// After preparation the synth trim starts at silence and fades in over its 20 ms, so the first
// block never starts on a step. The constellation voices feed the synth bus ahead of the trim and
// play the same in every block, so a note of theirs in the first block and the same note once
// the trim has settled differ only by the trim's fade.
TEST_F (Buses, SynthTrimFadesInAfterPreparation)
{
    const auto noteAfter = [] (int silentSamples)
    {
        ProcessorHost host;
        auto& p = host.as<MorvanelProcessor>();
        for (const char* id : { "astro_influence", "dly_on", "rev_on", "rain_level", "storm_level", "quake_level" })
            setParameter (p, id, 0.0f);
        for (const char* id : { "const_on", "const_blend", "const_hold" })
            setParameter (p, id, 1.0f);
        AstroState sky;
        sky.aspects = { { 0, 2, 0, 0.9f } };   // Sun and Mercury conjunct: quick attacks, no noise
        p.constellation.current = SkyToSound::constellation (sky, 0.15f);   // held from the first block
        if (silentSamples > 0)
            host.render (silentSamples);
        host.queue (juce::MidiMessage::noteOn (1, 69, 1.0f));
        return host.render (1536);
    };
    const auto first = noteAfter (0), settled = noteAfter (4096);
    const double early = AudioMeasure::rms (settled, 0, 0, 240);
    const double later = AudioMeasure::rms (settled, 0, 960, 480);
    ASSERT_GT (early, 1.0e-3);
    EXPECT_LT (AudioMeasure::rms (first, 0, 0, 240), 0.3 * early);
    EXPECT_NEAR (AudioMeasure::rms (first, 0, 960, 480) / later, 1.0, 0.05);
}

// A pulse of width w carries an offset of 2w - 1, and ring modulation and drive make offsets of
// their own. The synthesizer's voices are summed through a DC blocker, so no factory sound holds
// one (21 of the 78 held more than a tenth of their RMS, Perihelion Growl 57 %), and the reverb
// has none to give back after the notes end.
TEST_F (Buses, NoFactorySoundCarriesDcToTheOutput)
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
    {
        ProcessorHost host;
        auto& p = host.as<MorvanelProcessor>();
        setParameter (p, "astro_live", 0.0f);
        p.loadFactoryPreset ((int) i);
        host.render (2048);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48), 96000);
        const bool tail = std::strcmp (bank[i].name, "Coronation, 1559") == 0;
        const auto out = host.render (tail ? 4 * 48000 : 2 * 48000, midi);

        // The second second of the held note, and a tenth of a second around one second after
        // the release (the plate reverb's tail gave +0.0115 against the note's 0.042 RMS there).
        const double held = AudioMeasure::rms (out, 0, 48000, 48000);
        EXPECT_LT (std::abs (meanOf (out, 48000, 48000)), 0.02 * held) << bank[i].name;
        if (tail)
        {
            EXPECT_LT (std::abs (meanOf (out, 3 * 48000 - 2400, 4800)), 0.02 * held) << bank[i].name;
        }
    }
}

// Drum send and constellation blend moved at a block boundary, with host blocks of 2048: the
// output goes from one setting to the other across the next block, as it does for the synth trim
// and the master gain, so the largest step from one sample to the next there is no larger than
// those of the output held at either setting (0.85, 1.00 and 1.02 times them in the cases below;
// taken once per block, the move stepped the output by 45, 12 and 3 times them). The kick is a
// 44 Hz sine through a half-wet delay (whose echo comes later: the send moves the kick's dry level
// from 0.71 to 1); the synth note a 220 Hz sine, with the constellation's voices on a Sun-Mercury
// conjunction or with no star (where the blend only turns the synth bus down).
TEST_F (Buses, DrumSendAndConstellationBlendMoveAcrossTheBlockAfterTheirMove)
{
    constexpr int block = 2048, boundary = 3 * block, total = 6 * block;
    struct Case
    {
        const char* name;
        const char* id;
        float from, to;
        bool drums, stars;
    };
    const Case cases[] { { "drum send", "drum_send", 1.0f, 0.0f, true, false },
                         { "blend without stars", "const_blend", 0.0f, 0.5f, false, false },
                         { "blend with stars", "const_blend", 0.0f, 0.5f, false, true } };

    for (const auto& c : cases)
    {
        // The setting at `first` up to the boundary, at `second` from there on.
        const auto render = [&c] (float first, float second)
        {
            ProcessorHost host (48000.0, block);
            auto& p = host.as<MorvanelProcessor>();
            for (const char* id : { "astro_influence", "rev_on", "rain_level", "storm_level", "quake_level" })
                setParameter (p, id, 0.0f);
            if (c.drums)
            {
                setParameter (p, "engine_mode", 1.0f);
                setParameter (p, "drum_decay", 4.0f);
                for (const char* id : { "drum_kick_click", "drum_wobble", "drum_drive" })
                    setParameter (p, id, 0.0f);
                setParameter (p, "dly_mix", 0.5f);
            }
            else
            {
                for (const char* id : { "osc2_level", "drift_pitch", "drift_cutoff", "pulse_depth", "filt_env_amt", "dly_on" })
                    setParameter (p, id, 0.0f);
                setParameter (p, "osc1_wave", 1.0f);
                setParameter (p, "uni_voices", 1.0f);
                setParameter (p, "aenv_attack", 0.001f);
                setParameter (p, "aenv_sustain", 1.0f);
                setParameter (p, "const_on", 1.0f);
                setParameter (p, "const_hold", 1.0f);
                AstroState sky;
                if (c.stars)
                    sky.aspects = { { 0, 2, 0, 0.9f } };
                p.constellation.current = SkyToSound::constellation (sky, 0.15f);   // held from the first block
            }
            setParameter (p, c.id, first);

            juce::MidiBuffer midi;
            // A kick in drum mode, struck so that it is near a peak of its wave at the move.
            midi.addEvent (juce::MidiMessage::noteOn (1, c.drums ? 48 : 57, 1.0f), c.drums ? 256 : 0);
            juce::AudioBuffer<float> out (2, total);
            const auto before = host.render (boundary, midi);
            setParameter (p, c.id, second);
            const auto after = host.render (total - boundary);
            for (int ch = 0; ch < 2; ++ch)
            {
                out.copyFrom (ch, 0, before, ch, 0, boundary);
                out.copyFrom (ch, boundary, after, ch, 0, total - boundary);
            }
            return out;
        };
        const auto moved = render (c.from, c.to), held = render (c.from, c.from), heldThere = render (c.to, c.to);

        // The block after the move and a little on either side of it.
        const int start = boundary - 64, length = block + 128;
        const float* x = moved.getReadPointer (0);
        ASSERT_GT (AudioMeasure::rms (held, 0, start, length), 0.01) << c.name;
        ASSERT_EQ (std::memcmp (x, held.getReadPointer (0), sizeof (float) * boundary), 0) << c.name;
        const float steady = std::max (largestStep (held.getReadPointer (0), start, length),
                                       largestStep (heldThere.getReadPointer (0), start, length));
        EXPECT_LT (largestStep (x, start, length) / steady, 1.1f) << c.name;
    }
}

// A capture of the mix with the environment takes the drums' dry share (1 - send) from the drum
// bus: it moves with the send along the same line as the output's send share, so the two add up
// to the kit on every sample and the capture steps no more than the kit does (0.84 times its
// largest step; taken once per block, 12 times).
TEST_F (Buses, TheCapturesDryDrumShareFollowsTheSendsMove)
{
    constexpr int block = 2048, blocks = 6, moveAt = 3;
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) block, 2 };
    DrumKit::Params kitParams;
    kitParams.decay = 4.0f;
    kitParams.kickClick = 0.0f;
    kitParams.wobble = 0.0f;
    DrumKit kit, alone;   // alone: the same kick rendered straight
    for (auto* k : { &kit, &alone })
    {
        k->prepare (spec);
        k->setParams (kitParams);
    }
    OutputBuses buses;
    buses.prepare (spec, 0.0f);
    const OutputBuses::CaptureTap tap { LoopStation::mixWithEnvironment, 1 };

    std::vector<float> sent, captured, drums;
    juce::AudioBuffer<float> output (2, block), straight (2, block);
    const DrumKit::Hit kick { 36, 1.0f, 0 };
    for (int b = 0; b < blocks; ++b)
    {
        output.clear();
        straight.clear();
        buses.mixDrums (output, kit, &kick, b == 0 ? 1 : 0, block, b < moveAt ? 1.0f : 0.0f, false, tap);
        alone.process (straight, &kick, b == 0 ? 1 : 0);
        const auto capture = buses.captureBus (block);
        sent.insert (sent.end(), output.getReadPointer (0), output.getReadPointer (0) + block);
        captured.insert (captured.end(), capture.getReadPointer (0), capture.getReadPointer (0) + block);
        drums.insert (drums.end(), straight.getReadPointer (0), straight.getReadPointer (0) + block);
    }

    float mismatch = 0.0f;
    for (size_t i = 0; i < drums.size(); ++i)
        mismatch = std::max (mismatch, std::abs (sent[i] + captured[i] - drums[i]));
    EXPECT_LT (mismatch, 1.0e-6f);

    const int start = moveAt * block - 64, length = block + 128;
    const float kitStep = largestStep (drums.data(), start, length);
    ASSERT_GT (kitStep, 1.0e-4f);
    EXPECT_LT (largestStep (captured.data(), start, length) / kitStep, 1.1f);
}
