#pragma once

#include "processor/LoopStation.h"
#include "processor/ParamPointers.h"
#include "processor/ScreenNotes.h"
#include "processor/WorldSounds.h"
#include "sky/AstroEngine.h"
#include "sound/Constellation.h"
#include "sound/ConstellationEngine.h"
#include "sound/OrbitTypes.h"
#include "sound/SynthEngine.h"
#include "sound/ThunderModel.h"
#include "sound/ThunderWorker.h"
#include "sound/DrumKit.h"
#include "sound/FXChain.h"
#include "sound/LinearRamp.h"
#include "sound/MtsEspClient.h"
#include "sound/SkyWavetable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

// The instrument's one audio processor. It owns every engine, the parameter tree with its undo
// manager, the sky engine, the looper, the keyboard state and the sequencer store, and renders
// the whole instrument in one pass per audio block. Pages hold a reference to it and read its
// public members; every member shared with the audio thread is an atomic, a double buffer with
// an index, or a single-producer ring.
class MorvanelProcessor : public juce::AudioProcessor,
                          public juce::ValueTree::Listener,
                          public juce::AudioProcessorValueTreeState::Listener
{
public:
    // A lightning strike asked for by a page: the writer fills the values of the first slot that
    // is not pending and sets pending last; the audio thread starts the strike and clears it.
    struct StrikeRequest
    {
        std::atomic<bool> pending { false };
        std::atomic<float> distanceKm { 5.0f };
        std::atomic<float> strength { 0.8f };
        std::atomic<float> azimuthDeg { 0.0f };
    };

    // A scheduled quake: countdown in samples (negative: the slot is free) and its strength.
    struct PendingQuake
    {
        std::atomic<juce::int64> countdownSamples { -1 };
        std::atomic<float> strength { 0.0f };
    };

    // The modulated values of one block, double-buffered for the pages' modulation rings.
    struct DisplaySnapshot
    {
        SynthParams synth;
        FXChain::Params fx;
    };

    MorvanelProcessor();
    ~MorvanelProcessor() override;

    //==============================================================================================
    // Host hooks. [message thread unless marked]
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // [audio thread]
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The window's content. The app installs its editor through editorFactory (the processor
    // knows nothing of the window's code); without one the framework's generic editor shows
    // every parameter.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    static std::function<juce::AudioProcessorEditor* (MorvanelProcessor&)> editorFactory;

    const juce::String getName() const override { return "Velquorin"; }
    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Follows "astro_live" (the only parameter listened to). [any thread]
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // What a new sky state does to the instrument: a new wavetable, new orbit data, a new
    // pattern generation, and the snapshot kept in the saved state. [message thread]
    void handleSkyState (const AstroState& state);

    // Newly seen quakes, as (intensity, delay in seconds), become quake rumbles while the QUAKE
    // group is on. [message thread]
    void handleNewQuakes (const std::vector<std::pair<float, float>>& quakes);

    // Plays a note from the screen (the on-screen keyboard, the computer keys, the drum pads):
    // the key shows in keyboardState and the note joins the audio thread's next block. Pressing
    // the key in keyboardState directly does the same. [message thread]
    void pushScreenNote (int channel, int note, float velocity, bool on);

    // Schedules a quake thump: the first free slot gets the countdown and the strength; with all
    // 32 busy the quake is dropped. Non-finite input is ignored. [message thread]
    void triggerQuake (float intensity, float delaySeconds);

    // The user's masks: lock bits of the ten sound destinations, and the five feed groups. Each
    // setter stores the atomic and the state property of the same name (no undo). [message thread]
    void setSkyLockMask (int mask);
    void setSkyFeedMask (int mask);

    //---- Sequencer: pattern text, undoable store (ProcessorSequencer.cpp) ----------------------
    // The whole sequencer store as the pattern text that begins "v3#" (SeqPatternText::write).
    // [message thread, may allocate]
    juce::String seqPatternToString() const;

    // Reads a pattern text ("v3#", "v2#" or the oldest bare list) into the store. Never fails:
    // what cannot be read is cleared, every value is clamped into its range. The text is read
    // into a staging copy first and stored afterwards, so the audio thread never plays a
    // cleared-but-not-yet-refilled store. [message thread, may allocate]
    void seqPatternFromString (const juce::String& text);

    // Stores the pattern text as the state property "seqPattern" through the undo manager: one
    // undoable step per change; an unchanged text records nothing. The property change reads
    // the text back, so levels land on multiples of 0.01 and notes of 0.1. [message thread]
    void persistSeqState();

    // Empties the edit slot's steps (length, chain, masks and other slots stay), then persists.
    // [message thread]
    void clearSeqPattern();

    // The cleared store: every slot empty with length 16 and probabilities 100; chain off and
    // empty, no masks, edit slot A. Chain entries are left as they are; nothing is persisted.
    // [message thread]
    void clearSeqAll();

    // Undo, redo and the pattern-file loader change "seqPattern": read it back into the store.
    // Other properties are ignored. [message thread]
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    //---- end of sequencer ----------------------------------------------------------------------

    //---- Saved state, aux texture, factory presets, self-capture (ProcessorState.cpp,
    //     ProcessorPresets.cpp) -----------------------------------------------------------------
    // Where a restored state comes from. The app's own saved state is the one restored in the
    // message-thread turn that built the processor (the standalone wrapper restores its
    // "filterState" there, before the message loop runs again): it brings the network allow mask
    // back in full. Every later restore (a patch file, the wrapper's "Load a saved state...", a
    // loop session's patch) counts as a file: its mask is ANDed with the current one, so it can
    // switch network services off but never on.
    enum class StateOrigin { ownStartUp, file };

    // [message thread, may allocate] Restores from a saved-state block with the origin given;
    // setStateInformation passes ownStartUp for the first restore of the construction turn and
    // file otherwise. A block that is not a valid state changes nothing, is logged and returns
    // false.
    bool restoreState (const void* data, int sizeInBytes, StateOrigin origin);

    // The state tree's type, the root tag of every saved state.
    static constexpr const char* stateType = "Morvanel";

    // The XML of a saved-state block ("VC2!", length, XML) when its root is this instrument's
    // state, else null. The one test of whether a block can be restored. [any thread, may allocate]
    static std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

    // [any thread, may allocate] The network allow mask that restoring this block at start-up
    // brings back (every service on when the block is no saved state or holds no mask). The app
    // puts it in force before it builds the processor, so that no service the user switched off
    // is asked, not even by the sky thread's first pass before the saved state is restored.
    static int startUpNetAllowMask (const void* data, int sizeInBytes);

    // The aux texture's clips (AuxTexture.cpp). The message thread publishes clips; the current
    // and the previous clip stay, and an older clip is freed on the message thread once the
    // audio thread has acknowledged a newer pointer. The audio thread calls acquireForBlock()
    // once in every block, also in blocks where the texture is muted or skipped, and reads only
    // the clip that call returned (null: none), only in that block. It may remember last
    // block's pointer to compare with (a different pointer: restart at sample 0), but never
    // reads through it. Nothing plays from a clip shorter than minimumLength. A published clip
    // never changes.
    class AuxTexture : private juce::Timer
    {
    public:
        struct Clip
        {
            juce::AudioBuffer<float> audio;     // 1 or 2 channels, peak-normalised
            double sampleRate = 44100.0;        // the file's own rate

            int length() const noexcept { return audio.getNumSamples(); }
        };

        static constexpr int minimumLength = 256;

        AuxTexture() = default;
        ~AuxTexture() override;

        // [message thread] Makes the clip current (one atomic store), then frees what the audio
        // thread can no longer be reading.
        void publish (std::unique_ptr<Clip> clip);

        // [audio thread] The current clip for this block, acknowledged as seen.
        const Clip* acquireForBlock() noexcept
        {
            const Clip* clip = current.load (std::memory_order_acquire);
            acknowledged.store (clip, std::memory_order_release);
            return clip;
        }

        // [message thread] Frees every clip older than the previous one that the audio thread
        // has moved past; runs after each publish and on a 50 ms timer while any clip waits.
        void releaseRetired();

        // [message thread] The clips held now (the current one last).
        int heldClips() const noexcept { return (int) clips.size(); }

        std::atomic<Clip*> current { nullptr };              // message thread writes
        std::atomic<const Clip*> acknowledged { nullptr };   // audio thread writes

    private:
        void timerCallback() override { releaseRetired(); }

        std::vector<std::unique_ptr<Clip>> clips;            // oldest first; message thread only

        JUCE_DECLARE_NON_COPYABLE (AuxTexture)
    };

    // [message thread, may allocate] Loads the first 60 s and at most two channels of an audio
    // file (WAV, AIFF, FLAC, Ogg Vorbis, MP3) of at least 256 samples, peak-normalised to 0.7,
    // as the aux texture; sets auxTextureName and the property "auxTexturePath" (no undo). Only a
    // regular file with an audio extension is opened, sized from what it really holds and only at
    // a sample rate of 8 kHz to 384 kHz (AudioFileOpen). On failure returns false, keeps the
    // current texture, its name and the property, and leaves one sentence in auxTextureStatus
    // and the log; a file that holds less than its header claims loads with a sentence too.
    bool loadAuxTexture (const juce::File& file);

    AuxTexture auxTexture;
    juce::String auxTextureName;        // [message thread] the file's name without extension
    juce::String auxTextureStatus;      // [message thread] why the last load failed or was cut, else empty

    // [message thread, may allocate] Applies factory entry `index` whole: the undo history is
    // cleared first, then the sound, effect, drum and sequencer parameters, the drum pattern into
    // slot A, both sky masks, the body offsets, LIVE off, and the entry's place and moment.
    void loadFactoryPreset (int index);
    // [message thread] Applies only the synth-voice and orbit parameters of entry `index`.
    void loadFactorySound (int index);

    // The diagnostic self-capture (SelfCapture.cpp): when MORVANEL_AUTOTAP is set (any value) at
    // construction, 4000 ms later the entry "Solar Corona" is loaded, 2000 ms after that notes 48
    // and 55 are held and 15 s of output are captured, and 15800 ms later "tap.wav" (16-bit
    // stereo) is written into the folder "Velquorin" of the user's Documents folder.
    class SelfCapture : private juce::Timer
    {
    public:
        explicit SelfCapture (MorvanelProcessor& owner);   // reads MORVANEL_AUTOTAP once
        ~SelfCapture() override;

        // [message thread] Runs the next step now (its timer does this on its own) and returns
        // whether a step remains. The chain's steps: 1 load the entry, 2 hold the chord and arm
        // the capture, 3 write "tap.wav" and release the notes.
        bool runNextStep();
        int nextStep() const noexcept { return step; }

        // True when MORVANEL_AUTOTAP asked for the capture: the run plays a factory preset of its
        // own, which the app must not save over the user's state at quit.
        bool isDiagnosticRun() const noexcept { return diagnosticRun; }

        // The file the last step writes.
        static juce::File tapFile();

    private:
        void timerCallback() override;
        void armCapture();
        void writeTap();
        // Writes the first numSamples of the tap buffer as 16-bit stereo WAV; returns why it
        // failed, or an empty text. [message thread]
        juce::String writeWav (const juce::File& file, int numSamples);

        MorvanelProcessor& processor;
        int step = 0;   // 0: not armed or done
        bool diagnosticRun = false;
    };
    SelfCapture selfCapture { *this };

    // True from construction until the message loop next runs; the first restore in that turn
    // is the app's own saved state. [message thread]
    std::shared_ptr<bool> startUpRestoreWindow = openStartUpRestoreWindow();
    static std::shared_ptr<bool> openStartUpRestoreWindow();
    //---- end of saved state ---------------------------------------------------------------------

    // The sequencer lane names and their General MIDI drum notes (-1 for the SYNTH lane).
    static const char* seqLaneName (int lane) noexcept;
    static int seqLaneNote (int lane) noexcept;

    //==============================================================================================
    // Framework and owned subsystems, in construction order.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    AstroEngine astroEngine;
    // The keys shown as held: notes played on the screen and MIDI input. Written on the message
    // thread only; pressing a key here plays it (screenNotes carries it to the audio thread).
    juce::MidiKeyboardState keyboardState;
    ScreenNotes screenNotes { keyboardState };
    LoopStation loopStation;
    juce::Random rng;
    float modWheel = 0.0f;
    juce::MidiBuffer stepMidi;
    SkyWavetable skyWavetable;
    SynthEngine liveSynth;
    MTSClient* mtsClient = nullptr;
    FXChain synthFx, captureFx, loopFx;
    std::array<SynthEngine, 4> layerSynths;
    DrumKit layerKits[4];
    juce::MidiBuffer drumHitMidi;

    ParamPointers params;

    //==============================================================================================
    // Shared with the audio thread.
    double currentSampleRate = 44100.0;
    std::atomic<int> skyLockMask { 0 };
    std::atomic<int> skyFeedMask { 31 };
    StrikeRequest strikeRequests[4];
    ThunderModel thunder;
    ThunderWorker thunderWorker { thunder };
    DrumKit liveKit;
    juce::MidiBuffer drumModeSynthMidi;

    // Meters, read by the level meter without a lock.
    std::atomic<float> outputPeak[2] {};
    std::atomic<float> dspLoad { 0.0f }, dspPeak { 0.0f };
    std::atomic<int> lateCallbacks { 0 };
    std::atomic<juce::int64> processedBlocks { 0 };

    // Orbit data for the voices: the sky callback writes the copy not in use, then flips.
    Orbit::Sky orbitSky[2];
    std::atomic<int> orbitSkyIndex { 0 };
    std::atomic<int> skyPatternGeneration { 0 };

    std::atomic<float> worldAccents[3] {};
    PendingQuake pendingQuakes[32];
    ConstellationEngine constellation;

    DisplaySnapshot displaySnapshot[2];
    std::atomic<int> displaySnapshotIndex { 0 };

    // Diagnostic self-capture.
    juce::AudioBuffer<float> tapBuffer;
    std::atomic<bool> tapArmed { false };
    std::atomic<int> tapRemaining { 0 };
    int tapWritten = 0;

    // Sequencer store: written one value at a time by the pages, the pattern reader and the
    // factory presets; read by the audio thread.
    std::atomic<float> seqLevel[4][8][32] {};
    std::atomic<float> seqNote[4][32] {};
    std::atomic<int> seqRatchet[4][8][32] {};
    std::atomic<int> seqTie[4][32] {};
    std::atomic<int> seqProb[4][8][32] {};
    std::atomic<int> seqMuteMask { 0 }, seqSoloMask { 0 };
    std::atomic<int> seqLength[4] {};
    std::atomic<int> seqSlot { 0 };
    std::atomic<int> seqChainOn { 0 }, seqChainLength { 0 };
    std::atomic<int> seqChain[8] {};
    std::atomic<int> seqPlaySlot { 0 };
    std::atomic<int> seqPlayStep { -1 };
    std::atomic<bool> seqClockRunning { false };
    std::atomic<double> seqPosition { 0.0 };

    // The callback's clock (high-resolution ticks); tests replace it to place callbacks in time.
    juce::int64 (*tickSource)() noexcept = [] () noexcept { return juce::Time::getHighResolutionTicks(); };

private:
    //---- Sky values on the audio thread (ProcessorSky.cpp) -------------------------------------
    void prepareSkyValues (double sampleRate);
    void advanceSkyValues (int numSamples) noexcept;           // stage 9

    struct SkyRamp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int remaining = 0, length = 0;
    };
    SkyRamp skyRamps[AstroMapping::numFeeds];
    int skyRampVersion = 0;
    int constellationVersion = -1;
    bool constellationHoldSeen = false;
    Constellation heldConstellation;
    AstroState constellationSky;                               // aspects reserved at construction

    // The block's 22 sky values after the ramps and the feed mask: what the pushes, the matrix
    // sources and the world sounds read.
    float skyValues[AstroMapping::numFeeds] {};

    //---- Parameter snapshot and modulation (ProcessorModulation.cpp) ---------------------------
