// The audio path per block, idle and at its worst, as a fraction of the block's duration.

#include "BenchProcessor.h"
#include "BenchmarkSupport.h"
#include "engine/Engine.h"
#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;

/** Four lanes at 1/32 with a 1000 ms glide, the trigger row firing Both on every pad, the LFO
    restarting every bar. */
tvq::Snapshot worstCase()
{
    tvq::Snapshot s;
    for (size_t l = 0; l < s.lanes.size(); ++l)
    {
        auto& lane = s.lanes[l];
        lane.target = static_cast<int>(l) * 3;
        lane.rate = 0;
        lane.glide = 1000;
        lane.length = 64;
        lane.last = 64;
        for (size_t k = 0; k < lane.steps.size(); ++k)
            lane.steps[k] = 1 + static_cast<int>((k * 37 + l * 11) % 128);
    }
    s.trig.fires = tvq::Fires::both;
    s.trig.rate = 0;
    s.trig.length = 64;
    s.trig.last = 64;
    for (size_t k = 0; k < s.trig.pads.size(); ++k)
        s.trig.pads[k] = 1 + static_cast<int>(k % 3);
    s.lfo = tvq::LfoRestart::everyBar;
    return s;
}

/** The worst case with every groove feature on: every row swung to 75 % and drawing a chance on
    every step under a condition, every pad a four-hit ratchet drawing its own chance. Chances of
    99 % draw on every step and still let nearly every event through. */
tvq::Snapshot grooveWorstCase()
{
    auto s = worstCase();
    for (auto& lane : s.lanes)
    {
        lane.swing = tvq::kMaxSwing;
        lane.chance = 99;
        lane.condition = tvq::Condition::notFirst;
        lane.seed = 7;
    }
    s.trig.swing = tvq::kMaxSwing;
    s.trig.chance = 99;
    s.trig.condition = tvq::Condition::notFirst;
    s.trig.seed = 7;
    s.trig.ratchets.fill(tvq::kMaxRatchets);
    s.trig.padChance.fill(99);
    return s;
}

void runEngine(benchmark::State& state, const tvq::Snapshot& s)
{
    const int n = static_cast<int>(state.range(0));
    auto engine = std::make_unique<tvq::Engine>();
    const double beatsPerBlock = n / (kRate * 60.0 / kBpm);
    double ppq = 0.0;
    for (auto _ : state)
    {
        engine->process(s, true, ppq, kBpm, n, kRate);
        benchmark::DoNotOptimize(engine->count);
        ppq += beatsPerBlock;
    }
    reportFractionOf(state, n / kRate);
}

void EngineIdle(benchmark::State& state)
{
    runEngine(state, tvq::Snapshot{});
}

void EngineWorstCase(benchmark::State& state)
{
    runEngine(state, worstCase());
}

void EngineGrooveWorstCase(benchmark::State& state)
{
    runEngine(state, grooveWorstCase());
}

class SteadyHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** A host playing the processor into its track in blocks of `n`. */
struct HostBlocks
{
    HostBlocks(TalvaneSeqProcessor& p, int n)
        : proc(p)
        , audio(2, n)
    {
        proc.setPlayHead(&head);
        proc.output().chooseHostTrack();
        proc.prepareToPlay(kRate, n);
        midi.ensureSize(64 * 1024);
    }
    ~HostBlocks() { proc.setPlayHead(nullptr); }

    TalvaneSeqProcessor& proc;
    SteadyHead head;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

void makeProcessorWorstCase(TalvaneSeqProcessor& proc)
{
    const auto s = worstCase();
    for (size_t l = 0; l < proc.parameters().lanes().size(); ++l)
    {
        const auto& lane = proc.parameters().lane(static_cast<int>(l));
        setAsGesture(*lane.target, s.lanes[l].target);
        setAsGesture(*lane.rate, 0);
        setAsGesture(*lane.glide, 1000);
        setAsGesture(*lane.len, 2);
        setAsGesture(*lane.last, 64);
        for (size_t k = 0; k < lane.step.size(); ++k)
            setAsGesture(*lane.step[k], s.lanes[l].steps[k]);
    }
    setAsGesture(*proc.parameters().trigger().fires, 2);
    setAsGesture(*proc.parameters().trigger().rate, 0);
    setAsGesture(*proc.parameters().trigger().len, 2);
    setAsGesture(*proc.parameters().trigger().last, 64);
    for (size_t k = 0; k < proc.parameters().trigger().pad.size(); ++k)
        setAsGesture(*proc.parameters().trigger().pad[k], s.trig.pads[k]);
    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
}

/** The worst case with every groove feature on, through the parameters: every row swung to
    75 % drawing a 99 % chance under a condition, every pad a four-hit roll drawing its own. */
void makeProcessorGrooveWorstCase(TalvaneSeqProcessor& proc)
{
    makeProcessorWorstCase(proc);
    for (int row = 0; row < tvq::kRows; ++row)
    {
        const auto& r = proc.parameters().row(row);
        setAsGesture(*r.swing, tvq::kMaxSwing);
        setAsGesture(*r.chance, 99);
        setAsGesture(*r.condition, tvq::choiceOf(tvq::Condition::notFirst));
    }
    for (auto* groove : proc.parameters().trigger().padGroove)
        setAsGesture(*groove, tvq::padGrooveIndex({75, tvq::kMaxRatchets}));
    setAsGesture(*proc.parameters().seed(), 7);
}

/** How busy the processor is made. */
enum class Load
{
    idle,
    worstCase,
    grooveWorstCase,
};

void runProcessor(benchmark::State& state, Load load)
{
    const int n = static_cast<int>(state.range(0));
    BenchProcessor proc;
    if (load == Load::worstCase) makeProcessorWorstCase(proc);
    if (load == Load::grooveWorstCase) makeProcessorGrooveWorstCase(proc);
    HostBlocks host(proc, n);
    auto& head = host.head;
    auto& audio = host.audio;
    auto& midi = host.midi;

    const double beatsPerBlock = n / (kRate * 60.0 / kBpm);
    double ppq = 0.0;
    for (auto _ : state)
    {
        head.info.setIsPlaying(true);
        head.info.setBpm(kBpm);
        head.info.setPpqPosition(ppq);
        proc.processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
        ppq += beatsPerBlock;
    }
    reportFractionOf(state, n / kRate);
}

void ProcessBlockIdle(benchmark::State& state)
{
    runProcessor(state, Load::idle);
}

void ProcessBlockWorstCase(benchmark::State& state)
{
    runProcessor(state, Load::worstCase);
}

void ProcessBlockGrooveWorstCase(benchmark::State& state)
{
    runProcessor(state, Load::grooveWorstCase);
}

/** The Standalone with no play head: its own transport, or following a MIDI clock whose
    pulses arrive with the blocks (the pulses are added inside the timed loop, as a device's are). */
void runOwnTransport(benchmark::State& state, ClockSource source)
{
    const int n = static_cast<int>(state.range(0));
    BenchProcessor proc;
    makeProcessorWorstCase(proc);
    proc.ownTransport().setActive(true);
    proc.ownTransport().setClockSource(source);
    proc.ownTransport().setBpm(kBpm);
    proc.ownTransport().setPlay(true);
    proc.output().chooseHostTrack();
    proc.prepareToPlay(kRate, n);
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);

