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

// Yields null if the bytes are not in JUCE's binary XML form, so a caller must check the pointer
// before it reads any attribute.
std::unique_ptr<juce::XmlElement> xmlOf(const Bytes& blob)
{
    return juce::AudioProcessor::getXmlFromBinary(blob.data(), static_cast<int>(blob.size()));
}
} // namespace

TEST(OwnTransportState, AProjectSavedInTheStandaloneReloadsItsTransport)
{
    TestProcessor saved;
    saved.ownTransport().setActive(true);
    saved.ownTransport().setBpm(97.25);
    saved.ownTransport().setSignature(7, 8);
    saved.ownTransport().setClockSource(ClockSource::midiIn);
    const auto blob = save(saved);

    // Nothing but the active flag is set here, so the odd values checked below can only have come
    // from the blob.
    TestProcessor loaded;
    loaded.ownTransport().setActive(true);
    load(loaded, blob);
    EXPECT_DOUBLE_EQ(loaded.ownTransport().bpm(), 97.25);
    EXPECT_EQ(loaded.ownTransport().numerator(), 7);
    EXPECT_EQ(loaded.ownTransport().denominator(), 8);
    EXPECT_EQ(loaded.ownTransport().clockSource(), ClockSource::midiIn);
    // Saving what was just loaded must give the same bytes, which also catches a value that is
    // rounded or reformatted on the way.
    EXPECT_EQ(save(loaded), blob);

    // In a host the settings do nothing, but a project that carries them keeps them.
    TestProcessor host;
    // The transport is left inactive, so the only proof that the settings survived is that they
    // are written out again unchanged.
    load(host, blob);
    EXPECT_EQ(save(host), blob);
}

TEST(OwnTransportState, HostStatesAndOlderStatesLoadAsBefore)
{
    TestProcessor host;
    // A changed tempo must still stay out of the blob, because the transport was never made active
    // and nothing was loaded that carried one.
    host.ownTransport().setBpm(140.0);
    const auto hostBlob = save(host);
    const auto xml = xmlOf(hostBlob);
    ASSERT_NE(xml, nullptr);
    for (const auto* name : {"tempo", "signature", "clockSource"})
        EXPECT_FALSE(xml->hasAttribute(name)) << name;

    // A state without them gives the Standalone its defaults, whatever it had before.
    TestProcessor standalone;
    standalone.ownTransport().setActive(true);
    standalone.ownTransport().setBpm(150.0);
    // Handing back the current denominator changes the numerator alone, enough to differ from the
    // 4/4 expected after the load.
    standalone.ownTransport().setSignature(5, standalone.ownTransport().denominator());
    standalone.ownTransport().setClockSource(ClockSource::midiIn);
    load(standalone, hostBlob);
    EXPECT_DOUBLE_EQ(standalone.ownTransport().bpm(), 120.0);
    EXPECT_EQ(standalone.ownTransport().numerator(), 4);
    EXPECT_EQ(standalone.ownTransport().denominator(), 4);
    EXPECT_EQ(standalone.ownTransport().clockSource(), ClockSource::internal);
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
    // Only the tempo is clamped, to 20 to 300: 1000 gives 300 and 5 gives 20, while nan has no
    // nearest value and gives 120. A bad signature is replaced as a whole, so 5/3 becomes 4/4 and
    // does not keep its 5. The clock values 7 and -1 both give the internal clock.
    for (const auto c : {Case{"1000", "3/4", "1", 300.0, 3, 4, ClockSource::midiIn},
                         Case{"5", "0/4", "7", 20.0, 4, 4, ClockSource::internal},
                         Case{"nan", "5/3", "-1", 120.0, 4, 4, ClockSource::internal},
                         Case{"88.5", "rubbish", "0", 88.5, 4, 4, ClockSource::internal}})
    {
        SCOPED_TRACE(c.tempo);
        // The state is built by hand with text attributes, so that words such as nan and rubbish
        // reach the loader as they are.
        juce::XmlElement root("TalvaneSeq");
        root.setAttribute("version", 1);
        root.setAttribute("tempo", c.tempo);
        root.setAttribute("signature", c.signature);
        root.setAttribute("clockSource", c.clock);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(root, block);

        TestProcessor proc;
        proc.ownTransport().setActive(true);
        proc.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_DOUBLE_EQ(proc.ownTransport().bpm(), c.bpm);
        EXPECT_EQ(proc.ownTransport().numerator(), c.numerator);
        EXPECT_EQ(proc.ownTransport().denominator(), c.denominator);
        EXPECT_EQ(proc.ownTransport().clockSource(), c.source);
    }
}