public:
    // Takes the modulation wheel (controller 1 on any channel, the last one wins) from the
    // block's incoming MIDI, whatever the engine mode. Called before buildBlockParams, after the
    // pattern-capture gate has emptied the MIDI of a render. [audio thread]
    void takeModWheel (const juce::MidiBuffer& incoming) noexcept;

    // A copy of the newest complete display snapshot. Never torn: a copy that the audio thread
    // rewrote while it was taken is discarded and taken again; when every attempt was disturbed
    // it returns false and leaves out untouched. [message thread; any thread but audio]
    bool readDisplaySnapshot (DisplaySnapshot& out) const noexcept;

private:
    // Stage 10 (with the kit settings of stage 19): the block's SynthParams, effect settings,
    // kit settings and world-level offsets.
    void buildBlockParams (int numSamples) noexcept;
    // Stage 12, then stage 13: the display snapshot is published before tempo sync and the
    // Delay Time route touch the block's records; then all three effect chains get blockFx.
    void publishDisplaySnapshot() noexcept;
    // Stage 16: the live synthesizer into the synth bus, in control steps when a fast route needs
    // them.
    void renderLiveSynth (juce::AudioBuffer<float>& synthBus, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    void prepareModulation (double sampleRate, int blockSize);

    void applyKitSettings (float toneOffsetOctaves, float driveOffset, float crushOffset, float wobbleOffset,
                           float influence, int lockMask) noexcept;
    void applyTempoSync() noexcept;

    // An LFO or Pulse row aimed at one of the thirteen synthesizer destinations: applied per
    // 32-sample control step rather than once per block.
    struct FastRoute
    {
        int source = 0;      // 1 LFO 1, 2 LFO 2, 3 Pulse
        int destination = 0; // 1 .. 13
        float depth = 0.0f;
    };

    SynthParams blockSynth;          // the block's synth record (layer synths play it too)
    FXChain::Params blockFx;         // the block's effect record (all three chains)

    FastRoute fastRoutes[8];
    int fastRouteCount = 0;

    // Modulators; they run on across blocks and are never reset.
    double lfoPhase[2] {};           // LFO 1, Pulse source; 0..1
    float sampleHoldValue = 0.5f;    // LFO 2
    double sampleHoldCountdown = 0.0;
    juce::Random lfoRandom;
    float flarePrevXray = 0.0f;
    int flareCount = 0;
    float flareStrength = 0.0f;

    // This block's rates and tempo: LFO 1, LFO 2 and the Pulse source in Hz; quarter note in s.
    double lfoRate[2] { 0.4, 1.2 };
    double pulseSourceRate = 7.83;
    double quarterSeconds = 0.5;
    float delayTimeOffset = 0.0f;    // seconds, the Delay Time routes of this block

    // Offsets of this block's matrix routes to the world levels (read by the world sounds) and the
    // aux level (read by the aux texture).
    float rainLevelOffset = 0.0f, stormLevelOffset = 0.0f, quakeLevelOffset = 0.0f, auxLevelOffset = 0.0f;

    // One sequence per display copy: odd while the audio thread rewrites that copy.
    std::atomic<unsigned> displaySnapshotSequence[2] {};
    //---- end of modulation ----------------------------------------------------------------------

    //---- World sounds (ProcessorWorld.cpp) ------------------------------------------------------
    void prepareWorld (double sampleRate, int blockSize);
    void controlWorld (int numSamples) noexcept;               // stage 11
    void countDownQuakes (int numSamples) noexcept;            // stage 20
    void renderWorld (juce::AudioBuffer<float>& synthBus, int numSamples) noexcept;   // stage 21
    bool requestThunderClap (const ThunderClap& clap) noexcept;

    QuakeThump quakeThumps[4];
    RumbleState rumbleState;
    RainState rainState;
    float thunderAccentSeen = 0.0f;   // the thunder accent as the previous block left it

public:
    // How far the quakes bend the synthesizer down, 0..1: raised by each starting quake; the
    // parameter snapshot decays it and hands it to the voices. [audio thread]
    float quakeSag = 0.0f;

private:
    //---- end of world sounds --------------------------------------------------------------------

    //---- Sequencer playback (ProcessorSequencer.cpp) --------------------------------------------
    // Sets the playback state to stopped. [message thread, while no audio callback runs]
    void prepareSequencer (double sampleRate, int blockSize);

    // Stage 14: tempo, run rules, the steps of the block with swing, drum hits (appended to
    // hits; returns the new count, at most maxHits) and SYNTH-lane notes (into synthMidi). Then
    // the hand-off: the hit list is sorted and rebuilt as channel-10 note-ons in drumHitMidi,
    // ready for the loop capture together with synthMidi. [audio thread]
    int playSequencer (int numSamples, DrumKit::Hit* hits, int hitCount, int maxHits, juce::MidiBuffer& synthMidi) noexcept;

    // After a looper seek: forgets queued ratchets, the last step and any tie, and ends the
    // sounding SYNTH note with a note-off at sample 0 of this block's synth MIDI (written by the
    // next playSequencer call). playSequencer calls it itself when the station's seek count
    // moved; calling it again from stage 4 changes nothing. [audio thread]
    void resetSequencerPlayback() noexcept;

    // Whether the looper is capturing a sequencer pattern (its capture clip carries a step
    // count), and whether this block is the first of a new such render (true until stage 14 of
    // the block has run). For stage 6. [audio thread]
    bool isRenderingPattern() const noexcept;
    bool isNewPatternRender() const noexcept;

    void stopSequencer (juce::MidiBuffer& synthMidi) noexcept;
    void endSeqNote (juce::MidiBuffer& synthMidi, int offset) noexcept;
    void playSeqStep (juce::int64 k, int offset, int numSamples, double stepSamples, const LoopStation::Clip* render,
                      DrumKit::Hit* hits, int& hitCount, int maxHits, juce::MidiBuffer& synthMidi) noexcept;

    static constexpr int seqQueueSize = 24;
    static constexpr juce::int64 seqNone = std::numeric_limits<juce::int64>::min();

    juce::Random seqRandom;                        // probability draws
    juce::int64 seqLastStep = seqNone;             // running step index played last
    juce::int64 seqTieUntil = seqNone;             // first step at which SYNTH may start a note
    int seqHeldNote = -1;                          // sounding SYNTH-lane note, -1 none
    int seqNoteOffDue = 0;                         // samples from the next block start to its end
    bool seqNoteEndRequested = false;              // a seek asked to end the held note at 0
    DrumKit::Hit seqPendingHits[seqQueueSize];     // ratchet hits due in later blocks
    int seqPendingCount = 0;
    int renderGenerationSeen = -1;                 // capture count of the render last started
    int seqSeekSeen = 0;                           // the station's seek count last followed
    //---- end of sequencer playback --------------------------------------------------------------

    //---- Buses and output (ProcessorBuses.cpp) --------------------------------------------------
    void prepareBuses (double sampleRate, int maxBlockSize);
    // Stage 4 (after the commands): a seek restarts the loop effect chain.
    void followLooperSeek() noexcept;
    // Stage 6: a pattern capture hears only the sequencer.
    void gatePatternCapture (juce::MidiBuffer& midi) noexcept;
    // Stage 15: the block's synth MIDI and drum hits go to the looper's capture and take.
    void handHitsToLooper (const DrumKit::Hit* hits, int hitCount, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    // Stage 23: MIDI-mode layers, audio-mode layers with loop capture, and the loop effect chain.
    void renderLoopLayers (juce::AudioBuffer<float>& output, int numSamples, bool noFx) noexcept;
    void mixConstellation (juce::AudioBuffer<float>& output, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    void applySynthTrim (juce::AudioBuffer<float>& output, int numSamples) noexcept;
    // Returns whether the kit rendered into the drum bus (else straight into the output, or not).
    bool mixDrums (juce::AudioBuffer<float>& output, const DrumKit::Hit* hits, int hitCount, int numSamples) noexcept;
    bool environmentSounds() noexcept;
    // Stage 21 (with the world sounds): the aux texture, looped with faded edges.
    void playAuxTexture (juce::AudioBuffer<float>& output, const AuxTexture::Clip* clip, int numSamples) noexcept;
    void runEffectChains (juce::AudioBuffer<float>& output, bool kitInDrumBus, int numSamples, bool noFx) noexcept;
    void applyMasterGainAndCeiling (juce::AudioBuffer<float>& output, int numSamples) noexcept;

    juce::AudioBuffer<float> loopBus, layerBuffer, captureBuffer, drumBus;
    LinearRamp<float> synthTrimRamp, masterGainRamp;
    bool loopBusActive = false, environmentMuted = false;
    int captureFxGeneration = -1;
    std::array<LoopStation::LayerMidi, LoopStation::numSlots> layerMidi;
    const AuxTexture::Clip* auxPlaying = nullptr;
    double auxPosition = 0.0;
    LinearRamp<float> auxLevelRamp;
    float auxFilterState[2] {};
    //---- end of buses ---------------------------------------------------------------------------

    // Stages of the audio callback. [audio thread]
    void measureTiming (int numSamples) noexcept;
    juce::MidiBuffer& takeMidiIn (juce::MidiBuffer& midi) noexcept;
    void followEngineMode() noexcept;
    int collectDrumModeHits (const juce::MidiBuffer& midi, DrumKit::Hit* hits, int count) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& buffer, juce::int64 startTicks) noexcept;
    void feedSelfCapture (const juce::AudioBuffer<float>& buffer) noexcept;
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    struct ServiceTimer : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    } serviceTimer;

    // Audio-side frame state.
    bool ranProcessSteps = false;        // this processor opened the log and armed the update check
    int preparedBlockSize = 512;
    int seekSeen = 0;
    juce::MidiBuffer chunkMidi;          // the MIDI of one chunk of an oversized block
    juce::MidiBuffer intakeMidi;         // a block's MIDI input with the screen notes added
    juce::int64 lastCallbackTicks = 0;
    double blockSeconds = 0.0;
    bool drumModeActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelProcessor)
};
