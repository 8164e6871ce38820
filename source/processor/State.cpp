// The saved state: JUCE's XML envelope around one "TalvaneSeq" element holding the instance
// settings as attributes and one "P" child per parameter.

#include "patterns/BankXml.h"
#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"

#include <algorithm>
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
    // Hosts save from any thread: the lock keeps out a change to several values at once.
    const juce::ScopedLock held(stateLock);
    juce::XmlElement root("TalvaneSeq");
    root.setAttribute("version", 1);
    outputLink.save(root);
    instanceSettings.save(root);
    standaloneTransport.save(root);

    const auto& groove = params.grooveParameters();
    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            // Groove left at its defaults is not written, so a project that does not use it
            // saves exactly as it did before there was groove, and earlier builds read it whole.
            if (std::find(groove.begin(), groove.end(), ranged) != groove.end() &&
                currentValue(*ranged) == defaultValue(*ranged))
                continue;
            auto* child = root.createNewChildElement("P");
            child->setAttribute("id", ranged->getParameterID());
            child->setAttribute("v", currentValue(*ranged));
        }
    }

    bankXml::save(root, bank.contents(), params);

    dest.reset();
    copyXmlToBinary(root, dest);
}

void TalvaneSeqProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto root = unwrap(data, sizeInBytes);
    if (root == nullptr || !root->hasTagName("TalvaneSeq")) return;

    // Hosts load from any thread: the whole state goes in under the lock, without gestures, so
    // it is no edit; what was done before it cannot be undone into it.
    const juce::ScopedLock held(stateLock);
    undoHistory.clear();

    std::unordered_map<juce::String, juce::RangedAudioParameter*> byId;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            byId[ranged->getParameterID()] = ranged;

    // Groove a state with parameters does not give is at its defaults: it was saved so, or
    // before there was groove.
    std::unordered_map<juce::RangedAudioParameter*, float> loaded;
    if (root->getChildByName("P") != nullptr)
        for (auto* p : params.grooveParameters())
            loaded[p] = p->getDefaultValue();
    for (auto* child : root->getChildIterator())
    {
        if (!child->hasTagName("P")) continue;
        const auto found = byId.find(child->getStringAttribute("id"));
        if (found == byId.end()) continue;
        auto& parameter = *found->second;
        loaded[&parameter] = parameter.convertTo0to1(static_cast<float>(child->getIntAttribute("v")));
    }
    // Exactly where the value puts it: a host may have left a switch at 0.51, which reads as on.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (const auto value = loaded.find(ranged);
                value != loaded.end() && ranged->getValue() != value->second)
                ranged->setValueNotifyingHost(value->second);

    instanceSettings.load(*root);
    standaloneTransport.load(*root);
    outputLink.load(*root);
    bank.load(bankXml::load(*root, params, params.currentPattern()));
    keeper.stateLoaded(params.autosend()->get());
}
