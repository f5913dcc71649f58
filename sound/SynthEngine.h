#pragma once

#include "sound/MtsEspClient.h"
#include "sound/Orbit.h"
#include "sound/SkyWavetable.h"
#include "sound/SynthParams.h"
#include "sound/Voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The sixteen-voice synthesizer. It turns one block of MIDI into stereo audio: splits the block
// at every MIDI event and strum time, keeps per-voice note, pressure, timbre and bend state, plays
// chords with an optional strum, switches between polyphonic and monophonic legato play, chooses
// and steals voices, and holds notes while the sustain pedal is down. How a voice sounds is
// Voice's business; the engine decides which voice plays what and when.
//
// The owner writes `params`, `bendRange` and (through refreshOrbitSpectrum) the orbit analysis
// before each render, all on the audio thread. Fixed arrays throughout; nothing allocates while
// rendering and no lock is taken.
class SynthEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int strumCapacity = 48;
    static constexpr int maxChordChildren = 5;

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
    SynthParams params;
    int heldNotes[128] {};                        // mono held-note stack, newest last
    int heldCount = 0;
    bool sustainDown = false;
    bool releaseOnSustainUp[numVoices] {};        // note-off came while the pedal was down
    std::uint32_t noteCounter = 0;                // the started voice takes the new value as its age
    float bendSemitones = 0.0f;                   // global bend
    float bendRange = 2.0f;                       // semitones at full deflection
    float bendValue = 0.0f;                       // last global bend position, -1 .. 1
    bool lastMono = false;

    // [message thread, may allocate] Sixteen idle voices and a default record.
    SynthEngine();

    // [message thread while the audio callback is stopped (prepareToPlay), or audio thread; no
    // allocation] Prepares every voice (voice i gets index i
    // for its random seeds) and clears the strum queue, held notes, pedal and chord records. The
    // wavetable and the tuning client may be null; both must outlive the engine's use of them.
    void prepare (double sampleRate, const SkyWavetable* wavetable, MTSClient* mts) noexcept;

    // [audio thread] Re-analyses `orbitSpectrum` when law, soften or frame of `params.orbit`
    // changed since the last analysis and points `params.orbitSpectrum` at it. Call after
    // writing `params` and before render.
    void refreshOrbitSpectrum() noexcept;

    // [audio thread] Renders numSamples samples into the buffer from startSample on, adding to
    // what it holds (a one-channel buffer gets the mean of left and right). MIDI event times are
    // relative to startSample; times outside 0..numSamples are clamped.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const juce::MidiBuffer& midi) noexcept;

    // [audio thread] The whole buffer.
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
    {
        render (buffer, 0, buffer.getNumSamples(), midi);
    }

    // [audio thread] Soft: every sounding voice enters its release. Hard: every voice stops at
    // once. Either way the strum queue, held notes, pedal and chord records are cleared.
    void allNotesOff (bool soft) noexcept;

private:
    // Strum queue, held notes, pedal, pending releases and chord records all cleared.
    void clearPlayState() noexcept;
    void handleMessage (const std::uint8_t* data, int numBytes) noexcept;
    void renderSpan (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void noteOn (int note, float velocity, int channel, bool isChordChild) noexcept;
    void noteOff (int note, bool isChordChild) noexcept;
    Voice& findVoiceToSteal() noexcept;
    void releaseOrHold (int index) noexcept;
    void cancelStrum (int rootNote) noexcept;
    void removeHeld (int note) noexcept;
};
