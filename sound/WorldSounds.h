#pragma once

#include "sound/LinearRamp.h"
#include "sound/ThunderModel.h"
#include "sound/ThunderWorker.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

// The sounds the world makes on its own, as plain audio-thread classes: rain (four resonators and
// filtered noise), the standing quake rumble, the low thumps of single quakes, random storm
// strikes and the playback of rendered thunder claps, brought together by the WorldSounds engine
// at the end. The owner decides the targets once per block (WorldSounds::setParams) and these
// classes render them sample by sample.
//
// Every render adds into the output: `left` and `right` may be the same channel (a mono output),
// which then receives the sum of both sides.
//
// Nothing here allocates or locks.

// One low quake thump: a sine whose pitch glides down towards 26 Hz while it fades.
struct QuakeThump
{
    bool active = false;
    float phase = 0.0f;              // cycles, 0..1
    float frequency = 0.0f;          // Hz
    float amplitude = 0.0f;
    float envelope = 0.0f;           // attack envelope, 0..1
    float amplitudeFactor = 1.0f;    // per sample
    float frequencyFactor = 1.0f;    // per sample, for the glide towards 26 Hz

    static constexpr float floorHz = 26.0f;

    // Starts the thump of a quake of the given strength (2 the faintest, 8 and above the
    // strongest) at the quake level (0..2): 105 Hz down to 50 Hz, louder and longer with strength.
    // [audio thread]
    void start (float strength, float quakeLevel, double sampleRate) noexcept;

    // Adds the block to `left` and, when given, to `right` (a mono output passes null: the thump
    // lands there once). After the block a thump fainter than 0.0001 ends. [audio thread]
    void render (float* left, float* right, int numSamples, double sampleRate, float attackCoefficient) noexcept;

    // 0 for the faintest quake (strength 2 and below), 1 for the strongest (8 and above).
    // [any thread]
    static float magnitudeOf (float strength) noexcept;
};

// The standing quake rumble: noise low-passed to 28 Hz (brightness 0) up to about 138 Hz
// (brightness 1), levelled by its own envelope and slowly wandering in loudness.
class RumbleState
{
public:
    // Sets the rate-dependent coefficients, lands the ramps and resets.
    // [message thread, while audio is stopped]
    void prepare (double newSampleRate) noexcept;

    // Clears the filters, the levelling envelope and the wander; the ramps keep their values.
    // [audio thread]
    void reset() noexcept;

    // Once per block: the amount (0..1) and the brightness (0..1), each reached over 3 s.
    // [audio thread]
    void setTargets (float amount, float brightness) noexcept;

    // True when the per-sample work is needed: the amount stands or glides at 0.001 or above.
    // [audio thread]
    bool isRunning() const noexcept;

    // Adds the block; the ramps advance every sample. [audio thread]
    void render (float* left, float* right, int numSamples) noexcept;

    // Advances the ramps over a block that is not rendered because the rumble is silent.
    // [audio thread]
    void skip (int numSamples) noexcept;

    // Restarts the noise from a seed. [audio thread]
    void seedNoise (juce::int64 seed) noexcept { random.setSeed (seed); }

    // The quake thumps' attack coefficient, 1 - exp(-1 / (0.008 sr)).
    float thumpAttack = 0.0f;

private:
    double sampleRate = 44100.0;
    LinearRamp<float> amount, brightness;
    float wander = 0.0f, wanderTarget = 0.5f;
    int wanderCountdown = 0;
    float lowPass1[2] {}, lowPass2[2] {}, envelope[2] {};
    float envelopeCoefficient = 0.0f;
    float lastBrightness = -1.0f, brightnessCoefficient = 0.0f;
    juce::Random random;
};

// One of the rain's four resonators: a two-pole band-pass driven by the same noise, panned.
struct RainResonator
{
    float a1 = 0.0f, a2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float inputGain = 0.001f;
    float panLeft = 0.7f, panRight = 0.7f;
};

