#pragma once

#include "processor/LoopStation.h"
#include "processor/ParamPointers.h"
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
#include "sound/MtsEspClient.h"
#include "sound/SkyWavetable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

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

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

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
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    // What a new sky state does to the instrument: a new wavetable, new orbit data, a new
    // pattern generation, and the snapshot kept in the saved state. [message thread]
    void handleSkyState (const AstroState& state);

    // Newly seen quakes, as (intensity, delay in seconds), become quake rumbles while the QUAKE
    // group is on. [message thread]
    void handleNewQuakes (const std::vector<std::pair<float, float>>& quakes);

    // Schedules a quake thump: the first free slot gets the countdown and the strength; with all
    // 32 busy the quake is dropped. Non-finite input is ignored. [message thread]
    void triggerQuake (float intensity, float delaySeconds);

    // The user's masks: lock bits of the ten sound destinations, and the five feed groups. Each
    // setter stores the atomic and the state property of the same name (no undo). [message thread]
    void setSkyLockMask (int mask);
    void setSkyFeedMask (int mask);

    //---- Sequencer: pattern text, undoable store (ProcessorSequencer.cpp) ----------------------
    //---- end of sequencer ----------------------------------------------------------------------

    //---- Saved state, aux texture, factory presets, self-capture (ProcessorState.cpp,
    //     ProcessorPresets.cpp) -----------------------------------------------------------------
    //---- end of saved state ---------------------------------------------------------------------

    // The sequencer lane names and their General MIDI drum notes (-1 for the SYNTH lane).
    static const char* seqLaneName (int lane) noexcept;
    static int seqLaneNote (int lane) noexcept;

    //==============================================================================================
    // Framework and owned subsystems, in construction order.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    AstroEngine astroEngine;
    juce::MidiKeyboardState keyboardState;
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
    // Stage 10 (with 13): the block's SynthParams, effect settings and kit settings.
    void buildBlockParams (int numSamples) noexcept;
    // Stage 12.
    void publishDisplaySnapshot() noexcept;
    // Stage 16: the live synthesizer into the synth bus, in control steps when a fast route needs
    // them.
    void renderLiveSynth (juce::AudioBuffer<float>& synthBus, const juce::MidiBuffer& synthMidi, int numSamples) noexcept;
    void prepareModulation (double sampleRate, int blockSize);

    SynthParams blockSynth;          // the block's synth record (layer synths play it too)
    FXChain::Params blockFx;         // the block's effect record (all three chains)
    //---- end of modulation ----------------------------------------------------------------------

    //---- World sounds (ProcessorWorld.cpp) ------------------------------------------------------
    void prepareWorld (double sampleRate, int blockSize);
    void controlWorld (int numSamples) noexcept;               // stage 11
    void countDownQuakes (int numSamples) noexcept;            // stage 20
    void renderWorld (juce::AudioBuffer<float>& synthBus, int numSamples) noexcept;   // stage 21
    bool requestThunderClap (const ThunderClap& clap) noexcept;

    // The matrix's level offsets for the world sounds (destinations Rain Level, Storm Level and
    // Quake Level), written by the parameter snapshot each block before controlWorld reads them.
    struct WorldLevelOffsets
    {
        float rain = 0.0f, storm = 0.0f, quake = 0.0f;
    };
    WorldLevelOffsets worldLevelOffsets;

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
    void prepareSequencer (double sampleRate, int blockSize);
    // Stage 14: clock and steps; adds drum hits (returns the new count) and SYNTH-lane notes.
    int playSequencer (int numSamples, DrumKit::Hit* hits, int hitCount, int maxHits, juce::MidiBuffer& synthMidi) noexcept;
    void resetSequencerPlayback() noexcept;
    //---- end of sequencer playback --------------------------------------------------------------

    // Stages of the audio callback. [audio thread]
    void measureTiming (int numSamples) noexcept;
    void takeMidiIntoKeyboardState (juce::MidiBuffer& midi, int numSamples);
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
    int preparedBlockSize = 512;
    int seekSeen = 0;
    juce::MidiBuffer chunkMidi;          // the MIDI of one chunk of an oversized block
    juce::int64 lastCallbackTicks = 0;
    double blockSeconds = 0.0;
    bool drumModeActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelProcessor)
};
