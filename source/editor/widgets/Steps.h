#pragma once

#include "editor/look/PaintCache.h"
#include "editor/widgets/RowColumns.h"
#include "editor/widgets/Rows.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <set>

class TalvaneSeqProcessor;

namespace ui
{
/** One lane's step bars: draws the shown page of 16 steps and edits them with the mouse, each
    touched step inside one host gesture per press, and from the keyboard: the arrows move between
    steps, Up and Down (Shift: ten) and Home and End set the step, Delete turns it off, each key one
    gesture. */
class Steps : public juce::Component, public juce::SettableTooltipClient, public Live
{
public:
    Steps(TalvaneSeqProcessor& proc, int row, View* view);
    ~Steps() override;

    /** Writes v into step number n (1-based), opening its gesture on first touch. */
    void set(int n, int v);

    void update() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The column (0 to 15) under x; a gap belongs to the column on its left. */
    static int columnAt(float x);
    /** The step value (0 off, 1 to 128) for a height in the bar zone. */
    static int valueAt(float y);

    TalvaneSeqProcessor& proc;
    int row;
    View* view;
    juce::Point<float> lastPos;
    std::set<int> touched;
    int fineStep = 0;
    int fineFrom = 0;
    float fineY = 0.0f;
    RowShown shown;
    std::array<int, 64> remembered;
    RowColumns columns; // the steps in view, to the keyboard and screen readers

    /** The row's tag on the frame's top edge. */
    juce::String tag() const;

private:
    juce::AudioParameterInt& stepParam(int n) const;
    int currentStep(int n) const;
    int shownPage() const;
    /** Everything the bars are drawn from but where the host plays. */
    std::uint64_t contentKey() const;
    /** The whole widget, with column (-1: none) drawn as playing. */
    void paintRow(juce::Graphics& g, int column) const;
    /** Ends the gestures of every touched step, in ascending order. */
    void endGestures();
    /** Sets step n (1-based) to v as one edit: one gesture, one undo step. */
    void edit(int n, int v);
    /** A step as the face shows it: "off", or 0 to 127. */
    juce::String stepText(int n) const;
    AccessibleDescription describeColumn(int column);
    bool stepKey(int index, const juce::KeyPress& key);

    PaintCache idle; // the bars with nothing playing, at the last pixel scale

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Steps)
};
} // namespace ui
