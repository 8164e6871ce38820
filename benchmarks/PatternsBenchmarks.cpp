// The pattern area's share of the editor's 33 ms refresh: update() when nothing changed (it
// runs on every refresh) and a full repaint at scale 1, as a switch at a bar line asks for.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Patterns.h"
#include "patterns/PatternBank.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// Every kind of slot showing, and the chain on.
struct PatternsBench
{
    PatternsBench()
    {
        auto& bank = proc.patterns();
        for (const int to : {1, 2, 5, 9})
            bank.copy(0, to);
        bank.setChainOn(true);
        area.setSize(ui::faceLayout::patternArea.w, ui::faceLayout::patternArea.h);
        area.update();
    }

    BenchProcessor proc;
    ui::Patterns area{proc.patterns(), proc.patternFiles(), proc.history()};
};

void BM_PatternsUpdateUnchanged(benchmark::State& state)
{
    PatternsBench bench;
    benchUpdateUnchanged(state, bench.area);
}
void BM_PatternsPaint(benchmark::State& state)
{
    PatternsBench bench;
    benchPaint(state, bench.area, ui::bg);
}
} // namespace

BENCHMARK(BM_PatternsUpdateUnchanged);
BENCHMARK(BM_PatternsPaint)->Unit(benchmark::kMicrosecond);
