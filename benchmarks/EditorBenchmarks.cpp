// The editor window's share of its 33 ms refresh: the whole timer callback while the host
// plays, and a resize from 1112 to 1655 px wide (what the fit button does on a common display)
// with the first full paint at the new size.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// An editor on busy rows, playing to the host track.
struct EditorBench
{
    EditorBench()
    {
        proc.setOutputPort(TalvaneSeqProcessor::trackPort);
        proc.fillRows();
        for (auto& lane : proc.lanes)
            setPlain(*lane.on, 1.0f);
        setPlain(*proc.trig.on, 1.0f);
        proc.editorWidth = 1112;
        editor.reset(dynamic_cast<TalvaneSeqEditor*>(proc.createEditor()));
        editor->face.settingsPage.setVisible(false); // built before the output was chosen
        editor->timerCallback();
    }

    BenchProcessor proc;
    std::unique_ptr<TalvaneSeqEditor> editor;
};

void BM_EditorTimerPlaying(benchmark::State& state)
{
    EditorBench bench;
    for (auto _ : state)
    {
        bench.proc.playNextStep();
        bench.editor->timerCallback();
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

void paintInto(juce::Image& image, juce::Component& editor)
{
    juce::Graphics g(image);
    editor.paintEntireComponent(g, false);
}

void BM_EditorResizeAndFirstPaint(benchmark::State& state)
{
    EditorBench bench;
    auto& editor = *bench.editor;
    juce::Image small(juce::Image::ARGB, 1112, 897, true);
    juce::Image large(juce::Image::ARGB, 1655, 1335, true);
    for (auto _ : state)
    {
        // Back at the old size, painted there, so the new size's paint is a first one.
        state.PauseTiming();
        editor.setSize(1112, 897);
        paintInto(small, editor);
        state.ResumeTiming();

        editor.setSize(1655, 1335);
        paintInto(large, editor);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}
} // namespace

BENCHMARK(BM_EditorTimerPlaying)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorResizeAndFirstPaint)->Unit(benchmark::kMillisecond);
