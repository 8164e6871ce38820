// The Standalone's timing on the hardware route: how late each lane step reaches the port against
// a steady grid, with blocks from the Standalone's own clock and, in the same run, from an audio
// device: JUCE's JACK device on a dummy JACK server, the device a machine without a sound card
// offers. Lateness is a step's arrival minus its place on the line fitted through its lane's
// arrivals, less the earliest: the grid's own offset and the two clocks' drift do not count.

#include "BenchProcessor.h"
#include "Lateness.h"
#include "standalone/ClockSwitch.h"
#include "standalone/RealTimePace.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr int kLanes = 4;
constexpr double kBpm = 240.0; // 1/32 steps: 32 a second on each lane
constexpr double kWarmUpMs = 500.0;
constexpr double kRunMs = 6000.0;
const char* const kJackServer = "tvq-bench-clock";

/** An instance of the Standalone playing four lanes of 1/32 steps, every step a new value, to the
    in-memory port "Talvane" through the link's sender thread. */
struct Stepping
{
    Stepping()
    {
        output = proc.midiDevices().plugOutput("Talvane");
        proc.output().chooseDevice("Talvane");
        proc.ownTransport().setActive(true);
        proc.ownTransport().setBpm(kBpm);
        const auto set = [](juce::RangedAudioParameter& p, int v)
        {
            p.beginChangeGesture();
            p.setValueNotifyingHost(p.convertTo0to1(float(v)));
            p.endChangeGesture();
        };
        for (int l = 0; l < kLanes; ++l)
        {
            const auto& lane = proc.parameters().lane(l);
            set(*lane.on, 1);
            set(*lane.target, 2 + l); // four control changes
            set(*lane.rate, 0);
            for (int k = 0; k < 16; ++k)
                set(*lane.step[static_cast<size_t>(k)], 11 + k);
        }
        player.setProcessor(&proc);
    }
    ~Stepping() { player.setProcessor(nullptr); }

    void play() { proc.ownTransport().setPlay(true); }

    BenchProcessor proc;
    juce::AudioProcessorPlayer player;
    int output = 0;
};

using bench::Lateness;

