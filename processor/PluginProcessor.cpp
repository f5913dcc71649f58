#include "processor/PluginProcessor.h"

#include "params/Params.h"
#include "processor/ProcessLog.h"

namespace
{
// Steps that run once per process, in the first processor's constructor.
void startProcessOnce()
{
    static std::atomic<bool> started { false };
    bool expected = false;
    if (! started.compare_exchange_strong (expected, true))
        return;

    ProcessLog::open();
    ProcessLog::installCrashHandler();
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
      apvts (*this, &undoManager, "Morvanel", Params::createParameterLayout())
{
    skyWavetable.regenerate (defaultSpectrum());

    startProcessOnce();

    mtsClient = MTS_RegisterClient();

    params.bind (apvts);
    apvts.addParameterListener ("astro_live", this);

    for (auto& length : seqLength)
        length.store (16);
    for (auto& slot : seqProb)
        for (auto& lane : slot)
            for (auto& step : lane)
                step.store (100);

    apvts.state.addListener (this);
}

MorvanelProcessor::~MorvanelProcessor()
{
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

void MorvanelProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID != "astro_live")
        return;
}

void MorvanelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const double sr = sampleRate;
    const int n = juce::jmax (1, maximumExpectedSamplesPerBlock);
    currentSampleRate = sr;
    preparedBlockSize = n;
    chunkMidi.ensureSize (8192);

    liveKit.prepare (sr);

    const auto channels = (juce::uint32) juce::jmax (1, juce::jmin (2, getTotalNumOutputChannels()));
    const juce::dsp::ProcessSpec spec { sr, (juce::uint32) n, channels };
    synthFx.prepare (spec);
    captureFx.prepare (spec);
    loopFx.prepare (spec);

    for (auto& kit : layerKits)
        kit.prepare (sr);

    drumHitMidi.ensureSize (8192);
    drumModeSynthMidi.ensureSize (4096);
}

juce::AudioProcessorEditor* MorvanelProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void MorvanelProcessor::getStateInformation (juce::MemoryBlock&) {}

void MorvanelProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvanelProcessor();
}
