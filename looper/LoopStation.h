#pragma once

#include "common/SpscRing.h"
#include "looper/ListenPlayer.h"
#include "looper/RecordedMidi.h"
#include "looper/TakeWriter.h"
#include "sound/DrumKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The looper engine: four loop layers captured from the instrument's own sound, per-layer undo,
// mute, gain and MIDI playback, note edits, a performance-take recorder (WAV plus a matching MIDI
// file) and a listen-back player, with one status sentence for the user.
//
// Three threads meet here. The message thread calls the operations and pushes commands into the
// 64-entry command ring; the audio thread applies them at the start of every block
// (applyCommands) and does the per-block work; the writer thread "Velquorin recording writer"
// writes take audio and reads ahead for listen-back. Clips are created and freed on the message
// thread only: the audio thread hands every clip it lets go of back through the retire ring and
// service() frees it.
class LoopStation
{
public:
    static constexpr int numSlots = 4;
    static constexpr int ringSize = 64;
    static constexpr int ringCapacity = ringSize - 1;   // a ring of 64 holds at most 63 entries
    static constexpr int overviewSize = 512;
    static constexpr std::int64_t memoryCapBytes = 201326592;   // 192 MiB of loop audio
    static constexpr int takeQueueSamples = 262144;
    static constexpr juce::int64 never = std::numeric_limits<juce::int64>::max();

    enum CommandCode
    {
        seek = 0,
        startCapture = 1,
        cancelCapture = 2,
        clearLayer = 3,
        undoLayer = 4,
        resetAll = 5,
        loadLayerClip = 6,
        replaceAfterEdit = 7,
        startTakeCode = 8,
        stopTakeCode = 9,
        finishCapture = 10,
        replaceAfterTrim = 11
    };

    enum Source { drums = 0, synth = 1, mixWithEnvironment = 2, mixWithoutEnvironment = 3 };

    // One layer's loop. Created and freed on the message thread only; owned by ownedClips.
    struct Clip
    {
        juce::AudioBuffer<float> audio;   // 2 channels; its length is the capacity
        double sampleRate = 48000.0;
        double bpm = 120.0;
        double origin = 0.0;              // first sample's position on the loop transport, clip samples
        int bars = 4;
        int source = drums;
        int sequenceSlot = -1;
        int sequenceSteps = 0;            // > 0: the loop lasts sequenceSteps / 4 beats
        int length = 0;                   // loop length in samples; 0 = the whole of audio
        bool countIn = false;
        bool hasTail = false;
        bool freeCapture = false;
        bool firstNote = false;
        juce::AudioBuffer<float> tail;    // sources 1 and 3 only
        RecordedMidi midi;
        std::atomic<float> peaks[overviewSize] {};
        // Raised by the audio thread once the loop's length is fixed or its tail folded in;
        // service() then recomputes peaks on the message thread.
        std::atomic<bool> overviewStale { false };

        int capacity() const noexcept { return audio.getNumSamples(); }
        int loopLength() const noexcept { return length > 0 ? length : capacity(); }
        double loopBeats() const noexcept { return sequenceSteps > 0 ? sequenceSteps * 0.25 : bars * 4.0; }

        // Recomputes the 512-bin peak overview over loopLength(). [thread that owns the clip]
        void computePeaks() noexcept;
    };

    struct Slot
    {
        std::atomic<Clip*> clip { nullptr };   // published for the pages (written by audio)
        std::atomic<bool> muted { false };
        std::atomic<bool> midiMode { false };
        std::atomic<float> gain { 0.8f };
        float fade = 1.0f;                     // audio thread
        float smoothedGain = -1.0f;            // audio thread; < 0 takes gain without smoothing
        Clip* current = nullptr;               // audio thread: the clip that plays
        Clip* previous = nullptr;              // audio thread: the clip UNDO brings back
    };

