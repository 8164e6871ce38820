#include "patterns/PatternFiles.h"

const char* const PatternFiles::kSuffix = ".talvane.xml";

PatternFiles::PatternFiles(PatternBank& patternBank, const Parameters& parameters)
    : bank(patternBank)
    , params(parameters)
{
}

juce::String PatternFiles::exportText(int slot) const
{
    if (slot < 0)
    {
        const auto all = bank.contents();
        return PatternFile::writeBank(params, all.slots, all.current);
    }
    const auto pattern = bank.patternIn(slot);
    return pattern.has_value() ? PatternFile::writePattern(params, *pattern) : juce::String();
}

PatternFiles::Result PatternFiles::write(const juce::String& text, const juce::File& file)
{
    if (file.replaceWithText(text)) return {true, "SAVED TO " + file.getFileName().toUpperCase()};
    return {false, "COULD NOT WRITE " + file.getFullPathName().toUpperCase()};
}

PatternFile::Contents PatternFiles::read(const juce::File& file) const
{
    PatternFile::Contents c;
    if (!file.existsAsFile())
    {
        c.problem = "FILE NOT FOUND";
        return c;
    }
    if (file.getSize() > kMaxBytes)
    {
        c.problem = "TOO LARGE FOR A PATTERN FILE";
        return c;
    }
    return PatternFile::read(params, file.loadFileAsString());
}

PatternFiles::Result PatternFiles::import(int slot, const juce::File& file)
{
    const auto contents = read(file);
    const auto name = file.getFileName().toUpperCase();
    if (contents.problem.isNotEmpty()) return {false, name + " NOT LOADED: " + contents.problem};
    if (contents.isBank)
    {
        bank.replaceAll(contents.slots, contents.current);
        return {true, "PATTERNS LOADED FROM " + name};
    }
    bank.store(slot, contents.pattern);
    return {true, "PATTERN " + juce::String(slot + 1) + " LOADED FROM " + name};
}
