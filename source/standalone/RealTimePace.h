#pragma once

#include "midi/WakeSignal.h"
#include "standalone/Pace.h"

/** Real time on the millisecond clock the processor times the hardware route with, so the own
    clock's blocks and the due times of their messages agree. */
class RealTimePace : public Pace
{
public:
    double nowMs() override;
    void waitUntil(double ms) override;
    void wake() override { woken.signal(); }

private:
    WakeSignal woken;
};
