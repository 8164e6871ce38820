#pragma once

// Driving the editor's widgets without a window: synthesised mouse and wheel events, a log of
// what the host hears from the processor, a repaint counter, the items of a popup menu, and
// shared tables for the checks several widgets go through.

#include "EditorTestSupport.h"

#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Rows.h"
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace juce
{
// JUCE's own step of its message loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace widgettest
{
/** Delivers what is waiting on the message loop: a click a button posted to itself, a closing
    field's clean-up. */
inline void settleMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys shiftLeft{juce::ModifierKeys::leftButtonModifier |
                                          juce::ModifierKeys::shiftModifier};
inline const juce::ModifierKeys ctrlLeft{juce::ModifierKeys::leftButtonModifier |
                                         juce::ModifierKeys::ctrlModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};

/** A mouse event at pos (widget coordinates) whose press was at downPos, as the main mouse
    source would deliver it. */
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                   juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now,
        clicks, pos != downPos);
}

/** A mouse event at pos that was also pressed there. */
inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> pos,
                                juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    return mouseEvent(c, pos, pos, mods, clicks);
}

/** A press at (x, y) with the left button, left held. */
inline void press(juce::Component& c, float x, float y)
{
    c.mouseDown(mouseAt(c, {x, y}));
}

/** A press and release on the button, as the mouse gives it: clicks synchronously. */
inline void mouseClick(juce::Button& b)
{
    const juce::Point<float> at{2.0f, 2.0f};
    auto& c = static_cast<juce::Component&>(b);
    c.mouseDown(mouseAt(b, at));
    c.mouseUp(mouseAt(b, at));
}

/** Press at the first point, drag through the others, release at the last. */
inline void pressDragRelease(juce::Component& c, const std::vector<juce::Point<float>>& path,
                             juce::ModifierKeys mods = leftButton)
{
    const auto from = path.front();
    c.mouseDown(mouseAt(c, from, mods));
    for (size_t i = 1; i < path.size(); ++i)
        c.mouseDrag(mouseEvent(c, path[i], from, mods));
    c.mouseUp(mouseEvent(c, path.back(), from, mods));
}

/** A press at (x, y), a drag by dy and the release there. */
inline void pressDragRelease(juce::Component& c, float x, float y, float dy)
{
    pressDragRelease(c, {{x, y}, {x, y + dy}});
}

/** One wheel event at pos with no button held. */
inline void wheel(juce::Component& c, float deltaY, bool reversed = false,
                  juce::Point<float> pos = {10.0f, 40.0f})
{
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = true;
    c.mouseWheelMove(mouseAt(c, pos, {}), details);
}

/** Sets a parameter to a value in its own range, outside any gesture. */
inline void setParam(juce::RangedAudioParameter& p, double value)
{
    p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(value)));
}

/** The row's length choice and on switch (lanes 0 to 3, trigger row 4). */
inline juce::RangedAudioParameter& lengthOf(TalvaneSeqProcessor& proc, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter&>(*proc.parameters().trigger().len)
                                : *proc.parameters().lane(row).len;
}

inline juce::RangedAudioParameter& onOf(TalvaneSeqProcessor& proc, int row)
{
    return row == tvq::kTrigRow ? static_cast<juce::RangedAudioParameter&>(*proc.parameters().trigger().on)
                                : *proc.parameters().lane(row).on;
}

/** A processor for the row widgets to show, with the host's transport and the rows' lengths
    at hand. */
class RowWidgetTest : public ::testing::Test
{
protected:
    /** The host plays and has reached step (1 to 64) of row. */
    void play(int row, int step)
    {
        proc.playState().setPlaying(true);
        proc.playState().setPlayingStep(row, step);
    }

    void setLength(int row, int lengthIndex) { setParam(lengthOf(proc, row), lengthIndex); }

    TestProcessor proc;
};

/** What the host hears from a processor: gesture begins and ends and value writes per
    parameter index, and writes made while that parameter had no open gesture. */
