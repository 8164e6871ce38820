#pragma once

namespace tvq
{

/** A transport position counted in whole samples from where it was last set, at one tempo and
    rate: no rounding adds up over a long play, and a host that counts the same way lands on the
    same bits. */
struct SampleAnchor
{
    double ppq = 0.0;
    double samples = 0.0;
    double samplesPerBeat = 0.0; // 0: never set

    void set(double at, double perBeat) noexcept
    {
        ppq = at;
        samples = 0.0;
        samplesPerBeat = perBeat;
    }

    void advance(int numSamples) noexcept { samples += numSamples; }

    double now() const noexcept { return samplesPerBeat > 0.0 ? ppq + samples / samplesPerBeat : ppq; }
};

} // namespace tvq
