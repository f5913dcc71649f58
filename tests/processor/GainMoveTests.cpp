// Every gain a player turns or automates, moved once at a block edge with host blocks of 512:
// the sound goes from one setting to the other across the block (or along a glide of its own), so
// after the move it is no rougher than the same sound held at either setting. Roughness has two
// measures (tests/processor/StepMeasure.h): the largest step from sample to sample, and the
// largest second difference ("bend"), which also sees a gain applied in front of a low-pass.
//
// Taken once per block, the drum level (inside the kit's tone filter) stepped a kick by 11 times
// and bent it by 456 times the held kick's worst; the rain level (in front of the rain's output
// filter, and after it as the resonators' output gain) by 2.0 and 3.4 times; the constellation's
// intensity, the weight of a square line's ring modulation, bent its voices by 2.7 times; a loop
// layer's gain in MIDI mode stepped and bent the layer by 16 and 579 times. Moved across the
// block they stay within 1.0 and 1.3 times. The other rows held before: the synth trim, master
// gain, drum send and constellation blend already moved across the block, the aux level and an
// audio layer's gain glide sample by sample.

#include "tests/common/AllocationCounter.h"
#include "tests/common/ParameterSetter.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"
#include "tests/processor/StepMeasure.h"
#include "tests/processor/ToneWav.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "processor/SkyToSound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// What sounds across the move.
enum class Source
{
    kick,           // drum mode: a kick (a 44 Hz sine) struck a block before the move
    tone,           // the synthesizer: one 220 Hz sine
    stars,          // that sine with the constellation's voices on a Sun-Mercury conjunction
    squareStars,    // the constellation's voices alone on a Sun-Mercury square (ring modulation)
    rain,           // the rain accent, the rain's resonators and noise
    aux,            // the aux texture: a 300 Hz tone
    midiLayer,      // a loop layer in MIDI mode playing a held 220 Hz sine through its synth
    audioLayer,     // a loop layer playing a 220 Hz sine from its audio
};

// A one-bar loop at 120 BPM: a 220 Hz sine as its audio and A3 held through the bar as its MIDI.
std::unique_ptr<LoopStation::Clip> toneLoop()
{
    auto clip = std::make_unique<LoopStation::Clip>();
    clip->sampleRate = rate;
    clip->bpm = 120.0;
    clip->bars = 1;
    clip->source = LoopStation::synth;
    clip->length = 96000;
    clip->audio.setSize (2, clip->length);
    for (int i = 0; i < clip->length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            clip->audio.setSample (ch, i, 0.3f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / (float) rate));
    const std::uint8_t on[3] = { 0x90, 57, 100 }, off[3] = { 0x80, 57, 0 };
    clip->midi.append (0, on, 3, 1);
    clip->midi.append (95000, off, 3, 1);
    return clip;
}

void quietPatch (MorvanelProcessor& p)
{
    for (const char* id : { "astro_influence", "rev_on", "dly_on", "rain_level", "storm_level", "quake_level",
                            "drift_pitch", "drift_cutoff", "pulse_depth" })
        setParameter (p, id, 0.0f);
}

// A plain sine voice: oscillator 1 alone, one unison copy, no envelope movement after the attack.
void sinePatch (MorvanelProcessor& p)
{
    for (const char* id : { "osc2_level", "filt_env_amt" })
        setParameter (p, id, 0.0f);
    setParameter (p, "osc1_wave", 1.0f);
    setParameter (p, "uni_voices", 1.0f);
    setParameter (p, "aenv_attack", 0.001f);
    setParameter (p, "aenv_sustain", 1.0f);
}

void holdConstellation (MorvanelProcessor& p, int aspectType)
{
    setParameter (p, "const_on", 1.0f);
    setParameter (p, "const_hold", 1.0f);
    AstroState sky;
    sky.aspects = { { 0, 2, aspectType, 0.9f } };
    p.constellation.current = SkyToSound::constellation (sky, 0.15f);   // held from the first block
}

// Sets the source up before the first block; its notes come with the blocks' MIDI (blockMidi).
void setUp (MorvanelProcessor& p, Source source, const juce::File& home)
{
    quietPatch (p);
    switch (source)
    {
        case Source::kick:
            setParameter (p, "engine_mode", 1.0f);
            setParameter (p, "drum_decay", 4.0f);
            for (const char* id : { "drum_kick_click", "drum_wobble" })
                setParameter (p, id, 0.0f);
            p.liveKit.random.setSeed (59);
            break;
        case Source::tone:
        case Source::midiLayer:
            sinePatch (p);
            break;
        case Source::stars:
            sinePatch (p);
            holdConstellation (p, 0);
            break;
        case Source::squareStars:
            holdConstellation (p, 2);
            setParameter (p, "const_blend", 1.0f);
            break;
        case Source::rain:
            setParameter (p, "rain_mode", 2.0f);
            p.worldAccents[0] = 1.0f;
            p.world.seedNoise (59);
            break;
        case Source::aux:
            EXPECT_TRUE (p.loadAuxTexture (writeToneWav (home.getChildFile ("texture.wav"), 300.0f, 2.0)));
            break;
        case Source::audioLayer:
            break;
    }

    if (source == Source::midiLayer || source == Source::audioLayer)
    {
        auto& station = p.loopStation;
        ASSERT_TRUE (station.loadClip (0, toneLoop()));
        station.slots[0].midiMode.store (source == Source::midiLayer);
        station.playing.store (true);
    }
}

