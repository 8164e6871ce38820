#pragma once

#include "editor/look/PaintCache.h"
#include "editor/widgets/RowColumns.h"
#include "editor/widgets/Rows.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <set>

class TalvaneSeqProcessor;

namespace ui
{
/** The trigger row's pads: one square per step of the shown page. A press cycles a pad and
    paints that state onto every pad the drag crosses; a right-click sets the pad's groove (its
    chance and its hits), which the pad shows. From the keyboard the arrows move between pads,
    Enter or Space cycles one, Up and Down step its state, Delete turns it off and Shift+F10 opens
    its groove, each key one gesture. */
class Pads : public juce::Component, public juce::SettableTooltipClient, public Live
{
public:
    Pads(TalvaneSeqProcessor& proc, View* view);
    ~Pads() override;

    void update() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The column (0 to 15) whose pad a point hits, or -1 for none. */
    static int padAt(juce::Point<float> p);

    /** Pad n's (1 to 64) groove menu: its chance, then its hits, the current ones ticked. */
    juce::PopupMenu grooveMenu(int n) const;
    /** What the groove menu's result does to pad n: one gesture; 0 (dismissed) nothing. */
    void applyGrooveMenu(int n, int result);
    /** Opens a menu and hands its result on; by default at the mouse, once it answers. */
    std::function<void(juce::PopupMenu, std::function<void(int)>)> openMenu;

    TalvaneSeqProcessor& proc;
    View* view;
    int paintState = -1;
    std::set<int> touched;
    RowShown shown;
    RowColumns columns; // the pads in view, to the keyboard and screen readers

    /** The row's tag on the frame's top edge. */
    juce::String tag() const;

private:
    juce::AudioParameterChoice& padParam(int n) const;
    juce::AudioParameterChoice& grooveParam(int n) const;
    /** Sets pad n (1-based) to a state as one edit: one gesture, one undo step. */
    void edit(int n, int state);
    /** A pad as it shows: its state, then its chance and hits when it has them. */
    juce::String shownPad(int n) const;
    void openGrooveMenu(int n);
    AccessibleDescription describeColumn(int column);
    bool padKey(int index, const juce::KeyPress& key);
    int shownPage() const;
    /** Ends the gestures of every touched pad, in ascending order. */
    void endGestures();
    /** Everything the pads are drawn from but where the host plays. */
    std::uint64_t contentKey() const;
    /** The whole widget, with column (-1: none) drawn as playing. */
    void paintRow(juce::Graphics& g, int column) const;

    PaintCache idle; // the pads with nothing playing, at the last pixel scale

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Pads)
};
} // namespace ui
