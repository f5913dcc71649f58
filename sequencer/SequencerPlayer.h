#pragma once

#include "params/ParamPointers.h"
#include "sequencer/SequencerStore.h"
#include "sound/DrumKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <optional>

// Plays the sequencer store once per block on the audio thread: the tempo and whether it runs,
// the steps of the block with swing, drum lanes as time-stamped hits (ratchets queued into later
// blocks) and the SYNTH lane as MIDI notes with ties. It follows the loop transport and renders
// a pattern the looper captures. Nothing here allocates or locks.
class SequencerPlayer
{
public:
    // A pattern the looper is capturing (steps > 0), step 0 on the capture's first sample.
    struct Render
    {
        int steps = 0;               // 0: no pattern capture
        int slot = 0;                // the slot it plays
        double origin = 0.0;         // the capture's first sample on the loop transport, clip samples
        double sampleRate = 48000.0; // the capture's rate
        double bpm = 120.0;          // the capture's tempo
        int generation = 0;          // counts the captures begun
    };

    // What the sequencer follows in a block: the host's play head (the standalone app has none)
    // and the looper.
    struct Transport
    {
        std::optional<double> hostBpm;   // the host's tempo, when it tells one
        std::optional<double> hostBeats; // the host's position in quarter notes, while it plays
        int seekGeneration = 0;          // counts the looper's seeks
        bool sessionTempoSet = false;    // the loops fix the tempo
        double sessionTempo = 120.0;
        bool loopsPlaying = false;
        juce::int64 loopPosition = 0;    // the loop transport, samples
        double loopSampleRate = 48000.0;
        bool drumsFrozen = false;        // a loop now plays the drum part
        bool synthFrozen = false;        // a loop now plays the synth part
        Render render;
    };

    SequencerPlayer (SequencerStore& storeToPlay, const ParamPointers& parameters) noexcept
        : store (storeToPlay), params (parameters) {}

    // Sets the playback state to stopped. [message thread, while no audio callback runs]
    void prepare (double sampleRate) noexcept;

    // Whether this block begins a new pattern render (true until play() has run for it); a
    // pattern capture starts from silence. [audio thread]
    bool startsNewRender (const Render& render) const noexcept
    {
        return render.steps > 0 && render.generation != renderGenerationSeen;
    }

    // The block's steps: drum hits appended to hits (returns the new count, at most maxHits)
    // and SYNTH-lane notes into synthMidi. A looper seek first forgets queued ratchets, the last
    // step and any tie, and ends the sounding SYNTH note at sample 0. [audio thread]
    int play (const Transport& transport, int numSamples, DrumKit::Hit* hits, int hitCount, int maxHits,
              juce::MidiBuffer& synthMidi) noexcept;

private:
    static constexpr int queueSize = 24;
    static constexpr juce::int64 none = std::numeric_limits<juce::int64>::min();

    void forgetAfterSeek() noexcept;
    void stop (juce::MidiBuffer& synthMidi) noexcept;
    void endNote (juce::MidiBuffer& synthMidi, int offset) noexcept;
    void playStep (juce::int64 k, int offset, int numSamples, double stepSamples, const Transport& transport,
                   DrumKit::Hit* hits, int& hitCount, int maxHits, juce::MidiBuffer& synthMidi) noexcept;

    SequencerStore& store;
    const ParamPointers& params;

    double sampleRate = 44100.0;
    juce::Random random;                        // probability draws
    juce::int64 lastStep = none;                // running step index played last
    juce::int64 tieUntil = none;                // first step at which SYNTH may start a note
    int heldNote = -1;                          // sounding SYNTH-lane note, -1 none
    int noteOffDue = 0;                         // samples from the next block start to its end
    bool noteEndRequested = false;              // a seek asked to end the held note at 0
    DrumKit::Hit pendingHits[queueSize];        // ratchet hits due in later blocks
    int pendingCount = 0;
    int renderGenerationSeen = -1;              // capture count of the render last started
    int seekSeen = 0;                           // the looper's seek count last followed
};
