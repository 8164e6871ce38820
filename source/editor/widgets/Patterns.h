#pragma once

#include "editor/widgets/Rows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class History;
class PatternBank;
class PatternFiles;

namespace ui
{
/** What a point of the pattern area lies on. */
enum class PatternPart
{
    none,
    slot,
    chainSwitch,
    chainBars,
};

struct PatternHit
{
    PatternPart part = PatternPart::none;
    int slot = -1; // 0 to 15 on a slot, else -1

    bool operator==(const PatternHit& other) const { return part == other.part && slot == other.slot; }
    bool operator!=(const PatternHit& other) const { return !(*this == other); }
};

/** The instance's sixteen pattern slots in two lines of eight, and the chain beside them: its
    switch over the bars each slot plays. A click chooses a slot; a right-click offers to clear
    it or copy it onto another. Drawn large enough to read on the smallest window. */
class Patterns : public juce::Component, public juce::TooltipClient, public Live
{
public:
    Patterns(PatternBank& bank, PatternFiles& files, History& history);
    ~Patterns() override;

    void update() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    juce::String getTooltip() override;

    /** Where slot (0 to 15) shows, and the chain's two parts, in the area's own coordinates. */
    static juce::Rectangle<float> slotBox(int slot);
    static juce::Rectangle<float> chainSwitchBox();
    static juce::Rectangle<float> chainBarsBox();
    static PatternHit hitAt(juce::Point<float> p);

    /** What the mouse over a point is told. */
    static juce::String tooltipAt(juce::Point<float> p);

    /** A slot's right-click menu: clear, copy onto each other slot, a factory pattern, and
        pattern files (this pattern or all sixteen out, a file in). */
    juce::PopupMenu slotMenu(int slot) const;
    /** What the slot menu's result does: 0 (dismissed) nothing. */
    void applySlotMenu(int slot, int result);

    /** The bars each slot plays in the chain, the current one ticked. */
    juce::PopupMenu barsMenu() const;
    void applyBarsMenu(int result);

    /** Opens a menu and hands its result on; by default beside the area, once it answers. */
    std::function<void(juce::PopupMenu, std::function<void(int)>)> openMenu;
    /** Asks for a file to write (true) or read, under a title, and hands it on once chosen; no
        file when the user cancels. By default the system's file chooser, in the folder last used. */
    std::function<void(bool forWriting, const juce::String& title, const juce::String& suggestedName,
                       std::function<void(const juce::File&)>)>
        chooseFile;
    /** Asks the user to go ahead (true) or not with what the text says; the face asks over
        itself. By default the answer is no. */
    std::function<void(const juce::String& title, const juce::String& text, std::function<void(bool)>)>
        confirm;
    /** Shows a notice on the status line. */
    std::function<void(const juce::String&)> onNotice;

    PatternBank& bank;
    PatternFiles& files;
    History& history;                           // each change to the bank is one step
    std::unique_ptr<juce::FileChooser> chooser; // alive while the system's chooser is open
    std::uint64_t shown = 0;
    PatternHit hovered; // washed faintly, as the face's buttons are

private:
    /** Reads a chosen file into the bank: a bank only once the user agrees to what it replaces. */
    void importFrom(int slot, const juce::File& file);
    void hover(PatternHit hit);
    void paintSlot(juce::Graphics& g, int slot);
    void paintChain(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Patterns)
};
} // namespace ui
