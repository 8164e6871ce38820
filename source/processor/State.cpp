// The saved state: JUCE's XML envelope around one "TalvaneSeq" element holding the instance
// settings as attributes and one "P" child per parameter.

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
constexpr double kBaseSendDelayMs = 1500.0;

// The settings page's range: a loaded offset beyond it (or not a number at all) would make
// every hardware message due at a time that never comes, and the sender sends in order.
constexpr double kOffsetMinMs = -50.0;
constexpr double kOffsetMaxMs = 100.0;

float loadedOffset(double ms)
{
    if (!std::isfinite(ms)) return 0.0f;
    return static_cast<float>(juce::jlimit(kOffsetMinMs, kOffsetMaxMs, ms));
}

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

void TalvaneSeqProcessor::loadOwnTransport(const juce::XmlElement& root)
{
    // Older states lack these: they load with the defaults, as a new instance has them.
    ownSettingsLoaded =
        root.hasAttribute("tempo") || root.hasAttribute("signature") || root.hasAttribute("clockSource");
    ownBpm.store(OwnTransport::clampBpm(root.getDoubleAttribute("tempo", 120.0)));
    const auto text = root.getStringAttribute("signature", "4/4");
    const int num = text.upToFirstOccurrenceOf("/", false, false).getIntValue();
    const int den = text.fromFirstOccurrenceOf("/", false, false).getIntValue();
    const bool allowed = ownSignatureAllowed(num, den);
    ownNumerator.store(allowed ? num : 4);
    ownDenominator.store(allowed ? den : 4);
    clockSource.store(root.getIntAttribute("clockSource") == static_cast<int>(ClockSource::midiIn)
                          ? ClockSource::midiIn
                          : ClockSource::internal);
}

bool TalvaneSeqProcessor::ownSignatureAllowed(int numerator, int denominator) noexcept
{
    return numerator >= 1 && numerator <= 32 &&
           (denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16);
}

void TalvaneSeqProcessor::getStateInformation(juce::MemoryBlock& dest)
{
    juce::XmlElement root("TalvaneSeq");
    root.setAttribute("version", 1);
    root.setAttribute("outPort", outPort);
    root.setAttribute("inPort", inPort);
    root.setAttribute("channel", channel.load());
    root.setAttribute("c4", c4.load());
    root.setAttribute("lfo", lfo.load());
    root.setAttribute("returnToBase", returnToBase.load() ? 1 : 0);
    root.setAttribute("offset", static_cast<double>(offset.load()));
    root.setAttribute("selected", selected.load());
    root.setAttribute("editorWidth", editorWidth.load());
    root.setAttribute("widthBeforeFit", widthBeforeFit.load());
    // The Standalone's transport: states from hosts stay as they always were.
    if (standalone.load() || ownSettingsLoaded)
    {
        root.setAttribute("tempo", ownBpm.load());
        root.setAttribute("signature",
                          juce::String(ownNumerator.load()) + "/" + juce::String(ownDenominator.load()));
        root.setAttribute("clockSource", static_cast<int>(clockSource.load()));
    }

    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
        {
            auto* child = root.createNewChildElement("P");
            child->setAttribute("id", ranged->getParameterID());
            child->setAttribute("v", currentValue(*ranged));
        }
    }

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

    channel.store(root->getIntAttribute("channel", 16));
    c4.store(root->getIntAttribute("c4", 72));
    lfo.store(root->getIntAttribute("lfo", 0));
    returnToBase.store(root->getBoolAttribute("returnToBase", true));
    offset.store(loadedOffset(root->getDoubleAttribute("offset", 0.0)));
    selected.store(juce::jlimit(0, 4, root->getIntAttribute("selected", 0)));
    if (root->hasAttribute("editorWidth")) editorWidth.store(root->getIntAttribute("editorWidth"));
    widthBeforeFit.store(root->getIntAttribute("widthBeforeFit", 0));
    loadOwnTransport(*root);

    const auto out = root->getStringAttribute("outPort");
    const auto in = root->getStringAttribute("inPort");
    // An empty output in a state never unchooses the one in use.
    if (out.isNotEmpty() && (out != outPort || (!midiOut.outOpen.load() && out != trackPort)))
        setOutputPort(out);
    if (in != inPort || (in.isNotEmpty() && !midiOut.inOpen.load())) setInputPort(in);

    nextScan = 0.0;

    // The loaded values reach the unit through the base send below, not through the watches.
    for (auto& w : watches)
        w.last = currentValue(*w.parameter);

    portUp = midiOut.outOpen.load() || outPort == trackPort;
    // With Auto-send off nothing goes out, not even what construction scheduled before the
    // loaded value was known.
    sendBaseAt = autosend->get() ? msClock() + kBaseSendDelayMs : 0.0;
}
