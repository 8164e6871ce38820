#pragma once

// How late messages reached a device, summed up the same way for every benchmark that measures
// it, and reported beside a reference measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench
{
struct Lateness
{
    double median = 0.0, p99 = 0.0, max = 0.0;
    size_t count = 0;
};

/** The median, 99th percentile and largest of a set of lateness values in ms. */
inline Lateness summed(std::vector<double> late)
{
    if (late.empty()) return {};
    std::sort(late.begin(), late.end());
    const auto at = [&](double q)
    { return late[static_cast<size_t>(q * static_cast<double>(late.size() - 1))]; };
    return {at(0.5), at(0.99), late.back(), late.size()};
}

/** Ours and the reference's figures in µs, and the ratio of their 99th percentiles. */
inline void report(benchmark::State& state, const Lateness& ours, const Lateness& reference)
{
    state.counters["sent"] = static_cast<double>(ours.count);
    state.counters["ref_sent"] = static_cast<double>(reference.count);
    state.counters["p50_us"] = ours.median * 1000.0;
    state.counters["p99_us"] = ours.p99 * 1000.0;
    state.counters["max_us"] = ours.max * 1000.0;
    state.counters["ref_p50_us"] = reference.median * 1000.0;
    state.counters["ref_p99_us"] = reference.p99 * 1000.0;
    state.counters["ref_max_us"] = reference.max * 1000.0;
    state.counters["p99_ratio"] = reference.p99 > 0.0 ? ours.p99 / reference.p99 : 0.0;
}
} // namespace bench
