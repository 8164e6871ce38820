#include "patterns/PatternFile.h"

#include "processor/SafeXml.h"

namespace
{
const juce::String kRootTag{"TalvanePatterns"};

/** A pattern parameter's name in a file: its ID without the row's prefix ("l2_glide" is "glide"). */
juce::String keyOf(const juce::RangedAudioParameter& p)
{
    return p.getParameterID().fromFirstOccurrenceOf("_", false, false);
}

/** Steps and pads are one attribute each, "steps" and "pads": their IDs end in s1..s64, p1..p64. */
bool isStep(const juce::String& key)
{
    return (key.startsWithChar('s') || key.startsWithChar('p')) && key.length() > 1 &&
           key.substring(1).containsOnly("0123456789");
}

juce::String textOf(const juce::RangedAudioParameter& p, int value)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&p))
        return choice->choices[juce::jlimit(0, choice->choices.size() - 1, value)];
    return juce::String(value);
}

/** A value as the file writes it: a choice's name (or its number), else a whole number in range. */
std::optional<int> valueOf(const juce::RangedAudioParameter& p, const juce::String& text)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&p))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase(text)) return i;
    }
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("-0123456789")) return std::nullopt;
    const auto& range = p.getNormalisableRange();
    const int v = trimmed.getIntValue();
    if (v < juce::roundToInt(range.start) || v > juce::roundToInt(range.end)) return std::nullopt;
    return v;
}

/** The pattern parameters of row r, in pattern order, with their places in the pattern. */
std::vector<std::pair<size_t, juce::RangedAudioParameter*>> rowParameters(const Parameters& parameters,
                                                                          int row)
{
    const auto prefix = row == tvq::kTrigRow ? juce::String("t_") : "l" + juce::String(row + 1) + "_";
    std::vector<std::pair<size_t, juce::RangedAudioParameter*>> found;
    const auto& all = parameters.patternParameters();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->getParameterID().startsWith(prefix)) found.push_back({i, all[i]});
    return found;
}

juce::XmlElement* addPattern(juce::XmlElement& root, const Parameters& parameters,
                             const PatternBank::Pattern& pattern)
{
    auto* element = root.createNewChildElement("Pattern");
    for (int row = 0; row < tvq::kRows; ++row)
    {
        auto* rowElement = element->createNewChildElement(row == tvq::kTrigRow ? "Trigger" : "Lane");
        if (row != tvq::kTrigRow) rowElement->setAttribute("number", row + 1);
        juce::String steps;
        for (const auto& [index, p] : rowParameters(parameters, row))
        {
            const auto key = keyOf(*p);
            const auto text = textOf(*p, pattern[index]);
            if (isStep(key))
                steps << (steps.isEmpty() ? "" : " ") << text;
            else
                rowElement->setAttribute(key, text);
        }
        rowElement->setAttribute(row == tvq::kTrigRow ? "pads" : "steps", steps);
    }
    return element;
}

/** Reads one Pattern element onto a new instance's pattern; false with `problem` set if a value
    it gives cannot be read. */
bool readPattern(const Parameters& parameters, const juce::XmlElement& element, PatternBank::Pattern& pattern,
                 juce::String& problem)
{
    pattern = parameters.defaultPattern();

    for (const auto* rowElement : element.getChildIterator())
    {
        int row = -1;
        if (rowElement->hasTagName("Trigger"))
            row = tvq::kTrigRow;
        else if (rowElement->hasTagName("Lane"))
            row = rowElement->getIntAttribute("number") - 1;
        if (row < 0 || row >= tvq::kRows || (row == tvq::kTrigRow) != rowElement->hasTagName("Trigger"))
            continue; // an element of a newer version, or a lane this build does not have

        const auto params = rowParameters(parameters, row);
        const auto steps =
            splitWords(rowElement->getStringAttribute(row == tvq::kTrigRow ? "pads" : "steps"));
        int step = 0;
        for (const auto& [index, p] : params)
        {
            const auto key = keyOf(*p);
            const bool isStepValue = isStep(key);
            if (isStepValue && step >= steps.size()) continue;
            if (!isStepValue && !rowElement->hasAttribute(key)) continue;
            const auto text = isStepValue ? steps[step++] : rowElement->getStringAttribute(key);
            const auto value = valueOf(*p, text);
            if (!value.has_value())
            {
                problem = "\"" + text + "\" IS NO VALUE FOR " + p->getName(100).toUpperCase();
                return false;
            }
            pattern[index] = *value;
        }
    }
    return true;
}
} // namespace

juce::String PatternFile::writePattern(const Parameters& parameters, const PatternBank::Pattern& pattern)
{
    juce::XmlElement root(kRootTag);
    root.setAttribute("format", juce::String(kMajor) + "." + juce::String(kMinor));
    addPattern(root, parameters, pattern);
    return root.toString();
}

juce::String PatternFile::writeBank(const Parameters& parameters, const PatternBank& bank)
{
    juce::XmlElement root(kRootTag);
    root.setAttribute("format", juce::String(kMajor) + "." + juce::String(kMinor));
    root.setAttribute("current", bank.currentSlot() + 1);
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        if (const auto pattern = bank.patternIn(slot))
            addPattern(root, parameters, *pattern)->setAttribute("slot", slot + 1);
    return root.toString();
}

PatternFile::Contents PatternFile::read(const Parameters& parameters, const juce::File& file)
{
    Contents c;
    if (!file.existsAsFile() || file.getSize() > kMaxBytes)
    {
        c.problem = file.existsAsFile() ? "TOO LARGE FOR A PATTERN FILE" : "FILE NOT FOUND";
        return c;
    }
    return read(parameters, file.loadFileAsString());
}

PatternFile::Contents PatternFile::read(const Parameters& parameters, const juce::String& text)
{
    Contents c;
    const auto root = parseMarkup(text);
    if (root == nullptr)
    {
        c.problem = "DAMAGED OR CUT SHORT: NOT A READABLE PATTERN FILE";
        return c;
    }
    if (!root->hasTagName(kRootTag) || !root->hasAttribute("format"))
    {
        c.problem = "NOT A TALVANE SEQ PATTERN FILE";
        return c;
    }
    const auto format = root->getStringAttribute("format");
    if (format.upToFirstOccurrenceOf(".", false, false).getIntValue() > kMajor)
    {
        c.problem = "MADE BY A NEWER TALVANE SEQ (FORMAT " + format + "): UPDATE TO READ IT";
        return c;
    }

    std::vector<const juce::XmlElement*> patterns;
    for (const auto* element : root->getChildWithTagNameIterator("Pattern"))
        patterns.push_back(element);
    if (patterns.empty())
    {
        c.problem = "NO PATTERN IN THE FILE";
        return c;
    }

    c.isBank = root->hasAttribute("current") || patterns.front()->hasAttribute("slot");
    if (!c.isBank)
    {
        readPattern(parameters, *patterns.front(), c.pattern, c.problem);
        return c;
    }
    const int current = root->getIntAttribute("current", 1) - 1;
    c.current = current >= 0 && current < PatternBank::kSlots ? current : 0;
    for (const auto* element : patterns)
    {
        const int slot = element->getIntAttribute("slot", 0) - 1;
        if (slot < 0 || slot >= PatternBank::kSlots)
        {
            c.problem = "A PATTERN FOR SLOT " + element->getStringAttribute("slot") + ": THERE ARE 16";
            return c;
        }
        PatternBank::Pattern pattern;
        if (!readPattern(parameters, *element, pattern, c.problem)) return c;
        c.slots[static_cast<size_t>(slot)] = std::move(pattern);
    }
    return c;
}
