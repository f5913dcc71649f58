#pragma once

#include "sound/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>

namespace juce::dsp
{
struct ProcessSpec;
}

// The synthesized drum machine: ten voices, each a gliding sine plus a decaying high-passed
// noise burst built from a per-note recipe, summed through a shared bus of anti-aliased
// saturation, bit and rate crushing, level and a tone low-pass. No samples, no allocation.
//
// The owner hands it the block's settings (setParams) on the audio thread before each call of
// process(); the kit derives its tuning ratio and tone coefficient from them. The level glides
// to each new setting over 20 ms, sample by sample, so a level moved once per block never steps
// the bus.
class DrumKit
{
public:
    // One block's settings.
    struct Params
    {
        float level = 0.9f;
        float tune = 0.0f;          // semitones, -12..12
        float decay = 1.0f;         // multiplier of every decay time, 0.25..4
        float toneHz = 6000.0f;     // the bus's tone low-pass
        float kickPitch = 44.0f;
        float kickPunch = 0.6f;
        float kickClick = 0.3f;
        float snareBody = 185.0f;
        float snareSnap = 0.65f;
        float hatTone = 6500.0f;
        float drive = 0.35f;
        float crush = 0.0f;         // off at 0.01 and below
        float wobble = 0.25f;
        float width = 0.35f;
    };

    // One hit: a General MIDI drum note starting at a sample of the current block.
    struct Hit
    {
        std::int32_t note = 36;
        float velocity = 1.0f;         // 0..1
        std::int32_t sampleOffset = 0; // within the current block
    };

    struct Voice
    {
        bool active = false;
        std::int32_t note = 0;
        float phase = 0.0f;        // of the sine, 0..1
        float freq = 100.0f;       // Hz, current
        float freqEnd = 50.0f;     // Hz, glide target
        float glideCoeff = 0.999f; // freq := freqEnd + (freq - freqEnd) * glideCoeff per sample
        float toneAmp = 0.0f;
        float toneDecay = 0.999f;
        float noiseAmp = 0.0f;
        float noiseDecay = 0.999f;
        float noiseCoeff = 0.3f;   // one-pole low-pass subtracted from white noise (a high-pass)
        float noiseState = 0.0f;
        float gainL = 0.7071f;     // equal-power pan gains
        float gainR = 0.7071f;
    };

    static constexpr int numVoices = 10;
    static constexpr int numFading = 4;   // stolen voices still fading out

    DrumKit();

    // Sets the sample rate, makes every voice idle and clears the bus state; the first settings
    // after it set the level without a glide.
    // [message thread, before playback; never concurrently with process()]
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Makes every voice idle and clears the bus state, at the prepared rate. [audio thread]
    void reset() noexcept;

    // Takes the block's settings: the tuning ratio 2^(tune / 12) (tune held to +-12 semitones)
    // and the tone coefficient 1 - exp(-2 pi toneHz / rate) follow from them, and the level
    // glides toward its new value. [audio thread]
    void setParams (const Params& newParams) noexcept;

    // The settings last given, and what the kit derived from them. [audio thread]
    const Params& getParams() const noexcept { return params; }
    float getTuneRatio() const noexcept { return tuneRatio; }
    float getToneCoefficient() const noexcept { return toneCoeff; }

    // Renders the buffer's whole length, starting the hits (sorted by sampleOffset, ascending)
    // at their offsets, and adds the kit into channels 0 and 1 (both into channel 0 when mono).
    // [audio thread]
    void process (juce::AudioBuffer<float>& buffer, const Hit* hits, int numHits) noexcept;

    // Makes every voice idle at once (the bus filters settle by themselves) and lands the level
    // on its setting: a kit that was not rendered for a while starts again at its level.
    // [audio thread]
    void silence() noexcept;

    // Sorts a block's hits by offset in place (introsort, unstable; equal offsets may swap).
    // [audio thread]
    static void sortHits (Hit* hits, int numHits) noexcept;

    // Pan position of a note's piece, -1 (left) .. 1 (right); 0 outside 37..47.
    static float panPosition (int note) noexcept;

    float driveHistory[4] {};   // left x', left F(x'), right x', right F(x')
    Voice voices[numVoices];
    // A hit that finds every voice busy takes the quietest one; what that voice was playing
    // moves here and fades out over about 4 ms (the hat choke's fade) instead of stopping on a
    // step.
    Voice fading[numFading];
    juce::Random random;

private:
    Params params;
    float tuneRatio = 1.0f;
    float toneCoeff = 0.5f;
    LinearRamp<float> level;   // the bus level, inside the tone filter

    float toneState[2] {};
    float held[2] {};
    std::int32_t crushCounter = 0;
    double sampleRate = 44100.0;

    void startHit (const Hit& hit) noexcept;
    void fadeOut (const Voice& stolen) noexcept;
    float quickFade() const noexcept;   // per-sample factor of a 4 ms fade
    float saturate (float x, float* history) const noexcept;
    void deriveCoefficients() noexcept;

    JUCE_DECLARE_NON_COPYABLE (DrumKit)
};
