// The lane widgets' share of the editor's 33 ms refresh: update() when nothing changed (runs
// for every live widget on every refresh) and a full repaint at scale 1.

#include "BenchmarkSupport.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Pads.h"
#include "editor/widgets/Pages.h"
#include "editor/widgets/Steps.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
constexpr double kRefreshPeriod = 0.033; // the editor's refresh timer

// One processor with busy-looking rows and one widget of each kind, made once.
struct WidgetBench
{
    WidgetBench()
    {
        for (auto& lane : proc.lanes)
        {
            lane.len->setValueNotifyingHost(lane.len->convertTo0to1(1.0f));
            lane.last->setValueNotifyingHost(lane.last->convertTo0to1(28.0f));
            lane.hits->setValueNotifyingHost(lane.hits->convertTo0to1(5.0f));
            for (int n = 0; n < tvq::kSteps; ++n)
                lane.step[static_cast<size_t>(n)]->setValueNotifyingHost(
                    lane.step[static_cast<size_t>(n)]->convertTo0to1(static_cast<float>((n * 37) % 129)));
        }
        for (int n = 0; n < tvq::kSteps; ++n)
            proc.trig.pad[static_cast<size_t>(n)]->setValueNotifyingHost(
                proc.trig.pad[static_cast<size_t>(n)]->convertTo0to1(static_cast<float>(n % 4)));
        proc.playing = true;
        for (auto& s : proc.playingStep)
            s = 7;

        steps.setSize(900, 134);
        pads.setSize(900, 84);
        pages.setSize(110, 22);
        steps.update();
        pads.update();
        pages.update();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    TalvaneSeqProcessor proc;
    ui::View laneView, trigView;
    ui::Steps steps{proc, 0, &laneView};
    ui::Pads pads{proc, &trigView};
    ui::Pages pages{proc, 0, &laneView};
};

WidgetBench& bench()
{
    static auto instance = std::make_unique<WidgetBench>();
    return *instance;
}

void updateUnchanged(benchmark::State& state, ui::Live& widget)
{
    for (auto _ : state)
        widget.update();
    reportFractionOf(state, kRefreshPeriod);
}

void fullPaint(benchmark::State& state, juce::Component& widget)
{
    juce::Image image(juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.fillAll(ui::bg);
        widget.paint(g);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshPeriod);
}

void BM_StepsUpdateUnchanged(benchmark::State& state)
{
    updateUnchanged(state, bench().steps);
}
void BM_PadsUpdateUnchanged(benchmark::State& state)
{
    updateUnchanged(state, bench().pads);
}
void BM_PagesUpdateUnchanged(benchmark::State& state)
{
    updateUnchanged(state, bench().pages);
}
void BM_StepsPaint(benchmark::State& state)
{
    fullPaint(state, bench().steps);
}
void BM_PadsPaint(benchmark::State& state)
{
    fullPaint(state, bench().pads);
}
void BM_PagesPaint(benchmark::State& state)
{
    fullPaint(state, bench().pages);
}
} // namespace

BENCHMARK(BM_StepsUpdateUnchanged);
BENCHMARK(BM_PadsUpdateUnchanged);
BENCHMARK(BM_PagesUpdateUnchanged);
BENCHMARK(BM_StepsPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PadsPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagesPaint)->Unit(benchmark::kMicrosecond);
