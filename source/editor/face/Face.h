#pragma once

#include "editor/access/Accessible.h"
#include "editor/face/Masthead.h"
#include "editor/face/SettingsPage.h"
#include "editor/face/TransportControls.h"
#include "editor/look/PaintCache.h"
#include "editor/widgets/Cell.h"
#include "editor/widgets/Drop.h"
#include "editor/widgets/Pads.h"
#include "editor/widgets/Pages.h"
#include "editor/widgets/Patterns.h"
#include "editor/widgets/Question.h"
#include "editor/widgets/Rows.h"
#include "editor/widgets/Steps.h"
#include "editor/widgets/Title.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TalvaneSeqProcessor;

namespace ui
{
/** Cuts the text one character at a time, ending it in "...", until it fits maxWidth in the
    font; a text under 5 characters stays as it is. */
juce::String shortenToWidth(juce::String text, const juce::Font& font, float maxWidth);

/** The editor's one page, 1600 x 1290 design units scaled as a whole by the editor: the title
    and action buttons, the base values, the pattern slots, four lanes, the trigger row and the
    status line, with the masthead band down the left edge and the settings page over the rest
    when shown. Its controls are grouped as they show (the actions, the base values, each row,
    the slots), reached by Tab in that order and drawn with a focus ring while the keyboard is on
    them; a click anywhere gives the keyboard back to the face itself. */
class Face : public juce::Component, private juce::FocusChangeListener
{
public:
    explicit Face(TalvaneSeqProcessor& proc);
    ~Face() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    /** Brings the page up to date; the editor calls it about 30 times a second with the
        millisecond counter. */
    void refresh(double nowMs);

    /** A live notice, else the port warning, else what goes where. */
    juce::String statusText() const;
    /** Whether the status line shows the standing warning (no notice over it). */
    bool showsWarning() const;

    /** The space bar starts and stops the Standalone's transport; the command key with Z undoes,
        with Shift too redoes. Other keys go on to the host. */
    bool keyPressed(const juce::KeyPress& key) override;
    void visibilityChanged() override;
    void mouseDown(const juce::MouseEvent& e) override;

    /** The control the keyboard is on, when it is one of the face's (not the face itself). */
    juce::Component* focusedControl() const;
    /** Where the focus ring goes round it, on the face. */
    juce::Rectangle<int> focusRingArea() const;

    /** Play or stop on the Standalone's own transport; nothing while it follows MIDI clock. */
    void togglePlay();

    /** One row's widgets; the trigger row has pads instead of step bars. */
    struct LaneUI
    {
        std::unique_ptr<juce::TextButton> pill;
        std::unique_ptr<juce::TextButton> onButton;
        std::unique_ptr<juce::TextButton> clearButton;
        std::unique_ptr<juce::ButtonParameterAttachment> onLink;
        std::unique_ptr<Title> title;
        std::unique_ptr<Drop> dropA;
        std::unique_ptr<Drop> dropB;
        std::unique_ptr<Drop> conditionDrop; // on which passes the row plays
        std::unique_ptr<Group> group;        // what the row's controls read as
        std::unique_ptr<Drop> lengthDrop;
        std::unique_ptr<Pages> pages;
        std::unique_ptr<Steps> steps;
        juce::OwnedArray<Cell> cells;
    };

    std::function<void()> onFit;
    TalvaneSeqProcessor& proc;
    juce::Image banner, balls, mark;
    int frameCount = 107;
    int frameWidth = 202;
    int frameHeight = 212;
    int frameColumns = 11;
    int frame = 0;
    double nextFrameAt = 0.0;
    juce::TextButton undoButton{"undo"};
    juce::TextButton redoButton{"redo"};
    juce::TextButton copyButton{"copy"};
    juce::TextButton pasteButton{"paste"};
    juce::TextButton randomButton{"random"};
    juce::TextButton sendBaseButton{"send base"};
    juce::TextButton autoSendButton{"auto-send"};
    juce::TextButton settingsButton{"settings"};
    juce::TextButton fitButton{"fit"};
    std::unique_ptr<juce::ButtonParameterAttachment> autoSendLink;
    juce::OwnedArray<juce::Component> strip;
    std::array<LaneUI, 5> rows;
    std::unique_ptr<Pads> pads;
    std::unique_ptr<Patterns> patterns;
    /** The question asked over the face, while it waits for its answer. */
    std::unique_ptr<Question> question;
    Group actions{"actions"};
    Group baseValues{"base values"};
    Element statusLine;
    /** Asks over the whole face; `answered` gets the index of the answer chosen. A new question
        replaces one still waiting, which then counts as answered by its last answer. */
    void ask(const juce::String& title, const juce::String& text, const juce::StringArray& answers,
             std::function<void(int)> answered);
    std::array<View, 5> views;
    bool wasPlaying = false;
    std::vector<Live*> live;
    SettingsPage settingsPage;
    std::unique_ptr<TransportControls> transport; // the Standalone's; null in a host
    std::uint64_t fingerprint = 0;
    std::uint64_t statusFingerprint = 0; // what the status line and the output square show
    juce::String noticeAnnounced;        // the notice a screen reader was last told of
    bool keyboardTaken = false;          // the Standalone's face took the keyboard once shown
    juce::Rectangle<int> ringShown;      // where the focus ring was last drawn

private:
    void globalFocusChanged(juce::Component* focused) override;
    void paintFocusRing(juce::Graphics& g) const;
    /** Shows or hides what the settings page covers. */
    void showCovered(bool shown);
    void setFocusOrder();
    void buildTopButtons();
    void buildStrip();
    void buildRow(int row);
    void buildCells(int row);
    void buildTransport();
    void buildPatterns();
    void showSettings();
    int lanesOn() const;
    std::uint64_t pageFingerprint() const;
    std::uint64_t statusLineFingerprint() const;
    /** A part of the page drawn by draw (in page coordinates) over the background and copied into
        box where the pixel scale is whole; false (nothing drawn) elsewhere. */
    static bool copyPart(juce::Graphics& g, PaintCache& copy, juce::Rectangle<int> box, std::uint64_t key,
                         const std::function<void(juce::Graphics&)>& draw);
    void paintBadge(juce::Graphics& g) const;
    void paintMark(juce::Graphics& g) const;
    /** Where the mark stands, as wide as its picture at the mark's height. */
    juce::Rectangle<int> markBox() const;
    /** The band's still parts alone, from a transparent image made at the current pixel scale. */
    void drawBandImage(juce::Graphics& g);
    MastheadArt art() const;

    // The page's still parts kept where the pixel scale is whole: the band, the ball's frame on it,
    // the badge and the mark.
    PaintCache bandCopy;
    PaintCache ballCopy;
    PaintCache badgeCopy;
    PaintCache markCopy;
    // Elsewhere the band's still parts are drawn once per pixel scale: their sideways text and the
    // scaled banner are the dearest part of a full paint.
    juce::Image bandImage;
    float bandScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Face)
};
} // namespace ui
