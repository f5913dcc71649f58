#pragma once

#include "processor/LoopStation.h"
#include "processor/ParamPointers.h"
#include "sky/AstroEngine.h"
#include "sound/OrbitTypes.h"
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
    MTSClient* mtsClient = nullptr;
    FXChain synthFx, captureFx, loopFx;
    DrumKit layerKits[4];
    juce::MidiBuffer drumHitMidi;

    ParamPointers params;

    //==============================================================================================
    // Shared with the audio thread.
    double currentSampleRate = 44100.0;
    std::atomic<int> skyLockMask { 0 };
    std::atomic<int> skyFeedMask { 31 };
    StrikeRequest strikeRequests[4];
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
    // Stages of the audio callback. [audio thread]
    void measureTiming (int numSamples) noexcept;
    void takeMidiIntoKeyboardState (juce::MidiBuffer& midi, int numSamples);
    void followEngineMode() noexcept;
    int collectDrumModeHits (const juce::MidiBuffer& midi, DrumKit::Hit* hits, int count) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& buffer, juce::int64 startTicks) noexcept;
    void feedSelfCapture (const juce::AudioBuffer<float>& buffer) noexcept;
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Audio-side frame state.
    int preparedBlockSize = 512;
    int seekSeen = 0;
    juce::MidiBuffer chunkMidi;          // the MIDI of one chunk of an oversized block
    juce::int64 lastCallbackTicks = 0;
    double blockSeconds = 0.0;
    bool drumModeActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvanelProcessor)
};
