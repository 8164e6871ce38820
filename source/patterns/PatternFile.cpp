/*
 * Writes patterns as XML text and reads them back, either a single pattern or a bank with numbered
 * slots. Both directions walk a row's parameters through rowParameters() and ask stepListOf()
 * whether a value is an attribute of its own or a word in a list, so a word's place means the same
 * step both ways. Reading lays the file's values over the default pattern and stops at the first
 * one it cannot take, leaving a message in `problem`. The format's major number decides how lane
 * steps are numbered and whether the file is read at all.
 */
#include "patterns/PatternFile.h"

#include "processor/SafeXml.h"

namespace
{
const juce::String kRootTag{"TalvanePatterns"};
const juce::String kOff{"off"};

/** How a format writes a lane's steps. */
enum class StepNumbers
{
    parameterValues, // format 1: the parameter's value, 0 for off and 1 to 128
    asShown,         // since format 2: "off", or 0 to 127 as the face shows them
};

/** A pattern parameter's name in a file: its ID without the row's prefix ("l2_glide" is "glide"). */
juce::String keyOf(const juce::RangedAudioParameter& p)
{
    // An ID without an underscore gives an empty key, which stepListOf() treats as no list.
    return p.getParameterID().fromFirstOccurrenceOf("_", false, false);
}

/** Values a row writes as one list, a word per step, instead of an attribute each: their IDs end
    in s1..s64 (a lane's steps), p1..p64 (the pads) and g1..g64 (each pad's groove). */
enum class StepList
{
    none,
    steps,
    pads,
    padGrooves, // two lists: the pads' chances and their hits
};

StepList stepListOf(const juce::String& key)
{
    // "s12" is a step, while a name such as "start" has letters after its first and stays an
    // attribute. The length test is needed because containsOnly() is true for an empty string, so
    // a lone "s" would pass.
    if (key.length() < 2 || !key.substring(1).containsOnly("0123456789")) return StepList::none;
    switch (key[0])
    {
    case 's':
        return StepList::steps;
    case 'p':
        return StepList::pads;
    case 'g':
        return StepList::padGrooves;
    default:
        return StepList::none;
    }
}

bool isChoice(const juce::RangedAudioParameter& p)
{
    return dynamic_cast<const juce::AudioParameterChoice*>(&p) != nullptr;
}

/** A whole number and nothing else: an optional minus and digits. */
std::optional<int> wholeNumber(const juce::String& text)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar('-') ? t.substring(1) : t;
    // Nine digits at most keep the number within an int: 999999999 fits, while ten digits could
    // pass 2147483647. A plus sign, a decimal point or trailing letters make the text no number.
    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789")) return std::nullopt;
    return t.getIntValue();
}

juce::String textOf(const juce::RangedAudioParameter& p, int value)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&p))
        return choice->choices[juce::jlimit(0, choice->choices.size() - 1, value)];
    // A stored 61 is written as "60" and a stored 0 as "off"; valueOf() undoes this when it reads
    // with `asShown`.
    if (stepListOf(keyOf(p)) == StepList::steps) return value <= 0 ? kOff : juce::String(value - 1);
    return juce::String(value);
}

/** A value as a file gives it: a choice's name (or its number), a lane's step in its format's
    numbers, else a whole number in the parameter's range. */
std::optional<int> valueOf(const juce::RangedAudioParameter& p, const juce::String& text, StepNumbers steps)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&p))
    {
        // Names are tried before numbers, so a choice whose name is itself a number is found by
        // name. If no name matches, the text falls through to the range check below as an index.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase(text.trim())) return i;
    }
    auto value = wholeNumber(text);
    // Shown numbers are one below the stored ones: "60" becomes 61 and "off" becomes 0. In format
    // 1 the step goes on to the plain range check, so "61" stays 61 and "0" is off.
    if (!isChoice(p) && stepListOf(keyOf(p)) == StepList::steps && steps == StepNumbers::asShown)
    {
        if (text.trim().equalsIgnoreCase(kOff)) return 0;
        if (!value.has_value() || *value < 0 || *value > 127) return std::nullopt;
        return *value + 1;
    }
    const auto& range = p.getNormalisableRange();
    if (!value.has_value() || *value < juce::roundToInt(range.start) || *value > juce::roundToInt(range.end))
        return std::nullopt;
    return value;
}

