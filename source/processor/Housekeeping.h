#pragma once

#include "midi/MidiOut.h"
#include "output/OutputLink.h"
#include "processor/InstanceSettings.h"
#include "processor/Notices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

/** The 10 ms housekeeping on the message thread: watched parameters, the scheduled base send,
    the heard octave and the port check. */
class Housekeeping
{
public:
    Housekeeping(MidiOut::Clock clock, OutputLink& output, InstanceSettings& settings, Notices& notices,
                 const juce::AudioParameterBool& autosend, std::function<void()> sendBase);

    /** Polls a parameter on each tick; the callback gets (previous, current). */
    void watch(juce::RangedAudioParameter* parameter, std::function<void(int, int)> callback);
    /** Takes these parameters' values as seen: a change made together with others (a paste
        moving length, start and end) is not read as the user changing one of them. */
    void acceptAsSeen(const std::vector<juce::RangedAudioParameter*>& parameters);
    /** The watched parameters, in the order their changes are acted on. */
    std::vector<juce::RangedAudioParameter*> watched() const;
    /** The IDs of watched parameters whose change the next tick would act on. */
    juce::StringArray unseenChanges() const;

    /** One pass; the timer calls it every 10 ms. */
    void tick();

    /** A state was loaded: its values reach the unit through a base send, not the watches, and
        its ports are checked at the next tick. */
    void stateLoaded(bool autosendOn);

    /** The base values go out `delayMs` from now, once the output is usable. */
    void scheduleBaseSend(double delayMs) { baseSendAt = now() + delayMs; }
    /** When the scheduled base send is due (ms on the instance's clock); 0 when none is. */
    double baseSendDueAt() const noexcept { return baseSendAt; }
    void setBaseSendDueAt(double ms) noexcept { baseSendAt = ms; }

    /** When the ports are next checked; 0 is the next tick. */
    double portCheckDueAt() const noexcept { return nextScan; }
    void checkPortsAt(double ms) noexcept { nextScan = ms; }

    /** Whether the output was usable at the last tick: it becoming usable schedules Auto-send. */
    bool outputWasUsable() const noexcept { return portUp; }
    void setOutputWasUsable(bool usable) noexcept { portUp = usable; }

private:
    struct Watch
    {
        juce::RangedAudioParameter* parameter;
        int last;
        std::function<void(int, int)> callback;
    };

    MidiOut::Clock now;
    OutputLink& output;
    InstanceSettings& settings;
    Notices& notices;
    const juce::AudioParameterBool& autosend;
    std::function<void()> sendBase;
    std::vector<Watch> watches;
    bool portUp = false;
    double baseSendAt = 0.0; // ms at which the base send is due; 0 = none
    double nextScan = 0.0;   // ms of the next port check; 0 = at the next tick
};