class HostLog : private juce::AudioProcessorListener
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

    int begins(const juce::AudioProcessorParameter* p) const { return countIn(beginCount, p); }
    int ends(const juce::AudioProcessorParameter* p) const { return countIn(endCount, p); }
    int writes(const juce::AudioProcessorParameter* p) const { return countIn(writeCount, p); }

    int totalBegins() const { return total(beginCount); }
    int totalEnds() const { return total(endCount); }
    int totalWrites() const { return total(writeCount); }

    int writesOutsideGesture() const { return outside; }
    /** Gestures begun and not ended yet, over all parameters. */
    int openGestures() const { return total(open); }
    /** The indices of the parameters written. */
    std::set<int> written() const
    {
        std::set<int> indices;
        for (const auto& [index, n] : writeCount)
            indices.insert(index);
        return indices;
    }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++writeCount[index];
        if (open[index] == 0) ++outside;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++beginCount[index];
        ++open[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++endCount[index];
        if (open[index] > 0) --open[index];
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

    juce::AudioProcessor& processor;
    std::map<int, int> beginCount, endCount, writeCount, open;
    int outside = 0;
};

/** Installed as the component's cached image: every repaint request of the component lands
    here and is counted instead of reaching a window. The component is made visible so its
    requests count, and must outlive the watch. */
class RepaintWatch
{
public:
    explicit RepaintWatch(juce::Component& c)
        : component(c)
    {
        component.setVisible(true);
        component.setCachedComponentImage(new Probe(*log, component));
        reset();
    }

    ~RepaintWatch() { component.setCachedComponentImage(nullptr); }

    RepaintWatch(const RepaintWatch&) = delete;
    RepaintWatch& operator=(const RepaintWatch&) = delete;

    /** Every request, whole or partial. */
    int requests() const { return log->requests; }
    /** Requests for the whole component. */
    int wholeRequests() const { return log->whole; }
    /** The areas of the partial requests (the component's own and those its children pass up). */
    const std::vector<juce::Rectangle<int>>& areas() const { return log->areas; }
    void reset() { *log = {}; }

private:
    struct Log
    {
        int requests = 0;
        int whole = 0;
        std::vector<juce::Rectangle<int>> areas;
    };

    struct Probe : juce::CachedComponentImage
    {
        Probe(Log& l, juce::Component& c)
            : log(l)
            , owner(c)
        {
        }
        void paint(juce::Graphics& g) override { owner.paint(g); }
        bool invalidateAll() override
        {
            ++log.requests;
            ++log.whole;
            return false;
        }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            ++log.requests;
            if (area == owner.getLocalBounds())
                ++log.whole;
            else
                log.areas.push_back(area);
            return false;
        }
        void releaseResources() override {}
        Log& log;
        juce::Component& owner;
    };

    juce::Component& component;
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

/** A change to what a live widget might show, and whether the widget must repaint for it. */
struct RepaintCase
{
    const char* name;
    std::function<void()> change;
    bool repaints;
};

/** Each change in turn, then two updates: the first repaints (the whole widget or its changed
    parts) exactly when the case says so, the second, with nothing new, never. */
template <typename Widget>
void expectRepaints(Widget& widget, RepaintWatch& watch, const std::vector<RepaintCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        watch.reset();
        c.change();
        widget.update();
        const int requests = watch.requests();
        EXPECT_EQ(requests > 0, c.repaints) << requests << " requests";
        widget.update();
        EXPECT_EQ(watch.requests(), requests) << "a second update with nothing new repaints nothing";
    }
}

/** Slow wheel events from a starting value: where the value ends and how many gestures that took. */
struct WheelCase
{
    const char* name;
    int start;
    std::vector<float> deltas;
    bool reversed;
    int expected;
    int gestures;
};

/** Sends the case's wheel events to the widget, then checks the parameter it drives and that
    every step the wheel took was one whole gesture. */
inline void expectWheel(TalvaneSeqProcessor& proc, juce::Component& widget,
                        const juce::AudioParameterInt& driven, const WheelCase& c)
{
    HostLog log(proc);
    for (auto d : c.deltas)
        wheel(widget, d, c.reversed);
    EXPECT_EQ(driven.get(), c.expected);
    EXPECT_EQ(log.totalBegins(), c.gestures);
    EXPECT_EQ(log.totalEnds(), c.gestures);
    EXPECT_EQ(log.writesOutsideGesture(), 0);
}

