#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

#include <string_view>

namespace
{
struct HostRun
{
    juce::uint32 exitCode = 1;
    juce::String output;
};

/** The plug-in host in one of its modes on the built VST3, with a home folder of its own: the
    loaded plug-in keeps its settings under it. */
HostRun hostOnTheVst3(const juce::String& mode)
{
    TemporaryFolder home;
    juce::ChildProcess host;
    HostRun run;
    if (!host.start(juce::StringArray{"/usr/bin/env", "HOME=" + home.folder.getFullPathName(),
                                      TVQ_PLUGIN_HOST_PATH, mode, TVQ_VST3_PATH}))
        return run;
    run.output = host.readAllProcessOutput();
    host.waitForProcessToFinish(60000);
    run.exitCode = host.getExitCode();
    return run;
}
} // namespace

// What a VST3 host sees when it loads the built plug-in.
TEST(Vst3Plugin, ShowsItsParametersInOrderAndNothingButTheHostBypassAndTheProgramList)
{
    const auto [exitCode, output] = hostOnTheVst3("--parameters");
    ASSERT_EQ(exitCode, 0u) << output;

    juce::StringArray lines = juce::StringArray::fromLines(output.trim());
    ASSERT_GE(lines.size(), 2) << output;
    EXPECT_EQ(lines[0], "plugin Talvane Seq");
    EXPECT_EQ(lines[1], "parameters 467")
        << "385 of ours, the groove's 80 after them, the wrapper's bypass and its program list, no "
           "MIDI-CC stand-ins";

    lines.removeRange(0, 2);
    ASSERT_EQ(lines.size(), 467);

    // Every parameter in our order, under the numeric ID a VST3 host keys automation and
    // saved projects on: the hash of our string ID.
    TestProcessor proc;
    const auto& ours = proc.getParameters();
    std::set<juce::String> vst3Ids;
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
        EXPECT_TRUE(vst3Ids.insert(fields[1]).second) << "two parameters under one VST3 ID: " << lines[i];
    }
    EXPECT_TRUE(lines[465].endsWith("\tbypass")) << lines[465];
    EXPECT_TRUE(lines[466].endsWith("\tProgram"))
        << "the factory patterns, as hosts list programs: " << lines[466];
}

// The built VST3, given a state saved by the in-process render host, plays exactly what the
// processor plays in process.
TEST(Vst3Plugin, PlaysASavedStateAsTheProcessorDoesInProcess)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto home = folder.getChildFile("home");
    ASSERT_TRUE(home.createDirectory());

    auto run = [&](const juce::StringArray& args)
    {
        // The plug-in keeps its per-user settings under HOME: it gets a folder of its own.
        juce::StringArray command{"/usr/bin/env", "HOME=" + home.getFullPathName()};
        command.addArray(args);
        juce::ChildProcess child;
        const auto previous = juce::File::getCurrentWorkingDirectory();
        folder.setAsCurrentWorkingDirectory();
        const bool started =
            child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        const auto output = started ? child.readAllProcessOutput() : juce::String("could not start");
        if (started) child.waitForProcessToFinish(60000);
        previous.setAsCurrentWorkingDirectory();
        return std::make_pair(started ? static_cast<int>(child.getExitCode()) : -1, output);
    };

    const auto inProcess =
        run({TVQ_RENDER_PATH, "--bars", "2", "--out", "a.mid", "--write-state", "demo.state"});
    ASSERT_EQ(inProcess.first, 0) << inProcess.second;
    const auto hosted = run({TVQ_PLUGIN_HOST_PATH, "--render", TVQ_VST3_PATH, "--state", "demo.state",
                             "--bars", "2", "--out", "b.mid"});
    ASSERT_EQ(hosted.first, 0) << hosted.second;

    juce::MemoryBlock a, b;
    ASSERT_TRUE(folder.getChildFile("a.mid").loadFileAsData(a));
    ASSERT_TRUE(folder.getChildFile("b.mid").loadFileAsData(b));
    EXPECT_GT(b.getSize(), 200u);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(hosted.second.contains("lane 1 f1 cutoff = 32")) << hosted.second;

    const auto noState = run({TVQ_PLUGIN_HOST_PATH, "--render", TVQ_VST3_PATH, "--state", "missing.state"});
    EXPECT_NE(noState.first, 0);
    folder.deleteRecursively();
}

// The in-memory MIDI devices that tests and tools use are no part of the plug-in: not compiled
// with its code, not in what a user installs.
TEST(BuiltPlugins, CarryNoTestDoubles)
{
    juce::StringArray built{TVQ_PLUGIN_CODE_PATH};
    for (const auto& f : juce::File(TVQ_VST3_PATH).findChildFiles(juce::File::findFiles, true, "*.so"))
        built.add(f.getFullPathName());
#ifdef TVQ_LV2_BUNDLE_PATH
    for (const auto& f : juce::File(TVQ_LV2_BUNDLE_PATH).findChildFiles(juce::File::findFiles, false, "*.so"))
        built.add(f.getFullPathName());
#endif
    for (const auto& path : built)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(juce::File(path).loadFileAsData(bytes)) << path;
        const std::string_view all(static_cast<const char*>(bytes.getData()), bytes.getSize());
        EXPECT_NE(all.find("SystemMidiDevices"), std::string_view::npos)
            << path << ": not the plug-in's code";
        EXPECT_EQ(all.find("VirtualMidiDevices"), std::string_view::npos) << path;
    }
}

// The factory patterns through a host's program list: the names the plug-in gives, and choosing
// one moves pattern parameters only (never a base value, the audio trigger or Auto-send).
TEST(Vst3Plugin, ListsTheFactoryPatternsAsProgramsAndLoadsEachIntoThePattern)
{
    const auto [exitCode, output] = hostOnTheVst3("--programs");
    ASSERT_EQ(exitCode, 0u) << output;

    TestProcessor proc;
    auto lines = juce::StringArray::fromLines(output.trim());
    ASSERT_EQ(lines.size(), proc.getNumPrograms() + 1) << output;
    EXPECT_EQ(lines[0], "programs " + juce::String(proc.getNumPrograms()));
    for (int i = 0; i < proc.getNumPrograms(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens(lines[i + 1], "\t", "");
        ASSERT_GE(fields.size(), 2) << lines[i + 1];
        EXPECT_EQ(fields[0].getIntValue(), i);
        EXPECT_EQ(fields[1], proc.getProgramName(i));
        const auto moved =
            juce::StringArray::fromTokens(fields.size() > 2 ? fields[2] : juce::String(), ",", "");
        // A new instance holds the first program's pattern; every other one moves something.
        EXPECT_EQ(moved.isEmpty(), i == 0) << lines[i + 1];
        for (const auto& name : moved)
            EXPECT_TRUE(!name.startsWith("Base ") && name != "Audio trigger" && name != "Auto-send")
                << proc.getProgramName(i) << " moved " << name;
    }
}