/** The pattern parameters of row r, in pattern order, with their places in the pattern. */
std::vector<std::pair<size_t, juce::RangedAudioParameter*>> rowParameters(const Parameters& parameters,
                                                                          int row)
{
    // Row 0 has the prefix "l1_". The closing underscore keeps one row's prefix from matching a
    // longer row number, as "l1" would match "l10_".
    const auto prefix = row == tvq::kTrigRow ? juce::String("t_") : "l" + juce::String(row + 1) + "_";
    std::vector<std::pair<size_t, juce::RangedAudioParameter*>> found;
    const auto& all = parameters.patternParameters();
    // The index is kept with the parameter because a row's values are picked out of one flat
    // pattern and must go back to the same places.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->getParameterID().startsWith(prefix)) found.push_back({i, all[i]});
    return found;
}

/** The list attributes a row's values go into, in step order. */
struct RowLists
{
    juce::StringArray values;  // a lane's "steps", the trigger row's "pads"
    juce::StringArray chances; // the pads' chances, as %
    juce::StringArray hits;    // the pads' ratchets: hits within their step
};

const juce::String kChances{"chances"};
const juce::String kRatchets{"ratchets"};
const juce::String kSeed{"seed"};

juce::String valuesListName(int row)
{
    return row == tvq::kTrigRow ? "pads" : "steps";
}

// The new element belongs to `root`; the pointer is returned so that writeBank() can add the slot
// number. The pattern must be of full length, as it is indexed without a check.
juce::XmlElement* addPattern(juce::XmlElement& root, const Parameters& parameters, const Pattern& pattern)
{
    auto* element = root.createNewChildElement("Pattern");
    for (int row = 0; row < tvq::kRows; ++row)
    {
        auto* rowElement = element->createNewChildElement(row == tvq::kTrigRow ? "Trigger" : "Lane");
        if (row != tvq::kTrigRow) rowElement->setAttribute("number", row + 1);
        RowLists lists;
        bool grooved = false;
        for (const auto& [index, p] : rowParameters(parameters, row))
        {
            const auto key = keyOf(*p);
            switch (stepListOf(key))
            {
            case StepList::none:
                rowElement->setAttribute(key, textOf(*p, pattern[index]));
                break;
            case StepList::steps:
            case StepList::pads:
                lists.values.add(textOf(*p, pattern[index]));
                break;
            case StepList::padGrooves:
            {
                // One stored value holds both the chance and the hits. They are split into two
                // lists of equal length, and readPattern() joins them again by position.
                const auto groove = tvq::padGroove(pattern[index]);
                lists.chances.add(juce::String(groove.chance));
                lists.hits.add(juce::String(groove.hits));
                // A single pad off its default is enough to write both lists for the whole row,
                // since a word's position is what names its pad.
                grooved = grooved || pattern[index] != defaultValue(*p);
                break;
            }
            }
        }
        rowElement->setAttribute(valuesListName(row), lists.values.joinIntoString(" "));
        // Pads that all fire always, once, need no lists: a file without them reads so.
        if (grooved)
        {
            rowElement->setAttribute(kChances, lists.chances.joinIntoString(" "));
            rowElement->setAttribute(kRatchets, lists.hits.joinIntoString(" "));
        }
    }
    // The seed belongs to the whole pattern, so it is an attribute of the pattern element and not
    // of a row.
    element->setAttribute(kSeed, pattern[parameters.seedIndex()]);
    return element;
}

juce::XmlElement newRoot()
{
    juce::XmlElement root(kRootTag);
    root.setAttribute("format", juce::String(PatternFile::kMajor) + "." + juce::String(PatternFile::kMinor));
    return root;
}

/** Reads one Pattern element onto a new instance's pattern; false with `problem` set if a value
    it gives cannot be read. */