    struct Command
    {
        int code = cancelCapture;
        int slot = 0;
        Clip* clip = nullptr;
        double value = 0.0;   // seek position in beats (code 0); 0 otherwise
    };
    static_assert (sizeof (Command) == 24);

    // Storage each MidiBuffer handed to renderMidi must have been given (ensureSize); events
    // that would need more are left out rather than allocated on the audio thread.
    static constexpr int layerMidiBytes = 524288;

    // One MIDI-mode layer's work for a block, as renderLayerMidi leaves it for the layer
    // synthesizer and kit that play it (LoopLayers keeps one per layer).
    struct LayerMidi
    {
        static constexpr int maxHits = 1024;

        juce::MidiBuffer events;      // the layer's whole MIDI of the block (drums on channel 10)
        juce::MidiBuffer synthMidi;   // what the layer synthesizer plays: all but channel 10
        DrumKit::Hit hits[maxHits];   // what the layer kit plays: channel-10 note-ons, in time order
        int numHits = 0;
        bool active = false;          // render synth and kit, add them x gain into the loop bus
        bool restart = false;         // first: synth allNotesOff (soft), kit silence()
        float gain = 0.0f;            // the slot's gain

        // Gives both buffers layerMidiBytes of storage. [message thread, may allocate]
        void prepare();
    };

    // A tail being gathered after a synth capture and folded into the loop's head.
    struct TailFold
    {
        Clip* clip = nullptr;
        int written = 0;
        int capacity = 0;
        int source = 0;
        juce::int64 stopAt = never;
        int fadeLength = 0;
        int position = -1;     // -1 while gathering, then the next tail sample to fold
    };

    // Starts the writer thread, which also reads ahead for listen-back. [message thread]
    LoopStation();
    // Saves a take still running (WAV and MIDI, as a stop would), stops the writer thread
    // (5000 ms allowed), then frees every clip. [message thread, audio stopped]
    ~LoopStation();

    //==============================================================================================
    // Message-thread operations

    // Queues a bar-synced capture into layer slot; true when the command was queued.
    // [message thread, may allocate]
    bool arm (int slot, int source, int bars, double bpm, int sequenceSlot, int sequenceSteps,
              bool countIn, bool firstNote);

    // Queues a free capture (no fixed length; starts on the first sound, ends on request) into
    // layer slot, with 30 s of room. [message thread, may allocate]
    bool armFree (int slot, int source);

    // Frees the clips the audio thread handed back, finishes a stopped take and recomputes the
    // overview of every loop whose length or head changed on the audio thread.
    // [message thread, may allocate; call from the looper page's timer]
    void service();

    // [message thread] Push command 4, 3 or 5; true when it was queued (a full ring leaves the
    // status "Please wait for audio to resume." and changes nothing).
    bool undo (int slot);
    bool clear (int slot);
    bool reset();

    // Takes ownership of a loop (a session layer, a layer made from a take) and queues it for
    // layer slot. The clip is checked first (layer 0..3, bars 1..8, steps 0..32, tempo 20..400,
    // sample rate > 0, two channels, at least one sample, length within capacity); a clip that
    // fails, or finds the ring full, is freed again with a status. [message thread, may allocate]
    bool loadClip (int slot, std::unique_ptr<Clip> clip);

    // The same checks, but the layer's loop is replaced the way a trim replaces it (code 11):
    // the old loop stays behind for UNDO, and the new one sets the session tempo only when no
    // other layer holds a loop. Used for a trimmed loop and for a take placed into a layer.
    // [message thread, may allocate]
    bool placeClip (int slot, std::unique_ptr<Clip> clip);

    // Whether the command ring has room for this many more commands now. The audio thread only
    // makes more room, so a caller that pushes no more than that right after will not be
    // refused (a session load checks before it changes anything). [message thread]
    bool hasCommandRoom (int count) const noexcept { return count <= commands.room(); }

