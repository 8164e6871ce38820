// The Standalone's tempo, signature and clock source travel with the project; a host's
// states stay as they were.

#include "StateBlobs.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
using stateblobs::Bytes;
using stateblobs::load;
using stateblobs::save;

std::unique_ptr<juce::XmlElement> xmlOf(const Bytes& blob)
{
    return juce::AudioProcessor::getXmlFromBinary(blob.data(), static_cast<int>(blob.size()));
}
} // namespace

TEST(OwnTransportState, AProjectSavedInTheStandaloneReloadsItsTransport)
{
    TestProcessor saved;
    saved.standalone = true;
    saved.ownBpm = 97.25;
    saved.ownNumerator = 7;
    saved.ownDenominator = 8;
    saved.clockSource = ClockSource::midiIn;
    const auto blob = save(saved);

    TestProcessor loaded;
    loaded.standalone = true;
    load(loaded, blob);
    EXPECT_DOUBLE_EQ(loaded.ownBpm.load(), 97.25);
    EXPECT_EQ(loaded.ownNumerator.load(), 7);
    EXPECT_EQ(loaded.ownDenominator.load(), 8);
    EXPECT_EQ(loaded.clockSource.load(), ClockSource::midiIn);
    EXPECT_EQ(save(loaded), blob);

    // In a host the settings do nothing, but a project that carries them keeps them.
    TestProcessor host;
    load(host, blob);
    EXPECT_EQ(save(host), blob);
}

TEST(OwnTransportState, HostStatesAndOlderStatesLoadAsBefore)
{
    TestProcessor host;
    host.ownBpm = 140.0;
    const auto hostBlob = save(host);
    const auto xml = xmlOf(hostBlob);
    ASSERT_NE(xml, nullptr);
    for (const auto* name : {"tempo", "signature", "clockSource"})
        EXPECT_FALSE(xml->hasAttribute(name)) << name;

    // A state without them gives the Standalone its defaults, whatever it had before.
    TestProcessor standalone;
    standalone.standalone = true;
    standalone.ownBpm = 150.0;
    standalone.ownNumerator = 5;
    standalone.clockSource = ClockSource::midiIn;
    load(standalone, hostBlob);
    EXPECT_DOUBLE_EQ(standalone.ownBpm.load(), 120.0);
    EXPECT_EQ(standalone.ownNumerator.load(), 4);
    EXPECT_EQ(standalone.ownDenominator.load(), 4);
    EXPECT_EQ(standalone.clockSource.load(), ClockSource::internal);
    const auto again = save(standalone);
    load(standalone, again);
    EXPECT_EQ(save(standalone), again);
}

TEST(OwnTransportState, OutOfRangeValuesLoadAsTheNearestAllowed)
{
    struct Case
    {
        const char* tempo;
        const char* signature;
        const char* clock;
        double bpm;
        int numerator, denominator;
        ClockSource source;
    };
    for (const auto c : {Case{"1000", "3/4", "1", 300.0, 3, 4, ClockSource::midiIn},
                         Case{"5", "0/4", "7", 20.0, 4, 4, ClockSource::internal},
                         Case{"nan", "5/3", "-1", 120.0, 4, 4, ClockSource::internal},
                         Case{"88.5", "rubbish", "0", 88.5, 4, 4, ClockSource::internal}})
    {
        SCOPED_TRACE(c.tempo);
        juce::XmlElement root("TalvaneSeq");
        root.setAttribute("version", 1);
        root.setAttribute("tempo", c.tempo);
        root.setAttribute("signature", c.signature);
        root.setAttribute("clockSource", c.clock);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(root, block);

        TestProcessor proc;
        proc.standalone = true;
        proc.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_DOUBLE_EQ(proc.ownBpm.load(), c.bpm);
        EXPECT_EQ(proc.ownNumerator.load(), c.numerator);
        EXPECT_EQ(proc.ownDenominator.load(), c.denominator);
        EXPECT_EQ(proc.clockSource.load(), c.source);
    }
}
