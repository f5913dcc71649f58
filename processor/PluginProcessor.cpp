#include "processor/PluginProcessor.h"

#include "params/Params.h"
#include "feeds/UpdateCheck.h"
#include "processor/ProcessLog.h"
#include "sky/AstroMapping.h"
#include "sky/OrbitSky.h"
#include "sky/SkySpectrum.h"

#include <cmath>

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
    const int harmonics[9] = { 11, 16, 14, 12, 10, 6, 4, 2, 1 };
    for (int i = 0; i < 9; ++i)
    {
        partials[(size_t) i].harmonic = harmonics[i];
        partials[(size_t) i].amplitude = 1.0f / (float) harmonics[i];
    }
    return partials;
}

struct Lane
{
    const char* name;
    int note;
};

constexpr Lane lanes[8] = { { "KICK", 36 }, { "RIM", 37 }, { "SNARE", 38 }, { "L TOM", 41 },
                            { "C HAT", 42 }, { "H TOM", 45 }, { "O HAT", 46 }, { "SYNTH", -1 } };
} // namespace

MorvanelProcessor::MorvanelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, stateType, Params::createParameterLayout())
{
    skyWavetable.regenerate (defaultSpectrum());
    constellationSky.aspects.reserve ((size_t) AstroEngine::maxAspects);
    ConstellationEngine::buildTable();

    ranProcessSteps = startProcessOnce();

    mtsClient = MTS_RegisterClient();

    params.bind (apvts);
    apvts.addParameterListener ("astro_live", this);

    // LIVE shown on means the sky follows: its value reaches the sky engine once now, then on
    // every change.
    astroEngine.liveFollow = apvts.getRawParameterValue ("astro_live")->load() > 0.5f;

    astroEngine.onNewQuakes = [this] (const std::vector<std::pair<float, float>>& quakes) { handleNewQuakes (quakes); };
    astroEngine.onSkyState = [this] (const AstroState& state) { handleSkyState (state); };

    for (auto& length : seqLength)
        length.store (16);
    for (auto& slot : seqProb)
        for (auto& lane : slot)
            for (auto& step : lane)
                step.store (100);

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
    thunderWorker.stop();
    if (ranProcessSteps)
        stopUpdateCheck();   // a hanging check's curl is killed and its thread joined
    apvts.state.removeListener (this);
    apvts.removeParameterListener ("astro_live", this);

    if (mtsClient != nullptr)
        MTS_DeregisterClient (std::exchange (mtsClient, nullptr));
}

const char* MorvanelProcessor::seqLaneName (int lane) noexcept
{
    return juce::isPositiveAndBelow (lane, 8) ? lanes[lane].name : "";
}

int MorvanelProcessor::seqLaneNote (int lane) noexcept
{
    return juce::isPositiveAndBelow (lane, 8) ? lanes[lane].note : -1;
}

bool MorvanelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

void MorvanelProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "astro_live")
        astroEngine.liveFollow.exchange (newValue > 0.5f);
}

void MorvanelProcessor::handleSkyState (const AstroState& state)
{
    skyWavetable.regenerate (SkySpectrum::computePartials (state));

    const int next = 1 - orbitSkyIndex.load();
    orbitSky[next] = OrbitSky::build (state, nullptr);
    orbitSkyIndex.store (next);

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

void MorvanelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const double sr = sampleRate;
    const int n = juce::jmax (1, maximumExpectedSamplesPerBlock);
    currentSampleRate = sr;
    preparedBlockSize = n;
    chunkMidi.ensureSize (8192);
    intakeMidi.ensureSize (8192);

    liveSynth.prepare (sr, &skyWavetable, mtsClient);
    prepareWorld (sr, n);
    constellation.prepare (sr, n);
    thunderWorker.prepare (sr);
    liveKit.prepare (sr);

    const auto channels = (juce::uint32) juce::jmax (1, juce::jmin (2, getTotalNumOutputChannels()));
    const juce::dsp::ProcessSpec spec { sr, (juce::uint32) n, channels };
    synthFx.prepare (spec);
    captureFx.prepare (spec);
    loopFx.prepare (spec);

    for (int k = 0; k < 4; ++k)
    {
        layerSynths[(size_t) k].prepare (sr, &skyWavetable, mtsClient);
        layerKits[k].prepare (sr);
    }

    loopStation.prepare (sr, n);
    for (auto& layer : layerMidi)
        layer.prepare();

    drumHitMidi.ensureSize (8192);
    drumModeSynthMidi.ensureSize (4096);

    prepareBuses (sr, n);
    prepareModulation (sr, n);
    prepareSequencer (sr, n);
    prepareSkyValues (sr);
}

std::function<juce::AudioProcessorEditor* (MorvanelProcessor&)> MorvanelProcessor::editorFactory;

juce::AudioProcessorEditor* MorvanelProcessor::createEditor()
{
    if (editorFactory)
        return editorFactory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvanelProcessor();
}
