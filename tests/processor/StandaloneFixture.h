#pragma once

// A processor standing in for the Standalone, with one lane whose every step says which step it
// is, shared by the tests of the own transport and of following MIDI clock.

#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"

#include <vector>

namespace standalone
{
using Bytes = std::vector<juce::uint8>;
constexpr double kRate = 48000.0;

inline TestSetup quiet()
{
    TestSetup s;
    s.runSender = false;
    return s;
}

/** Lane 1 on CC 1 at 1/16 with a different value on every step (10, 11, ...), the other lanes
    off: each step is one message whose value says which step it was. */
inline void oneSteppingLane(TalvaneSeqProcessor& proc)
{
    setAsGesture(*proc.parameters().lane(0).target, 2);
    setAsGesture(*proc.parameters().lane(0).rate, 2);
    for (int k = 0; k < 16; ++k)
        setAsGesture(*proc.parameters().lane(0).step[static_cast<size_t>(k)], 11 + k);
    for (int l = 1; l < 4; ++l)
        setAsGesture(*proc.parameters().lane(l).on, 0);
}

/** The Standalone playing oneSteppingLane into the track on its own transport. */
inline void playSteppingLaneIntoTheTrack(TalvaneSeqProcessor& proc)
{
    proc.ownTransport().setActive(true);
    proc.output().chooseHostTrack();
    oneSteppingLane(proc);
    proc.ownTransport().setPlay(true);
}

/** The value lane 1 of oneSteppingLane sends at a 1/16 step index (0 or more). */
inline int stepValue(long long step)
{
    return 10 + static_cast<int>(step % 16);
}

inline bool isStep(const Bytes& bytes)
{
    return bytes.size() == 3 && bytes[0] == 0xBF && bytes[1] == 0x01;
}

/** A processor that believes it is the Standalone, driven block by block with no play head. */
struct Standalone
{
    TestProcessor proc;
    OfflineRun run{proc, kRate};

    explicit Standalone(TestSetup setup = quiet())
        : proc(std::move(setup))
    {
        proc.ownTransport().setActive(true);
        proc.setPlayHead(nullptr);
    }

    /** Runs `total` samples in blocks of `blockSize`, collecting what comes out. */
    std::vector<Heard> blocks(juce::int64 total, int blockSize)
    {
        std::vector<Heard> heard;
        for (juce::int64 done = 0; done < total; done += blockSize)
            for (auto& h : run.block(static_cast<int>(std::min<juce::int64>(blockSize, total - done))))
                heard.push_back(std::move(h));
        return heard;
    }
};
} // namespace standalone
