/*
 * Writes the pattern bank into the plug-in's saved state and reads it back. The current slot
 * travels as the parameters, so save leaves it out and load fills it from the pattern its caller
 * hands in. Slot values are whole numbers separated by spaces, in the order of the pattern
 * parameters, and their count tells load whether groove was included.
 */
#include "patterns/BankXml.h"

#include "processor/SafeXml.h"

#include <algorithm>

namespace bankXml
{
namespace
{
/** A slot's values as saved: without its groove while that is at the defaults, as before there
    was groove, so such a project's bytes do not change and earlier builds still read its slots. */
size_t valuesToSave(const Parameters& parameters, const Pattern& pattern)
{
    const auto before = parameters.valuesBeforeGroove();
    const auto defaults = parameters.defaultPattern();
    // Groove values are dropped together or kept together: one of them off its default keeps the
    // full length. The sizes are compared first because std::equal reads as many defaults as the
    // pattern has values left.
    if (pattern.size() == defaults.size() &&
        std::equal(pattern.begin() + static_cast<long>(before), pattern.end(),
                   defaults.begin() + static_cast<long>(before)))
        return before;
    return pattern.size();
}
} // namespace

void save(juce::XmlElement& root, const BankContents& bank, const Parameters& parameters)
{
    auto* element = root.createNewChildElement("Bank");
    element->setAttribute("current", bank.current);
    element->setAttribute("chain", bank.chain ? 1 : 0);
    element->setAttribute("chainBars", bank.chainBars);
    for (int i = 0; i < kPatternSlots; ++i)
    {
        const auto& slot = bank.slots[static_cast<size_t>(i)];
        if (i == bank.current || !slot.has_value()) continue; // the current slot is the parameters
        juce::String values;
        const auto saved = valuesToSave(parameters, *slot);
        for (size_t v = 0; v < saved; ++v)
            values << (values.isEmpty() ? "" : " ") << (*slot)[v];
        auto* child = element->createNewChildElement("Slot");
        child->setAttribute("index", i);
        child->setAttribute("values", values);
    }
}

BankContents load(const juce::XmlElement& root, const Parameters& parameters, const Pattern& currentPattern)
{
    BankContents bank;
    if (const auto* element = root.getChildByName("Bank"))
    {
        const int saved = element->getIntAttribute("current", 0);
        // Settled before the slots are read, because the loop below skips a slot with this index.
        // An unusable number falls back to 0.
        bank.current = isPatternSlot(saved) ? saved : 0;
        bank.chain = element->getIntAttribute("chain", 0) == 1;
        const int bars = element->getIntAttribute("chainBars", kDefaultChainBars);
        bank.chainBars = chainBarsAllowed(bars) ? bars : kDefaultChainBars;

        const auto& all = parameters.patternParameters();
        for (const auto* child : element->getChildWithTagNameIterator("Slot"))
        {
            const int index = child->getIntAttribute("index", -1);
            if (!isPatternSlot(index) || index == bank.current) continue;
            const auto words = splitWords(child->getStringAttribute("values"));
            const auto given = static_cast<size_t>(words.size());
            if (given != all.size() && given != parameters.valuesBeforeGroove()) continue;
            // A slot without groove plays straight, as it did when it was saved.
            Pattern pattern = parameters.defaultPattern();
            for (size_t i = 0; i < given; ++i)
            {
                const auto& range = all[i]->getNormalisableRange();
                const auto v = static_cast<float>(words[static_cast<int>(i)].getIntValue());
                // Text that is no number reads as 0 before the limit applies: in a range of 1 to
                // 128, 0 becomes 1 and 500 becomes 128.
                pattern[i] = juce::roundToInt(juce::jlimit(range.start, range.end, v));
            }
            bank.slots[static_cast<size_t>(index)] = std::move(pattern);
        }
    }
    // Done with or without a Bank element, so the current slot is filled in either case.
    bank.slots[static_cast<size_t>(bank.current)] = currentPattern;
    return bank;
}
} // namespace bankXml
