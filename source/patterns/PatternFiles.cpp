/*
 * Moves patterns between the bank and files on disk, giving each write or import a notice with its
 * outcome. Export takes two steps: exportText() turns a slot or the whole bank into text, and
 * write() puts that text in a file. Import runs through read(), which leaves the bank alone, and
 * then import(), which stores the contents only if they carry no problem.
 */
#include "patterns/PatternFiles.h"

const char* const PatternFiles::kSuffix = ".talvane.xml";

PatternFiles::PatternFiles(PatternBank& patternBank, const Parameters& parameters, InstanceSettings& instance)
    : bank(patternBank)
    , params(parameters)
    , settings(instance)
{
}

juce::String PatternFiles::exportText(int slot) const
{
    if (slot < 0)
    {
        // One reading supplies both the slots and the current index, so the two belong together.
        const auto all = bank.contents();
        return PatternFile::writeBank(params, all.slots, all.current);
    }
    const auto pattern = bank.patternIn(slot);
    return pattern.has_value() ? PatternFile::writePattern(params, *pattern) : juce::String();
}

juce::File PatternFiles::withSuffix(const juce::File& file)
{
    // A name that already says XML is the user's to keep.
    if (file.getFileName().endsWithIgnoreCase(".xml")) return file;
    // Appended, not swapped for an extension: "bass.v2" becomes "bass.v2.talvane.xml".
    return file.getSiblingFile(file.getFileName() + kSuffix);
}

PatternFiles::Result PatternFiles::write(const juce::String& text, const juce::File& file)
{
    const auto target = withSuffix(file);
    settings.rememberPatternFolder(target.getParentDirectory());
    if (target.replaceWithText(text)) return {true, "SAVED TO " + target.getFileName().toUpperCase()};
    return {false, "COULD NOT WRITE " + target.getFullPathName().toUpperCase()};
}

PatternFile::Contents PatternFiles::read(const juce::File& file)
{
    // Remembered before the checks, so a file that is then refused still moves the dialogs'
    // folder.
    settings.rememberPatternFolder(file.getParentDirectory());
    PatternFile::Contents c;
    if (!file.existsAsFile())
    {
        c.problem = "FILE NOT FOUND";
        return c;
    }
    // Checked before loading, so an oversized file is never read into memory; exactly 1048576
    // bytes still passes.
    if (file.getSize() > kMaxBytes)
    {
        c.problem = "TOO LARGE FOR A PATTERN FILE";
        return c;
    }
    return PatternFile::read(params, file.loadFileAsString());
}

int PatternFiles::filledSlots() const
{
    int n = 0;
    for (int slot = 0; slot < kPatternSlots; ++slot)
        n += bank.slotState(slot) != SlotState::empty ? 1 : 0;
    return n;
}

PatternFiles::Result PatternFiles::import(int slot, const juce::File& file)
{
    return import(slot, read(file), file.getFileName());
}

PatternFiles::Result PatternFiles::import(int slot, const PatternFile::Contents& contents,
                                          const juce::String& fileName)
{
    const auto name = fileName.toUpperCase();
    if (contents.problem.isNotEmpty()) return {false, name + " NOT LOADED: " + contents.problem};
    if (contents.isBank)
    {
        // A bank brings its own current slot, so `slot` plays no part here.
        bank.replaceAll(contents.slots, contents.current);
        return {true, juce::String(contents.patternCount()) + " PATTERNS LOADED FROM " + name +
                          " INTO THE 16 SLOTS"};
    }
    bank.store(slot, contents.pattern);
    return {true, "PATTERN " + juce::String(slot + 1) + " LOADED FROM " + name};
}
