#pragma once

#include "editor/EditorSizing.h"
#include "editor/face/Face.h"
#include "editor/look/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TalvaneSeqProcessor;

/** The plug-in's window: the face drawn at its design size and scaled as a whole to the
    window's width, resizable at a fixed aspect ratio, with a fill-the-screen toggle. */
class TalvaneSeqEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TalvaneSeqEditor(TalvaneSeqProcessor& owner);
    ~TalvaneSeqEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** One refresh of the face; public so a test can run one without waiting for the timer. */
    void timerCallback() override;
    /** The refresh timer's period in ms; 0 when it is stopped. */
    int refreshPeriodMs() const { return getTimerInterval(); }

    /** The fit button: fills the display that shows most of the window, or goes back, keeping
        the whole window on that display. */
    void toggleFit();
    /** The fit toggle against a given user area. */
    void fitTo(juce::Rectangle<int> userArea);

    TalvaneSeqProcessor& proc;
    ui::Look look;
    ui::Face face;
    juce::TooltipWindow tips;

private:
    /** The window the editor is in, as fit sees it. */
    ui::sizing::FitWindow fitWindow() const;

    // True while the constructor sets the first size: that size is the window's own choice,
    // not one to remember.
    bool sizing = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvaneSeqEditor)
};
