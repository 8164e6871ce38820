#pragma once

// Driving lane widgets in tests: synthesised mouse events, a log of host gestures, and a
// probe that counts repaint requests without a window.

#include "editor/look/Fonts.h"
#include "editor/look/Look.h"
#include "editor/widgets/Rows.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace widgettest
{
inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys shiftLeft{juce::ModifierKeys::leftButtonModifier |
                                          juce::ModifierKeys::shiftModifier};
inline const juce::ModifierKeys ctrlLeft{juce::ModifierKeys::leftButtonModifier |
                                         juce::ModifierKeys::ctrlModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

/** A mouse event at pos (widget coordinates) as the main mouse source would deliver it. */
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> pos,
                                juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, clicks, false);
}

/** Press, drag through the given points, release. */
inline void pressDragRelease(juce::Component& c, const std::vector<juce::Point<float>>& path,
                             juce::ModifierKeys mods = leftButton)
{
    c.mouseDown(mouseAt(c, path.front(), mods));
    for (size_t i = 1; i < path.size(); ++i)
        c.mouseDrag(mouseAt(c, path[i], mods));
    c.mouseUp(mouseAt(c, path.back(), mods));
}

// Text at small sizes is mostly antialiased edge: these predicates find its strokes by hue or
// brightness on an opaque background rather than by exact colour.
inline std::function<bool(juce::Colour)> limeish()
{
    return [](juce::Colour c) { return int(c.getGreen()) - int(c.getBlue()) > 60; };
}

inline std::function<bool(juce::Colour)> darkerThan(float brightness)
{
    return [brightness](juce::Colour c) { return c.getPerceivedBrightness() < brightness; };
}

inline std::function<bool(juce::Colour)> brighterThan(float brightness)
{
    return [brightness](juce::Colour c) { return c.getPerceivedBrightness() > brightness; };
}

/** Sets a parameter to a value in its own range, outside any gesture. */
inline void setParam(juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

/** Counts gesture begins and ends, and value writes, per parameter index. */
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureLog(juce::AudioProcessor& processor)
        : params(processor.getParameters())
    {
        for (auto* p : params)
            p->addListener(this);
    }

    ~GestureLog() override
    {
        for (auto* p : params)
            p->removeListener(this);
    }

    int begins(const juce::AudioProcessorParameter* p) const { return countIn(beginCount, p); }
    int ends(const juce::AudioProcessorParameter* p) const { return countIn(endCount, p); }
    int writes(const juce::AudioProcessorParameter* p) const { return countIn(writeCount, p); }

    int totalBegins() const { return total(beginCount); }
    int totalEnds() const { return total(endCount); }
    int totalWrites() const { return total(writeCount); }

    /** Whether a write happened while no gesture was open on that parameter. */
    bool wroteOutsideGesture = false;

private:
    void parameterValueChanged(int index, float) override
    {
        ++writeCount[index];
        if (beginCount[index] <= endCount[index]) wroteOutsideGesture = true;
    }

    void parameterGestureChanged(int index, bool starting) override
    {
        ++(starting ? beginCount : endCount)[index];
    }

    static int countIn(const std::map<int, int>& m, const juce::AudioProcessorParameter* p)
    {
        const auto it = m.find(p->getParameterIndex());
        return it == m.end() ? 0 : it->second;
    }

    static int total(const std::map<int, int>& m)
    {
        int sum = 0;
        for (const auto& [index, n] : m)
            sum += n;
        return sum;
    }

    juce::Array<juce::AudioProcessorParameter*> params;
    std::map<int, int> beginCount, endCount, writeCount;
};

/** Installed as the component's cached image: every repaint request of the component lands
    here and is counted instead of reaching a window. The component must outlive it. */
class RepaintWatch
{
public:
    explicit RepaintWatch(juce::Component& c)
        : component(c)
    {
        component.setVisible(true);
        component.setCachedComponentImage(new Probe(*count, component));
        reset();
    }

    ~RepaintWatch() { component.setCachedComponentImage(nullptr); }

    RepaintWatch(const RepaintWatch&) = delete;
    RepaintWatch& operator=(const RepaintWatch&) = delete;

    int requests() const { return *count; }
    void reset() { *count = 0; }

private:
    struct Probe : juce::CachedComponentImage
    {
        Probe(int& n, juce::Component& c)
            : requests(n)
            , owner(c)
        {
        }
        void paint(juce::Graphics& g) override { owner.paint(g); }
        bool invalidateAll() override
        {
            ++requests;
            return false;
        }
        bool invalidate(const juce::Rectangle<int>&) override
        {
            ++requests;
            return false;
        }
        void releaseResources() override {}
        int& requests;
        juce::Component& owner;
    };

    juce::Component& component;
    std::shared_ptr<int> count = std::make_shared<int>(0);
};
} // namespace widgettest
