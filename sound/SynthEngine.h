#pragma once

#include "sound/DcBlocker.h"
#include "sound/MtsEspClient.h"
#include "sound/Orbit.h"
#include "sound/SkyWavetable.h"
#include "sound/SynthParams.h"
#include "sound/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace juce::dsp
{
struct ProcessSpec;
}

// The sixteen-voice synthesizer. It turns one block of MIDI into stereo audio: splits the block
// at every MIDI event and strum time, keeps per-voice note, pressure, timbre and bend state, plays
// chords with an optional strum, switches between polyphonic and monophonic legato play, chooses
// and steals voices, and holds notes while the sustain pedal is down. How a voice sounds is
// Voice's business; the engine decides which voice plays what and when, and takes the DC out of
// their sum (a first-order high-pass at 5 Hz).
//
// The owner hands it the block's (or control step's) settings through setParams before each
// process call, on the audio thread. Fixed arrays throughout; nothing allocates after prepare and
// no lock is taken.
class SynthEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int strumCapacity = 48;
    static constexpr int maxChordChildren = 5;
    static constexpr double dcCornerHz = 5.0;   // the summed voices' DC blocker

    struct StrumEntry
    {
        int note = 0;
        int rootNote = 0;        // the note whose chord it belongs to
        int channel = 1;         // 1 .. 16
        int delaySamples = 0;    // samples still to wait
        float velocity = 0.0f;
        bool active = false;
    };

    // The chord notes started for one root: intervals in the order they were started.
    struct ChordChildren
    {
        std::int8_t intervals[maxChordChildren] {};
        int count = 0;
    };

    StrumEntry strumQueue[strumCapacity];
    ChordChildren chordChildren[128];
    double sampleRate = 44100.0;
    Voice voices[numVoices];                      // voice 0 is also the mono voice
    Orbit::Spectrum orbitSpectrum;                // the orbit analysis the voices read
    float orbitSpectrumFor[3] { -1.0f, -1.0f, -1.0f };   // law, soften, frame of the last analysis
    int heldNotes[128] {};                        // mono held-note stack, newest last
    int heldCount = 0;
    bool sustainDown = false;
    bool releaseOnSustainUp[numVoices] {};        // note-off came while the pedal was down
    std::uint32_t noteCounter = 0;                // the started voice takes the new value as its age
    float bendSemitones = 0.0f;                   // global bend
    float bendValue = 0.0f;                       // last global bend position, -1 .. 1
    bool lastMono = false;

    // Sixteen idle voices and a default record. [message thread, may allocate]
    SynthEngine();

    // The wavetable the Sky oscillators read and the tuning client, taken by the next prepare.
    // Either may be null; both must outlive the engine's use of them.
    // [message thread, before prepare]
    void setWavetableAndTuning (const SkyWavetable* wavetable, MTSClient* mts) noexcept;

    // Takes the sample rate (the block size and channel count do not matter: process
    // calls may be of any length) and resets. Allocates nothing; the first call in the program
    // builds the shared orbit table.
    // [message thread while the audio callback is stopped (prepareToPlay)]
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    // Every voice silent and as prepare left it (random seeds, filters, drifts); the strum
    // queue, held notes, pedal and chord records cleared. The bend wheel's position stays.
    // [audio thread, after prepare; no allocation]
    void reset() noexcept;

    // Takes the settings for the following process calls and, when the orbit's law, soften or
    // frame changed since the last analysis, re-analyses the orbit spectrum the voices read.
    // [audio thread]
    void setParams (const SynthParams& newParams) noexcept;

    // The settings last given, as the voices read them (with the engine's bend and orbit
    // analysis). [audio thread]
    const SynthParams& getParams() const noexcept { return params; }

    // Renders numSamples samples into the buffer from startSample on, adding to what it holds (a
    // one-channel buffer gets the mean of left and right). MIDI event times are relative to
    // startSample; times outside 0..numSamples are clamped. The levels, the unison spread, the
    // cut-off, the resonance, the pulse widths and the drive move from the previous call's
    // settings to these over the call's control blocks (Voice::SettingsRamp). [audio thread]
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const juce::MidiBuffer& midi) noexcept;

    // The whole buffer. [audio thread]
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
    {
        process (buffer, 0, buffer.getNumSamples(), midi);
    }

    // Soft: every sounding voice enters its release. Hard: every voice stops at once. Either way
    // the strum queue, held notes, pedal and chord records are cleared. [audio thread]
    void allNotesOff (bool soft) noexcept;

private:
    SynthParams params;
    const SkyWavetable* wavetable = nullptr;
    MTSClient* mtsClient = nullptr;

    // The ramped settings (Voice::SettingsRamp): the values the last process call moved them to,
    // and the current call's ramp towards params.
    Voice::SettingsRamp::Values rampedValues;
    bool rampedValuesKnown = false;
    Voice::SettingsRamp ramp;

    // The voices are summed here, a piece at a time, and cleared of DC before they reach the
    // caller's buffer: a pulse's (2w - 1) offset, a ring-modulated or driven wave's, would
    // otherwise give the output lopsided headroom, thump on short notes and come back from the
    // reverb as a tail of the other sign. A piece holds the longest usual device block, so a
    // block is rarely cut into pieces (each cut splits every voice's control block in two).
    static constexpr int mixPiece = 2048;
    // The channels sit a whole number of 4 KiB pages plus one cache line apart: at exactly 8 KiB
    // a store to one channel and a load from the other at the same index would look like the
    // same address to the CPU's store forwarding and stall the voices' output loop.
    static constexpr int mixStride = mixPiece + 16;
    alignas (64) float mix[2][mixStride] {};
    DcBlocker dcBlocker;

    // Strum queue, held notes, pedal, pending releases and chord records all cleared.
    void clearPlayState() noexcept;
    void handleMessage (const std::uint8_t* data, int numBytes) noexcept;
    void renderSpan (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void noteOn (int note, float velocity, int channel, bool isChordChild) noexcept;
    void noteOff (int note, bool isChordChild) noexcept;
    Voice& findVoiceToSteal() noexcept;
    void releaseOrHold (int index) noexcept;
    void cancelStrum (int rootNote) noexcept;
    void removeHeld (int note) noexcept;
};
