// The face's share of the editor's 33 ms refresh: refresh() with nothing new and while the host
// plays; a full paint of the page at scale 1 and at scale 2 (3200 px wide) as the window paints
// it (from the kept page, or with a step moved since the last one), and one that draws everything
// (the first after a change all over the page); and the first two full paints after the scale
// changed, the second of which keeps the still pictures; and that full paint with the focus ring
// round a control, against it without, and the ring alone.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/FocusRing.h"
#include "editor/look/Look.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A face on busy-looking rows, laid out at its design size with the editor's look.
struct FaceBench
{
    FaceBench()
    {
        proc.output().chooseHostTrack();
        proc.fillRows();
        face.settingsPage.setVisible(false); // built before the output was chosen
        face.setLookAndFeel(&look);
        face.setSize(ui::faceLayout::kWidth, ui::faceLayout::kHeight);
        window.setSize(face.getWidth(), face.getHeight());
        window.addAndMakeVisible(face); // its repaints reach the window, as in the editor
        face.refresh(now);
    }
    ~FaceBench() { face.setLookAndFeel(nullptr); }

    BenchProcessor proc;
    ui::Look look;
    ui::Face face{proc};
    juce::Component window;
    double now = 1000.0;
};

void BM_FaceRefreshUnchanged(benchmark::State& state)
{
    FaceBench bench;
    for (auto _ : state)
    {
        bench.now += 33.0; // the ball still turns
        bench.face.refresh(bench.now);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

void BM_FaceRefreshPlaying(benchmark::State& state)
{
    FaceBench bench;
    for (auto _ : state)
    {
        bench.proc.playNextStep();
        bench.now += 33.0;
        bench.face.refresh(bench.now);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

juce::Image faceImage(float scale)
{
    return juce::Image(juce::Image::ARGB, juce::roundToInt(ui::faceLayout::kWidth * scale),
                       juce::roundToInt(ui::faceLayout::kHeight * scale), true);
}

void paintOnto(juce::Image& image, float scale, juce::Component& component)
{
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, false);
}

/** Paints the window the face sits in, as its peer does: the face's kept page serves it. */
void paintFace(juce::Image& image, float scale, FaceBench& bench)
{
    paintOnto(image, scale, bench.window);
}

/** The first two full paints at a scale keep what holds still; the benchmarks time what follows. */
void warmUp(juce::Image& image, float scale, FaceBench& bench)
{
    paintFace(image, scale, bench);
    paintFace(image, scale, bench);
}

enum class Between
{
    nothing,   // the window uncovered, the host redrawing it
    stepMoved, // the same while the host plays
};

/** Arguments: the scale; what changed since the last full paint. */
void BM_FacePaint(benchmark::State& state)
{
    FaceBench bench;
    const auto scale = static_cast<float>(state.range(0));
    const auto between = static_cast<Between>(state.range(1));
    auto image = faceImage(scale);
    warmUp(image, scale, bench);
    for (auto _ : state)
    {
        if (between == Between::stepMoved)
        {
            bench.proc.playNextStep();
            bench.now += 33.0;
            bench.face.refresh(bench.now);
        }
        paintFace(image, scale, bench);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

/** A full paint that draws every box (but for the widgets' own kept pictures), as the first one
    after a change all over the page does. Argument: the scale. */
void BM_FacePaintDrawingAll(benchmark::State& state)
{
    FaceBench bench;
    const auto scale = static_cast<float>(state.range(0));
    auto image = faceImage(scale);
    warmUp(image, scale, bench);
    for (auto _ : state)
    {
        paintOnto(image, scale, bench.face);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

/** The full paint that draws every box with the focus ring round a cell, as the face draws it
    over its children. Argument: the scale. */
void BM_FacePaintDrawingAllWithFocusRing(benchmark::State& state)
{
    FaceBench bench;
    const auto scale = static_cast<float>(state.range(0));
    auto image = faceImage(scale);
    warmUp(image, scale, bench);
    const auto& cell = *bench.face.rows[1].cells[2];
    const auto around = bench.face.getLocalArea(&cell, cell.getLocalBounds());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        bench.face.paintEntireComponent(g, false);
        ui::drawFocusRing(g, around);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

/** The focus ring alone, round the same cell: what it adds to a full paint, measured apart from
    the paint's own spread. Argument: the scale. */
void BM_FocusRingAlone(benchmark::State& state)
{
    FaceBench bench;
    const auto scale = static_cast<float>(state.range(0));
    auto image = faceImage(scale);
    const auto& cell = *bench.face.rows[1].cells[2];
    const auto around = bench.face.getLocalArea(&cell, cell.getLocalBounds());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        ui::drawFocusRing(g, around);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

/** Argument: the new scale; the face was painted at the other of 1 and 2 before. */
void BM_FaceFirstTwoPaintsAtANewScale(benchmark::State& state)
{
    FaceBench bench;
    const auto scale = static_cast<float>(state.range(0));
    const auto before = 3.0f - scale;
    auto image = faceImage(scale);
    auto previous = faceImage(before);
    for (auto _ : state)
    {
        state.PauseTiming();
        warmUp(previous, before, bench);
        state.ResumeTiming();
        paintFace(image, scale, bench);
        paintFace(image, scale, bench);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}
} // namespace

BENCHMARK(BM_FaceRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceRefreshPlaying)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FacePaint)
    ->Args({1, static_cast<int>(Between::nothing)})
    ->Args({2, static_cast<int>(Between::nothing)})
    ->Args({1, static_cast<int>(Between::stepMoved)})
    ->Args({2, static_cast<int>(Between::stepMoved)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacePaintDrawingAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacePaintDrawingAllWithFocusRing)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusRingAlone)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceFirstTwoPaintsAtANewScale)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
