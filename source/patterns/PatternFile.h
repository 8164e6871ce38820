#pragma once

#include "patterns/Pattern.h"
#include "processor/Parameters.h"

/** Patterns as files people can read and keep in version control: XML with a format version,
    a row to an element, values as the face shows them (choices by their names, steps 0 to 127
    or "off"). One pattern, or the whole bank. Text in, text out: `PatternFiles` reads and
    writes the files themselves. */
class PatternFile
{
public:
    /** The format this build writes; files of a newer major version are not read. Format 1
        wrote each step as its parameter's value, 1 above the face's number (0 was off); 2.1
        added the groove (each row's chance, condition and swing, the pads' chances and
        ratchets, the pattern's seed), which a 2.0 file plays without. */
    static constexpr int kMajor = 2;
    static constexpr int kMinor = 1;

    static juce::String writePattern(const Parameters& parameters, const Pattern& pattern);
    /** Every filled slot, and which is current. */
    static juce::String writeBank(const Parameters& parameters, const PatternSlots& slots, int current);

    /** What a file held: one pattern, or a bank; or why it cannot be read. */
    struct Contents
    {
        juce::String problem; // empty when read
        bool isBank = false;
        Pattern pattern;    // one pattern
        PatternSlots slots; // a bank
        int current = 0;

        /** The filled slots of a bank. */
        int patternCount() const;
    };

    /** Reads a file's text. Comments and whitespace are fine; elements and attributes it does
        not know (a newer minor version's) are skipped; what a file does not give keeps a new
        instance's value. A value that is not one, and a slot given twice, are refused, saying
        where. */
    static Contents read(const Parameters& parameters, const juce::String& text);
};
