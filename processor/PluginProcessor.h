#pragma once

#include "common/LatestValue.h"
#include "looper/LoopLayers.h"
#include "looper/LoopStation.h"
#include "looper/TakeMend.h"
#include "params/ParamPointers.h"
#include "processor/AuxTexture.h"
#include "processor/BlockParams.h"
#include "processor/OutputBuses.h"
#include "processor/ScreenNotes.h"
#include "processor/SelfCapture.h"
#include "processor/SkyValueRamps.h"
#include "sequencer/SequencerPlayer.h"
#include "sequencer/SequencerStore.h"
#include "sky/AstroEngine.h"
#include "sound/AuxPlayer.h"
#include "sound/Constellation.h"
#include "sound/ConstellationEngine.h"
#include "sound/DrumKit.h"
#include "sound/FXChain.h"
#include "sound/MtsEspClient.h"
#include "sound/OrbitTypes.h"
#include "sound/SkyWavetable.h"
#include "sound/SynthEngine.h"
#include "sound/WorldSounds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The instrument's one audio processor: the frame around the engines it owns. It holds the
// parameter tree with its undo manager, the sky engine, the keyboard state, the sequencer store
// and the looper, runs the audio callback's stages in order over its engines (the sky-value
// ramps, the block-parameter builder, the sequencer player, the live synthesizer, kit and
// constellation, the world sounds, the aux player, the output buses and the looper's layers) and
// answers the host. Pages hold a reference to it and reach what they show through the members
// under "For the pages"; whatever they read that the audio thread writes is an atomic or a
// published latest value (ARCHITECTURE.md).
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

    // The modulated values of one block, for the pages' modulation rings.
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

    // [audio thread] The block in chunks of at most the prepared size (ProcessorCallback.cpp).
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The editor factory's window, else the framework's generic editor. [message thread]
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Builds the window the app shows for a processor. The app sets it before it builds the first
    // processor, so that processor/ never reaches into ui/. [message thread]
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

    // The saved state (ProcessorState.cpp).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Follows "astro_live" (the only parameter listened to). [any thread]
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================================
    // Operations of the pages and the sky engine. [message thread]

    // What a new sky state does to the instrument: a new wavetable, new orbit data, a new
    // pattern generation, and the snapshot kept in the saved state.
    void handleSkyState (const AstroState& state);

    // Newly seen quakes, as (intensity, delay in seconds), become quake rumbles while the QUAKE
    // group is on.
    void handleNewQuakes (const std::vector<std::pair<float, float>>& quakes);

    // Plays a note from the screen (the on-screen keyboard, the computer keys, the drum pads):
    // the key shows in keyboardState and the note joins the audio thread's next block. Pressing
    // the key in keyboardState directly does the same.
    void pushScreenNote (int channel, int note, float velocity, bool on);

    // Schedules a quake thump: the first free slot gets the countdown and the strength; with all
    // 32 busy the quake is dropped. Non-finite input is ignored.
    void triggerQuake (float intensity, float delaySeconds);

    // The user's masks: lock bits of the ten sound destinations, and the five feed groups. Each
    // setter stores the atomic and the state property of the same name (no undo).
    void setSkyLockMask (int mask);
    void setSkyFeedMask (int mask);

    // The whole sequencer store as the pattern text that begins "v3#". [may allocate]
    juce::String seqPatternToString() const;

    // Reads a pattern text ("v3#", "v2#" or the oldest bare list) into the store. Never fails:
    // what cannot be read is cleared, every value is clamped into its range. The text is read
    // into a staging copy first and stored afterwards, so the audio thread never plays a
    // cleared-but-not-yet-refilled store. [may allocate]
    void seqPatternFromString (const juce::String& text);

    // Stores the pattern text as the state property "seqPattern" through the undo manager: one
    // undoable step per change; an unchanged text records nothing. The property change reads
    // the text back, so levels land on multiples of 0.01 and notes of 0.1.
    void persistSeqState();

    // Empties the edit slot's steps (length, chain, masks and other slots stay), then persists.
    void clearSeqPattern();

    // The cleared store: every slot empty with length 16 and probabilities 100; chain off and
    // empty, no masks, edit slot A. Chain entries are left as they are; nothing is persisted.
    void clearSeqAll();

    // Undo, redo and the pattern-file loader change "seqPattern": read it back into the store.
    // Every property change in the tree (also of a parameter's child) counts as a state change.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // How many times the saved state has changed: a parameter (once the parameter tree has taken
    // its value, within half a second), the step pattern, the place and the sky, the masks, the
    // theme and every other state property, and every restore. Nothing else moves it, so the
    // app saves a few seconds after it moved and never serialises an unchanged state.
    // [any thread; moves on the message thread]
    juce::uint32 stateChanges() const noexcept { return stateChangeCount.load (std::memory_order_relaxed); }

    // The sequencer lane names and their General MIDI drum notes (-1 for the SYNTH lane).
    static const char* seqLaneName (int lane) noexcept { return SequencerStore::laneName (lane); }
    static int seqLaneNote (int lane) noexcept { return SequencerStore::laneNote (lane); }

    // [may allocate] Loads an audio file as the aux texture (AuxTexture::load) and stores its
    // path in the property "auxTexturePath" (no undo); on failure returns false and changes
    // neither.
    bool loadAuxTexture (const juce::File& file);

    // [may allocate] Applies factory entry `index` whole: the undo history is cleared first, then
    // the sound, effect, drum and sequencer parameters, the drum pattern into slot A, both sky
    // masks, the body offsets, LIVE off, and the entry's place and moment (ProcessorPresets.cpp).
    void loadFactoryPreset (int index);
    // Applies only the synth-voice and orbit parameters of entry `index`.
    void loadFactorySound (int index);

    // A copy of the newest complete display snapshot. Never torn: a copy that the audio thread
    // rewrote while it was taken is discarded and taken again; when every attempt was disturbed
    // it returns false and leaves out untouched. [message thread; any thread but audio]
    bool readDisplaySnapshot (DisplaySnapshot& out) const noexcept;

    // Takes the modulation wheel (controller 1 on any channel, the last one wins) from a block's
    // MIDI. The callback calls it after the pattern-capture gate has emptied the MIDI of a render.
    // [audio thread]
    void takeModWheel (const juce::MidiBuffer& incoming) noexcept { BlockParams::takeModWheel (modulation, incoming); }

    //---- Saved state (ProcessorState.cpp) -------------------------------------------------------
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

    // True from construction until the message loop next runs; the first restore in that turn
    // is the app's own saved state. [message thread]
    std::shared_ptr<bool> startUpRestoreWindow = openStartUpRestoreWindow();
    static std::shared_ptr<bool> openStartUpRestoreWindow();

