#include "processor/SafeXml.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Saved states and pattern files are markup only: elements with plain names and quoted
// attributes, comments, no text between elements, nothing left open at the end. Damaged text
// outside that can stop JUCE's parser: deeply nested tags overflow the stack (it descends one
// call per level), and a malformed tag at the end of the text, or entities in text between
// elements, send it into a loop. Such text is refused before parsing. Siblings cost nothing
// deeper, so a file may hold as many elements as its size allows.
constexpr int kMaxDepth = 1024;

bool startsWith(juce::String::CharPointerType p, const char* what)
{
    for (; *what != 0; ++what)
        if (p.getAndAdvance() != static_cast<juce::juce_wchar>(*what)) return false;
    return true;
}

enum class Tag
{
    opening,
    closing,
    declaration,
};

bool plausibleMarkup(const juce::String& text)
{
    int depth = 0;
    bool inTag = false;
    Tag tag = Tag::opening;
    juce::juce_wchar last = 0; // the tag's last character outside quotes and spaces
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        if (!inTag)
        {
            if (startsWith(p, "<!--"))
            {
                // A comment: anything up to its end, which must come.
                p += 4;
                while (!p.isEmpty() && !startsWith(p, "-->"))
                    ++p;
                if (p.isEmpty()) return false;
                p += 3;
                continue;
            }
            const auto c = p.getAndAdvance();
            if (c != '<')
            {
                if (!juce::CharacterFunctions::isWhitespace(c)) return false;
                continue;
            }
            inTag = true;
            last = 0;
            tag = *p == '/' ? Tag::closing : *p == '?' ? Tag::declaration : Tag::opening;
            if (tag == Tag::opening && ++depth > kMaxDepth) return false;
            continue;
        }
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            inTag = false;
            const bool closes = tag == Tag::closing || (tag == Tag::opening && last == '/');
            if (closes && --depth < 0) return false;
        }
        else if (!juce::CharacterFunctions::isLetterOrDigit(c) && !juce::CharacterFunctions::isWhitespace(c) &&
                 juce::String("_-.:=/?").indexOfChar(c) < 0)
        {
            return false;
        }
        if (!juce::CharacterFunctions::isWhitespace(c)) last = c;
    }
    return !inTag && depth == 0;
}

} // namespace

juce::StringArray splitWords(const juce::String& text)
{
    juce::StringArray words;
    const auto utf8 = text.toStdString();
    size_t start = 0;
    while (start < utf8.size())
    {
        const auto end = std::min(utf8.find_first_of(" \t\r\n", start), utf8.size());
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
