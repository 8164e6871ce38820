#pragma once

// Shared fixtures for the engine tests: a quiet snapshot to start from, readable MIDI events
// with absolute sample times, and a rig that drives one engine block by block.

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tvqtest
{

constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr double kSamplesPerBeat = 24000.0; // 120 bpm at 48 kHz
constexpr int kChannel = 1;                 // every test plays on channel 1: status nibble 0

// Rate indices.
constexpr int k32nd = 0;
constexpr int k16th = 2;
constexpr int k8th = 4;
constexpr int kQuarter = 5;

// Pad states and what the trigger row fires.
constexpr int kOff = 0;
constexpr int kOn = 1;
constexpr int kFast = 2;
constexpr int kCut = 3;
constexpr int kAdsr = 0;
constexpr int kAr = 1;
constexpr int kBoth = 2;

// Control indices used below.
constexpr int kF1Cutoff = 0;    // pitch bend
constexpr int kF1Resonance = 1; // channel pressure
constexpr int kF2Cutoff = 2;    // cc 1
constexpr int kF2Resonance = 3; // cc 2

/** One event as the unit would receive it: bytes plus its absolute position on the sample clock. */
struct Event
{
    double at = 0.0;
    std::array<std::uint8_t, 3> bytes{};
    int size = 0;
};

inline bool operator==(const Event& a, const Event& b)
{
    // Times are sums of doubles: a millionth of a sample is still "the same sample".
    return std::abs(a.at - b.at) < 1.0e-6 && a.size == b.size && a.bytes == b.bytes;
}

inline std::ostream& operator<<(std::ostream& os, const Event& e)
{
    char text[64];
    if (e.size == 2)
        std::snprintf(text, sizeof text, "[%02X %02X] @%.3f", e.bytes[0], e.bytes[1], e.at);
    else
        std::snprintf(text, sizeof text, "[%02X %02X %02X] @%.3f", e.bytes[0], e.bytes[1], e.bytes[2], e.at);
    return os << text;
}

inline Event event(double at, int b0, int b1, int b2, int size = 3)
{
    Event e;
    e.at = at;
    e.bytes = {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1), static_cast<std::uint8_t>(b2)};
    e.size = size;
    return e;
}

inline Event cc(double at, int number, int value)
{
    return event(at, 0xB0, number, value);
}
inline Event bend(double at, int code14)
{
    return event(at, 0xE0, code14 & 0x7F, code14 >> 7);
}
inline Event pressure(double at, int value)
{
    return event(at, 0xD0, value, 0, 2);
}
inline Event on(double at, int note)
{
    return event(at, 0x90, note, 127);
}
inline Event off(double at, int note)
{
    return event(at, 0x80, note, 0);
}

/** A snapshot that plays nothing: every lane and the trigger row off, LFO restarts off. */
inline tvq::Snapshot quiet()
{
    tvq::Snapshot s;
    for (auto& lane : s.lanes)
        lane.on = false;
    s.trig.on = false;
    s.channel = kChannel;
    s.lfo = tvq::LfoRestart::off;
    return s;
}

/** Switches lane `index` on, playing `control` over steps 1 .. values.size() with these step values. */
inline tvq::LaneSnap& playLane(tvq::Snapshot& s, int index, int control, const std::vector<int>& values,
                               int rate = k16th)
{
    auto& lane = s.lanes[static_cast<size_t>(index)];
    lane.on = true;
    lane.target = control;
    lane.steps.fill(0);
    int n = 0;
    for (int v : values)
        lane.steps[static_cast<size_t>(n++)] = v;
    lane.length = 64;
    lane.first = 1;
    lane.last = std::max(n, 1);
    lane.rate = rate;
    return lane;
}

/** Switches the trigger row on with these pads from step 1 and its end at the last one given. */
inline tvq::TrigSnap& playTrig(tvq::Snapshot& s, const std::vector<int>& pads, int rate = k16th,
                               int fires = 0)
{
    auto& t = s.trig;
    t.on = true;
    t.pads.fill(0);
    int n = 0;
    for (int p : pads)
        t.pads[static_cast<size_t>(n++)] = p;
    t.length = 64;
    t.last = std::max(n, 1);
    t.rate = rate;
    t.fires = tvq::fromChoice<tvq::Fires>(fires);
    return t;
}

