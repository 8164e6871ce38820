#pragma once

#include "patterns/Pattern.h"
#include "processor/Parameters.h"

#include <juce_core/juce_core.h>

/** The bank in the plug-in's saved state: a "Bank" element with the current slot, the chain
    and one "Slot" element for each filled slot but the current one, whose pattern the
    parameters hold. */
namespace bankXml
{
/** Adds the bank's element to the state's root. */
void save(juce::XmlElement& root, const BankContents& bank, const Parameters& parameters);

/** The bank a state holds; a state without one holds its pattern in slot 1. `currentPattern` is
    the pattern the state's parameters hold, which becomes the current slot's. A slot saved
    before there was groove gets the groove's defaults; one of another shape (damaged, or from a
    build with other parameters) is left empty; values out of range are clamped. */
BankContents load(const juce::XmlElement& root, const Parameters& parameters, const Pattern& currentPattern);
} // namespace bankXml
