// The saved state: JUCE's XML envelope around one "TalvaneSeq" element holding the instance
// settings as attributes and one "P" child per parameter.

#include "processor/PluginProcessor.h"

#include <cstring>
#include <unordered_map>

namespace
{
// A saved state is markup only: elements with plain names and quoted attributes, no text between
// them, nothing left open at the end. Damaged blobs outside that can stop JUCE's parser: deeply
// nested tags overflow the stack (it descends one call per level; a full state opens one '<'
// per parameter plus three), and a malformed tag at the end of the text, or entities in text
// between elements, send it into a loop. Such text is refused before parsing.
constexpr int kMaxMarkup = 1024;

bool plausibleMarkup(const juce::String& text)
{
    int tags = 0;
    bool inTag = false;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!inTag)
        {
            if (c == '<')
            {
                inTag = true;
                if (++tags > kMaxMarkup) return false;
            }
            else if (!juce::CharacterFunctions::isWhitespace(c))
                return false;
        }
        else if (quote != 0)
        {
            if (c == quote) quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            inTag = false;
        else if (!juce::CharacterFunctions::isLetterOrDigit(c) &&
                 !juce::CharacterFunctions::isWhitespace(c) && juce::String("_-.:=/?").indexOfChar(c) < 0)
            return false;
    }
    return !inTag;
}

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
    if (!plausibleMarkup(text)) return nullptr;
    return juce::parseXML(text);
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