    // Replaces layer slot with a copy whose MIDI has one note moved, re-pitched or deleted
    // (newPitch -1 deletes). [message thread, may allocate]
    void editNote (int slot, int noteOnIndex, int noteOffIndex, int newPitch, juce::int64 timeShift);

    // A direct push by the pages (seek, cancel, take start/stop, finish a free capture). False
    // with the status "Please wait for audio to resume." when the ring is full. [message thread]
    bool push (int code, int slot = 0, double value = 0.0);

    // A push that carries a clip (a trim, code 11): the station takes ownership, and frees the
    // clip again when the ring is full. [message thread, may allocate]
    bool pushClip (int code, int slot, std::unique_ptr<Clip> clip);

    // Starts a take into file (24-bit stereo WAV at the station's rate, with a ".mid" beside it;
    // its header is on the disk before this returns, and while it records the writer thread
    // keeps the WAV header and the MIDI file current, and its ".rec" mark (TakeMend::
    // RecordingMark) lies beside it, so a take the app is cut off from keeps all but its last
    // moments). sequencerBpm is the tempo written into the MIDI file when no loop sets the
    // session tempo. False with a status when a take already runs, the file or its mark can't
    // be created as a new file ("Could not create recording.": anything of that name, a
    // dangling link included, is left alone), the WAV writer can't be made ("Could not create
    // WAV writer."), the header can't be written ("The disk is full; the take could not
    // start." or "Could not create recording.") or the ring is full; a refused start leaves no
    // file where there was none.
    //
    // A write the system refuses while the take records ends it at once, as a stop would: the
    // WAV keeps every whole frame that reached the disk (on a full disk, less the room its MIDI
    // file needs), the MIDI file ends at the same moment, and the status says "The disk is full;
    // the take was kept up to m:ss." or "The take could not be written (REASON); it was kept up
    // to m:ss.", ending "without its MIDI file." when that could not be written.
    // [message thread, may allocate]
    bool startTake (const juce::File& file, double sequencerBpm);

    // Asks the audio thread to stop the running take; service() saves it afterwards.
    // [message thread]
    bool stopTake();

    // Ends a take still recording, stopping or stopped as the audio thread would end it and saves
    // it as service() would: its WAV and MIDI file end at the same moment, and the log names it.
    // For the app's end: the station's destructor, and the app's own end on a lost display,
    // which cannot wait for the station to go. Nothing when no take runs.
    // [message thread, once no audio block runs any more]
    void saveTakeAtQuit();

    // Loads a take (or any readable audio file) for listen-back and optionally starts it. The
    // file is sized from what it really holds (AudioFileOpen); a file that cannot be played
    // returns false, leaves the status as it was and is logged.
    // [message thread, may allocate; does I/O]
    bool listen (const juce::File& file, bool start);

    // Stops listen-back. [message thread]
    void stopListening() { listenPlayer.stop(); }

    // The listen-back player as the pages see it: the file loaded for it (none before the first
    // listen), that file's length and the play position in seconds (0 with nothing loaded), and
    // a move of the play position, kept within the file. [message thread]
    juce::File listenedFile() const { return listenFile; }
    double listenLengthSeconds() const { return listenPlayer.lengthSeconds(); }
    double listenPositionSeconds() const { return listenPlayer.positionSeconds(); }
    void seekListen (double seconds) { listenPlayer.seek (seconds); }

    // Whether the loop memory cap still has room for a new clip of this many sample frames.
    // [message thread]
    bool fitsMemoryCap (std::int64_t newFrames) const;

    // The take folder "Recordings", the MIDI export folder "Exports" and the loop session folder
    // "Sessions" in the product folder "Velquorin" of the user's Documents folder, created on
    // demand (the take folder unless create is false). [message thread]
    static juce::File recordingsFolder (bool create = true);
    static juce::File exportsFolder();
    static juce::File sessionsFolder();

    //==============================================================================================
    // Audio-device preparation and audio-thread work

