// Every thread of the plug-in at once, as a host and a user would drive them: the audio thread
// plays while the message thread edits parameters, saves and loads state, chooses ports and
// sends base values, the sender delivers to a device, and the unit's notes arrive on the
// input. Built with ThreadSanitizer by scripts/tsan-stress; in the ordinary build it is a
// smoke test that nothing deadlocks or crashes.

#include "helpers/OfflineRun.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestProcessor.h"
#include "stress/PlayingThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
const juce::String interfaceName{"Talvane MIDI"};
const juce::String unitName{"Talvane Out"};
} // namespace

TEST(ThreadStress, AudioMessageSenderAndInputThreadsTogether)
{
    TestSetup setup;
    setup.plugIn = [](VirtualMidiDevices& d)
    {
        d.plugOutput(interfaceName);
        d.plugInput(unitName);
    };
    TestProcessor proc(setup);
    auto& devices = proc.midiDevices();
    OfflineRun run(proc, 48000.0, 256); // prepares the processor
    chooseOutput(proc, interfaceName);
    proc.output().chooseInput(unitName);

    for (int l = 0; l < tvq::kLanes; ++l)
        for (int k = 0; k < 16; ++k)
            setAsGesture(*proc.parameters().lane(l).step[static_cast<size_t>(k)], 1 + (k * 13 + l) % 128);
    for (int k = 0; k < 16; k += 2)
        setAsGesture(*proc.parameters().trigger().pad[static_cast<size_t>(k)], 1);
    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);

    auto audio = std::make_unique<PlayingThread>(run, 140.0);
    std::atomic<bool> done{false};

    std::thread unit(
        [&]
        {
            int i = 0;
            while (!done.load())
            {
                devices.deliver(unitName, juce::MidiMessage::noteOn(16, (i++ % 2) == 0 ? 66 : 78, 1.0f));
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });

    juce::Random random(7);
    juce::MemoryBlock state;
    for (int round = 0; round < 300; ++round)
    {
        auto* p = proc.parameters().lane(random.nextInt(4)).step[static_cast<size_t>(random.nextInt(64))];
        setAsGesture(*p, random.nextInt(129));
        setAsGesture(*proc.parameters().base(random.nextInt(12)), random.nextInt(128));
        proc.settings().setChannel(1 + random.nextInt(16));
        proc.settings().setOffsetMs(static_cast<float>(random.nextInt(20)) - 5.0f);

        if (round % 10 == 0)
        {
            proc.getStateInformation(state);
            proc.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        if (round % 25 == 0) chooseOutput(proc, round % 50 == 0 ? kHostTrack : interfaceName);
        if (round % 40 == 0) proc.output().chooseInput(round % 80 == 0 ? juce::String() : unitName);
        if (round % 15 == 0) proc.sendBase();
        // Patterns chosen, chained and followed while the audio thread switches between them.
        if (round % 7 == 0) proc.patterns().choose(random.nextInt(4));
        if (round % 33 == 0) proc.patterns().setChainOn(round % 66 == 0);
        if (round % 50 == 0) proc.patterns().setChainBars(1);
        ProcessorProbe::timerTick(proc);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    done = true;
    unit.join();
    const int played = audio->blocks.load();
    audio.reset();
    EXPECT_GT(played, 0);
    EXPECT_TRUE(devices.waitUntilDelivered(5000));
}