private:
    // Whether this processor set up what belongs to the process (the log, the crash handler, the
    // update check): the first one does, before any member below starts a thread, so that the
    // sky thread's first line already finds the log in place.
    const bool ranProcessSteps;

    // The first processor's pass over the take folder: takes an earlier run was cut off from get
    // headers that count what their files hold. It runs on a thread of its own, so that a folder
    // of many takes never holds up the start; it is stopped with the processor.
    std::unique_ptr<TakeMend::FolderMend> takeMend;

public:
    //==============================================================================================
    // For the pages. Framework and owned subsystems, in construction order.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    AstroEngine astroEngine;
    // The keys shown as held: notes played on the screen and MIDI input. Written on the message
    // thread only; pressing a key here plays it (screenNotes carries it to the audio thread).
    juce::MidiKeyboardState keyboardState;
    ScreenNotes screenNotes { keyboardState };
    LoopStation loopStation;
    ParamPointers params;
    // The sky wavetable: regenerated by the sky callback, its banks read by the voices and the
    // pages.
    SkyWavetable skyWavetable;

    // The aux texture (loaded by loadAuxTexture), its name and its last sentence.
    AuxTexture auxTexture;
    juce::String& auxTextureName = auxTexture.name;
    juce::String& auxTextureStatus = auxTexture.status;

    // The diagnostic self-capture and its tap (MORVANEL_AUTOTAP).
    SelfCapture selfCapture { *this };
    juce::AudioBuffer<float>& tapBuffer = selfCapture.tapBuffer;
    std::atomic<bool>& tapArmed = selfCapture.tapArmed;
    std::atomic<int>& tapRemaining = selfCapture.tapRemaining;
    int& tapWritten = selfCapture.tapWritten;

    // The device's rate (44100 until prepared). [message thread writes while audio is stopped]
    double currentSampleRate = 44100.0;

    // The masks the pages set (setSkyLockMask, setSkyFeedMask); the audio thread reads them.
    std::atomic<int> skyLockMask { 0 };
    std::atomic<int> skyFeedMask { 31 };

    // Events the pages start: lightning strikes, quakes (triggerQuake) and the world accents
    // (rain, quake rumble, thunder), which the pages raise by max-merge and the audio thread lets
    // decay.
    StrikeRequest strikeRequests[4];
    PendingQuake pendingQuakes[32];
    std::atomic<float> worldAccents[3] {};

    // Meters, written by the audio thread once per block.
    std::atomic<float> outputPeak[2] {};
    std::atomic<float> dspLoad { 0.0f }, dspPeak { 0.0f };
    std::atomic<int> lateCallbacks { 0 };
    std::atomic<juce::int64> processedBlocks { 0 };

    // Published latest values: the orbit data (by the sky callback, for the voices) and the
    // display snapshot (by the audio thread, for the pages; readDisplaySnapshot).
    LatestValue<Orbit::Sky> orbitSky;
    LatestValue<DisplaySnapshot> displaySnapshot;
    // Counts the sky states handled; the sequencer page repaints when it changes.
    std::atomic<int> skyPatternGeneration { 0 };

    // The sequencer store, under the names the pages use (SequencerStore).
    SequencerStore sequencerStore;
    std::atomic<float> (&seqLevel)[4][8][32] = sequencerStore.level;
    std::atomic<float> (&seqNote)[4][32] = sequencerStore.note;
    std::atomic<int> (&seqRatchet)[4][8][32] = sequencerStore.ratchet;
    std::atomic<int> (&seqTie)[4][32] = sequencerStore.tie;
    std::atomic<int> (&seqProb)[4][8][32] = sequencerStore.prob;
    std::atomic<int>& seqMuteMask = sequencerStore.muteMask;
    std::atomic<int>& seqSoloMask = sequencerStore.soloMask;
    std::atomic<int> (&seqLength)[4] = sequencerStore.length;
    std::atomic<int>& seqSlot = sequencerStore.slot;
    std::atomic<int>& seqChainOn = sequencerStore.chainOn;
    std::atomic<int>& seqChainLength = sequencerStore.chainLength;
    std::atomic<int> (&seqChain)[8] = sequencerStore.chain;
    std::atomic<int>& seqPlaySlot = sequencerStore.playSlot;
    std::atomic<int>& seqPlayStep = sequencerStore.playStep;
    std::atomic<bool>& seqClockRunning = sequencerStore.clockRunning;
    std::atomic<double>& seqPosition = sequencerStore.position;

    //==============================================================================================
    // The engines, in the order the callback uses them. The audio thread owns them; they are
    // public for the tests and benchmarks, not for the pages.
    SkyValueRamps skyRamps { astroEngine };
    BlockParams::ModulationState modulation;
    float& quakeSag = modulation.quakeSag;
    BlockParams::Records records;
    SequencerPlayer sequencer { sequencerStore, params };
    MTSClient* mtsClient = nullptr;
    SynthEngine liveSynth;
    ConstellationEngine constellation;
    DrumKit liveKit;
    WorldSounds world;
    AuxPlayer auxPlayer;
    OutputBuses buses;
    LoopLayers loopLayers { loopStation };
    juce::MidiBuffer drumHitMidi;        // the block's drum hits as channel-10 note-ons
    juce::MidiBuffer drumModeSynthMidi;  // the synth's MIDI while drum mode takes the notes

    // The callback's clock (high-resolution ticks); tests replace it to place callbacks in time.
    juce::int64 (*tickSource)() noexcept = [] () noexcept { return juce::Time::getHighResolutionTicks(); };

