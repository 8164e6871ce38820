/*
 * Plays a processor into an in-memory port and counts the heap allocations made while a block
 * runs. Every lane is set up first, then warm-up blocks run uncounted. Each counted block starts
 * only once the sender has emptied the ring, and the port's log shows at the end that messages
 * really went out.
 */
#include "MidiTestSupport.h"
#include "helpers/AllocationCounter.h"
#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

using namespace miditest;

TEST(HardwareRoute, BlocksThatWakeTheSleepingSenderAllocateNothing)
{
    if (!allocations::available()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    int talvane = -1;
    TestSetup setup;
    setup.plugIn = [&](VirtualMidiDevices& d) { talvane = d.plugOutput("Talvane"); };
    TestProcessor proc(setup);
    OfflineRun run(proc);
    chooseOutput(proc, "Talvane");
    ASSERT_TRUE(proc.output().midi().outOpen.load());

    for (auto& lane : proc.parameters().lanes())
    {
        setAsGesture(*lane.rate, 0);
        setAsGesture(*lane.len, 2);
        setAsGesture(*lane.last, 64);
        // Spreads the values over 1 to 128: k = 0, 1, 2, 3, 4 gives 1, 38, 75, 112, 21.
        for (size_t k = 0; k < lane.step.size(); ++k)
            setAsGesture(*lane.step[k], 1 + static_cast<int>(k * 37) % 128);
    }

    constexpr int n = 256;
    // At 120 bpm and 48 kHz a beat lasts 24000 samples, so a block advances about 0.0107 beats.
    const double beatsPerBlock = n / 24000.0;
    double ppq = 0.0;
    const auto playBlock = [&]
    {
        run.head.play(120.0, ppq);
        proc.processBlock(run.audio, run.midi);
        run.midi.clear();
        ppq += beatsPerBlock;
    };
    for (int b = 0; b < 20; ++b) // warm up: the first blocks may size host-side buffers
        playBlock();

    // Each block finds the ring drained and the sender asleep, so its first message wakes it.
    run.audio.setSize(2, n);
    std::size_t counted = 0;
    for (int b = 0; b < 100; ++b)
    {
        ASSERT_TRUE(eventually([&] { return proc.output().midi().waiting() == 0; }));
        allocations::start();
        playBlock();
        counted += allocations::stop();
    }
    EXPECT_EQ(counted, 0u);

    ASSERT_TRUE(eventually([&] { return proc.output().midi().waiting() == 0; }));
    EXPECT_GT(proc.midiDevices().sent(talvane).size(), 100u) << "the blocks reached the port";
}
