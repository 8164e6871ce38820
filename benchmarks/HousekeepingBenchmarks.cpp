// The housekeeping timer's share of its 10 ms period: a quiet tick (nothing moved, no port check
// due) and a tick that also checks the ports against the device lists.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"

namespace
{
constexpr double kTickSeconds = 0.010;

double& benchNow()
{
    static double ms = 1000.0;
    return ms;
}

double readBenchNow()
{
    return benchNow();
}

/** An output and an input chosen and connected, on a clock the benchmark moves. */
struct Connected : BenchProcessor
{
    Connected()
        : BenchProcessor(&readBenchNow)
    {
        auto& d = midiDevices();
        for (int i = 0; i < 8; ++i)
        {
            d.plugOutput("Interface " + juce::String(i));
            d.plugInput("Interface " + juce::String(i));
        }
        output().chooseDevice("Interface 7");
        output().chooseInput("Interface 7");
        housekeeping().tick();
    }
};

void TickQuiet(benchmark::State& state)
{
    Connected proc;
    proc.housekeeping().checkPortsAt(1.0e300); // no port check in the loop
    for (auto _ : state)
    {
        benchNow() += 10.0;
        proc.housekeeping().tick();
    }
    reportFractionOf(state, kTickSeconds);
}

void TickWithPortCheck(benchmark::State& state)
{
    Connected proc;
    for (auto _ : state)
    {
        benchNow() += 10.0;
        proc.housekeeping().checkPortsAt(0.0);
        proc.housekeeping().tick();
    }
    reportFractionOf(state, kTickSeconds);
}
} // namespace

BENCHMARK(TickQuiet);
BENCHMARK(TickWithPortCheck);