/** The normalised values of all the processor's parameters, in index order. */
inline std::vector<float> parameterValues(juce::AudioProcessor& proc)
{
    std::vector<float> values;
    for (auto* p : proc.getParameters())
        values.push_back(p->getValue());
    return values;
}

/** The names of the parameters whose values differ from the ones taken before, joined. */
inline juce::String changedSince(juce::AudioProcessor& proc, const std::vector<float>& before)
{
    juce::StringArray names;
    const auto now = parameterValues(proc);
    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (std::abs(now[i] - before[i]) > 1.0e-6f)
            names.add(proc.getParameters()[static_cast<int>(i)]->getName(100));
    return names.joinIntoString(", ");
}

/** Every parameter the log saw begun or written had exactly one gesture, begun and ended, and
    no write fell outside it. */
inline void expectOneGesturePerTouchedParameter(juce::AudioProcessor& proc, const HostLog& log)
{
    for (auto* p : proc.getParameters())
    {
        if (log.begins(p) == 0 && log.writes(p) == 0) continue;
        SCOPED_TRACE(p->getName(100).toStdString());
        EXPECT_EQ(log.begins(p), 1);
        EXPECT_EQ(log.ends(p), 1);
    }
    EXPECT_EQ(log.openGestures(), 0);
    EXPECT_EQ(log.writesOutsideGesture(), 0);
}

/** A wheel event that arrives while a press-drag holds the widget: press at from, drag to mid,
    the wheel at wheelAt, drag on to to, release there. */
struct WheelInDragCase
{
    const char* name;
    juce::Point<float> from, mid, wheelAt, to;
    float deltaY;
    juce::ModifierKeys mods;
};

/** The wheel leaves the running drag alone: it writes nothing, opens and ends no gesture, and
    after the release every parameter the drag touched had one gesture around its writes. */
inline void expectWheelIgnoredInDrag(TalvaneSeqProcessor& proc, juce::Component& widget,
                                     const WheelInDragCase& c)
{
    HostLog log(proc);
    widget.mouseDown(mouseAt(widget, c.from, c.mods));
    widget.mouseDrag(mouseEvent(widget, c.mid, c.from, c.mods));

    const auto values = parameterValues(proc);
    const int writes = log.totalWrites();
    const int begins = log.totalBegins();
    const int ends = log.totalEnds();
    juce::MouseWheelDetails details{};
    details.deltaY = c.deltaY;
    details.isSmooth = true;
    widget.mouseWheelMove(mouseEvent(widget, c.wheelAt, c.from, c.mods), details);
    const auto changed = changedSince(proc, values);
    EXPECT_TRUE(changed.isEmpty()) << "the wheel changed " << changed;
    EXPECT_EQ(log.totalWrites(), writes);
    EXPECT_EQ(log.totalBegins(), begins);
    EXPECT_EQ(log.totalEnds(), ends);

    widget.mouseDrag(mouseEvent(widget, c.to, c.from, c.mods));
    widget.mouseUp(mouseEvent(widget, c.to, c.from, c.mods));
    EXPECT_GT(log.totalWrites(), 0) << "the drag itself wrote";
    expectOneGesturePerTouchedParameter(proc, log);
}

/** Presses the widget at the path's first point and drags it through the rest, then destroys
    it with the button still held, as a host closing the window mid-drag does: the press held
    open gestures open, and the destruction ends every one. */
inline void expectDestroyingEndsGestures(TalvaneSeqProcessor& proc, std::unique_ptr<juce::Component> widget,
                                         const std::vector<juce::Point<float>>& path, int open,
                                         juce::ModifierKeys mods = leftButton)
{
    HostLog log(proc);
    const auto from = path.front();
    widget->mouseDown(mouseAt(*widget, from, mods));
    for (size_t i = 1; i < path.size(); ++i)
        widget->mouseDrag(mouseEvent(*widget, path[i], from, mods));
    ASSERT_EQ(log.openGestures(), open) << "what the press holds open";

    widget.reset();
    EXPECT_EQ(log.totalEnds(), log.totalBegins());
    expectOneGesturePerTouchedParameter(proc, log);
}

