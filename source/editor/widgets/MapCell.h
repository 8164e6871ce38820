#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/look/PaintCache.h"
#include "editor/widgets/Rows.h"
#include "editor/widgets/ValueField.h"

#include <cstdint>

class TalvaneSeqProcessor;

namespace ui
{
/** One control's base value: its names, the value in large figures with arrows, and a tag
    naming the lanes that play it. A press on the tag (or Shift+F10) opens the menu that puts a
    lane on it. The keys step the value as a cell's do; a double-click, Enter or a digit types
    one. */
class MapCell : public juce::Component, public juce::SettableTooltipClient, public Live
{
public:
    MapCell(TalvaneSeqProcessor& proc, int control);
    ~MapCell() override;

    /** The lanes that are on and play this control, joined with "+" ("1+3"); empty for none. */
    juce::String lanesTag() const;

    /** Which lane to put on this control; item ID = lane number. */
    juce::PopupMenu menu() const;

    /** What a menu result does: the lane plays the control, is switched on and is selected. */
    static void apply(TalvaneSeqProcessor& proc, int control, int result);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void update() override;

    /** Opens the lane menu beside the cell. */
    void openMenu();
    /** Opens the field to type a value into. */
    void startTyping(const juce::String& start);
    bool typing() const { return field.isOpen(); }
    /** Where the cell says that a typed value was out of range or no value. */
    std::function<void(const juce::String&)> onNotice;

    TalvaneSeqProcessor& proc;
    int control;
    int dragFrom = 0;
    bool dragging = false;
    float wheelRest = 0.0f;
    std::uint64_t shown = 0;

private:
    juce::AudioParameterInt& baseValue() const;
    int current() const;
    void setAsOneGesture(int v);
    /** Ends a running drag and its gesture. */
    void endDrag();
    /** Everything the cell is drawn from. */
    std::uint64_t contentKey() const;
    void paintContent(juce::Graphics& g) const;

    PaintCache picture;
    ValueField field; // open while a value is typed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MapCell)
};
} // namespace ui
