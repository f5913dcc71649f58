#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

// Reports CPU time as a fraction of the real time of the audio produced: 0.25 means a quarter
// of one core is busy while the audio plays. The number means the same on any machine.
// (The library computes it as an inverted rate; RealTimeConsoleReporter prints it.)
inline void reportRealTimeFraction (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["rt_fraction"] = benchmark::Counter (audioSecondsPerIteration,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

// Reports CPU time per output sample as "per_sample", a time the console prints with its unit
// ("4.33ns").
inline void reportTimePerSample (benchmark::State& state, double samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter (samplesPerIteration,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

// The console output with "rt_fraction" as the plain number it is ("rt_fraction=0.00703") at the
// end of each line. The library would print the inverted rate with a time unit ("7.03ms").
class RealTimeConsoleReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        auto shown = runs;
        for (auto& run : shown)
        {
            const auto found = run.counters.find ("rt_fraction");
            if (found == run.counters.end())
                continue;
            char text[64];
            std::snprintf (text, sizeof (text), "rt_fraction=%.3g", found->second.value);
            if (! run.report_label.empty())
                run.report_label += ' ';
            run.report_label += text;
            run.counters.erase (found);
        }
        benchmark::ConsoleReporter::ReportRuns (shown);
    }
};