/** Puts the widget in a window and presses, drags and releases it through the window's peer,
    as the window system does. Unlike synthesised events this moves the main mouse source, so
    the widget's isMouseButtonDown() is true while the button is held. The peer stands in for a
    native window, so no real window opens. Positions are in the widget's coordinates. */
class OnScreen
{
public:
    explicit OnScreen(juce::Component& c)
        : widget(c)
    {
        window.setSize(widget.getRight(), widget.getBottom());
        window.addAndMakeVisible(widget);
        window.setVisible(true);
        window.addToDesktop(0);
    }

    ~OnScreen()
    {
        if (held) release(last);
        window.removeFromDesktop();
        window.removeChildComponent(&widget);
    }

    OnScreen(const OnScreen&) = delete;
    OnScreen& operator=(const OnScreen&) = delete;

    void press(juce::Point<float> p)
    {
        send(p, leftButton);
        held = true;
    }
    void drag(juce::Point<float> p) { send(p, leftButton); }
    void release(juce::Point<float> p)
    {
        send(p, {});
        held = false;
    }

private:
    // A window that never reaches the screen: positions map one to one, nothing is drawn.
    class Peer final : public juce::ComponentPeer
    {
    public:
        using juce::ComponentPeer::ComponentPeer;
        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;

        void* getNativeHandle() const override { return nullptr; }
        void setVisible(bool) override {}
        void setTitle(const juce::String&) override {}
        void setBounds(const juce::Rectangle<int>&, bool) override {}
        juce::Rectangle<int> getBounds() const override { return component.getBounds(); }
        juce::Point<float> localToGlobal(juce::Point<float> p) override
        {
            return p + getBounds().getPosition().toFloat();
        }
        juce::Point<float> globalToLocal(juce::Point<float> p) override
        {
            return p - getBounds().getPosition().toFloat();
        }
        void setMinimised(bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen(bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon(const juce::Image&) override {}
        bool contains(juce::Point<int> p, bool) const override
        {
            return component.getLocalBounds().contains(p);
        }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop(bool) override { return false; }
        void toFront(bool) override {}
        void toBehind(juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint(const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha(float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return {"none"}; }
        void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    };

    class Window final : public juce::Component
    {
    protected:
        juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
        {
            return new Peer(*this, styleFlags);
        }
    };

    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        last = p;
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               window.getLocalPoint(&widget, p), mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    juce::Component& widget;
    Window window;
    juce::Point<float> last;
    bool held = false;
};

/** A drag on a widget's number from a starting value, and the value it must reach. */
struct DragCase
{
    const char* name;
    int start;
    float dy;
    int expected;
};

/** Presses at from, drags by the case's dy (twice to the same place), releases, and checks the
    parameter the widget drives and that the drag was one gesture that lasted until the release. */
inline void expectDrag(juce::Component& widget, juce::Point<float> from,
                       const juce::AudioParameterInt& driven, const HostLog& log, const DragCase& c)
{
    const juce::Point<float> to{from.x, from.y + c.dy};
    widget.mouseDown(mouseAt(widget, from));
    widget.mouseDrag(mouseEvent(widget, to, from));
    EXPECT_EQ(driven.get(), c.expected);
    EXPECT_EQ(log.totalEnds(), 0) << "the gesture lasts until the release";
    widget.mouseDrag(mouseEvent(widget, to, from));
    widget.mouseUp(mouseEvent(widget, to, from));
    EXPECT_EQ(driven.get(), c.expected);
    EXPECT_EQ(log.totalBegins(), 1);
    EXPECT_EQ(log.totalEnds(), 1);
    EXPECT_EQ(log.writesOutsideGesture(), 0);
}

/** The lime tabs along a step bar or pad widget's top edge, left to right: the runs of lime at
    least 15 px long at y 3, under the frame's top line and above the tabs' texts. */
inline std::vector<juce::Range<int>> limeTabs(const juce::Image& image)
{
    std::vector<juce::Range<int>> tabs;
    int start = -1;
    for (int x = 0; x <= image.getWidth(); ++x)
    {
        const bool isLime = x < image.getWidth() &&
                            editortest::sameRgb(image.getPixelAt(x, 3), ui::lime, 12) &&
                            image.getPixelAt(x, 3).getAlpha() > 200;
        if (isLime && start < 0) start = x;
        if (!isLime && start >= 0)
        {
            if (x - start >= 15) tabs.push_back({start, x});
            start = -1;
        }
    }
    return tabs;
}

/** The tab of the two that lies over column col's left edge (the "now" tab), and the other. */
inline std::pair<juce::Range<int>, juce::Range<int>> nowAndOther(const std::vector<juce::Range<int>>& tabs,
                                                                 int col)
{
    const bool first = tabs[0].contains(ui::columnX(col));
    return {first ? tabs[0] : tabs[1], first ? tabs[1] : tabs[0]};
}

/** The pixels of text on a tab: those inside it, under the frame's top line, that are not lime. */
inline int textIn(const juce::Image& image, juce::Range<int> tab)
{
    return editortest::countPixels(image,
                                   [](juce::Colour c) { return !editortest::sameRgb(c, ui::lime, 40); },
                                   {tab.getStart() + 1, 4, tab.getLength() - 2, 16});
}

/** The tag of a row widget w wide with no "now" tab showing: one lime tab at the right end
    of the top edge with text on it. Returns the tab. */
inline juce::Range<int> tagTab(const juce::Image& image, int w)
{
    const auto tabs = limeTabs(image);
    EXPECT_EQ(tabs.size(), 1u) << "one tab on the top edge";
    if (tabs.empty()) return {};
    EXPECT_GE(tabs.back().getEnd(), w - 3) << "at the right end";
    EXPECT_GT(textIn(image, tabs.back()), 20) << "with the tag written on it";
    return tabs.back();
}

/** The tag of a row widget's picture while nothing plays, and the pixels of its text. */
struct IdleTag
{
    juce::Range<int> tab;
    int ink = 0;
};

inline IdleTag idleTag(const juce::Image& idle)
{
    const auto tabs = limeTabs(idle);
    EXPECT_EQ(tabs.size(), 1u) << "the tag alone";
    if (tabs.empty()) return {};
    return {tabs[0], textIn(idle, tabs[0])};
}

/** With column col playing: the "now" tab over that column and the tag apart from it, the tag
    as long as when idle and carrying all its text (tagInk text pixels). */
inline void expectNowTabApartFromTag(const juce::Image& image, int col, const IdleTag& idle)
{
    const auto tag = idle.tab;
    const int tagInk = idle.ink;
    const auto tabs = limeTabs(image);
    ASSERT_EQ(tabs.size(), 2u) << "the now tab and the tag, apart";
    const auto [now, other] = nowAndOther(tabs, col);
    EXPECT_TRUE(now.contains(ui::columnX(col))) << "the now tab on its frame";
    EXPECT_NEAR(other.getLength(), tag.getLength(), 1) << "the tag whole";
    EXPECT_NEAR(textIn(image, other), tagInk, tagInk / 20) << "and all its text";
}

/** The picture after the repaints the watch saw, painted over the one before, as a window
    redraws only what it was asked to. */
inline juce::Image repaintedOver(const juce::Image& before, juce::Component& widget,
                                 const RepaintWatch& watch)
{
    auto after = before.createCopy();
    juce::RectangleList<int> areas;
    if (watch.wholeRequests() > 0) areas.add(widget.getLocalBounds());
    for (const auto& a : watch.areas())
        areas.add(a);

    juce::Graphics g(after);
    if (g.reduceClipRegion(areas))
    {
        g.fillAll(ui::bg);
        widget.paintEntireComponent(g, false);
    }
    return after;
}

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
} // namespace widgettest
