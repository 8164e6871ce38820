#pragma once

#include "patterns/PatternBank.h"
#include "patterns/PatternFile.h"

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

    PatternFiles(PatternBank& bank, const Parameters& parameters);

    /** What an export or import did, for the status line. */
    struct Result
    {
        bool done = false;
        juce::String notice;
    };

    /** A slot's pattern (or, slot -1, the bank's) as a file's text; empty for an empty slot.
        Taken when asked, so what is written is what the user saw then. */
    juce::String exportText(int slot) const;
    /** Writes text taken by exportText() to a file. */
    static Result write(const juce::String& text, const juce::File& file);

    /** Reads a file's patterns without putting them anywhere. */
    PatternFile::Contents read(const juce::File& file) const;
    /** Reads a file: one pattern goes into `slot`, a bank replaces the bank. A file that cannot
        be read changes nothing. */
    Result import(int slot, const juce::File& file);

private:
    PatternBank& bank;
    const Parameters& params;
};
