#pragma once

// What the face's buttons do to the rows: copy, paste, random and clear. Each changed parameter
// is one host gesture of its own, so the host records the action as a hand on the controls
// would make it; parameters already at their value send nothing.

#include <juce_core/juce_core.h>

class TalvaneSeqProcessor;

namespace ui
{
/** Copies the selected row into the processor's clipboard and says so. */
void copyRow(TalvaneSeqProcessor& proc);

/** Pastes the clipboard into the selected row; refuses, with a notice, when nothing was copied
    or the clipboard holds the other kind of row. */
void pasteRow(TalvaneSeqProcessor& proc);

/** New steps (or pads) for all 64 of the selected row, drawn from random. */
void randomiseRow(TalvaneSeqProcessor& proc, juce::Random& random);

/** Switches every step or pad of the row off and its euclid hits to 0. */
void clearRow(TalvaneSeqProcessor& proc, int row);

/** The status line's message for the next 4 s. */
void postNotice(TalvaneSeqProcessor& proc, const juce::String& text);
} // namespace ui
