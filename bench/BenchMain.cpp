#include "bench/RealTime.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // The console output gets the real-time fraction as a plain number; a chosen other format
    // (--benchmark_format=json or csv) keeps the library's own reporter.
    bool consoleFormat = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--benchmark_format=", 19) == 0)
            consoleFormat = std::strcmp (argv[i] + 19, "console") == 0;

    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (consoleFormat)
    {
        RealTimeConsoleReporter reporter (::isatty (STDOUT_FILENO) ? RealTimeConsoleReporter::OO_Color
                                                                   : RealTimeConsoleReporter::OO_None);
        ::benchmark::RunSpecifiedBenchmarks (&reporter);
    }
    else
    {
        ::benchmark::RunSpecifiedBenchmarks();
    }
    ::benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
