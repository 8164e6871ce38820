// The saved state: JUCE's XML envelope around one "TalvaneSeq" element holding the instance
// settings as attributes and one "P" child per parameter.

#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"

#include <cstring>
#include <unordered_map>

namespace
{
// What AudioProcessor::getXmlFromBinary does, but JUCE decodes the text without a bound on
// multi-byte sequences, so a damaged blob ending inside one would be read past its end: it
// decodes a copy that ends in zeros instead.
std::unique_ptr<juce::XmlElement> unwrap(const void* data, int sizeInBytes)
{
    constexpr juce::uint32 kMagic = 0x21324356;
    constexpr int kHeaderBytes = 8;
    constexpr size_t kGuardBytes = 4;
    if (data == nullptr || sizeInBytes <= kHeaderBytes) return nullptr;

    juce::HeapBlock<char> copy(static_cast<size_t>(sizeInBytes) + kGuardBytes, true);
    std::memcpy(copy.get(), data, static_cast<size_t>(sizeInBytes));
    if (juce::ByteOrder::littleEndianInt(copy.get()) != kMagic) return nullptr;
    const auto storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(copy.get() + 4));
    if (storedLength <= 0) return nullptr;

    const auto text = juce::String::fromUTF8(copy.get() + kHeaderBytes,
                                             juce::jmin(sizeInBytes - kHeaderBytes, storedLength));
    return parseMarkup(text);
}
} // namespace

void TalvaneSeqProcessor::getStateInformation(juce::MemoryBlock& dest)
{
    juce::XmlElement root("TalvaneSeq");
    root.setAttribute("version", 1);
    outputLink.save(root);
    instanceSettings.save(root);
    standaloneTransport.save(root);

    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            auto* child = root.createNewChildElement("P");
            child->setAttribute("id", ranged->getParameterID());
            child->setAttribute("v", currentValue(*ranged));
        }
    }

    bank.save(root);

    dest.reset();
    copyXmlToBinary(root, dest);
}

void TalvaneSeqProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto root = unwrap(data, sizeInBytes);
    if (root == nullptr || !root->hasTagName("TalvaneSeq")) return;

    // The loaded project's values are no edit, and what was done before it cannot be undone into it.
    const History::ScopedSuspend notAnEdit(undoHistory);
    undoHistory.clear();

    std::unordered_map<juce::String, juce::RangedAudioParameter*> byId;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            byId[ranged->getParameterID()] = ranged;

    for (auto* child : root->getChildIterator())
    {
        if (!child->hasTagName("P")) continue;
        const auto found = byId.find(child->getStringAttribute("id"));
        if (found == byId.end()) continue;
        auto& parameter = *found->second;
        const int v = child->getIntAttribute("v");
        if (v != currentValue(parameter))
            parameter.setValueNotifyingHost(parameter.convertTo0to1(static_cast<float>(v)));
    }

    instanceSettings.load(*root);
    standaloneTransport.load(*root);
    outputLink.load(*root);
    bank.load(*root);
    keeper.stateLoaded(params.autosend()->get());
}
