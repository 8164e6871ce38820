#pragma once

#include "editor/widgets/Rows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

/** Reports the cost of one iteration as a fraction of a period (a block's duration, a
    refresh period): the counter "of_period" reads 0.001 for 0.1 %. */
inline void reportFractionOf(benchmark::State& state, double periodSeconds)
{
    state.counters["of_period"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * periodSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The editor's refresh timer period. */
constexpr double kRefreshSeconds = 0.033;

/** Sets a parameter to a value in its own range. */
inline void setPlain(juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

/** update() when nothing changed since the last one: what every live widget costs on every
    refresh. */
inline void benchUpdateUnchanged(benchmark::State& state, ui::Live& widget)
{
    widget.update();
    for (auto _ : state)
    {
        widget.update();
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}

/** A full paint at scale 1 onto an image cleared to background (transparent clears it). */
inline void benchPaint(benchmark::State& state, juce::Component& widget,
                       juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image(juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    for (auto _ : state)
    {
        if (background.isTransparent()) image.clear(image.getBounds());
        juce::Graphics g(image);
        if (!background.isTransparent()) g.fillAll(background);
        widget.paint(g);
        benchmark::ClobberMemory();
    }
    reportFractionOf(state, kRefreshSeconds);
}
