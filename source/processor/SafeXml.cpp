#include "processor/SafeXml.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Saved states and pattern files are markup only: elements with plain names and quoted attributes, no text
// between them, nothing left open at the end. Damaged blobs outside that can stop JUCE's parser: deeply
// nested tags overflow the stack (it descends one call per level; a full state opens one '<'
// per parameter plus a few, and one per slot of its bank), and a malformed tag at the end of the text, or
// entities in text between elements, send it into a loop. Such text is refused before parsing.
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

} // namespace

juce::StringArray splitWords(const juce::String& text)
{
    juce::StringArray words;
    const auto utf8 = text.toStdString();
    size_t start = 0;
    while (start < utf8.size())
    {
        const auto end = std::min(utf8.find(' ', start), utf8.size());
        if (end > start)
            words.add(juce::String::fromUTF8(utf8.data() + start, static_cast<int>(end - start)));
        start = end + 1;
    }
    return words;
}

std::unique_ptr<juce::XmlElement> parseMarkup(const juce::String& text)
{
    // Broken UTF-8 (a byte that claims a longer sequence than follows) sends JUCE's text walking
    // past the end of the text: it is checked byte by byte, with a bound, first.
    const auto* bytes = text.toRawUTF8();
    if (!juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(std::strlen(bytes)))) return nullptr;
    if (!plausibleMarkup(text)) return nullptr;
    return juce::parseXML(text);
}
