#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// What a VST3 host sees when it loads the built plug-in.
TEST(Vst3Plugin, ShowsItsParametersInOrderAndNothingButTheHostBypass)
{
    // The loaded plug-in keeps its settings under the home folder: give it a temporary one.
    TemporaryFolder home;
    juce::ChildProcess host;
    ASSERT_TRUE(host.start(juce::StringArray{"/usr/bin/env", "HOME=" + home.folder.getFullPathName(),
                                             TVQ_PLUGIN_HOST_PATH, "--parameters", TVQ_VST3_PATH}));
    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish(60000);
    ASSERT_EQ(host.getExitCode(), 0u) << output;

    juce::StringArray lines = juce::StringArray::fromLines(output.trim());
    ASSERT_GE(lines.size(), 2) << output;
    EXPECT_EQ(lines[0], "plugin Talvane Seq");
    EXPECT_EQ(lines[1], "parameters 386") << "385 of ours and the wrapper's bypass, no MIDI-CC stand-ins";

    lines.removeRange(0, 2);
    ASSERT_EQ(lines.size(), 386);

    // Every parameter in our order, under the numeric ID a VST3 host keys automation and
    // saved projects on: the hash of our string ID.
    TestProcessor proc;
    const auto& ours = proc.getParameters();
    for (int i = 0; i < ours.size(); ++i)
    {
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(ours[i]);
        ASSERT_NE(p, nullptr);
        const auto vst3Id = static_cast<juce::uint32>(p->getParameterID().hashCode()) & 0x7fffffffu;
        const auto fields = juce::StringArray::fromTokens(lines[i], "\t", "");
        ASSERT_EQ(fields.size(), 3) << lines[i];
        EXPECT_EQ(fields[0].getIntValue(), i);
        EXPECT_EQ(fields[1], juce::String(vst3Id)) << p->getParameterID();
        EXPECT_EQ(fields[2], p->getName(200));
    }
    EXPECT_TRUE(lines[385].endsWith("\tbypass")) << lines[385];
}
