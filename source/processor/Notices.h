#pragma once

#include "midi/MidiOut.h"

#include <juce_core/juce_core.h>

/** The one notice the status line shows for a while ("BASE VALUES SENT TO THE TALVANE"), in
    place of the usual line. Message thread only. */
class Notices
{
public:
    explicit Notices(MidiOut::Clock clock)
        : now(clock)
    {
    }

    /** Shows `text` for `forMs` milliseconds, replacing any notice before it. */
    void post(const juce::String& text, double forMs)
    {
        notice = text;
        until = now() + forMs;
    }

    /** The notice showing now, or empty. */
    juce::String current() const { return now() < until ? notice : juce::String(); }

    /** The last notice posted, shown or not, and until when it shows (ms on the instance's clock). */
    const juce::String& latest() const noexcept { return notice; }
    double shownUntil() const noexcept { return until; }

    void clear()
    {
        notice = {};
        until = 0.0;
    }

private:
    MidiOut::Clock now;
    juce::String notice;
    double until = 0.0;
};
