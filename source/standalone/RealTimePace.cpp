/*
 * Turns a time on JUCE's high-resolution counter into a wait that wake() can end.
 */
#include "standalone/RealTimePace.h"

#include <juce_core/juce_core.h>

double RealTimePace::nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void RealTimePace::waitUntil(double ms)
{
    const double left = ms - nowMs();
    if (left > 0.0) woken.waitFor(left);
}