    // The audio device was (re)prepared: rescales the transport position to the new rate,
    // cancels a running capture, drops any tail, ends a running take as if stopped (service()
    // then saves it), stores the new rate and has listen-back read on at the new rate.
    // [message thread, from prepareToPlay, while no audio callback runs; may allocate]
    void prepare (double newSampleRate);

    // Applies every command waiting in the ring, in posting order, then publishes the count-in.
    // sequencerBeats is the sequencer's position in quarter notes at the start of this block,
    // used only when sequencerRunning (the first capture lines the loop grid up with it).
    // Call first thing in every audio block with at least one sample. [audio thread]
    void applyCommands (double sequencerBeats, bool sequencerRunning) noexcept;

    // Abandons the capture in progress (freeze flags back, clip retired, layer untouched).
    // [audio thread; or prepare]
    void cancelAudio() noexcept;

    // Hands the block's final output to the running take: level overview, writer queue (a block
    // that does not fit is dropped and droppedAudio set) and takeSamples. Call at the end of
    // every block, after listen-back. [audio thread]
    void feedTake (const juce::AudioBuffer<float>& output, int numSamples) noexcept;

    // While listen-back plays, replaces the block's output with the file's audio; true when it
    // did. Call every block, also while nothing plays (stale read-ahead is dropped there).
    // [audio thread; never locks or allocates]
    bool renderListenBack (juce::AudioBuffer<float>& output, int numSamples) noexcept
    {
        return listenPlayer.render (output, numSamples);
    }

    // Whether listen-back plays now. [any thread]
    bool isListening() const noexcept { return listenPlayer.isPlaying(); }

    // Loop capture and playback, in the order the audio callback calls them in a block:
    //   applyCommands (first) .. captureMidi (synth part, then drum part) .. renderLayerMidi ..
    //   processLoops .. (loop bus through the loop effect chain) .. feedTake (last).

    // The source whose sound the capture bus must carry this block: the capture's, else that of
    // a tail still gathering; -1 for none. [audio thread]
    int captureBusSource() const noexcept;

    // True when the environment (world sounds and aux texture) is muted this block: listen-back
    // plays or, with includeEnvironment off, a take, an armed layer or the loops are running.
    // A frozen environment (freezeWorld) is skipped too, but does not count as muted. [audio thread]
    bool mutesEnvironment() const noexcept;

    // Forgets every held synth note (a pattern capture starts from silence). [audio thread]
    void clearHeldNotes() noexcept;

    // Feeds one MIDI stream of the block to the capture (times from the capture start, only
    // inside the loop; a waiting free or first-note capture starts at the first note-on), the
    // tail (a new note of its part ends the gathering) and the take (notes already held when it
    // began at its first block). part 1 is the synth part, 0 the drum hits as channel-10
    // note-ons, each of which also gets a note-off 80 ms later. Call with the synth part first.
    // [audio thread]
    void captureMidi (const juce::MidiBuffer& midi, int part, int numSamples) noexcept;

    // Fills out (storage: layerMidiBytes) with the layer's stored MIDI that falls into this
    // block of its loop; drum-part events go out on channel 10. Nothing unless the transport
    // plays and the layer has a loop, is not muted, is not being captured and (unless forTake)
    // is in MIDI mode. resync first sounds, at offset 0, the notes held at the current position.
    // [audio thread]
    void renderMidi (int layer, juce::MidiBuffer& out, int numSamples, bool forTake, bool resync) const noexcept;

    // Copies a layer's block MIDI into the running take, layer k's synth part on MIDI
    // channel k + 2, drums staying on channel 10. [audio thread]
    void recordLayerMidi (const juce::MidiBuffer& midi, int layer) noexcept;

