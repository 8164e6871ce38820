#include "helpers/TestProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The built plug-ins' editor, opened by our host in a real window on the X display, as a host
// shows it to a person.
namespace
{
constexpr int kDesignWidth = 1600, kDesignHeight = 1290;
const juce::Colour page{0xFFF3F3F0};
const juce::Colour lime{0xFFB4F84A};

struct HostRun
{
    int exitCode = -1;
    juce::String output;
};

juce::File homeIn(const TemporaryFolder& folder)
{
    return folder.folder.getChildFile("home");
}

// Runs the host with a home folder of its own: the loaded plug-in keeps its settings there.
HostRun runHost(const TemporaryFolder& folder, juce::StringArray args, bool withDisplay = true)
{
    const auto home = homeIn(folder);
    home.createDirectory();
    juce::StringArray command{"/usr/bin/env"};
    if (!withDisplay) command.add("--unset=DISPLAY");
    command.add("HOME=" + home.getFullPathName());
    command.add(TVQ_PLUGIN_HOST_PATH);
    command.addArray(args);

    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.folder.setAsCurrentWorkingDirectory();
    juce::ChildProcess child;
    HostRun run;
    if (child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = child.readAllProcessOutput();
        if (child.waitForProcessToFinish(60000)) run.exitCode = static_cast<int>(child.getExitCode());
    }
    previous.setAsCurrentWorkingDirectory();
    return run;
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

struct EditorCase
{
    const char* name;
    juce::StringArray plugin; // the plug-in's path, and whatever else the host needs to find it
    int width;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const EditorCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<EditorCase> editorCases()
{
    std::vector<EditorCase> cases{{"Vst3At800", {TVQ_VST3_PATH}, 800}, {"Vst3At1200", {TVQ_VST3_PATH}, 1200}};
#ifdef TVQ_LV2_BUNDLE_PATH
    cases.push_back({"Lv2At800", {TVQ_LV2_BUNDLE_PATH, "--uri", TVQ_LV2_URI}, 800});
    cases.push_back({"Lv2At1200", {TVQ_LV2_BUNDLE_PATH, "--uri", TVQ_LV2_URI}, 1200});
#endif
    return cases;
}

class PluginEditorInAWindow : public testing::TestWithParam<EditorCase>
{
};
} // namespace

TEST_P(PluginEditorInAWindow, ShowsThePluginsOwnFaceAtTheSizeAsked)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run the tests on an X display, e.g. under xvfb-run";
    const auto& c = GetParam();
    TemporaryFolder folder;
    // A user whose output is the host track: with no output chosen the editor opens on its
    // settings page instead of the face.
    const auto options = InstanceSettings::fileOptions();
    const auto settingsPath = options.getDefaultFile().getRelativePathFrom(juce::File("~"));
    ASSERT_FALSE(settingsPath.startsWith("..")) << settingsPath;
    {
        const auto file = homeIn(folder).getChildFile(settingsPath);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        juce::PropertiesFile settings(file, options);
        settings.setValue("outPort", kHostTrack);
        ASSERT_TRUE(settings.save());
    }

    juce::StringArray args{"--editor"};
    args.addArray(c.plugin);
    args.addArray({"--width", juce::String(c.width), "--out", "editor.png"});
    const auto run = runHost(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom(folder.folder.getChildFile("editor.png"));
    ASSERT_TRUE(image.isValid()) << run.output;
    // The editor keeps its proportions whatever width the host gives it.
    EXPECT_EQ(image.getWidth(), c.width);
    EXPECT_NEAR(image.getHeight(), c.width * kDesignHeight / static_cast<double>(kDesignWidth), 1.0);

    const auto scale = image.getWidth() / static_cast<double>(kDesignWidth);
    auto at = [&](double x, double y)
    { return image.getPixelAt(juce::roundToInt(x * scale), juce::roundToInt(y * scale)); };
    EXPECT_TRUE(near(at(20, 20), page, 2))
        << "page corner is " << at(20, 20).toDisplayString(false).toStdString();

    // The masthead's title, in lime on the page: JUCE's generic editor has neither.
    int limePixels = 0, pagePixels = 0, all = 0;
    for (double y = 40; y <= 104; y += 1.0 / scale)
        for (double x = 170; x <= 400; x += 1.0 / scale)
        {
            ++all;
            limePixels += near(at(x, y), lime, 24) ? 1 : 0;
            pagePixels += near(at(x, y), page, 2) ? 1 : 0;
        }
    EXPECT_GT(limePixels, all / 10) << "lime pixels in the title: " << limePixels << " of " << all;
    EXPECT_GT(pagePixels, all / 10) << "page pixels around the title: " << pagePixels << " of " << all;
}

INSTANTIATE_TEST_SUITE_P(BuiltPlugins, PluginEditorInAWindow, testing::ValuesIn(editorCases()),
                         [](const testing::TestParamInfo<EditorCase>& param) { return param.param.name; });

// The host refuses what it cannot show, says why, and writes no picture.
TEST(PluginEditorHost, RefusesWhatItCannotShowAndSaysWhy)
{
    struct Case
    {
        const char* what;
        juce::StringArray args;
        bool withDisplay;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"no picture file", {"--editor", TVQ_VST3_PATH, "--width", "800"}, true, 2, "--out"},
        {"a width of nothing",
         {"--editor", TVQ_VST3_PATH, "--width", "0", "--out", "e.png"},
         true,
         2,
         "--width"},
        {"an option without its value", {"--editor", TVQ_VST3_PATH, "--out"}, true, 2, "bad option"},
        {"no plug-in there", {"--editor", "missing.vst3", "--out", "e.png"}, true, 1, "no plug-in found"},
        {"neither format", {"--editor", "notes.txt", "--out", "e.png"}, true, 1, "not a VST3"},
        {"no X display", {"--editor", TVQ_VST3_PATH, "--out", "e.png"}, false, 1, "X display"},
#ifdef TVQ_LV2_BUNDLE_PATH
        {"an LV2 bundle without its URI",
         {"--editor", TVQ_LV2_BUNDLE_PATH, "--out", "e.png"},
         true,
         1,
         "--uri"},
        {"an LV2 URI not in the bundle",
         {"--editor", TVQ_LV2_BUNDLE_PATH, "--uri", "urn:talvane:none", "--out", "e.png"},
         true,
         1,
         "no plug-in found"},
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const auto run = runHost(folder, c.args, c.withDisplay);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
        EXPECT_FALSE(folder.folder.getChildFile("e.png").exists());
    }
}
