// The processor's life outside the audio callback: construction, preparation, the host's hooks,
// what the sky engine and the pages hand it, and the sequencer store's text form.

#include "processor/PluginProcessor.h"

#include "feeds/UpdateCheck.h"
#include "params/Params.h"
#include "processor/ProcessLog.h"
#include "processor/SkyToSound.h"
#include "sky/AstroMapping.h"

#include <cmath>
#include <thread>

namespace
{
// Steps that run once per process, in the first processor's constructor. Returns whether this
// constructor ran them.
bool startProcessOnce()
{
    static std::atomic<bool> started { false };
    bool expected = false;
    if (! started.compare_exchange_strong (expected, true))
        return false;

    ProcessLog::open();
    ProcessLog::installCrashHandler();
    scheduleUpdateCheck (9000);
    return true;
}

// The wavetable's spectrum until the first sky state arrives: in-phase harmonics at 1/harmonic.
SkyWavetable::Partials defaultSpectrum()
{
    SkyWavetable::Partials partials {};
    for (size_t i = 0; i < partials.size(); ++i)
    {
        partials[i].harmonic = SkySpectrum::harmonics[i];
        partials[i].amplitude = 1.0f / (float) SkySpectrum::harmonics[i];
    }
    return partials;
}
} // namespace

std::function<juce::AudioProcessorEditor* (MorvanelProcessor&)> MorvanelProcessor::editorFactory;

MorvanelProcessor::MorvanelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      ranProcessSteps (startProcessOnce()),
      apvts (*this, &undoManager, stateType, Params::createParameterLayout())
{
    if (ranProcessSteps)
        takeMend = std::make_unique<TakeMend::FolderMend> (LoopStation::recordingsFolder (false));
    skyWavetable.regenerate (defaultSpectrum());
    ConstellationEngine::buildTable();

    mtsClient = MTS_RegisterClient();

    params.bind (apvts);
    apvts.addParameterListener (Param::id (Param::astroLive), this);

    // LIVE shown on means the sky follows: its value reaches the sky engine once now, then on
    // every change.
    astroEngine.liveFollow = params.read (Param::astroLive) > 0.5f;

    astroEngine.onNewQuakes = [this] (const std::vector<std::pair<float, float>>& quakes) { handleNewQuakes (quakes); };
    astroEngine.onSkyState = [this] (const AstroState& state) { handleSkyState (state); };

    apvts.state.addListener (this);

    // Message-thread upkeep that the audio thread cannot do: the looper's retired clips and
    // finished takes, a sky wavetable that waited for a crossfade to end, and the keys of MIDI
    // input shown in the keyboard state.
    serviceTimer.onTick = [this]
    {
        loopStation.service();
        skyWavetable.writePending();
        screenNotes.updateDisplay();
    };
    serviceTimer.startTimer (50);
}

MorvanelProcessor::~MorvanelProcessor()
{
    serviceTimer.stopTimer();
    world.stop();
    if (ranProcessSteps)
        stopUpdateCheck();   // a hanging check's curl is killed and its thread joined
    apvts.state.removeListener (this);
    apvts.removeParameterListener (Param::id (Param::astroLive), this);

    if (mtsClient != nullptr)
        MTS_DeregisterClient (std::exchange (mtsClient, nullptr));
}

bool MorvanelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

void MorvanelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const double sr = sampleRate;
    const int n = juce::jmax (1, maximumExpectedSamplesPerBlock);
    currentSampleRate = sr;
    preparedBlockSize = n;
    chunkMidi.ensureSize ((size_t) midiRoomBytes);
    intakeMidi.ensureSize ((size_t) midiRoomBytes);
    stepMidi.ensureSize (8192);   // room for the synth MIDI of one control step
    drumHitMidi.ensureSize (8192);
    drumModeSynthMidi.ensureSize (4096);

    const auto channels = (juce::uint32) juce::jmax (1, juce::jmin (2, getTotalNumOutputChannels()));
    const juce::dsp::ProcessSpec spec { sr, (juce::uint32) n, channels };

    liveSynth.setWavetableAndTuning (&skyWavetable, mtsClient);
    liveSynth.prepare (spec);
    world.prepare (spec);
    constellation.prepare (spec);
    liveKit.prepare (spec);
    auxPlayer.prepare (spec);
    buses.prepare (spec, params.read (Param::masterGain));
    loopStation.prepare (sr);
    loopLayers.prepare (spec, &skyWavetable, mtsClient);
    sequencer.prepare (sr);
    skyRamps.prepare (sr);
}