    const double pulseSamples = kRate * 60.0 / (kBpm * 24.0);
    const juce::uint8 start = 0xFA, pulse = 0xF8;
    double nextPulse = 0.0, blockStart = 0.0;
    midi.addEvent(&start, 1, 0);
    for (auto _ : state)
    {
        if (source == ClockSource::midiIn)
            for (; nextPulse < blockStart + n; nextPulse += pulseSamples)
                midi.addEvent(&pulse, 1, static_cast<int>(nextPulse - blockStart));
        proc.processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
        blockStart += n;
    }
    reportFractionOf(state, n / kRate);
}

void ProcessBlockOwnTransport(benchmark::State& state)
{
    runOwnTransport(state, ClockSource::internal);
}

void ProcessBlockMidiClock(benchmark::State& state)
{
    runOwnTransport(state, ClockSource::midiIn);
}

/** Two busy patterns that differ in every step, in slots 1 and 2, switched at every bar. */
void makeTwoBusyPatterns(BenchProcessor& proc)
{
    makeProcessorWorstCase(proc);
    proc.patterns().choose(1);
    for (int l = 0; l < tvq::kLanes; ++l)
        for (auto* step : proc.parameters().lane(l).step)
            setAsGesture(*step, (currentValue(*step) + 64) % 129);
    proc.patterns().choose(0);
}

/** Every timed block holds a bar line with a switch to the other busy pattern: the block a
    switch makes costliest, at the worst case's load. */
void ProcessBlockSwitchAtEveryBar(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BenchProcessor proc;
    makeTwoBusyPatterns(proc);
    proc.patterns().setChainBars(1);
    proc.patterns().setChainOn(true);
    HostBlocks host(proc, n);
    auto& head = host.head;
    auto& audio = host.audio;
    auto& midi = host.midi;

    const double beatsPerBlock = n / (kRate * 60.0 / kBpm);
    double bar = 1.0;
    int blocks = 0;
    for (auto _ : state)
    {
        // The block ends a quarter of the way past the next bar line.
        head.info.setIsPlaying(true);
        head.info.setBpm(kBpm);
        head.info.setPpqPosition(bar * 4.0 - 0.75 * beatsPerBlock);
        proc.processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
        bar += 1.0;
        if (++blocks % 32 == 0)
        {
            state.PauseTiming();
            proc.patterns().follow(); // the message thread keeps up, as its timer does
            state.ResumeTiming();
        }
    }
    reportFractionOf(state, n / kRate);
}

/** A switch's work on the message thread: every pattern parameter written as a gesture, the slot
    kept, the bank handed to the audio thread; against one 33 ms frame. */
void PatternSwitchOnTheMessageThread(benchmark::State& state)
{
    BenchProcessor proc;
    makeTwoBusyPatterns(proc);
    int slot = 0;
    for (auto _ : state)
    {
        slot = 1 - slot;
        proc.patterns().choose(slot);
    }
    reportFractionOf(state, 1.0 / 30.0);
}
} // namespace

BENCHMARK(EngineIdle)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(EngineWorstCase)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(EngineGrooveWorstCase)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ProcessBlockIdle)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ProcessBlockWorstCase)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ProcessBlockGrooveWorstCase)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ProcessBlockOwnTransport)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ProcessBlockMidiClock)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(ProcessBlockSwitchAtEveryBar)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(PatternSwitchOnTheMessageThread);
