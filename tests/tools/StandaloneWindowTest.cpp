// The built Standalone in a real window on an X server of the test's own, with no sound card
// and no JACK server, driven as a person would drive it: it plays on its own clock, says so,
// and "fit" keeps its window whole on a small screen.

#include "XvfbScreen.h"
#include "editor/EditorSizing.h"
#include "editor/PluginEditor.h"
#include "editor/face/FaceLayout.h"
#include "helpers/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
namespace layout = ui::faceLayout;

const juce::Colour page{0xFFF3F3F0};
const juce::Colour lime{0xFFB4F84A};

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

/** Pixels that differ clearly between two pictures' areas of the same size. */
int differences(const juce::Image& a, juce::Rectangle<int> inA, const juce::Image& b,
                juce::Rectangle<int> inB)
{
    int count = 0;
    for (int y = 0; y < inA.getHeight(); ++y)
        for (int x = 0; x < inA.getWidth(); ++x)
            if (!near(a.getPixelAt(inA.getX() + x, inA.getY() + y),
                      b.getPixelAt(inB.getX() + x, inB.getY() + y), 48))
                ++count;
    return count;
}

/** The Standalone as a user starts it: a home of its own whose settings send into the track (so
    the main page shows), on a screen of the test's choosing. */
class StandaloneOnScreen
{
public:
    StandaloneOnScreen(int screenWidth, int screenHeight)
        : screen(screenWidth, screenHeight)
    {
        if (screen.display().isEmpty()) return;
        const auto home = folder.folder.getChildFile("home");
        const auto options = InstanceSettings::fileOptions();
        const auto file = home.getChildFile(options.getDefaultFile().getRelativePathFrom(juce::File("~")));
        file.getParentDirectory().createDirectory();
        juce::PropertiesFile settings(file, options);
        settings.setValue("outPort", kHostTrack);
        settings.save();

        // JACK is installed but no server runs: the Standalone must not start one either.
        app.start(juce::StringArray{"/usr/bin/env", "HOME=" + home.getFullPathName(),
                                    "DISPLAY=" + screen.display(), "JACK_NO_START_SERVER=1",
                                    TVQ_STANDALONE_PATH},
                  0);
        window = screen.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Talvane Seq$"})
                     .upToFirstOccurrenceOf("\n", false, false)
                     .trim();
        // The face paints, and the clock starts, a moment after the window shows.
        juce::Thread::sleep(1500);
    }

    ~StandaloneOnScreen()
    {
        if (app.isRunning()) app.kill();
    }

    bool opened() const { return window.isNotEmpty(); }

    /** Where the editor sits in the window: inside the title bar and the borders. */
    juce::Rectangle<int> editorInWindow() const
    {
        const auto shot = picture();
        if (!shot.isValid()) return {};
        int left = 0, top = 0;
        while (left < shot.getWidth() && !near(shot.getPixelAt(left, shot.getHeight() / 2), page, 2))
            ++left;
        while (top < shot.getHeight() && !near(shot.getPixelAt(left + 8, top), page, 2))
            ++top;
        const int width = shot.getWidth() - 2 * left;
        return {left, top, width, ui::sizing::heightFor(width)};
    }

    /** A point of the face, in its design units, on the screen. */
    juce::Point<int> onScreen(juce::Point<int> design) const
    {
        const auto editor = editorInWindow();
        const double scale = editor.getWidth() / double(layout::kWidth);
        return screen.windowBounds(window).getPosition() + editor.getPosition() +
               (design.toDouble() * scale).roundToInt();
    }

    void moveTo(int x, int y) const
    {
        screen.xdotool({"windowmove", "--sync", window, juce::String(x), juce::String(y)});
        juce::Thread::sleep(300);
    }

    void click(const layout::Box& box) const
    {
        const auto at = onScreen(box.rect().getCentre());
        screen.xdotool({"mousemove", juce::String(at.x), juce::String(at.y), "click", "1"});
        juce::Thread::sleep(500);
    }

    juce::Image picture() const { return screen.picture(window); }
    juce::Rectangle<int> bounds() const { return screen.windowBounds(window); }

    /** Clicks the window's close button; whether the app has ended, and well, within `ms`. */
    bool closesWithin(int ms)
    {
        const auto at = bounds();
        screen.xdotool(
            {"mousemove", juce::String(at.getRight() - 14), juce::String(at.getY() + 13), "click", "1"});
        return app.waitForProcessToFinish(ms) && app.getExitCode() == 0;
    }

    XvfbScreen screen;

private:
    TemporaryFolder folder;
    juce::ChildProcess app;
    juce::String window;
};

