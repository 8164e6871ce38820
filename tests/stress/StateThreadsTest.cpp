// Saving and loading the state from threads of the host's own while the message thread edits
// patterns, undoes and imports, and the audio thread switches between them: no data race
// (under ThreadSanitizer), no deadlock, and every saved state holds a whole bank, as it stood
// before or after an edit.

#include "helpers/OfflineRun.h"
#include "helpers/ProcessorProbe.h"
#include "helpers/TestProcessor.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternFile.h"
#include "stress/PlayingThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace
{
/** A new instance's pattern with lane 1's steps all at `value`: any edit here writes all of them,
    so a state saved halfway through one would show them apart. */
Pattern uniform(const Parameters& params, int value)
{
    auto pattern = params.defaultPattern();
    const auto& all = params.patternParameters();
    for (auto* step : params.lane(0).step)
        pattern[static_cast<size_t>(std::find(all.begin(), all.end(), step) - all.begin())] = value;
    return pattern;
}

/** Lane 1's steps as each factory pattern has them: a whole state may hold one of these too. */
std::set<std::vector<int>> factorySteps(TalvaneSeqProcessor& proc)
{
    std::set<std::vector<int>> all;
    const auto& parameters = proc.parameters().patternParameters();
    for (int i = 0; i < proc.getNumPrograms(); ++i)
    {
        const auto pattern = factory::pattern(i, proc.parameters());
        std::vector<int> steps;
        for (auto* step : proc.parameters().lane(0).step)
            steps.push_back(pattern[static_cast<size_t>(
                std::find(parameters.begin(), parameters.end(), step) - parameters.begin())]);
        all.insert(steps);
    }
    return all;
}

/** Whether lane 1's steps are as one edit leaves them: all alike, or a factory pattern's. */
bool asOneEditLeavesThem(const std::vector<int>& steps, const std::set<std::vector<int>>& factory)
{
    return std::set<int>(steps.begin(), steps.end()).size() == 1 || factory.count(steps) > 0;
}

/** Whether a saved state's parameters and every slot of its bank hold lane 1's steps as one edit
    leaves them. */
bool whole(const juce::MemoryBlock& blob, const Parameters& params, const std::set<std::vector<int>>& factory)
{
    const auto root =
        juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (root == nullptr) return false;
    std::vector<int> current(params.lane(0).step.size(), -1);
    for (const auto* p : root->getChildWithTagNameIterator("P"))
    {
        const auto id = p->getStringAttribute("id");
        if (id.startsWith("l1_s") && id.substring(4).containsOnly("0123456789"))
            current[static_cast<size_t>(id.substring(4).getIntValue() - 1)] = p->getIntAttribute("v");
    }
    if (!asOneEditLeavesThem(current, factory)) return false;

    const auto& all = params.patternParameters();
    std::vector<int> stepsAt;
    for (auto* step : params.lane(0).step)
        stepsAt.push_back(static_cast<int>(std::find(all.begin(), all.end(), step) - all.begin()));
    if (const auto* bank = root->getChildByName("Bank"))
        for (const auto* slot : bank->getChildWithTagNameIterator("Slot"))
        {
            const auto words = juce::StringArray::fromTokens(slot->getStringAttribute("values"), " ", "");
            std::vector<int> steps;
            for (const int i : stepsAt)
                steps.push_back(words[i].getIntValue());
            if (!asOneEditLeavesThem(steps, factory)) return false;
        }
    return true;
}
} // namespace

TEST(ThreadStress, StateSavedAndLoadedAndProgramsChosenFromOtherThreadsWhileTheBankChanges)
{
    TestSetup setup;
    setup.runSender = false;
    TestProcessor proc(setup);
    const auto& params = proc.parameters();
    OfflineRun run(proc, 48000.0, 256);

    // Four slots, the chain switching every bar at a tempo that crosses many lines.
    for (int slot = 0; slot < 4; ++slot)
        proc.patterns().store(slot, uniform(params, 10 + slot));
    proc.patterns().setChainBars(1);
    proc.patterns().setChainOn(true);

    // States a project could hold, and a bank file to import.
    std::vector<juce::MemoryBlock> states;
    for (int k = 0; k < 3; ++k)
    {
        TestProcessor other(setup);
        for (int slot = 0; slot <= k; ++slot)
            other.patterns().store(slot, uniform(other.parameters(), 60 + 10 * k + slot));
        states.emplace_back();
        other.getStateInformation(states.back());
    }
    TemporaryFolder folder;
    const auto bankFile = folder.folder.getChildFile("bank.talvane.xml");
    {
        PatternSlots slots;
        for (int slot = 0; slot < 6; ++slot)
            slots[static_cast<size_t>(slot)] = uniform(params, 100 + slot);
        ASSERT_TRUE(bankFile.replaceWithText(PatternFile::writeBank(params, slots, 2)));
    }

    const auto factory = factorySteps(proc);
    auto audio = std::make_unique<PlayingThread>(run, 300.0);
    std::atomic<bool> done{false};
    std::atomic<int> saves{0}, torn{0}, loads{0};
    std::thread saver(
        [&]
        {
            while (!done.load())
            {
                juce::MemoryBlock blob;
                proc.getStateInformation(blob);
                saves.fetch_add(1);
                if (!whole(blob, params, factory)) torn.fetch_add(1);
            }
        });
    std::thread loader(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                const auto& state = states[static_cast<size_t>(i % 3)];
                proc.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                loads.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });

    // A host that picks its programs from a thread of its own.
    std::atomic<int> programs{0};
    std::thread programmer(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                proc.setCurrentProgram(1 + i % (proc.getNumPrograms() - 1));
                programs.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    juce::Random random(5);
    for (int round = 0; round < 400; ++round)
    {
        switch (round % 7)
        {
        case 5:
        {
            // A drag along lane 1 that draws all its steps at one height, as the step bars make
            // it: a gesture for each step, held while the drag lasts, as one action.
            const History::ScopedAction action(proc.history());
            const auto& lane = params.lane(0);
            const float value = random.nextFloat();
            for (auto* step : lane.step)
                step->beginChangeGesture();
            for (auto* step : lane.step)
                step->setValueNotifyingHost(value);
            for (auto* step : lane.step)
                step->endChangeGesture();
            break;
        }
        case 0:
        {
            const History::ScopedAction action(proc.history());
            proc.patterns().choose(random.nextInt(5));
            break;
        }
        case 1:
        {
            const History::ScopedAction action(proc.history());
            proc.patterns().replaceCurrent(uniform(params, random.nextInt(128) + 1));
            break;
        }
        case 2:
            proc.history().undo();
            break;
        case 3:
            proc.history().redo();
            break;
        case 4:
        {
            const History::ScopedAction action(proc.history());
            proc.patternFiles().import(0, bankFile);
            break;
        }
        default:
            proc.patterns().setChainOn(true);
            break;
        }
        ProcessorProbe::timerTick(proc);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    done = true;
    saver.join();
    loader.join();
    programmer.join();
    audio.reset();

    EXPECT_GT(saves.load(), 0);
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(programs.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << saves.load() << " saved states";
}
