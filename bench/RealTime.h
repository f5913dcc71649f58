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

// Reports the process's CPU time over a stretch of wall-clock time as "cpu_fraction": 0.25 means
// a quarter of one core was busy, whichever thread did the work.
inline void reportCpuFraction (benchmark::State& state, double cpuSeconds, double wallSeconds)
{
    state.counters["cpu_fraction"] = benchmark::Counter (wallSeconds > 0.0 ? cpuSeconds / wallSeconds : 0.0);
}

// The console output with "rt_fraction" and "cpu_fraction" as the plain numbers they are
// ("rt_fraction=0.00703") at the end of each line. The library would print the inverted rate
// with a time unit ("7.03ms"), and a small fraction with a unit prefix ("31m").
class RealTimeConsoleReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        auto shown = runs;
        for (auto& run : shown)
        {
            for (const char* name : { "rt_fraction", "cpu_fraction" })
            {
                const auto found = run.counters.find (name);
                if (found == run.counters.end())
                    continue;
                char text[64];
                std::snprintf (text, sizeof (text), "%s=%.3g", name, found->second.value);
                if (! run.report_label.empty())
                    run.report_label += ' ';
                run.report_label += text;
                run.counters.erase (found);
            }
        }
        benchmark::ConsoleReporter::ReportRuns (shown);
    }
};
