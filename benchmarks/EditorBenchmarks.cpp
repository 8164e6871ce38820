// The editor window's share of its 33 ms refresh: the whole timer callback while the host
// plays, one frame while it plays (the refresh and the repaint of what it marked, with all that
// lies under it) at scale 1 and 2, and a resize from 1112 to 1655 px wide (what the fit button
// does on a common display) with the first full paint at the new size.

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
        proc.output().chooseHostTrack();
        proc.fillRows();
        for (auto& lane : proc.parameters().lanes())
            setPlain(*lane.on, 1.0f);
        setPlain(*proc.parameters().trigger().on, 1.0f);
        proc.settings().setEditorWidth(1112);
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

/** Catches what the editor's children mark for repainting, in the editor's coordinates, where
    its window would: the benchmark then paints just that, as the window does on its next frame. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add(bounds);
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.add(area.getIntersection(bounds));
        return false;
    }
    void releaseResources() override {}

    juce::Rectangle<int> bounds;
    juce::RectangleList<int> dirty;
};

/** One frame while the host plays, every row one step on: the face's refresh, then the repaint
    of what it marked. Argument: the scale (the window is 1600 x 1290 times it). Also reports the
    share of the window repainted. */
void BM_EditorFramePlaying(benchmark::State& state)
{
    EditorBench bench;
    auto& editor = *bench.editor;
    const int scale = static_cast<int>(state.range(0));
    editor.setSize(1600 * scale, 1290 * scale);
    editor.setVisible(true); // repaints reach the window only from a visible editor

    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g(image);
        editor.paintEntireComponent(g, false);
    }

    auto* recorder = new RepaintRecorder;
    recorder->bounds = editor.getLocalBounds();
    editor.setCachedComponentImage(recorder);

    double now = 1000.0;
    double area = 0.0;
    for (auto _ : state)
    {
        recorder->dirty.clear();
        bench.proc.playNextStep();
        now += 33.0;
        editor.face.refresh(now);
        {
            juce::Graphics g(image);
            if (g.reduceClipRegion(recorder->dirty)) editor.paintEntireComponent(g, false);
        }
        for (const auto& r : recorder->dirty)
            area += static_cast<double>(r.getWidth()) * r.getHeight();
        benchmark::ClobberMemory();
    }
    editor.setCachedComponentImage(nullptr);

    reportFractionOf(state, kRefreshSeconds);
    state.counters["repainted_share"] =
        area / (static_cast<double>(state.iterations()) * editor.getWidth() * editor.getHeight());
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
BENCHMARK(BM_EditorFramePlaying)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorResizeAndFirstPaint)->Unit(benchmark::kMillisecond);
