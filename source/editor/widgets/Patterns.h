#pragma once

#include "editor/access/Accessible.h"
#include "editor/widgets/Rows.h"
#include "patterns/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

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
    it or copy it onto another. Drawn large enough to read on the smallest window. From the
    keyboard the slots are one list: the arrows move in it, Enter or Space chooses, Shift+F10
    opens the slot's menu. */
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
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** A slot's state as a screen reader says it: "current", "queued for the next bar", "saved",
        "empty". */
    juce::String slotStateText(int slot) const;
    /** Opens a slot's menu. */
    void openSlotMenu(int slot);
    /** Chooses a slot as a click does: one undo step. */
    void chooseSlot(int slot);
    /** Moves the keyboard to a slot. */
    void focusSlot(int slot);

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
    Group slotList{"pattern slots", juce::AccessibilityRole::list};
    std::array<std::unique_ptr<Element>, kPatternSlots> slotElements;
    std::unique_ptr<Element> chainElement;
    std::unique_ptr<Element> barsElement;

private:
    /** Reads a chosen file into the bank: a bank only once the user agrees to what it replaces. */
    void importFrom(int slot, const juce::File& file);
    void hover(PatternHit hit);
    void paintSlot(juce::Graphics& g, int slot);
    void paintChain(juce::Graphics& g);
    void toggleChain();
    void openBarsMenu();
    void rove(int slot);
    bool slotKey(int slot, const juce::KeyPress& key);
    int activeSlot = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Patterns)
};
} // namespace ui
