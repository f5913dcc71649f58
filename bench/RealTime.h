#pragma once

#include <benchmark/benchmark.h>

// Reports CPU time as a fraction of the real time of the audio produced: 0.25 means a quarter
// of one core is busy while the audio plays. The number means the same on any machine.
inline void reportRealTimeFraction (benchmark::State& state, double audioSecondsPerIteration)
{
    state.counters["rt_fraction"] = benchmark::Counter (audioSecondsPerIteration,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}
