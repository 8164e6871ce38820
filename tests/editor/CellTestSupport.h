#pragma once

// Driving the parameter widgets without a window: synthesised mouse and wheel events, a log of
// the host gestures and value changes the processor reports, a repaint counter, and the items
// of a popup menu.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace celltest
{
/** A left-button event at pos on c, whose press was at downPos. */
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, 1, pos != downPos);
}

inline void press(juce::Component& c, float x, float y)
{
    c.mouseDown(mouseEvent(c, {x, y}, {x, y}));
}

/** A press at (x, y), a drag by dy and the release there. */
inline void pressDragRelease(juce::Component& c, float x, float y, float dy)
{
    c.mouseDown(mouseEvent(c, {x, y}, {x, y}));
    c.mouseDrag(mouseEvent(c, {x, y + dy}, {x, y}));
    c.mouseUp(mouseEvent(c, {x, y + dy}, {x, y}));
}

inline void wheel(juce::Component& c, float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = true;
    c.mouseWheelMove(mouseEvent(c, {10.0f, 40.0f}, {10.0f, 40.0f}), details);
}

/** What the host hears from a processor: gestures, value changes, and changes made while the
    parameter had no open gesture. */
class HostLog : public juce::AudioProcessorListener
{
public:
    explicit HostLog(juce::AudioProcessor& p)
        : processor(p)
    {
        processor.addListener(this);
    }
    ~HostLog() override { processor.removeListener(this); }
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        changedParameters.insert(index);
        if (open.count(index) == 0) ++changesOutsideGesture;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begins;
        open.insert(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ends;
        if (auto it = open.find(index); it != open.end()) open.erase(it);
    }

    int begins = 0;
    int ends = 0;
    int changes = 0;
    int changesOutsideGesture = 0;
    std::multiset<int> open;
    std::set<int> changedParameters;

private:
    juce::AudioProcessor& processor;
};

/** Counts the repaints a component asks for; the component is made visible so they count. */
class RepaintCounter
{
public:
    explicit RepaintCounter(juce::Component& c)
        : component(c)
    {
        component.setVisible(true);
        component.setCachedComponentImage(new Counter(count));
        count = 0;
    }
    ~RepaintCounter() { component.setCachedComponentImage(nullptr); }
    RepaintCounter(const RepaintCounter&) = delete;
    RepaintCounter& operator=(const RepaintCounter&) = delete;

    int count = 0;

private:
    struct Counter : juce::CachedComponentImage
    {
        explicit Counter(int& n)
            : counted(n)
        {
        }
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++counted;
            return false;
        }
        bool invalidate(const juce::Rectangle<int>&) override
        {
            ++counted;
            return false;
        }
        void releaseResources() override {}
        int& counted;
    };

    juce::Component& component;
};

struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    bool separator;
    bool header;
};

inline std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        entries.push_back(
            {item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, item.isSectionHeader});
    }
    return entries;
}

/** The selectable items only (no header, no separators). */
inline std::vector<MenuEntry> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> items;
    for (const auto& e : entriesOf(menu))
        if (!e.separator && !e.header) items.push_back(e);
    return items;
}

/** The pixels of area in both images agree within tolerance; reports the first one that does not. */
inline ::testing::AssertionResult sameArea(const juce::Image& actual, const juce::Image& expected,
                                           juce::Rectangle<int> area, int tolerance = 8)
{
    int differing = 0;
    juce::String first;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = actual.getPixelAt(x, y);
            const auto b = expected.getPixelAt(x, y);
            const auto off = [tolerance](juce::uint8 p, juce::uint8 q)
            { return std::abs(int(p) - int(q)) > tolerance; };
            if (off(a.getAlpha(), b.getAlpha()) ||
                (b.getAlpha() > 64 && (off(a.getRed(), b.getRed()) || off(a.getGreen(), b.getGreen()) ||
                                       off(a.getBlue(), b.getBlue()))))
            {
                if (differing++ == 0)
                    first = "(" + juce::String(x) + ", " + juce::String(y) + "): " + a.toDisplayString(true) +
                            " instead of " + b.toDisplayString(true);
            }
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first at " << first;
}
} // namespace celltest
