#include "tests/common/ParameterSetter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "params/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"

#include <cstring>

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
    const auto file = home.getChildFile ("texture.wav");
    {
        juce::AudioBuffer<float> tone (2, 88200);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 300.0f * (float) i / 44100.0f));
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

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
