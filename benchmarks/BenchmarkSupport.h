#pragma once

#include <benchmark/benchmark.h>

/** Reports the cost of one iteration as a fraction of a period (a block's duration, a
    refresh period): the counter "of_period" reads 0.001 for 0.1 %. */
inline void reportFractionOf(benchmark::State& state, double periodSeconds)
{
    state.counters["of_period"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * periodSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