/** The status band as the editor draws it at a width, on a Standalone told which clock runs. */
juce::Image statusBandAsDrawn(int editorWidth, BlockClock clock)
{
    TestSetup setup;
    setup.runSender = false;
    TestProcessor proc(setup);
    proc.ownTransport().setActive(true);
    proc.ownTransport().setBlockClock(clock);
    proc.output().chooseHostTrack();
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
    editor->setSize(editorWidth, ui::sizing::heightFor(editorWidth));
    static_cast<TalvaneSeqEditor&>(*editor).timerCallback();
    const double scale = editorWidth / double(layout::kWidth);
    return editor->createComponentSnapshot((layout::statusBand.rect().toDouble() * scale).toNearestInt(),
                                           true, 1.0f);
}
} // namespace

TEST(StandaloneWindow, PlaysOnItsOwnClockWithNoAudioDeviceAndSaysSo)
{
    StandaloneOnScreen s(1280, 1024);
    ASSERT_TRUE(s.screen.display().isNotEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(s.opened()) << "no Standalone window (is xdotool installed?)";
    const auto editor = s.editorInWindow();
    ASSERT_GT(editor.getWidth(), 533) << editor.toString();
    const double scale = editor.getWidth() / double(layout::kWidth);
    const auto inWindow = [&](const layout::Box& box)
    { return (box.rect().toDouble() * scale).toNearestInt() + editor.getPosition(); };

    // The status line reads as the editor draws "no audio device: own clock", and not as it
    // draws the line without it, once the notice of the base values sent at start has gone.
    const auto band = inWindow(layout::statusBand);
    const auto ownClock = statusBandAsDrawn(editor.getWidth(), BlockClock::ownClock);
    const auto device = statusBandAsDrawn(editor.getWidth(), BlockClock::audioDevice);
    const auto area = ownClock.getBounds().getIntersection(band.withZeroOrigin());
    juce::Image shot;
    int offOwnClock = 0, offDevice = 0;
    for (int tries = 0; tries < 40; ++tries)
    {
        shot = s.picture();
        ASSERT_TRUE(shot.isValid());
        offOwnClock = differences(shot, area + band.getPosition(), ownClock, area);
        offDevice = differences(shot, area + band.getPosition(), device, area);
        if (offOwnClock * 4 < offDevice) break;
        juce::Thread::sleep(250);
    }
    EXPECT_LT(offOwnClock * 4, offDevice)
        << "differs from \"own clock\" in " << offOwnClock << " pixels, from "
        << "the line without it in " << offDevice;

    // Stopped, the rows stand still; after "play" the "now" marks move along lane 1.
    const auto lane = inWindow(layout::rowBoxes(0).bars);
    juce::Thread::sleep(400);
    EXPECT_EQ(differences(shot, lane, s.picture(), lane), 0) << "nothing moves before play";
    s.click(layout::playButton);
    const auto first = s.picture();
    juce::Thread::sleep(400);
    const auto later = s.picture();
    EXPECT_GT(differences(first, lane, later, lane), 0) << "the now marks stand still";
    int limeInPlay = 0;
    const auto play = inWindow(layout::playButton);
    for (int y = play.getY(); y < play.getBottom(); ++y)
        for (int x = play.getX(); x < play.getRight(); ++x)
            limeInPlay += near(later.getPixelAt(x, y), lime, 24) ? 1 : 0;
    EXPECT_GT(limeInPlay, play.getWidth() * play.getHeight() / 3) << "\"stop\" is lime while it plays";

    // Its clock thread stops with it: the app ends at once.
    EXPECT_TRUE(s.closesWithin(10000)) << "the app did not end cleanly when its window closed";
}

TEST(StandaloneWindow, FitKeepsTheWholeWindowOnASmallScreen)
{
    StandaloneOnScreen s(1280, 1024);
    ASSERT_TRUE(s.screen.display().isNotEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(s.opened()) << "no Standalone window (is xdotool installed?)";
    const auto screen = s.screen.area();
    const auto before = s.bounds();
    ASSERT_TRUE(screen.contains(before)) << before.toString();

    // Lower on the screen than its size allows once fitted.
    s.moveTo(before.getX(), screen.getBottom() - before.getHeight());
    ASSERT_EQ(s.bounds().getBottom(), screen.getBottom());
    s.click(layout::fitButton);
    const auto fitted = s.bounds();
    EXPECT_TRUE(screen.contains(fitted)) << fitted.toString() << " on " << screen.toString();
    EXPECT_TRUE(fitted.getHeight() == screen.getHeight() || fitted.getWidth() == screen.getWidth())
        << "fills the screen: " << fitted.toString();
    EXPECT_TRUE(s.picture().isValid()) << "all of it can be read off the screen";

    s.click(layout::fitButton);
    const auto back = s.bounds();
    EXPECT_EQ(back.getWidth(), before.getWidth());
    EXPECT_EQ(back.getHeight(), before.getHeight());
    EXPECT_TRUE(screen.contains(back)) << back.toString();
}
