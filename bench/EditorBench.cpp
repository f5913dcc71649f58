#include "feeds/NetFetch.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

// Opening the window: the editor built on a processor, and one full paint of the 1300 x 960
// canvas with every child in the orrery view of page 0, at night (as a fresh start shows it,
// argument 1) and by day (argument 0, with the vignette). Goals on the development machine:
// construction under 300 ms, a full paint under 20 ms.
namespace
{
std::unique_ptr<MorvanelProcessor> makeProcessor()
{
    netAllowedMask = 0;   // nothing here may reach the network
    return std::unique_ptr<MorvanelProcessor> (dynamic_cast<MorvanelProcessor*> (createPluginFilter()));
}
} // namespace

// Run once first in a fresh process (iterations:1), which also loads the typefaces: what opening
// the window costs. Then every later editor.
static void editorConstruction (benchmark::State& state)
{
    auto processor = makeProcessor();
    for (auto _ : state)
    {
        auto editor = std::make_unique<MorvanelEditor> (*processor);
        benchmark::DoNotOptimize (editor.get());
    }
    MorvanelLookAndFeel::setNight (false);
}
BENCHMARK (editorConstruction)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (editorConstruction)->Unit (benchmark::kMillisecond);

static void editorFullPaint (benchmark::State& state)
{
    auto processor = makeProcessor();
    processor->apvts.state.setProperty ("nightTheme", state.range (0) != 0, nullptr);
    MorvanelEditor editor (*processor);
    juce::Image image (juce::Image::ARGB, MorvanelEditor::canvasWidth, MorvanelEditor::canvasHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }
    MorvanelLookAndFeel::setNight (false);
}
BENCHMARK (editorFullPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
