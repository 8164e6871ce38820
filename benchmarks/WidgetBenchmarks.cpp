// The lane widgets' share of the editor's 33 ms refresh: update() when nothing changed (runs
// for every live widget on every refresh) and a full repaint at scale 1.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Pads.h"
#include "editor/widgets/Pages.h"
#include "editor/widgets/Steps.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// One processor with busy-looking rows and one widget of each kind.
struct WidgetBench
{
    // Sets the processor's state first, then the sizes, then updates each widget once. That first
    // update takes in the state set here, so the timed update() calls find nothing new and measure
    // only the check for changes.
    WidgetBench()
    {
        proc.fillRows();
        for (auto& lane : proc.parameters().lanes())
            setPlain(*lane.last, 28.0f);
        proc.playState().setPlaying(true);
        // The loop runs over kRows, so the trigger row that the pads show gets a playing step as
        // well as the lanes.
        for (int row = 0; row < tvq::kRows; ++row)
            proc.playState().setPlayingStep(row, 7);

        steps.setSize(900, 134);
        pads.setSize(900, 84);
        pages.setSize(110, 22);
        steps.update();
        pads.update();
        pages.update();
    }

    // Members are built in this order and destroyed in reverse. The widgets take a reference to
    // the processor and the address of a view, so both must stay declared above them.
    BenchProcessor proc;
    ui::View laneView, trigView;
    ui::Steps steps{proc, 0, &laneView};
    ui::Pads pads{proc, &trigView};
    ui::Pages pages{proc, 0, &laneView};
};

void BM_StepsUpdateUnchanged(benchmark::State& state)
{
    WidgetBench bench;
    benchUpdateUnchanged(state, bench.steps);
}
void BM_PadsUpdateUnchanged(benchmark::State& state)
{
    WidgetBench bench;
    benchUpdateUnchanged(state, bench.pads);
}
void BM_PagesUpdateUnchanged(benchmark::State& state)
{
    WidgetBench bench;
    benchUpdateUnchanged(state, bench.pages);
}
void BM_StepsPaint(benchmark::State& state)
{
    WidgetBench bench;
    benchPaint(state, bench.steps, ui::bg);
}
void BM_PadsPaint(benchmark::State& state)
{
    WidgetBench bench;
    benchPaint(state, bench.pads, ui::bg);
}
void BM_PagesPaint(benchmark::State& state)
{
    WidgetBench bench;
    benchPaint(state, bench.pages, ui::bg);
}
} // namespace

BENCHMARK(BM_StepsUpdateUnchanged);
BENCHMARK(BM_PadsUpdateUnchanged);
BENCHMARK(BM_PagesUpdateUnchanged);
// Paints are reported in microseconds, while the update benchmarks above keep the library's
// default of nanoseconds.
BENCHMARK(BM_StepsPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PadsPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagesPaint)->Unit(benchmark::kMicrosecond);
