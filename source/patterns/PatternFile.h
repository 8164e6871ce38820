#pragma once

#include "patterns/PatternBank.h"
#include "processor/Parameters.h"

#include <array>
#include <optional>

/** Patterns as files people can read and keep in version control: XML with a format version,
    a row to an element, choices by their names. One pattern, or the whole bank. */
class PatternFile
{
public:
    /** The format this build writes; files of a newer major version are not read. */
    static constexpr int kMajor = 1;
    static constexpr int kMinor = 0;
    /** Larger files are not pattern files. */
    static constexpr juce::int64 kMaxBytes = 1 << 20;

    static juce::String writePattern(const Parameters& parameters, const PatternBank::Pattern& pattern);
    static juce::String writeBank(const Parameters& parameters, const PatternBank& bank);

    /** What a file held: one pattern, or a bank; or why it cannot be read. */
    struct Contents
    {
        juce::String problem; // empty when read
        bool isBank = false;
        PatternBank::Pattern pattern;                                                 // one pattern
        std::array<std::optional<PatternBank::Pattern>, PatternBank::kSlots> slots{}; // a bank
        int current = 0;
    };

    /** Reads a file's text. Elements and attributes it does not know (a newer minor version's)
        are skipped; what a file does not give keeps a new instance's value. */
    static Contents read(const Parameters& parameters, const juce::String& text);
    static Contents read(const Parameters& parameters, const juce::File& file);
};
