#include "bench/RealTime.h"
#include "feeds/NetFetch.h"
#include "tests/common/ProcessorHost.h"
#include "tests/ui/OffscreenWindow.h"
#include "ui/editor/PluginEditor.h"
#include "ui/theme/OnScreen.h"

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>

// The window at rest: the editor on a prepared processor that plays nothing, in a display-less
// window of 1600 x 1200 (the canvas scaled by 1.23), the message loop run for one second. What
// that second costs is every timer tick and every paint the ticks cause: the process's CPU time
// as a fraction of one core (cpu_fraction; the processor's threads count too), with the pixels
// painted and the paint passes per second. One case per page and view, at night (second argument
// 1) and by day (0), and the window minimised, which should cost next to nothing. Each case first
// runs the loop for a second so the first paint and the start-up work are behind it.
namespace
{
struct View
{
    const char* name;
    int page;
    bool orrery, minimised;
};

constexpr std::array<View, 10> views { {
    { "SYNTH grid", 0, false, false },
    { "orrery", 0, true, false },
    { "DRUMS", 1, false, false },
    { "SEQUENCER", 2, false, false },
    { "MATRIX", 3, false, false },
    { "WORLD", 4, false, false },
    { "FX", 5, false, false },
    { "LOOPS", 6, false, false },
    { "ORBIT", 9, false, false },
    { "minimised (orrery)", 0, true, true },
} };

constexpr int windowWidth = 1600, windowHeight = 1200;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

static void editorAtRest (benchmark::State& state)
{
    const auto& view = views[(size_t) state.range (0)];
    const bool night = state.range (1) != 0;

    netAllowedMask = 0;   // nothing here may reach the network
    ProcessorHost host (48000.0, 512);
    auto& processor = host.as<MorvanelProcessor>();
    processor.apvts.state.setProperty ("nightTheme", night, nullptr);
    processor.apvts.state.setProperty ("orreryView", view.orrery, nullptr);

    {
        MorvanelEditor editor (processor);
        editor.setOrreryView (view.orrery);
        editor.setPage (view.page);
        OffscreenWindow window (editor, windowWidth, windowHeight);
        runMessageLoop (1000);
        if (view.minimised)
        {
            window.setMinimised (true);
            // The window's minimised state is asked again after OnScreen::answerLifetimeMs.
            runMessageLoop (2 * (int) OnScreen::answerLifetimeMs);
        }
        window.resetCounts();

        double cpuSeconds = 0.0, wallSeconds = 0.0;
        for (auto _ : state)
        {
            const double wallStart = juce::Time::getMillisecondCounterHiRes();
            const double cpuStart = processCpuSeconds();
            runMessageLoop (1000);
            cpuSeconds += processCpuSeconds() - cpuStart;
            wallSeconds += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 1.0e-3;
        }

        reportCpuFraction (state, cpuSeconds, wallSeconds);
        state.counters["px_painted"] = benchmark::Counter ((double) window.paintedArea(), benchmark::Counter::kIsRate);
        state.counters["paints"] = benchmark::Counter ((double) window.paintCount(), benchmark::Counter::kIsRate);
        state.SetLabel (juce::String (view.name).toStdString() + (night ? " night" : " day"));
    }
    MorvanelLookAndFeel::setNight (false);
}
BENCHMARK (editorAtRest)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, (int64_t) views.size() - 1, 1), { 1, 0 } })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