// Rain: droplet noise through four resonators tuned by the colour, and/or low-passed noise whose
// cut-off darkens as the rain grows heavier, both through an output low-pass at the tone. The
// level glides to each new setting over 20 ms, sample by sample, so a level moved once per block
// never steps the rain.
class RainState
{
public:
    enum Mode : int { resonant = 0, noise = 1, both = 2, off = 3 };

    // The block's settings (raw parameters plus matrix offsets).
    struct Settings
    {
        float amountTarget = 0.0f;   // 0..1, reached over 8 s
        float level = 1.0f;          // rain level with its offset, clamped to 0..2 here; glides
        float toneHz = 4000.0f;      // output low-pass target, clamped to 300..12000 Hz here
        float mode = 1.0f;           // Resonant, Noise, Both, Off
        float colour = 0.5f;         // 0..1: 300 Hz .. about 7.8 kHz
        float track = 0.6f;          // how far a heavier rain darkens the noise, 0..1
        float drive = 0.5f;          // 0..1: the curve of loudness over amount
    };

    // Sets the ramp lengths (tone at 4000 Hz, noise cut-off at 1500 Hz), forgets the resonators'
    // tuning and resets; the first settings after it set the level without a glide.
    // [message thread, while audio is stopped]
    void prepare (double newSampleRate) noexcept;

    // Clears the resonators, the noise filter and the output filter; the ramps and the tuning
    // stay. [audio thread]
    void reset() noexcept;

    // Once per block: sets the ramps' targets and retunes the four resonators. [audio thread]
    void configure (const Settings& settings) noexcept;

    // True when the per-sample work is needed: outside Off mode an amount of at least 0.0001
    // (standing or gliding there), in any mode sound still in the output filter. [audio thread]
    bool isRunning() const noexcept;

    // Adds the block, or only advances the ramps over a silent one. [audio thread]
    void render (float* left, float* right, int numSamples) noexcept;
    void skip (int numSamples) noexcept;

    // Restarts the droplet noise from a seed. [audio thread]
    void seedNoise (juce::int64 seed) noexcept { random.setSeed (seed); }

    // A resonator's coefficients as the last configure() left them. [audio thread]
    const RainResonator& resonator (int index) const noexcept { return resonators[index]; }

    static constexpr int numResonators = 4;

private:
    float nextNoise() noexcept { return random.nextFloat() * 2.0f - 1.0f; }
    float onePoleCoefficient (float cutoffHz) const noexcept;

    double sampleRate = 44100.0;
    LinearRamp<float> amount, tone { 4000.0f }, noiseCutoff { 1500.0f }, level;
    float colour = 300.0f, track = 0.0f, curve = 1.0f;
    int mode = noise;
    RainResonator resonators[numResonators];
    float noiseState[2] {}, outputState[2] {};
    float lastTone = -1.0f, toneCoefficient = 0.0f;
    float lastNoiseCutoff = -1.0f, noiseCoefficient = 0.0f;
    juce::Random random;
};

// One thunder clap to render: where, how strong and how loud.
struct ThunderClap
{
    float distanceKm = 5.0f;
    float intensity = 0.0f;
    float azimuthDeg = 0.0f;
    float gain = 0.0f;
};

// Random storm strikes: a Poisson rate of 3 x drive strikes a minute, where the drive grows with
// the storm above 0.45 and with the wetness of the weather; wetter weather brings them closer.
struct StormStrikes
{
    // The sky's inputs of one block (values 0..1; influence already capped at 1; storm level is
    // the parameter plus its matrix offset).
    float influence = 0.0f, cloud = 0.0f, rain = 0.0f, storm = 0.0f, stormLevel = 0.0f;

    // Wetness clamp(3 rain + 0.8 cloud, 0, 1); drive = influence x (storm - 0.45) / 0.55 x
    // wetness; the clap level, the storm level floored at 0. [any thread]
    float wetness() const noexcept;
    float drive() const noexcept;
    float level() const noexcept;

