#pragma once

/** A millisecond clock that moves only when the test moves it. */
struct TestClock
{
    static double& now()
    {
        static double ms = 0.0;
        return ms;
    }
    static double read() { return now(); }
};