    // The MIDI-mode layers' work for the block: for each layer whether it renders, whether its
    // synth and kit must start over (seek, layer switched on or off, new loop), the MIDI its
    // synth plays and the hits its kit plays; a running take gets every layer's MIDI, also of
    // layers that play as audio. True when some layer is active. Call after captureMidi and
    // before processLoops. [audio thread]
    bool renderLayerMidi (std::array<LayerMidi, numSlots>& layers, int numSamples) noexcept;

    // While the transport plays: publishes the position, folds up to 16384 tail samples, then
    // sample by sample gathers the tail from captureBus, runs the capture (source 2 from
    // output, else from captureBus; output must not yet hold the loop bus), adds the audio-mode
    // layers into output and advances the transport. captureBus needs 2 channels (mono is read
    // as both) and numSamples samples. [audio thread]
    void processLoops (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& captureBus,
                       int numSamples) noexcept;

    // Adds up to maxSamples more tail samples into the head of the fold clip; a finished fold
    // marks the clip's overview stale. [audio thread]
    void foldTail (int maxSamples) noexcept;

    //==============================================================================================
    // Published state, read by the pages (and written by them where said, one atomic store each)

    std::array<Slot, numSlots> slots;

    std::atomic<bool> playing { false };            // pages write (PLAY/PAUSE LOOP)
    std::atomic<bool> freezeDrums { false }, freezeSynth { false }, freezeWorld { false };
    std::atomic<int> armedSlot { -1 };
    std::atomic<int> processedCommands { 0 };
    std::atomic<float> captureProgress { 0.0f };
    std::atomic<int> countInBeats { 0 };
    std::atomic<bool> capturing { false };
    std::atomic<double> sessionTempo { 120.0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<bool> sessionTempoSet { false };
    std::atomic<bool> includeEnvironment { false };
    std::atomic<int> takeState { 0 };               // 0 idle, 1 recording, 3 stop asked, 2 stopped
    std::atomic<bool> droppedAudio { false };
    juce::String statusMessage;                      // message thread only
    juce::File lastTakeFile;                         // message thread only
    std::atomic<Clip*> displayCapture { nullptr };
    std::atomic<juce::int64> takeSamples { 0 };
    std::atomic<juce::int64> captureStartPublished { 0 };
    std::atomic<double> positionBeats { 0.0 };
    std::atomic<int> seekGeneration { 0 };
    std::atomic<float> levelRing[overviewSize] {};
    std::atomic<int> levelRingPos { 0 };

    // MIDI of the running or last take; the message thread reads it only while takeState is 0.
    std::unique_ptr<RecordedMidi> takeMidi;
    double takeSampleRate = 48000.0;                 // message thread
    double takeBpm = 120.0;                          // message thread

    //==============================================================================================
    // Audio-side state: written and read by the audio thread only (and by prepare while audio is
    // stopped; tests read it between blocks). The message thread never reads it: what the pages
    // show is published above (displayCapture for captureClip, positionBeats for playPosition,
    // captureStartPublished for captureStart, takeSamples, capturing, captureProgress).

    Clip* captureClip = nullptr;
    bool finishRequested = false;
    TailFold tailFold;
    bool savedFreeze[3] { false, false, false };
    int captureSlot = 0;
    int capturedSamples = 0;
    int justCompletedSlot = -1;
    int captureGeneration = 0;
    juce::int64 playPosition = 0;
    juce::int64 captureStart = 0;
    bool captureHeldNotesWritten = false;
    bool takeHeldNotesWritten = false;
    float heldVelocity[16][128] {};
    TakeWriter* activeWriter = nullptr;
    RecordedMidi* activeTakeMidi = nullptr;
    float levelPeak = 0.0f;
    int levelCount = 0;
    Clip* layerLastClip[numSlots] {};       // renderLayerMidi's memory of the previous block
    bool layerWasActive[numSlots] {};
    int layerSeekSeen = 0;

    // Retires a clip: abandons the fold when it is the fold clip, then hands the pointer back
    // through the retire ring (a full ring keeps it owned until the station is destroyed).
    // [audio thread; or prepare]
    void retire (Clip* clip) noexcept;

    // Sets the tail fold idle; the clip it folded into may have its overview binned anew.
    // [audio thread]
    void abandonFold() noexcept
    {
        if (tailFold.clip != nullptr)
            tailFold.clip->overviewStale.store (true);
        tailFold = TailFold {};
    }

private:
    SpscRing<Command, ringCapacity> commands;   // message thread -> audio thread
    SpscRing<Clip*, ringCapacity> retired;      // audio thread -> message thread
    std::vector<std::unique_ptr<Clip>> ownedClips;   // message thread

    juce::TimeSliceThread writerThread { "Velquorin recording writer" };
    std::unique_ptr<TakeWriter> takeWriter;          // message-side owner
    std::atomic<TakeWriter*> preparedWriter { nullptr };
    std::atomic<RecordedMidi*> preparedTakeMidi { nullptr };
    std::atomic<juce::int64> takeFramesQueued { 0 };   // frames handed to the writer
    juce::File takeFile;
    juce::File listenFile;                           // the file loaded for listen-back
    ListenPlayer listenPlayer { writerThread };
    juce::AudioFormatManager formats;

    bool pushCommand (const Command& command);                 // [message thread]
    bool pushOwned (int code, int slot, std::unique_ptr<Clip> clip);
    bool pushCheckedClip (int code, int slot, std::unique_ptr<Clip> clip);   // checks, then pushOwned
    void disown (Clip* clip);                                  // [message thread]
    // Null with a status: the memory cap's sentence, or noMemorySentence when allocation fails.
    std::unique_ptr<Clip> makeClip (int source, int frames, const char* noMemorySentence);
    bool mayArm (int slot);                                    // no capture queued, layer 0..3
    bool queueCapture (int slot, std::unique_ptr<Clip> clip);  // pushes code 1
    void finishTake();                                         // [message thread]
    void refuseTake (const juce::String& message);

    void applyCommand (const Command& command, double sequencerBeats, bool sequencerRunning) noexcept;
    void beginCapture (Clip* clip, int slot, double sequencerBeats, bool sequencerRunning) noexcept;
    void endTakeOnAudio() noexcept;
    void publish (int slot) noexcept;

    static constexpr int maxOutputChannels = 8;

    // Two channels of a block's bus for the sample loop; a mono bus reads channel 0 twice, a
    // bus without channels or too short for the block reads as silence.
    struct BusView
    {
        const float* left = nullptr;
        const float* right = nullptr;

        static BusView of (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
        float sample (int channel, int index) const noexcept
        {
            const float* data = channel == 0 ? left : right;
            return data != nullptr ? data[index] : 0.0f;
        }
    };

    // The block's constants of the audio-mode layers' playback.
    struct LayerMixing
    {
        double rate;
        float fadeStep;    // a mute fade takes 250 ms
        float smoothing;   // gain follows with a 40 ms time constant
    };

    static bool isNoteOn (const std::uint8_t* data, int size) noexcept
    {
        return size >= 3 && (data[0] & 0xF0) == 0x90 && data[2] > 0;
    }
    static bool isNoteOff (const std::uint8_t* data, int size) noexcept
    {
        return size >= 3 && ((data[0] & 0xF0) == 0x80 || ((data[0] & 0xF0) == 0x90 && data[2] == 0));
    }

    void refreshOverviews();                                   // [message thread]
    void gatherTail (const BusView& bus, int index) noexcept;
    void captureSample (const BusView& bus, int index) noexcept;
    void completeCapture() noexcept;
    void fixFreeCaptureLength() noexcept;
    void startFold (Clip* clip) noexcept;
    void endGathering() noexcept;
    void mixLayers (float* const* out, int numChannels, int index, const LayerMixing& mixing) noexcept;
    void appendHeldNotes (RecordedMidi& store, juce::int64 time) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (LoopStation)
};
