#include "app/SettingsFile.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A start's work on the settings file: SettingsFile::open on the file in place (reading it,
// writing the app's text of it or keeping it aside), then the first save with the app's own
// values added (Store::write). "peak_MiB" is how far the process's resident memory rose above
// where it stood before the start, at the start's highest point.
namespace
{
// HOME in a temporary folder while the benchmark runs: the settings live in ~/.config.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* old = std::getenv ("HOME"))
            saved = old;
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        ::setenv ("HOME", saved.c_str(), 1);
        folder.deleteRecursively();
    }

private:
    juce::File folder = juce::File::createTempFile ("vlq-bench-home");
    std::string saved;
};

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
double statusKiB (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.compare (0, key.size() + 1, key + ":") == 0)
            return std::atof (line.c_str() + key.size() + 1);
    return 0.0;
}

// Sets the peak resident size (VmHWM) back to the present one (Linux's clear_refs, value 5).
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return { text.data(), text.size() };
}

// The values the app adds at start and saves: the processor's state, the audio setup, the window.
const juce::StringPairArray& ownValues()
{
    static const auto values = []
    {
        juce::MemoryBlock state;
        {
            MorvanelProcessor processor;
            processor.getStateInformation (state);
        }
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        juce::StringPairArray own (false);
        own.set ("filterState", state.toBase64Encoding());
        own.set ("audioSetup", setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        own.set ("windowX", "120");
        own.set ("windowY", "80");
        own.set ("shouldMuteInput", "1");
        return own;
    }();
    return values;
}

void addOwnValues (juce::PropertiesFile& settings)
{
    for (int i = 0; i < ownValues().size(); ++i)
        settings.setValue (ownValues().getAllKeys()[i], ownValues().getAllValues()[i]);
}

// The file the app itself writes.
juce::MemoryBlock asTheAppWrites()
{
    TemporaryHome home;
    auto options = SettingsFile::options();
    auto opened = SettingsFile::open (options);
    addOwnValues (*opened.settings);
    opened.settings->write();
    juce::MemoryBlock bytes;
    options.getDefaultFile().loadFileAsData (bytes);
    return bytes;
}

// Files just within the reader's caps whose values grow six-fold when written (JUCE writes '"'
// as "&quot;"): 1,000 values of 32,000 '"' in single-quoted attributes; the same as the
// attributes of XML values, which are kept as their text; and an audio setup of 8,250 such
// attributes of 4,000 '"' (each too short to be cut).
juce::MemoryBlock quotes()
{
    std::string text = "<PROPERTIES>";
    for (int i = 0; i < 1000; ++i)
        text += "<VALUE name=\"v" + std::to_string (i) + "\" val='" + std::string (32000, '"') + "'/>";
    return bytesOf (text + "</PROPERTIES>");
}

juce::MemoryBlock xmlQuotes()
{
    std::string text = "<PROPERTIES>";
    for (int i = 0; i < 1000; ++i)
        text += "<VALUE name=\"v" + std::to_string (i) + "\"><a b='" + std::string (32000, '"') + "'/></VALUE>";
    return bytesOf (text + "</PROPERTIES>");
}

juce::MemoryBlock audioSetupQuotes()
{
    std::string element = "<S";
    for (int i = 0; i < 250; ++i)
        element += " a" + std::to_string (i) + "='" + std::string (4000, '"') + "'";
    element += "/>";
    std::string text = "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>";
    for (int i = 0; i < 33; ++i)
        text += element;
    return bytesOf (text + "</DEVICESETUP></VALUE></PROPERTIES>");
}

void settingsStart (benchmark::State& state, juce::MemoryBlock (*makeFile)())
{
    TemporaryHome home;
    const auto file = makeFile();
    ownValues();
    const auto place = SettingsFile::options().getDefaultFile();
    double peak = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        place.getParentDirectory().deleteRecursively();
        place.getParentDirectory().createDirectory();
        place.replaceWithData (file.getData(), file.getSize());
        const auto before = statusKiB ("VmRSS");
        resetPeak();
        state.ResumeTiming();

        auto options = SettingsFile::options();
        auto opened = SettingsFile::open (options);
        addOwnValues (*opened.settings);
        benchmark::DoNotOptimize (opened.settings->write());

        state.PauseTiming();
        peak = std::max (peak, statusKiB ("VmHWM") - before);
        opened = {};
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak / 1024.0;
    state.counters["file_MiB"] = (double) file.getSize() / (1 << 20);
}
BENCHMARK_CAPTURE (settingsStart, asTheAppWrites, asTheAppWrites)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (settingsStart, quotes, quotes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (settingsStart, xmlQuotes, xmlQuotes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (settingsStart, audioSetupQuotes, audioSetupQuotes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace
