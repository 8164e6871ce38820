// Sender timing and cost. Lateness is the time a message reached the device minus its due time,
// for the link's sender and, in the same run, for a sender polled from a 1 ms
// juce::HighResolutionTimer. CPU use is the sender thread's own time as a fraction of one core
// (the lateness benchmark reports it over the same stream, so both figures come from one run),
// and for an idle instance also the whole process's.

#include "BenchProcessor.h"
#include "Lateness.h"
#include "midi/MidiOut.h"
#include "midi/VirtualMidiDevices.h"

#include <juce_core/juce_core.h>

#include <dirent.h>
#include <sched.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr int kMessagesPerSecond = 1000;
constexpr int kStreamMessages = 1500; // a second and a half of stream per sender
constexpr double kLeadMs = 2.0;       // a message is due this long after it is posted, plus up to 1 ms
constexpr double kCpuWindowMs = 2000.0;

/** A control change carrying a 14-bit sequence number. */
tvq::Out numbered(int sequence)
{
    tvq::Out out;
    out.data[0] = 0xB0;
    out.data[1] = static_cast<std::uint8_t>((sequence >> 7) & 0x7F);
    out.data[2] = static_cast<std::uint8_t>(sequence & 0x7F);
    out.size = 3;
    return out;
}

int sequenceOf(const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    return (raw[1] << 7) | raw[2];
}

/** Posts the stream at a steady rate on a thread of its own, as the audio thread would, and
    returns each message's due time by sequence number. */
template <typename Post>
std::vector<double> playStream(Post post)
{
    std::vector<double> due(kStreamMessages);
    std::thread producer(
        [&]
        {
            const auto start = std::chrono::steady_clock::now();
            const auto period = std::chrono::microseconds(1000000 / kMessagesPerSecond);
            for (int i = 0; i < kStreamMessages; ++i)
            {
                std::this_thread::sleep_until(start + period * i);
                // Spread the due times over the millisecond, as events inside a block are.
                const double spread = std::fmod(i * 0.371, 1.0);
                // Kept in order: a late-waking producer must not make the stream itself go backwards.
                const double earliest = i > 0 ? due[static_cast<size_t>(i - 1)] : 0.0;
                due[static_cast<size_t>(i)] = std::max(earliest, MidiOut::hiResMs() + kLeadMs + spread);
                post(MidiOut::Timed{numbered(i), due[static_cast<size_t>(i)]});
            }
        });
    producer.join();
    return due;
}

using bench::Lateness;

Lateness latenessOf(const std::vector<VirtualMidiDevices::Sent>& log, const std::vector<double>& due)
{
    std::vector<double> late;
    for (const auto& s : log)
        late.push_back(s.ms - due[static_cast<size_t>(sequenceOf(s.message))]);
    return bench::summed(std::move(late));
}

/** The usual approach: a 1 ms high-resolution timer checks a locked list and sends what is due. */
class TimerSender : private juce::HighResolutionTimer
{
public:
    explicit TimerSender(MidiOutputPort& outputPort)
        : port(outputPort)
    {
        startTimer(1);
    }

    ~TimerSender() override { stopTimer(); }

    void add(const MidiOut::Timed& entry)
    {
        const juce::ScopedLock scope(lock);
        pending.push_back(entry);
    }

    bool idle()
    {
        const juce::ScopedLock scope(lock);
        return pending.empty();
    }

private:
    void hiResTimerCallback() override
    {
        const double now = MidiOut::hiResMs();
        const juce::ScopedLock scope(lock);
        const auto firstLater = std::stable_partition(pending.begin(), pending.end(),
                                                      [now](const MidiOut::Timed& e) { return e.ms <= now; });
        for (auto it = pending.begin(); it != firstLater; ++it)
            port.sendNow(juce::MidiMessage(it->msg.data, it->msg.size));
        pending.erase(pending.begin(), firstLater);
    }

    MidiOutputPort& port;
    juce::CriticalSection lock;
    std::vector<MidiOut::Timed> pending;
};

/** The /proc folder of the sender thread, or an empty string when it is not running. */
std::string senderTask()
{
    std::string found;
    if (auto* tasks = opendir("/proc/self/task"))
    {
        while (auto* entry = readdir(tasks))
        {
            const std::string folder = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream comm(folder + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name == "Talvane sender") found = folder;
        }
        closedir(tasks);
    }
    return found;
}

/** CPU time the sender thread has used so far, in ms; negative when it cannot be found. */
double senderCpuMs()
{
    const auto task = senderTask();
    if (task.empty()) return -1.0;
    std::ifstream schedstat(task + "/schedstat");
    double runNs = -1.0;
    schedstat >> runNs;
    return runNs / 1.0e6;
}

/** 1 when the sender runs under a real-time scheduling policy, 0 when not, -1 when unknown. */
double senderIsRealtime()
{
    const auto task = senderTask();
    if (task.empty()) return -1.0;
    // The policy is the 41st field of stat; the name before it, in parentheses, may hold spaces.
    std::ifstream statFile(task + "/stat");
    std::string statLine;
    std::getline(statFile, statLine);
    const juce::String stat(statLine);
    juce::StringArray fields;
    fields.addTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
    fields.removeEmptyStrings();
    constexpr int policyAfterName = 41 - 3;
    if (fields.size() <= policyAfterName) return -1.0;
    const int policy = fields[policyAfterName].getIntValue();
    return policy == SCHED_FIFO || policy == SCHED_RR ? 1.0 : 0.0;
}

void waitUntil(const std::function<bool()>& done)
{
    const double deadline = MidiOut::hiResMs() + 5000.0;
    while (!done() && MidiOut::hiResMs() < deadline)
        juce::Thread::sleep(5);
}

/** A started thread names itself a moment later. */
void waitForSender()
{
    waitUntil([] { return !senderTask().empty(); });
}

/** The sender's CPU use over a window, as a fraction of one core; `load` runs during it. */
template <typename Load>
double senderCpuShare(Load load)
{
    const double cpuBefore = senderCpuMs();
    const double wallBefore = MidiOut::hiResMs();
    load();
    const double cpuAfter = senderCpuMs();
    const double wall = MidiOut::hiResMs() - wallBefore;
    if (cpuBefore < 0.0 || cpuAfter < 0.0) return -1.0;
    return (cpuAfter - cpuBefore) / wall;
}

void BM_SenderLateness(benchmark::State& state)
{
    Lateness ours, reference;
    double realtime = -1.0;
    double cpu = -1.0; // the sender's share of a core while it sends the stream
    for (auto _ : state)
    {
        {
            VirtualMidiDevices devices;
            const int output = devices.plugOutput("Reference");
            auto port = devices.openOutput("Reference");
            TimerSender sender(*port);
            const auto due = playStream([&](const MidiOut::Timed& e) { sender.add(e); });
            waitUntil([&] { return sender.idle(); });
            reference = latenessOf(devices.sent(output), due);
        }
        {
            VirtualMidiDevices devices;
            const int output = devices.plugOutput("Talvane");
            MidiOut link(devices);
            link.openOutput("Talvane");
            waitForSender();
            realtime = senderIsRealtime();
            std::vector<double> due;
            cpu = senderCpuShare([&] { due = playStream([&](const MidiOut::Timed& e) { link.post(e); }); });
            waitUntil([&] { return link.waiting() == 0; });
            ours = latenessOf(devices.sent(output), due);
        }
    }

    bench::report(state, ours, reference);
    state.counters["realtime"] = realtime;
    state.counters["cpu_of_core"] = cpu;
}
// Stalls of the whole machine come and go; the median over repetitions is the figure to quote.
BENCHMARK(BM_SenderLateness)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_SenderCpuIdle(benchmark::State& state)
{
    VirtualMidiDevices devices;
    devices.plugOutput("Talvane");
    MidiOut link(devices);
    link.openOutput("Talvane");
    waitForSender();

    double share = 0.0;
    for (auto _ : state)
        share = senderCpuShare([] { juce::Thread::sleep(static_cast<int>(kCpuWindowMs)); });
    state.counters["cpu_of_core"] = share;
}
BENCHMARK(BM_SenderCpuIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SenderCpuAt1000PerSecond(benchmark::State& state)
{
    VirtualMidiDevices devices;
    const int output = devices.plugOutput("Talvane");
    MidiOut link(devices);
    link.openOutput("Talvane");
    waitForSender();

    double share = 0.0;
    for (auto _ : state)
        share = senderCpuShare([&] { playStream([&](const MidiOut::Timed& e) { link.post(e); }); });
    waitUntil([&] { return link.waiting() == 0; });
    state.counters["cpu_of_core"] = share;
    state.counters["sent"] = static_cast<double>(devices.sent(output).size());
}
BENCHMARK(BM_SenderCpuAt1000PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

/** CPU time of the whole process so far, in ms. */
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

/** An instance in a host with the transport stopped: the host calls a block of 512 at 48 kHz
    every 10.7 ms on its audio thread, the housekeeping pass runs every 10 ms on this thread.
    Argument 0: the output is the host track; 1: a port is open. */
void BM_IdleInstanceCpu(benchmark::State& state)
{
    constexpr int kBlock = 512;
    constexpr double kRate = 48000.0;
    constexpr double kWarmUpMs = 2000.0; // the instance's start-up sends are over by then
    constexpr double kWindowMs = 10000.0;

    BenchProcessor proc;
    auto& devices = proc.midiDevices();
    devices.plugOutput("Talvane");
    if (state.range(0) == 0)
        proc.output().chooseHostTrack();
    else
        proc.output().chooseDevice("Talvane");
    proc.prepareToPlay(kRate, kBlock);
    waitForSender();

    std::atomic<bool> hostRuns{true};
    std::thread host(
        [&]
        {
            juce::AudioBuffer<float> audio(2, kBlock);
            juce::MidiBuffer midi;
            midi.ensureSize(4096);
            const auto period = std::chrono::microseconds(static_cast<int>(kBlock * 1.0e6 / kRate));
            auto next = std::chrono::steady_clock::now();
            while (hostRuns.load())
            {
                proc.processBlock(audio, midi);
                midi.clear();
                next += period;
                std::this_thread::sleep_until(next);
            }
        });

    const auto runFor = [&](double ms)
    {
        const double end = MidiOut::hiResMs() + ms;
        while (MidiOut::hiResMs() < end)
        {
            proc.housekeeping().tick();
            juce::Thread::sleep(10);
        }
    };

    double processShare = 0.0, senderShare = 0.0;
    for (auto _ : state)
    {
        runFor(kWarmUpMs);
        double wall = 0.0, processCpu = 0.0;
        senderShare = senderCpuShare(
            [&]
            {
                const double wallBefore = MidiOut::hiResMs();
                const double cpuBefore = processCpuMs();
                runFor(kWindowMs);
                processCpu = processCpuMs() - cpuBefore;
                wall = MidiOut::hiResMs() - wallBefore;
            });
        processShare = processCpu / wall;
    }
    hostRuns.store(false);
    host.join();

    state.counters["process_cpu_of_core"] = processShare;
    state.counters["sender_cpu_of_core"] = senderShare;
}
BENCHMARK(BM_IdleInstanceCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