bool readPattern(const Parameters& parameters, const juce::XmlElement& element, StepNumbers numbers,
                 Pattern& pattern, juce::String& problem)
{
    // Whatever the file leaves out keeps its default, so the result has full length even for an
    // empty element.
    pattern = parameters.defaultPattern();

    for (const auto* rowElement : element.getChildIterator())
    {
        int row = -1;
        if (rowElement->hasTagName("Trigger"))
            row = tvq::kTrigRow;
        else if (rowElement->hasTagName("Lane"))
            row = wholeNumber(rowElement->getStringAttribute("number")).value_or(0) - 1;
        // The last comparison drops a Lane whose number would land on the trigger row, so only a
        // Trigger element can fill that row.
        if (row < 0 || row >= tvq::kRows || (row == tvq::kTrigRow) != rowElement->hasTagName("Trigger"))
            continue; // an element of a newer version, or a lane this build does not have

        const RowLists lists{splitWords(rowElement->getStringAttribute(valuesListName(row))),
                             splitWords(rowElement->getStringAttribute(kChances)),
                             splitWords(rowElement->getStringAttribute(kRatchets))};
        // Two counters, because a row's grooves are counted apart from its steps or pads and read
        // from other lists.
        int step = 0;
        int pad = 0;
        for (const auto& [index, p] : rowParameters(parameters, row))
        {
            const auto key = keyOf(*p);
            const auto kind = stepListOf(key);
            if (kind == StepList::padGrooves)
            {
                // Counted before anything can be skipped, so each groove keeps its own place in
                // the lists.
                const int at = pad++;
                // A pad beyond the end of both lists keeps its default groove. If just one list is
                // too short, the other value is still read and the missing half comes from the
                // default.
                if (at >= lists.chances.size() && at >= lists.hits.size()) continue;
                auto groove = tvq::padGroove(pattern[index]);
                const auto chance =
                    at < lists.chances.size() ? lists.chances[at] : juce::String(groove.chance);
                const auto hits = at < lists.hits.size() ? lists.hits[at] : juce::String(groove.hits);
                const auto chanceValue = wholeNumber(chance);
                const auto hitsValue = wholeNumber(hits);
                const auto name = p->getName(100).upToLastOccurrenceOf(" ", false, false).toUpperCase();
                // A chance is accepted only if nearestPadChance() returns it unchanged; a value
                // between the allowed ones is refused, not rounded.
                if (!chanceValue.has_value() || tvq::nearestPadChance(*chanceValue) != *chanceValue)
                {
                    problem = "\"" + chance + "\" IS NO VALUE FOR " + name + " CHANCE";
                    return false;
                }
                if (!hitsValue.has_value() || *hitsValue < 1 || *hitsValue > tvq::kMaxRatchets)
                {
                    problem = "\"" + hits + "\" IS NO VALUE FOR " + name + " HITS";
                    return false;
                }
                pattern[index] = tvq::padGrooveIndex({*chanceValue, *hitsValue});
                continue;
            }
            const bool listed = kind != StepList::none;
            // A short list leaves the remaining steps at their defaults, and words beyond the last
            // step are never looked at.
            if (listed && step >= lists.values.size()) continue;
            if (!listed && !rowElement->hasAttribute(key)) continue;
            // `step` moves on only for a listed value, so attributes standing between the steps do
            // not shift the list.
            const auto text = listed ? lists.values[step++] : rowElement->getStringAttribute(key);
            const auto value = valueOf(*p, text, numbers);
            if (!value.has_value())
            {
                problem = "\"" + text + "\" IS NO VALUE FOR " + p->getName(100).toUpperCase();
                return false;
            }
            pattern[index] = *value;
        }
    }

    // A file without a seed is accepted and keeps the default one.
    if (element.hasAttribute(kSeed))
    {
        const auto& seed = *parameters.seed();
        const auto text = element.getStringAttribute(kSeed);
        const auto value = valueOf(seed, text, numbers);
        if (!value.has_value())
        {
            problem = "\"" + text + "\" IS NO VALUE FOR " + seed.getName(100).toUpperCase();
            return false;
        }
        pattern[parameters.seedIndex()] = *value;
    }
    return true;
}
} // namespace

