// The face's share of the editor's 33 ms refresh: refresh() with nothing new and while the host
// plays, a full paint of the page at scale 1 and at scale 2 (3200 px wide), and the first two
// full paints after the scale changed, the second of which keeps the still pictures.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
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
        face.refresh(now);
    }
    ~FaceBench() { face.setLookAndFeel(nullptr); }

    BenchProcessor proc;
    ui::Look look;
    ui::Face face{proc};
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

void paintFace(juce::Image& image, float scale, ui::Face& face)
{
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    face.paintEntireComponent(g, false);
}

void BM_FacePaint(benchmark::State& state)
{
    FaceBench bench;
    const auto scale = static_cast<float>(state.range(0));
    auto image = faceImage(scale);
    for (auto _ : state)
    {
        paintFace(image, scale, bench.face);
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
        paintFace(previous, before, bench.face);
        paintFace(previous, before, bench.face);
        state.ResumeTiming();
        paintFace(image, scale, bench.face);
        paintFace(image, scale, bench.face);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}
} // namespace

BENCHMARK(BM_FaceRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaceRefreshPlaying)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FacePaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceFirstTwoPaintsAtANewScale)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
