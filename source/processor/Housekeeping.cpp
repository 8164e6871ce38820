/*
 * Runs the periodic work of an instance from tick(), in a fixed order: changed parameters first,
 * then the base send, the heard octave and the port check. Timed jobs are kept as due times on the
 * instance's clock and compared with it on each tick, with 0 as a special value. Loading a state
 * resets these due times and marks the watched values as seen.
 */
#include "processor/Housekeeping.h"

#include "processor/Parameters.h"

#include <algorithm>

namespace
{
constexpr double kPortUpDelayMs = 500.0;
constexpr double kPortCheckMs = 2000.0;
constexpr double kHeardNoticeMs = 6000.0;
constexpr double kStateBaseSendDelayMs = 1500.0;
} // namespace

Housekeeping::Housekeeping(MidiOut::Clock clock, OutputLink& o, InstanceSettings& s, Notices& n,
                           const juce::AudioParameterBool& autosendParameter, std::function<void()> sender)
    : now(clock)
    , output(o)
    , settings(s)
    , notices(n)
    , autosend(autosendParameter)
    , sendBase(std::move(sender))
{
}

void Housekeeping::watch(juce::RangedAudioParameter* parameter, std::function<void(int, int)> callback)
{
    // The value at registration counts as seen, so the callback first runs on a later change.
    watches.push_back({parameter, currentValue(*parameter), std::move(callback)});
}

void Housekeeping::acceptAsSeen(const std::vector<juce::RangedAudioParameter*>& parameters)
{
    for (auto& w : watches)
        if (std::find(parameters.begin(), parameters.end(), w.parameter) != parameters.end())
            w.last = currentValue(*w.parameter);
}

std::vector<juce::RangedAudioParameter*> Housekeeping::watched() const
{
    std::vector<juce::RangedAudioParameter*> parameters;
    for (const auto& w : watches)
        parameters.push_back(w.parameter);
    return parameters;
}

juce::StringArray Housekeeping::unseenChanges() const
{
    juce::StringArray ids;
    for (const auto& w : watches)
        if (w.last != currentValue(*w.parameter)) ids.add(w.parameter->getParameterID());
    return ids;
}

void Housekeeping::stateLoaded(bool autosendOn)
{
    nextScan = 0.0;
    for (auto& w : watches)
        w.last = currentValue(*w.parameter);
    // Taking the present port state as known keeps the next tick from seeing a newly usable output
    // and replacing the delay set below with the shorter one.
    portUp = output.usable();
    // With Auto-send off nothing goes out, not even what construction scheduled before the
    // loaded value was known.
    baseSendAt = autosendOn ? now() + kStateBaseSendDelayMs : 0.0;
}

void Housekeeping::tick()
{
    const double t = now();

    // A callback that moves a later watch is answered in this same tick, an earlier one in the
    // next. Callbacks must not call watch(), as growing the vector would invalidate this loop.
    for (auto& w : watches)
    {
        const int current = currentValue(*w.parameter);
        if (current == w.last) continue;
        const int previous = w.last;
        w.last = current; // before the callback, which may move other watched parameters
        w.callback(previous, current);
    }

    if (!output.usable())
    {
        portUp = false;
    }
    else
    {
        if (!portUp && autosend.get()) baseSendAt = t + kPortUpDelayMs;
        portUp = true;
        if (baseSendAt > 0.0 && t >= baseSendAt)
        {
            // Cleared before the call, so a send scheduled from within sendBase() is kept.
            baseSendAt = 0.0;
            sendBase();
        }
    }

    const int heard = output.takeHeardC4();
    if (heard != 0 && heard != settings.c4())
    {
        settings.chooseC4(heard);
        notices.post("HEARD THE TALVANE: TRIGGER NOTES SET TO C4 = " + juce::String(heard), kHeardNoticeMs);
    }

    if (t >= nextScan)
    {
        nextScan = t + kPortCheckMs;
        output.checkPorts();
    }
}