int PatternFile::Contents::patternCount() const
{
    int n = 0;
    for (const auto& s : slots)
        n += s.has_value() ? 1 : 0;
    return n;
}

juce::String PatternFile::writePattern(const Parameters& parameters, const Pattern& pattern)
{
    auto root = newRoot();
    addPattern(root, parameters, pattern);
    return root.toString();
}

juce::String PatternFile::writeBank(const Parameters& parameters, const PatternSlots& slots, int current)
{
    auto root = newRoot();
    // Slots are numbered from 1 in the file and from 0 in the code, so slot 0 is written as "1".
    // The attribute also tells read() that this is a bank.
    root.setAttribute("current", current + 1);
    for (int slot = 0; slot < kPatternSlots; ++slot)
        if (const auto& pattern = slots[static_cast<size_t>(slot)]; pattern.has_value())
            addPattern(root, parameters, *pattern)->setAttribute("slot", slot + 1);
    return root.toString();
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
    // Only the part before the point counts: "2.1" gives 2, and so does a plain "2". A higher
    // minor number is therefore still read, with row elements it does not know skipped.
    const auto major = wholeNumber(format.upToFirstOccurrenceOf(".", false, false));
    if (!major.has_value() || *major < 1)
    {
        c.problem = "NOT A TALVANE SEQ PATTERN FILE";
        return c;
    }
    if (*major > kMajor)
    {
        c.problem = "MADE BY A NEWER TALVANE SEQ (FORMAT " + format + "): UPDATE TO READ IT";
        return c;
    }
    const auto numbers = *major == 1 ? StepNumbers::parameterValues : StepNumbers::asShown;

    std::vector<const juce::XmlElement*> patterns;
    for (const auto* element : root->getChildWithTagNameIterator("Pattern"))
        patterns.push_back(element);
    if (patterns.empty())
    {
        c.problem = "NO PATTERN IN THE FILE";
        return c;
    }

    // Either mark makes the file a bank, so one lacking "current" is still recognised if its first
    // pattern names a slot.
    c.isBank = root->hasAttribute("current") || patterns.front()->hasAttribute("slot");
    if (!c.isBank)
    {
        // Only the first pattern is read; any further ones are ignored. The result needs no test,
        // because a failure is already noted in `c.problem`.
        readPattern(parameters, *patterns.front(), numbers, c.pattern, c.problem);
        return c;
    }
    // A missing, unreadable or out-of-range number selects slot 0 and does not fail the file,
    // unlike a bad slot number on a pattern.
    const int current = wholeNumber(root->getStringAttribute("current", "1")).value_or(1) - 1;
    c.current = isPatternSlot(current) ? current : 0;
    for (const auto* element : patterns)
    {
        const auto given = element->getStringAttribute("slot");
        // A pattern without a readable slot number becomes slot -1 and is refused, since its place
        // in the bank cannot be told.
        const int slot = wholeNumber(given).value_or(0) - 1;
        if (!isPatternSlot(slot))
        {
            c.problem = "A PATTERN FOR SLOT " + given + ": THERE ARE 16";
            return c;
        }
        // A repeated slot stops the reading, so that neither pattern silently replaces the other.
        if (c.slots[static_cast<size_t>(slot)].has_value())
        {
            c.problem = "SLOT " + juce::String(slot + 1) + " IS GIVEN TWICE";
            return c;
        }
        Pattern pattern;
        if (!readPattern(parameters, *element, numbers, pattern, c.problem))
        {
            // Puts the pattern's number before the message from readPattern(). Slots read earlier
            // stay in `c`, so a caller has to look at `problem` before using them.
            c.problem = "PATTERN " + juce::String(slot + 1) + ": " + c.problem;
            return c;
        }
        c.slots[static_cast<size_t>(slot)] = std::move(pattern);
    }
    return c;
}
