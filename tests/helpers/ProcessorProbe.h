#pragma once

#include "processor/PluginProcessor.h"

/** A look at the audio thread's own state, for tests that compare the engine with a model of it
    or hold the host-track queue's lock: no other code reaches these. */
class ProcessorProbe
{
public:
    static const tvq::Engine& engine(const TalvaneSeqProcessor& proc) { return proc.engine; }
    static double sampleRate(const TalvaneSeqProcessor& proc) { return proc.sampleRate; }
    static juce::CriticalSection& trackLock(TalvaneSeqProcessor& proc) { return proc.outputLink.trackLock; }
    static std::vector<tvq::Out>& trackQueue(TalvaneSeqProcessor& proc) { return proc.outputLink.trackQueue; }
    /** The lock a host's save or load holds, to stand in for one that takes a while. */
    static juce::CriticalSection& stateLock(TalvaneSeqProcessor& proc) { return proc.stateLock; }
    /** One pass of the processor's 10 ms timer, as the message thread runs it. */
    static void timerTick(TalvaneSeqProcessor& proc) { proc.timerCallback(); }
};
