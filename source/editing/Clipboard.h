#pragma once

#include "engine/Controls.h"

#include <juce_data_structures/juce_data_structures.h>

/** The editor's copy and paste: one row's values. Lives with the instance so it survives the
    editor, and is not saved with the project. Message thread only. */
class Clipboard
{
public:
    void hold(const juce::ValueTree& values, int fromRow)
    {
        contents = values;
        fromTrigger = fromRow == tvq::kTrigRow;
    }

    /** Whether what it holds pastes into this row: a lane's into a lane, the trigger row's into it. */
    bool fits(int row) const { return contents.isValid() && fromTrigger == (row == tvq::kTrigRow); }
    bool empty() const { return !contents.isValid(); }
    const juce::ValueTree& values() const { return contents; }

private:
    juce::ValueTree contents;
    bool fromTrigger = false;
};
