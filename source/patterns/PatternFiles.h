#pragma once

#include "patterns/PatternBank.h"
#include "patterns/PatternFile.h"
#include "processor/InstanceSettings.h"

#include <juce_core/juce_core.h>

/** Pattern files on disk, as the slot menu's export and import use them: the bank's patterns
    written out, files read into it, and what the status line says of each. */
class PatternFiles
{
public:
    /** The suffix pattern files carry. */
    static const char* const kSuffix;
    /** Larger files are not pattern files. */
    static constexpr juce::int64 kMaxBytes = 1 << 20;

    PatternFiles(PatternBank& bank, const Parameters& parameters, InstanceSettings& settings);

    /** Where the file dialogs open: the folder last used (kept with the per-user settings), or
        the home folder. */
    juce::File folder() const { return settings.patternFolder(); }

    /** What an export or import did, for the status line. */
    struct Result
    {
        bool done = false;
        juce::String notice;
    };

    /** A slot's pattern (or, slot -1, the bank's) as a file's text; empty for an empty slot.
        Taken when asked, so what is written is what the user saw then. */
    juce::String exportText(int slot) const;
    /** Writes text taken by exportText() to a file, adding the suffix to a name typed without
        one so that the import's list shows the file. */
    Result write(const juce::String& text, const juce::File& file);
    /** The file a name typed for an export is written to. */
    static juce::File withSuffix(const juce::File& file);

    /** Reads a file's patterns without putting them anywhere; its folder is the one last used. */
    PatternFile::Contents read(const juce::File& file);
    /** Reads a file: one pattern goes into `slot`, a bank replaces the bank. A file that cannot
        be read changes nothing. */
    Result import(int slot, const juce::File& file);
    /** Puts what a file held into the bank, as import() does once the file is read. */
    Result import(int slot, const PatternFile::Contents& contents, const juce::String& fileName);

    /** What importing a bank would take away: the slots filled now, the current one included. */
    int filledSlots() const;

private:
    PatternBank& bank;
    const Parameters& params;
    InstanceSettings& settings;
};
