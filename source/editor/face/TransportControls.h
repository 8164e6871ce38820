#pragma once

#include "editor/widgets/Cell.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TalvaneSeqProcessor;

namespace ui
{
/** The Standalone's transport controls, which only it shows (a host has its own): play or stop,
    the tempo, and where the tempo comes from. They sit on the face, in its top band. */
class TransportControls
{
public:
    explicit TransportControls(TalvaneSeqProcessor& processor);

    /** Puts the controls into the face's group of actions, which lies at `origin` on the face. */
    void addTo(juce::Component& group);
    /** Places them where the face's layout has them, in a group lying at `origin` on the face. */
    void place(juce::Point<int> origin);
    /** Play or stop on the own transport; nothing while it follows MIDI clock. */
    void togglePlay();
    /** Shows what the transport does now. */
    void refresh();

    juce::TextButton play{"play"};
    Cell tempo;
    juce::TextButton clock{"internal"};

private:
    TalvaneSeqProcessor& proc;

    JUCE_DECLARE_NON_COPYABLE(TransportControls)
};
} // namespace ui