struct Row
{
    const char* name;
    Source source;
    const char* id;   // the parameter; null: the loop layer's gain
    float from, to;
    int moveBlock;    // the move comes before this block

    int moveAt() const { return moveBlock * block; }
    int total() const { return moveAt() + 4 * block; }
};

// The MIDI of block b: a held note from the start, the kick a block before the move.
void blockMidi (const Row& row, int b, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto s = row.source;
    if (b == 0 && (s == Source::tone || s == Source::stars || s == Source::squareStars))
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
    if (s == Source::kick && b == row.moveBlock - 1)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 100);
}

// The output's left channel with the setting at `first` up to the move and at `second` from
// there on; the blocks allocate nothing.
std::vector<float> render (const Row& row, float first, float second, const juce::File& home)
{
    ProcessorHost host (rate, block);
    auto& p = host.as<MorvanelProcessor>();
    setUp (p, row.source, home);
    const auto set = [&] (float value)
    {
        if (row.id != nullptr)
            setParameter (p, row.id, value);
        else
            p.loopStation.slots[0].gain.store (value);
    };
    set (first);

    std::vector<float> out;
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::int64_t allocations = 0;
    for (int b = 0; b < row.total() / block; ++b)
    {
        if (b == row.moveBlock)
            set (second);
        blockMidi (row, b, midi);
        AllocationCounter::arm();
        const auto& rendered = host.renderBlock (midi);
        allocations += AllocationCounter::disarm();
        out.insert (out.end(), rendered.getReadPointer (0), rendered.getReadPointer (0) + block);
    }
    EXPECT_EQ (allocations, 0) << row.name;
    return out;
}
} // namespace

class GainMoves : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
    }
};

TEST_F (GainMoves, EveryGainMovesAcrossTheBlockAfterItsMove)
{
    const Row rows[] {
        { "synth trim", Source::tone, "synth_trim", 0.0f, -12.0f, 48 },
        { "master gain", Source::tone, "master_gain", -6.0f, -18.0f, 48 },
        { "constellation blend", Source::stars, "const_blend", 0.1f, 0.6f, 48 },
        { "constellation intensity", Source::squareStars, "const_intensity", 0.0f, 1.0f, 48 },
        { "drum send", Source::kick, "drum_send", 1.0f, 0.2f, 48 },
        { "drum level", Source::kick, "drum_level", 1.8f, 0.6f, 48 },
        { "rain level", Source::rain, "rain_level", 2.0f, 0.5f, 375 },   // 4 s: half the rain's amount
        { "aux level", Source::aux, "aux_level", 1.2f, 0.3f, 48 },
        { "layer gain, MIDI", Source::midiLayer, nullptr, 0.9f, 0.2f, 48 },
        { "layer gain, audio", Source::audioLayer, nullptr, 0.9f, 0.2f, 48 },
    };

    for (const auto& row : rows)
    {
        const auto moved = render (row, row.from, row.to, home);
        const auto held = render (row, row.from, row.from, home);
        const auto heldThere = render (row, row.to, row.to, home);
        ASSERT_EQ (std::memcmp (moved.data(), held.data(), sizeof (float) * (size_t) row.moveAt()), 0) << row.name;

        // The move's block, the next (a 20 ms glide ends there) and a little on either side.
        const int start = row.moveAt() - 64, length = 2 * block + 128;
        const auto heldFrom = Roughness::of (held.data(), start, length);
        const auto heldTo = Roughness::of (heldThere.data(), start, length);
        const auto after = Roughness::of (moved.data(), start, length);
        ASSERT_GT (heldTo.step, 1.0e-5f) << row.name;

        // A glide bends the slope of a sound where it starts and ends by the move over its length
        // (a 20 ms glide by an eighth of a 220 Hz sine's own curvature per 0.1 of gain), so bends
        // get more room than steps.
        EXPECT_LT (after.step / std::max (heldFrom.step, heldTo.step), 1.1f) << row.name;
        EXPECT_LT (after.bend / std::max (heldFrom.bend, heldTo.bend), 1.5f) << row.name;
    }
}