/** Drives one engine and reports its events with absolute sample times. */
struct Rig
{
    std::unique_ptr<tvq::Engine> engine = std::make_unique<tvq::Engine>();
    double rate = kRate;
    double bpm = kBpm;

    double samplesPerBeat() const { return rate * 60.0 / bpm; }

    /** One block at host position `ppq`; the block starts where the previous one ended. */
    std::vector<Event> block(const tvq::Snapshot& s, double ppq, int numSamples, bool playing = true)
    {
        const double start = engine->clock;
        engine->process(s, playing, ppq, bpm, numSamples, rate);
        return collect(start);
    }

    /** Blocks of `blockSize` (the last one shorter) over `total` samples of steady playback
        from host position `ppq`, the position following the sample clock exactly. */
    std::vector<Event> play(const tvq::Snapshot& s, double ppq, long total, int blockSize)
    {
        std::vector<Event> all;
        for (long done = 0; done < total;)
        {
            const int n = static_cast<int>(std::min<long>(blockSize, total - done));
            const auto events = block(s, ppq + static_cast<double>(done) / samplesPerBeat(), n);
            all.insert(all.end(), events.begin(), events.end());
            done += n;
        }
        return all;
    }

    /** Like `play`, recording the step a row shows after each block. */
    std::vector<int> stepsShown(const tvq::Snapshot& s, double ppq, int blocks, int blockSize, int row)
    {
        std::vector<int> shown;
        for (int b = 0; b < blocks; ++b)
        {
            block(s, ppq + static_cast<double>(b) * blockSize / samplesPerBeat(), blockSize);
            shown.push_back(engine->stepNow[static_cast<size_t>(row)]);
        }
        return shown;
    }

    std::vector<Event> collect(double blockStart) const
    {
        std::vector<Event> events;
        for (int i = 0; i < engine->count; ++i)
        {
            const tvq::Out& o = engine->out[static_cast<size_t>(i)];
            Event e;
            e.at = blockStart + o.time;
            e.bytes = {o.data[0], o.data[1], o.data[2]};
            e.size = o.size;
            events.push_back(e);
        }
        return events;
    }
};

/** Sample position of a musical position at the rig's standard tempo, from position 0 at sample 0. */
inline double beatAt(double ppq)
{
    return ppq * kSamplesPerBeat;
}

/** Only the events whose status byte has this high nibble (0x80 note-off, 0x90 note-on, ...). */
inline std::vector<Event> only(const std::vector<Event>& events, int statusHigh)
{
    std::vector<Event> kept;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == statusHigh) kept.push_back(e);
    return kept;
}

/** The first event of one run that the other does not play within one sample (or `withinSamples`),
    or empty when the two play the same. Events within a sample of each other may come in either order. */
inline std::string firstDifference(const std::vector<Event>& expected, const std::vector<Event>& actual,
                                   double withinSamples = 1.0)
{
    const double tolerance = withinSamples + 1.0e-6;
    std::vector<bool> matched(actual.size(), false);
    size_t from = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& a = expected[i];
        while (from < actual.size() && (matched[from] || actual[from].at < a.at - tolerance))
            ++from;
        bool found = false;
        for (size_t j = from; j < actual.size() && actual[j].at <= a.at + tolerance; ++j)
            if (!matched[j] && actual[j].size == a.size && actual[j].bytes == a.bytes)
            {
                matched[j] = found = true;
                break;
            }
        if (!found) return "event " + std::to_string(i) + " " + ::testing::PrintToString(a) + " not played";
    }
    for (size_t j = 0; j < actual.size(); ++j)
        if (!matched[j]) return "extra event " + ::testing::PrintToString(actual[j]);
    return {};
}

} // namespace tvqtest