/** The lateness of the steps that reached the port in [from, to) on the millisecond clock. */
Lateness latenessOf(const std::vector<VirtualMidiDevices::Sent>& log, double from, double to)
{
    std::map<int, std::vector<double>> lanes; // by controller
    for (const auto& s : log)
        if (s.ms >= from && s.ms < to && s.message.isController())
            lanes[s.message.getControllerNumber()].push_back(s.ms);

    std::vector<double> late;
    for (const auto& [controller, times] : lanes)
    {
        const auto n = static_cast<double>(times.size());
        if (times.size() < 2) continue;
        // Least squares through (k, t_k).
        double sumK = 0.0, sumT = 0.0, sumKK = 0.0, sumKT = 0.0;
        for (size_t k = 0; k < times.size(); ++k)
        {
            const auto kd = static_cast<double>(k);
            sumK += kd;
            sumT += times[k];
            sumKK += kd * kd;
            sumKT += kd * times[k];
        }
        const double slope = (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
        const double offset = (sumT - slope * sumK) / n;
        std::vector<double> off;
        for (size_t k = 0; k < times.size(); ++k)
            off.push_back(times[k] - (offset + slope * static_cast<double>(k)));
        const double earliest = *std::min_element(off.begin(), off.end());
        for (const double o : off)
            late.push_back(o - earliest);
    }
    return bench::summed(std::move(late));
}

/** Plays the instance for the warm-up and the run, and measures the run. */
Lateness measure(Stepping& s)
{
    s.play();
    const double start = MidiOut::hiResMs();
    juce::Thread::sleep(static_cast<int>(kWarmUpMs + kRunMs));
    return latenessOf(s.proc.midiDevices().sent(s.output), start + kWarmUpMs, start + kWarmUpMs + kRunMs);
}

/** A dummy JACK server of the benchmark's own, and JUCE's JACK device on it. */
struct JackDevice
{
    static constexpr juce::uint32 kWaitForServerMs = 5000;

    JackDevice()
    {
        setenv("JACK_DEFAULT_SERVER", kJackServer, 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        if (!server.start(
                juce::StringArray{"jackd", "-n", kJackServer, "-d", "dummy", "-r", "48000", "-p", "512"}, 0))
        {
            error = "jackd did not start";
            return;
        }
        // Until the server accepts clients, opening the device fails and libjack prints why at
        // every try: jack_lsp, its output dropped, tells when it does.
        const auto deadline = juce::Time::getMillisecondCounter() + kWaitForServerMs;
        for (int pauseMs = 10; !serverAcceptsClients(); pauseMs = std::min(2 * pauseMs, 200))
        {
            if (!server.isRunning())
            {
                error = "jackd stopped";
                return;
            }
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                error = "the dummy JACK server accepts no clients";
                return;
            }
            juce::Thread::sleep(pauseMs);
        }
        auto* jack = jackType();
        if (jack == nullptr)
        {
            error = "no JACK device type";
            return;
        }
        // The device manager makes JACK its type, without opening a device, when it first lists
        // its types with the server up; setting the type then does nothing. So the type is set
        // once and the device opened by its setup, tried again for a moment if it fails.
        devices.setCurrentAudioDeviceType("JACK", false);
        for (int pauseMs = 10;; pauseMs = std::min(2 * pauseMs, 200))
        {
            jack->scanForDevices();
            const auto outputs = jack->getDeviceNames(false);
            if (outputs.isEmpty())
                error = "the dummy JACK server lists no outputs";
            else
            {
                juce::AudioDeviceManager::AudioDeviceSetup setup;
                setup.outputDeviceName = outputs[0];
                setup.useDefaultOutputChannels = true;
                setup.useDefaultInputChannels = false;
                error = devices.setAudioDeviceSetup(setup, true);
                if (device() != nullptr) return;
                if (error.isEmpty()) error = "the JACK device did not open";
            }
            if (juce::Time::getMillisecondCounter() > deadline) return;
            juce::Thread::sleep(pauseMs);
        }
    }

    ~JackDevice()
    {
        devices.closeAudioDevice();
        server.kill();
        server.waitForProcessToFinish(5000);
    }

    juce::AudioIODevice* device() { return devices.getCurrentAudioDevice(); }

    /** True once the server accepts clients, or when there is no jack_lsp to ask. */
    static bool serverAcceptsClients()
    {
        juce::ChildProcess lsp;
        if (!lsp.start(juce::StringArray{"jack_lsp", "-s", kJackServer}, 0)) return true;
        return lsp.waitForProcessToFinish(2000) && lsp.getExitCode() == 0;
    }

    juce::AudioIODeviceType* jackType()
    {
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK") return type;
        return nullptr;
    }

    juce::ChildProcess server;
    juce::AudioDeviceManager devices;
    juce::String error; // why there is no device, when there is none
};

void BM_StandaloneClockLateness(benchmark::State& state)
{
    Lateness ours, device;
    double rate = 0.0, block = 0.0;
    for (auto _ : state)
    {
        {
            Stepping s;
            juce::AudioDeviceManager noDevices;
            noDevices.addAudioCallback(&s.player);
            RealTimePace pace;
            ClockSwitch clocks(noDevices, s.player, pace, {});
            ours = measure(s);
            noDevices.removeAudioCallback(&s.player);
        }
        {
            JackDevice jack;
            if (jack.device() == nullptr)
            {
                const auto why = "no dummy JACK server (jackd) to compare with: " + jack.error;
                state.SkipWithError(why.toRawUTF8());
                return;
            }
            rate = jack.device()->getCurrentSampleRate();
            block = jack.device()->getCurrentBufferSizeSamples();
            Stepping s;
            jack.devices.addAudioCallback(&s.player);
            device = measure(s);
            jack.devices.removeAudioCallback(&s.player);
        }
    }
    bench::report(state, ours, device);
    state.counters["ref_rate"] = rate;
    state.counters["ref_block"] = block;
}
// Stalls of the whole machine come and go; the median over repetitions is the figure to quote.
BENCHMARK(BM_StandaloneClockLateness)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
} // namespace
