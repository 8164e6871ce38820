#pragma once

#include "editor/widgets/Cell.h"
#include "editor/widgets/TitledList.h"
#include "engine/Vocabulary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TalvaneSeqProcessor;

namespace ui
{
/** Where the user connects the plug-in to the Talvane: the output and input ports, the MIDI
    channel, the octave of the trigger notes with a test trigger, the LFO restart, what the
    lanes do when the host stops, the timing offset and the base values' power-up reset. It
    covers the face to the right of the masthead band while shown. */
class SettingsPage : public juce::Component
{
public:
    explicit SettingsPage(TalvaneSeqProcessor& proc);
    ~SettingsPage() override;

    /** Refills both port lists from the devices present and selects the remembered ports. */
    void rescan();

    /** Re-reads the processor's settings into the buttons' lit state and the cells' values. */
    void refreshButtons();

    /** Keeps the open page showing what the processor holds, as a heard octave or a loaded state
        changes it: the buttons and cells, and the lists when the chosen ports changed. Cheap
        when nothing did; the face calls it on every refresh while the page shows. */
    void follow();

    void resized() override;
    void paint(juce::Graphics& g) override;
    /** Escape leaves the page, as done does. */
    bool keyPressed(const juce::KeyPress& key) override;

    /** Called by the done button; the face hides the page. */
    std::function<void()> onDone;
    /** Told whenever the page shows or hides, however that came about. */
    std::function<void(bool shown)> onShownOrHidden;
    void visibilityChanged() override;

    TalvaneSeqProcessor& proc;
    TitledList outList;
    TitledList inList;
    juce::TextButton rescanButton{"rescan"};
    juce::TextButton doneButton{"done"};
    juce::TextButton testButton{"test trigger"};
    juce::TextButton cubaseButton{"c4 = 72 (cubase)"};
    juce::TextButton rolandButton{"c4 = 60 (roland)"};
    juce::TextButton lfoOffButton{"off"};
    juce::TextButton lfoPlayButton{"on play"};
    juce::TextButton lfoBarButton{"every bar"};
    juce::TextButton backToBaseButton{"back to base"};
    juce::TextButton holdButton{"hold"};
    juce::TextButton powerUpButton{"base to power-up"};
    Cell channelCell;
    Cell offsetCell;

private:
    /** Fills both lists from the devices last scanned, selecting the chosen ports. */
    void fillLists();

    juce::StringArray outputsSeen, inputsSeen;
    // The chosen route and ports when the lists were filled.
    tvq::OutputRoute outRouteFilled = tvq::OutputRoute::none;
    juce::String outFilled, inFilled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsPage)
};
} // namespace ui
