// The parameter widgets' share of one 33 ms editor refresh: update() when nothing changed (what
// every refresh costs), and a full paint at scale 1.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "editor/widgets/Cell.h"
#include "editor/widgets/MapCell.h"
#include "editor/widgets/Title.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A lane's start cell bound to its parameter, as the face sets it up.
struct StartCell
{
    StartCell()
    {
        cell.setSize(120, 60);
        cell.caption = "start";
        cell.lo = 1;
        cell.hi = 64;
        cell.limit = [this] { return ui::rowLength(proc, 0); };
        cell.attach(*proc.parameters().lane(0).first);
    }
    BenchProcessor proc;
    ui::Cell cell;
};

void CellUpdateUnchanged(benchmark::State& state)
{
    StartCell fixture;
    benchUpdateUnchanged(state, fixture.cell);
}

void CellPaint(benchmark::State& state)
{
    StartCell fixture;
    fixture.cell.highlight = [](int) { return true; };
    benchPaint(state, fixture.cell);
}

void TitleUpdateUnchanged(benchmark::State& state)
{
    BenchProcessor proc;
    ui::Title title(proc, 0);
    benchUpdateUnchanged(state, title);
}

void TitlePaint(benchmark::State& state)
{
    BenchProcessor proc;
    setPlain(*proc.parameters().lane(0).target, 8.0f); // ADSR Decay
    ui::Title title(proc, 0);
    title.setSize(500, 56);
    benchPaint(state, title);
}

// F1 Cutoff played by two lanes: the tag path, the more expensive one.
void MapCellUpdateUnchanged(benchmark::State& state)
{
    BenchProcessor proc;
    proc.parameters().lane(2).target->setValueNotifyingHost(0.0f);
    ui::MapCell cell(proc, 0);
    benchUpdateUnchanged(state, cell);
}

void MapCellPaint(benchmark::State& state)
{
    BenchProcessor proc;
    proc.parameters().lane(2).target->setValueNotifyingHost(0.0f);
    ui::MapCell cell(proc, 0);
    cell.setSize(118, 100);
    benchPaint(state, cell);
}
} // namespace

BENCHMARK(CellUpdateUnchanged);
BENCHMARK(CellPaint);
BENCHMARK(TitleUpdateUnchanged);
BENCHMARK(TitlePaint);
BENCHMARK(MapCellUpdateUnchanged);
BENCHMARK(MapCellPaint);
