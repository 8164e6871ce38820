#include "midi/MidiDevices.h"

#include <gtest/gtest.h>

namespace
{
/** A MIDI input callback that must never be called. */
struct Deaf : juce::MidiInputCallback
{
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override { ADD_FAILURE(); }
};
} // namespace

// Whatever the machine has (often nothing), names that no device carries open nothing.
TEST(SystemMidiDevices, NamesNoDeviceCarriesOpenNothing)
{
    auto devices = makeSystemMidiDevices();
    ASSERT_NE(devices, nullptr);

    const auto outputs = devices->outputNames();
    const auto inputs = devices->inputNames();
    Deaf deaf;

    for (const juce::String name : {"", "Talvane Seq test: no such device"})
    {
        if (outputs.contains(name) || inputs.contains(name)) continue;
        EXPECT_EQ(devices->openOutput(name), nullptr) << name;
        EXPECT_EQ(devices->openInput(name, deaf), nullptr) << name;
    }

    // A listed name differing only in case matches nothing.
    for (const auto& name : outputs)
    {
        const auto shouted = name.toUpperCase();
        if (shouted != name && !outputs.contains(shouted))
        {
            EXPECT_EQ(devices->openOutput(shouted), nullptr) << name;
        }
    }
}
