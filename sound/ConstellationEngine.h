#pragma once

#include "sound/AdsrEnvelope.h"
#include "sound/Constellation.h"
#include "sound/LinearRamp.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace juce::dsp
{
struct ProcessSpec;
}

// Plays notes on the current constellation: each note takes one of eight voices in which every
// star is a small additive tone (up to six harmonics of the body's own recipe, plus optional
// noise) pitched by the note, shifted by the interval of the star's strongest line, and each
// line blends the two star tones it joins in the way of its aspect. Harmonics are read from one
// process-wide sine table with linear interpolation.
class ConstellationEngine
{
public:
    // A body's voice: octave shift, harmonic amplitudes 1..6, attack and release in seconds,
    // noise amount.
    struct IdentityRow
    {
        int octave;
        float harmonics[6];
        float attackSeconds;
        float releaseSeconds;
        float noise;
    };

    struct Star
    {
        float phases[6] {};        // harmonics 1..6, 0..1
        float increment = 0.0f;    // fundamental frequency / sample rate
        float noiseAmount = 0.0f;
        int partialCount = 0;      // harmonics that sound
        const IdentityRow* identityRow = nullptr;
        float noiseState = 0.0f;
    };

    struct Voice
    {
        bool active = false;
        bool releasing = false;
        int note = -1;
        int order = 0;
        float gain = 0.0f;         // velocity / 127
        AdsrEnvelope env;          // sustain 0.75; the times follow from the stars at note-on
        Constellation constellation;
        Star stars[Constellation::maxStars];
        float linePhases[Constellation::maxLines] {};
        juce::Random random;
    };

    static constexpr int numVoices = 8;
    static constexpr int tableSize = 2048;

    ConstellationEngine();
    ~ConstellationEngine();

    // Takes the sample rate, sizes the scratch buffers for blocks of up to the maximum
    // block size (at least 32) and builds the sine table once per process. Sounding voices keep
    // sounding; the first render after it takes the intensity without a glide.
    // [message thread, may allocate]
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Starts a voice on the current constellation (ignored while it has no stars); velocity
    // 0..127, where 0 releases as a note-off does. [audio thread]
    void noteOn (int note, int velocity) noexcept;
    // [audio thread]
    void noteOff (int note) noexcept;
    // soft: every voice rings out over its release (controller 123); hard: silent at once
    // (controller 120). [audio thread]
    void allNotesOff (bool soft) noexcept;

    // Makes `next` the constellation new voices take, unless it has the stars and lines of the
    // one last taken over (strengths alone do not count). Returns true when taken over.
    // [audio thread]
    bool takeOver (const Constellation& next) noexcept;

    // Adds one active voice's next numSamples samples (at most `capacity`) to the output
    // buffers. [audio thread]
    void renderVoice (Voice& voice, int numSamples) noexcept;

    // Clears the outputs and renders every active voice in voice order; the intensity glides
    // toward its setting over 20 ms along a line across the block. [audio thread]
    void render (int numSamples) noexcept;

    const float* getOutput (int channel) const noexcept { return channel == 0 ? outLeft : outRight; }
    // The star tones of the voice rendered last (for measurement). [audio thread]
    const float* getStarTone (int star) const noexcept { return starBuffers[std::clamp (star, 0, Constellation::maxStars - 1)]; }

    // The body's row of the identity table (index clamped to 0..8). [any thread]
    static const IdentityRow& identity (int body) noexcept;

    // The shared sine table: 2049 values of sin (2 pi i / 2048). [any thread, after buildTable]
    static const float* table() noexcept;
    // Fills the table once per process. [message thread]
    static void buildTable() noexcept;

    double sampleRate = 48000.0;
    int capacity = 512;
    float intensity = 0.5f;        // 0..1, from the intensity setting; render() glides to it
    float pulseIncrement = 0.85f / 48000.0f;
    float swayIncrement = 0.55f / 48000.0f;
    int noteCounter = 0;
    Constellation current;
    Voice voices[numVoices];

private:
    void freeVoice (Voice& v) noexcept;
    void allocateBuffers (int samples);

    LinearRamp<float> intensityRamp { 0.5f };
    LinearRamp<float>::Line intensityLine { 0.5f, 0.5f };   // the block's, from render()
    std::uint64_t takenHash;
    const float* sine = nullptr;
    std::vector<float> storage;    // the eight scratch buffers, one block
    float* starBuffers[Constellation::maxStars] {};
    float* outLeft = nullptr;
    float* outRight = nullptr;
    float* lineLeft = nullptr;
    float* lineRight = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ConstellationEngine)
};