    // Draws from the random source for a block of the given length; true when a strike happens
    // in it, with the clap filled in (0.8..30 km, intensity 0.5..1, a direction, gain up to 2).
    // [audio thread, or any thread with its own random source]
    bool draw (juce::Random& random, int numSamples, double sampleRate, ThunderClap& clap) const noexcept;
};

// Adds the next samples of every playing thunder voice, unscaled; a voice stops at its end.
// [audio thread]
void playThunderVoices (ThunderModel& thunder, float* left, float* right, int numSamples) noexcept;

// True when any thunder voice is playing. [audio thread]
bool anyThunderPlaying (const ThunderModel& thunder) noexcept;

// The world-sounds engine: the rain, the standing rumble, four quake thumps and three thunder
// voices (rendered off the audio thread by the thunder worker), added into one bus. The owner
// hands it the block's controls, starts the thumps of quakes that fall due, asks for claps and
// renders the bus. Nothing here allocates or locks on the audio thread.
class WorldSounds
{
public:
    // What the sky, the parameters and the pages make of the world in one block.
    struct Params
    {
        RainState::Settings rain;
        StormStrikes storm;             // drawn once per block
        float thunderAccent = 0.0f;     // a rise through 0.5 fires one close clap
        float rumbleAmount = 0.0f;      // 0..1
        float rumbleBrightness = 0.0f;  // 0..1
    };

    static constexpr int numThumps = 4;

    // Sizes the thunder voices, lands the ramps and resets.
    // [message thread, may allocate; never concurrently with the audio thread's calls]
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Silences everything at the prepared rate: the thumps end, the rumble's and the rain's
    // filters clear, the playing thunder voices stop and finished claps not yet started are
    // dropped (a clap still being rendered starts when it is ready). The ramps keep their values,
    // so a standing rain or rumble comes back at once. [audio thread]
    void reset() noexcept;

    // Stops the thunder worker's thread. [message thread]
    void stop() { thunderWorker.stop(); }

    // Restarts the rain's and the rumble's noise and the storm's draws from one seed, so that two
    // runs from the same start render the same world (for measurements; the engine seeds itself
    // at random). [audio thread, or while audio is stopped]
    void seedNoise (juce::int64 seed) noexcept;

    // The block's controls: the rain and the rumble move to their targets, a storm strike may
    // be drawn and the thunder accent may fire a close clap (a clap that finds every thunder
    // voice still rendering is dropped). [audio thread]
    void setParams (const Params& params, int numSamples) noexcept;

    // Starts the claps the thunder worker has finished. Once per block, after the block's
    // requests. [audio thread]
    void startReadyClaps() noexcept { thunderWorker.startReadyClaps(); }

    // The gain of a clap a page asks for: never quieter than 1.8, up to the limit of 2.
    // [audio thread, after setParams]
    float askedClapGain() const noexcept { return askedGain; }

    // Asks the thunder worker for a clap; false when all three voices are still rendering.
    // [audio thread]
    bool requestClap (const ThunderClap& clap) noexcept;

    // Starts the thump of a quake in the first silent thump (none when all four sound).
    // [audio thread]
    void startThump (float strength, float quakeLevel) noexcept;

    // Adds the rumble, the thumps, the rain and the thunder into the bus (a mono bus takes the
    // sum of both sides); with nothing sounding only the ramps move and the bus keeps its
    // cleared flag. [audio thread]
    void process (juce::AudioBuffer<float>& bus, int numSamples) noexcept;

    ThunderModel thunder;
    ThunderWorker thunderWorker { thunder };

private:
    double sampleRate = 44100.0;
    QuakeThump quakeThumps[numThumps];
    RumbleState rumble;
    RainState rain;
    juce::Random random;
    float thunderAccentSeen = 0.0f;   // the thunder accent as the previous block left it
    float askedGain = 1.8f;
};
