#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Parses text that should be plain markup (elements with quoted attributes, at most 1024 tags,
    an XML declaration allowed, nothing else); null for anything else, before JUCE's parser sees
    it. Damaged text outside that can stop the parser. */
std::unique_ptr<juce::XmlElement> parseMarkup(const juce::String& text);