juce::AudioProcessorEditor* MorvanelProcessor::createEditor()
{
    if (editorFactory)
        return editorFactory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

void MorvanelProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == Param::id (Param::astroLive))
        astroEngine.liveFollow.exchange (newValue > 0.5f);
}

//==================================================================================================
// What the sky engine and the pages hand the processor

void MorvanelProcessor::handleSkyState (const AstroState& state)
{
    skyWavetable.regenerate (SkyToSound::wavetablePartials (state));
    orbitSky.publish (SkyToSound::orbitData (state));
    skyPatternGeneration.fetch_add (1);

    apvts.state.setProperty ("astroSnapshotJson", state.toJson(), nullptr);
    apvts.state.setProperty ("latitude", state.latitude, nullptr);
    apvts.state.setProperty ("longitude", state.longitude, nullptr);
    apvts.state.setProperty ("locationName", state.locationName, nullptr);
}

void MorvanelProcessor::handleNewQuakes (const std::vector<std::pair<float, float>>& quakes)
{
    if ((skyFeedMask.load() & AstroMapping::maskOf (AstroMapping::quake)) == 0)
        return;
    for (const auto& [intensity, delay] : quakes)
        triggerQuake (intensity, delay);
}

void MorvanelProcessor::pushScreenNote (int channel, int note, float velocity, bool on)
{
    if (! juce::isPositiveAndNotGreaterThan (channel - 1, 15) || ! juce::isPositiveAndBelow (note, 128))
        return;
    if (on)
        keyboardState.noteOn (channel, note, juce::jlimit (0.0f, 1.0f, velocity));
    else
        keyboardState.noteOff (channel, note, juce::jlimit (0.0f, 1.0f, velocity));
}

void MorvanelProcessor::triggerQuake (float intensity, float delaySeconds)
{
    if (! std::isfinite (intensity) || ! std::isfinite (delaySeconds))
        return;

    // Strength is on a magnitude-like scale, 2 the faintest and 8 the strongest.
    const float strength = juce::jlimit (0.0f, 10.0f, intensity);
    for (auto& slot : pendingQuakes)
    {
        if (slot.countdownSamples.load() >= 0)
            continue;
        slot.strength.store (strength);
        slot.countdownSamples.store ((juce::int64) (juce::jlimit (0.0f, 30.0f, delaySeconds) * currentSampleRate));
        return;
    }
}

void MorvanelProcessor::setSkyLockMask (int mask)
{
    skyLockMask.store (mask);
    apvts.state.setProperty ("skyLockMask", mask, nullptr);
}

void MorvanelProcessor::setSkyFeedMask (int mask)
{
    skyFeedMask.store (mask);
    apvts.state.setProperty ("skyFeedMask", mask, nullptr);
}

bool MorvanelProcessor::loadAuxTexture (const juce::File& file)
{
    if (! auxTexture.load (file))
        return false;
    apvts.state.setProperty ("auxTexturePath", file.getFullPathName(), nullptr);
    return true;
}

bool MorvanelProcessor::readDisplaySnapshot (DisplaySnapshot& out) const noexcept
{
    // The audio thread publishes once per block, so a reader is disturbed only when it takes
    // longer than a block; it then starts again from the newest copy.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        if (displaySnapshot.read (out))
            return true;
        std::this_thread::yield();
    }
    return false;
}

//==================================================================================================
// The sequencer store's text form and its undoable property

juce::String MorvanelProcessor::seqPatternToString() const
{
    return sequencerStore.toText();
}

void MorvanelProcessor::seqPatternFromString (const juce::String& text)
{
    sequencerStore.fromText (text);
}

void MorvanelProcessor::persistSeqState()
{
    // The undo manager records the change only when the text differs, and performs it at once:
    // valueTreePropertyChanged reads it back before this returns.
    apvts.state.setProperty ("seqPattern", seqPatternToString(), &undoManager);
}

void MorvanelProcessor::clearSeqPattern()
{
    sequencerStore.clearEditSlot();
    persistSeqState();
}

void MorvanelProcessor::clearSeqAll()
{
    sequencerStore.clearAll();
}

void MorvanelProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    stateChangeCount.fetch_add (1, std::memory_order_relaxed);

    // Listeners of the state tree also hear its PARAM children; only the root's property counts.
    if (property.toString() == "seqPattern" && tree == apvts.state)
        seqPatternFromString (apvts.state.getProperty (property).toString());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvanelProcessor();
}
