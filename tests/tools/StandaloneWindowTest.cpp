// The built Standalone in a real window on an X server of the test's own, with no sound card
// and no JACK server, driven as a person would drive it: it plays on its own clock, says so,
// "fit" keeps its window whole on a small screen, and the keyboard works from the start: Tab
// walks the face in reading order with a focus ring, the arrows edit, a key's edit is one undo
// step and the page follows the keyboard.

#include "XvfbScreen.h"
#include "editor/EditorSizing.h"
#include "editor/PluginEditor.h"
#include "editor/face/FaceLayout.h"
#include "editor/widgets/Patterns.h"
#include "editor/widgets/Rows.h"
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

    /** Presses keys as a person does: to the window the keyboard is on. */
    void key(const juce::String& keys, int waitMs = 150) const
    {
        screen.xdotool({"key", "--delay", "30", keys});
        juce::Thread::sleep(waitMs);
    }

    /** A box of the face, in its design units, in the window's picture. */
    juce::Rectangle<int> inPicture(juce::Rectangle<int> design) const
    {
        const auto editor = editorInWindow();
        const double scale = editor.getWidth() / double(layout::kWidth);
        return (design.toDouble() * scale).toNearestInt() + editor.getPosition();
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

/** Lime pixels in the ring round a box that were not lime before: how much of a focus ring the
    picture draws round it. */
int ringPixels(const juce::Image& now, const juce::Image& before, juce::Rectangle<int> outer,
               juce::Rectangle<int> inner)
{
    int count = 0;
    for (int y = outer.getY(); y < outer.getBottom(); ++y)
        for (int x = outer.getX(); x < outer.getRight(); ++x)
            if (!inner.contains(x, y) && near(now.getPixelAt(x, y), lime, 40) &&
                !near(before.getPixelAt(x, y), lime, 40))
                ++count;
    return count;
}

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

TEST(StandaloneWindow, KeysWorkFromTheStartAndTabWalksTheFaceInReadingOrder)
{
    StandaloneOnScreen s(1600, 1200);
    ASSERT_TRUE(s.screen.display().isNotEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(s.opened()) << "no Standalone window (is xdotool installed?)";
    const auto play = s.inPicture(layout::playButton.rect());
    const auto limeIn = [](const juce::Image& shot, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near(shot.getPixelAt(x, y), lime, 24) ? 1 : 0;
        return n;
    };

    // The space bar plays and stops right after the window opens, before any click.
    s.key("space", 500);
    EXPECT_GT(limeIn(s.picture(), play), play.getWidth() * play.getHeight() / 3) << "space did not play";
    s.key("space", 500);
    EXPECT_LT(limeIn(s.picture(), play), play.getWidth() * play.getHeight() / 10) << "space did not stop";

    // Tab walks the controls as they read: the actions, the base values, each lane, the trigger
    // row, the slots; buttons that can do nothing yet (undo, redo, paste) are passed over.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> order{
        {"play", layout::playButton.rect()},         {"tempo", layout::tempoCell.rect()},
        {"clock", layout::clockButton.rect()},       {"settings", layout::settingsButton.rect()},
        {"fit", layout::fitButton.rect()},           {"copy", layout::copyButton.rect()},
        {"random", layout::randomButton.rect()},     {"send base", layout::sendBaseButton.rect()},
        {"auto-send", layout::autoSendButton.rect()}};
    for (int i = 0; i < tvq::kControls; ++i)
        order.push_back({"base " + juce::String(i + 1), layout::stripCell(i).rect()});
    const auto stepColumn = [](int row, int column)
    {
        const auto bars = layout::rowBoxes(row).bars.rect();
        return juce::Rectangle<int>(bars.getX() + ui::columnX(column) - 2, bars.getY(), ui::kColumnWidth + 4,
                                    bars.getHeight());
    };
    for (int row = 0; row < tvq::kRows; ++row)
    {
        const bool trig = row == tvq::kTrigRow;
        const auto boxes = layout::rowBoxes(row);
        const auto n = (trig ? juce::String("trigger ") : "lane " + juce::String(row + 1) + " ");
        order.push_back({n + "pill", boxes.pill.rect()});
        order.push_back({n + "on", boxes.onButton.rect()});
        order.push_back({n + "clear", boxes.clearButton.rect()});
        if (!trig) order.push_back({n + "title", boxes.title.rect()});
        for (const auto& [what, box] :
             {std::pair{"length", boxes.lengthDrop}, std::pair{"drop A", boxes.dropA},
              std::pair{"drop B", boxes.dropB}, std::pair{"condition", boxes.conditionDrop}})
            order.push_back({n + what, box.rect()});
        order.push_back({n + "first step", stepColumn(row, 0)});
        const std::vector<int> cells =
            trig ? std::vector<int>{4, 5, 0, 1, 2, 3} : std::vector<int>{0, 1, 2, 6, 3, 4, 5, 7};
        for (const int j : cells)
            order.push_back({n + "cell " + juce::String(j),
                             (trig ? layout::trigCell(j) : layout::laneCell(row, j)).rect()});
    }
    const auto slots = layout::patternArea.rect().getPosition().toFloat();
    order.push_back({"slot 1", (ui::Patterns::slotBox(0) + slots).getSmallestIntegerContainer()});
    order.push_back({"chain", (ui::Patterns::chainSwitchBox() + slots).getSmallestIntegerContainer()});
    order.push_back({"chain bars", (ui::Patterns::chainBarsBox() + slots).getSmallestIntegerContainer()});

    // The pointer out of the way, so no tooltip covers what the keyboard is on.
    s.screen.xdotool({"mousemove", "0", "0"});
    juce::Thread::sleep(300);
    const auto unfocused = s.picture();
    for (const auto& [name, box] : order)
    {
        SCOPED_TRACE(name);
        s.key("Tab");
        const auto shot = s.picture();
        const auto inner = s.inPicture(box).expanded(1);
        const auto outer = s.inPicture(box.expanded(7));
        EXPECT_GT(ringPixels(shot, unfocused, outer, inner), (outer.getWidth() + outer.getHeight()) / 2)
            << "no focus ring round it";
    }
}

TEST(StandaloneWindow, TheArrowsEditTheFocusedStepAsOneUndoStepAndThePageFollows)
{
    StandaloneOnScreen s(1600, 1200);
    ASSERT_TRUE(s.screen.display().isNotEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(s.opened()) << "no Standalone window (is xdotool installed?)";
    s.screen.xdotool({"mousemove", "0", "0"});
    // To lane 1's length: the nine actions and twelve base values, then its pill, on, clear and title.
    for (int i = 0; i < 9 + 12 + 5; ++i)
        s.key("Tab", 60);
    s.key("Up", 400); // 32 steps
    const auto lane = s.inPicture(layout::rowBoxes(0).bars.rect());
    const auto pages = s.inPicture(layout::rowBoxes(0).pages.rect());
    for (int i = 0; i < 4; ++i) // direction, off steps, condition, the page squares, then the steps
        s.key("Tab", 60);
    s.key("Tab", 400);
    const auto before = s.picture();

    // End puts the first step at 127: its bar fills; Ctrl+Z takes back that and only that.
    s.key("End", 400);
    const auto raised = s.picture();
    const auto firstBar = s.inPicture(juce::Rectangle<int>(layout::rowBoxes(0).bars.x + ui::columnX(0),
                                                           layout::rowBoxes(0).bars.y + 30, 40, 60));
    EXPECT_GT(differences(before, firstBar, raised, firstBar), firstBar.getWidth() * firstBar.getHeight() / 2)
        << "the bar did not rise";
    s.key("ctrl+z", 400);
    EXPECT_EQ(differences(before, lane, s.picture(), lane), 0) << "undo did not take the step back";
    s.key("ctrl+z", 400);
    const auto afterTwo = s.picture();
    EXPECT_GT(differences(before, pages, afterTwo, pages), 0) << "the second undo takes back the length";
    s.key("ctrl+shift+z", 400);
    EXPECT_EQ(differences(before, pages, s.picture(), pages), 0);

    // Ctrl+End goes to the lane's last step, on its second page: the page turns with the keyboard.
    s.key("ctrl+End", 400);
    const auto second = s.picture();
    EXPECT_GT(differences(before, lane, second, lane), 0) << "the page did not turn";
    EXPECT_GT(differences(before, pages, second, pages), 0) << "the page squares did not follow";
    const auto lastColumn =
        juce::Rectangle<int>(layout::rowBoxes(0).bars.x + ui::columnX(15) - 2, layout::rowBoxes(0).bars.y,
                             ui::kColumnWidth + 4, layout::rowBoxes(0).bars.h);
    EXPECT_GT(
        ringPixels(second, before, s.inPicture(lastColumn.expanded(7)), s.inPicture(lastColumn).expanded(1)),
        0)
        << "the ring is not round step 32";
    s.key("Left", 300);
    s.key("Right", 300);
    s.key("Right", 300); // past the last step: it stays
    EXPECT_EQ(differences(second, lane, s.picture(), lane), 0);
}