private:
    // The stages of one block (ProcessorCallback.cpp). [audio thread]
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void measureTiming (int numSamples) noexcept;
    juce::MidiBuffer& takeMidiIn (juce::MidiBuffer& midi) noexcept;
    void gatePatternCapture (juce::MidiBuffer& midi, const SequencerPlayer::Transport& transport) noexcept;
    void followEngineMode() noexcept;
    int collectDrumModeHits (const juce::MidiBuffer& midi, DrumKit::Hit* hits, int count) noexcept;
    void followConstellation() noexcept;
    void buildBlockParams (const SequencerPlayer::Transport& transport, int numSamples) noexcept;
    void startAskedStrikes() noexcept;
    SequencerPlayer::Transport readTransport() const noexcept;
    void handHitsToLooper (const DrumKit::Hit* hits, int hitCount, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    void renderLiveSynth (juce::AudioBuffer<float>& synthBus, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    void mixConstellation (juce::AudioBuffer<float>& output, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    void countDownQuakes (int numSamples) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& buffer, juce::int64 startTicks) noexcept;

    struct ServiceTimer : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    } serviceTimer;

    std::atomic<juce::uint32> stateChangeCount { 0 };

    // Audio-side frame state.
    int preparedBlockSize = 512;
    // The room given to the two buffers below; a block's MIDI beyond it is left out. The screen
    // notes of a block keep a part of the intake's room for themselves.
    static constexpr int midiRoomBytes = 16384;
    static constexpr int screenNoteRoomBytes = ScreenNotes::queueSize * 9;   // 6 bytes of header, 3 of note
    juce::MidiBuffer chunkMidi;          // the MIDI of one chunk of an oversized block
    juce::MidiBuffer intakeMidi;         // a block's MIDI input with the screen notes added
    juce::MidiBuffer stepMidi;           // the synth MIDI of one control step
    juce::int64 lastCallbackTicks = 0;
    double blockSeconds = 0.0;
    bool drumModeActive = false;
    int constellationVersion = -1;       // the sky set the constellation was last drawn from
    bool constellationHoldSeen = false;
    Constellation heldConstellation;
    Orbit::Sky orbitSkyNow;              // the orbit data as last read
    int orbitSkyVersion = -1;            // and its version

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelProcessor)
};
