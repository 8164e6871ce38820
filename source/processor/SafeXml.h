#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Parses text that should be plain markup (valid UTF-8; elements with quoted attributes, at most
    1024 levels deep, an XML declaration and comments allowed, nothing else); null for anything
    else, before JUCE's parser sees it. Damaged text outside that can stop the parser or read
    past the text's end. */
std::unique_ptr<juce::XmlElement> parseMarkup(const juce::String& text);

/** The words of an attribute's text, split at white space. JUCE's tokeniser can copy a negative
    length out of text that held broken UTF-8, so untrusted text is split here instead. */
juce::StringArray splitWords(const juce::String& text);
