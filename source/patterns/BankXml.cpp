#include "patterns/BankXml.h"

#include "processor/SafeXml.h"

namespace bankXml
{
void save(juce::XmlElement& root, const BankContents& bank)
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
        for (const int v : *slot)
            values << (values.isEmpty() ? "" : " ") << v;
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
            if (words.size() != static_cast<int>(all.size())) continue;
            Pattern pattern;
            pattern.reserve(all.size());
            for (int i = 0; i < words.size(); ++i)
            {
                const auto& range = all[static_cast<size_t>(i)]->getNormalisableRange();
                const auto v = static_cast<float>(words[i].getIntValue());
                pattern.push_back(juce::roundToInt(juce::jlimit(range.start, range.end, v)));
            }
            bank.slots[static_cast<size_t>(index)] = std::move(pattern);
        }
    }
    bank.slots[static_cast<size_t>(bank.current)] = currentPattern;
    return bank;
}
} // namespace bankXml
