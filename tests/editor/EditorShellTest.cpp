/*
 * Checks the plug-in editor's window: the arithmetic that picks its size, the resizing rules, what
 * is remembered between openings, the fit command and the timed refresh. The sizing tests call the
 * ui::sizing functions on fixed rectangles; the window tests open a real editor on a test
 * processor and compare its bounds with what the processor's settings hold afterwards. A width
 * belongs to one processor, while the scale (width / 1600) goes to a settings file that several
 * processors can share. Settings have to be put in place before openEditor(), because the opening
 * size is taken from them. Displays are mostly passed in as rectangles, so few results depend on
 * the machine.
 */
#include "editor/EditorSizing.h"
#include "editor/PluginEditor.h"
#include "editor/look/Palette.h"
#include "helpers/TestProcessor.h"
#include "processor/PluginProcessor.h"

#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using ui::sizing::FitAction;

namespace
{
// Creates the editor through the processor's own factory and hands it over as the concrete type,
// so tests can reach its members. Gives nullptr after recording a failure, so callers assert on
// the result before using it.
std::unique_ptr<TalvaneSeqEditor> openEditor(TalvaneSeqProcessor& proc)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(proc.createEditor());
    auto* shell = dynamic_cast<TalvaneSeqEditor*>(editor.get());
    if (shell == nullptr)
    {
        ADD_FAILURE() << "createEditor() did not give a TalvaneSeqEditor";
        return nullptr;
    }
    // Ownership moves only once the cast has succeeded; on the early return above, the first
    // pointer still destroys the editor.
    editor.release();
    return std::unique_ptr<TalvaneSeqEditor>(shell);
}

/** A host or the resize corner asking for a size: it goes through the editor's constrainer. */
void hostResize(TalvaneSeqEditor& editor, int w, int h, bool stretchesRight, bool stretchesBottom)
{
    // The constrainer takes its edge flags in the order top, left, bottom, right, so the two
    // parameters are passed in reverse. The flags matter: they tell it which dimension leads when
    // the ratio is restored.
    editor.getConstrainer()->setBoundsForComponent(&editor, editor.getBounds().withSize(w, h), false, false,
                                                   stretchesBottom, stretchesRight);
}

// Settings for a processor whose sender does not run, so a test sees only what it does itself.
// Passing the same file to several processors makes them share a remembered scale.
TestSetup quietSetup(const juce::File& settingsFile = {})
{
    TestSetup s;
    s.runSender = false;
    s.settingsFile = settingsFile;
    return s;
}

// The usable part of the main display, or nullopt on a machine without one; initialWidth() accepts
// both.
std::optional<juce::Rectangle<int>> primaryUserArea()
{
    if (const auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) return d->userArea;
    return std::nullopt;
}

/** "scale" as the settings file on disk holds it now (0 when absent). */
double scaleOnDisk(const juce::File& file)
{
    // A separate PropertiesFile loads the file afresh, so values the processor has changed but not
    // yet saved do not show up here.
    juce::PropertiesFile readBack(file, InstanceSettings::fileOptions());
    return readBack.getDoubleValue("scale");
}

/** The face keeps its design bounds and is scaled as a whole onto the whole window. */
::testing::AssertionResult faceFillsTheWindow(TalvaneSeqEditor& editor)
{
    const auto& face = editor.face;
    if (face.getBounds() != juce::Rectangle<int>(0, 0, 1600, 1290))
        return ::testing::AssertionFailure() << "face bounds " << face.getBounds().toString();
    // The scale comes from the width alone. The height follows from it and may miss the window by
    // a fraction, since window heights are whole pixels.
    if (face.getTransform() != juce::AffineTransform::scale(float(editor.getWidth()) / 1600.0f))
        return ::testing::AssertionFailure() << "face not scaled by width / 1600";
    // Maps the face through its transform into editor coordinates. At width 1000 the scaled face
    // is 806.25 high on a window of 806, hence the one pixel allowed in height and none in width.
    const auto shown = editor.getLocalArea(&face, face.getLocalBounds());
    if (shown.getPosition() != juce::Point<int>() || shown.getWidth() != editor.getWidth() ||
        std::abs(shown.getHeight() - editor.getHeight()) > 1)
        return ::testing::AssertionFailure()
               << "face shown at " << shown.toString() << " on " << editor.getLocalBounds().toString();
    return ::testing::AssertionSuccess();
}

// Gives a test its own processor. It is a fixture member, so it outlives the editors that test
// bodies hold as locals.
class EditorShell : public ::testing::Test
{
protected:
    TestProcessor proc{quietSetup()};
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Sizing arithmetic

TEST(EditorShellSizing, InitialWidthFromTheInstanceTheStoredScaleOrTheDisplay)
{
    const juce::Rectangle<int> laptop{0, 0, 1920, 1055};
    struct Case
    {
        const char* what;
        int editorWidth;
        double scale;
        // nullopt stands for a machine with no display.
        std::optional<juce::Rectangle<int>> area;
        int width, height;
    };
    // The order of precedence is the instance width, then a positive stored scale, then the
    // display. The display rows agree with 85% of the height or 90% of the width, whichever is
    // tighter: 1055 * 0.85 / 0.80625 gives 1112, and 1280 * 0.9 gives 1152. The 3840 x 2160 row
    // stops at the design width of 1600. Stored values are held between 533 and 3200.
    const Case cases[] = {
        {"first editor ever", 0, 0.0, laptop, 1112, 897},
        {"project stored 5000", 5000, 0.0, std::nullopt, 3200, 2580},
        {"instance width wins over scale", 1000, 1.5, laptop, 1000, 806},
        {"instance width below the limit", 90, 0.0, laptop, 533, 430},
        {"stored scale", 0, 0.8, laptop, 1280, 1032},
        {"stored scale past the limit", 0, 3.0, laptop, 3200, 2580},
        {"tiny stored scale", 0, 0.1, laptop, 533, 430},
        {"negative scale means none", 0, -1.0, juce::Rectangle<int>{0, 0, 3840, 2160}, 1600, 1290},
        {"no display", 0, 0.0, std::nullopt, 1120, 903},
        {"small display", 0, 0.0, juce::Rectangle<int>{0, 0, 1024, 600}, 633, 510},
        {"narrow tall display", 0, 0.0, juce::Rectangle<int>{0, 0, 1280, 1400}, 1152, 929},
    };
    for (const auto& c : cases)
    {
        const int w = ui::sizing::initialWidth(c.editorWidth, c.scale, c.area);
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(ui::sizing::heightFor(w), c.height) << c.what;
    }
}

TEST(EditorShellSizing, FittedSizeOfAUserArea)
{
    struct Case
    {
        int userWidth, userHeight, width, height;
    };
    // The height limit is the user area less 80, and the width is rounded down from it: 1415 - 80
    // = 1335, and 1335 * 1600 / 1290 = 1655.8 gives 1655. With 1280 x 1400 the height would allow
    // 1637, so the width of 1280 decides. A height of 60 leaves nothing after the margin and gives
    // an empty size.
    const Case cases[] = {
        {2560, 1415, 1655, 1335},                           // height-limited
        {1920, 1055, 1209, 975},  {1280, 1400, 1280, 1032}, // width-limited
        {7680, 4240, 5159, 4160},                           // past the largest window a user could drag
        {800, 500, 520, 420},                               // below the smallest
        {1000, 60, 0, 0},                                   // shorter than the title bar margin
    };
    for (const auto& c : cases)
    {
        // The area starts at 100, 50 to show that its position has no influence on the size.
        const auto fitted = ui::sizing::fittedSize({100, 50, c.userWidth, c.userHeight});
        EXPECT_EQ(fitted.getWidth(), c.width) << c.userWidth << " x " << c.userHeight;
        EXPECT_EQ(fitted.getHeight(), c.height) << c.userWidth << " x " << c.userHeight;
    }
}

TEST(EditorShellSizing, FitKeepsTheWholeWindowOnItsDisplay)
{
    // The Standalone's window: JUCE's title bar of 30 and borders of 4 around the editor.
    const juce::BorderSize<int> standalone{30, 4, 4, 4};
    struct Case
    {
        const char* what;
        juce::Rectangle<int> userArea, editor;
        bool movable;
        juce::Rectangle<int> fitted; // the editor on the screen
    };
    // A movable window loses only its own border: 1200 - 34 = 1166 high, so 1446 wide. It is then
    // shifted just far enough to be whole: on the second display the window is 1227 + 8 = 1235
    // wide, so its left edge goes to 3200 - 1235 = 1965 and the editor to 1969. A host's window
    // keeps its corner and gets the room below and right of it, 1200 - 500 = 700 high, but no less
    // than 533 x 430.
    const Case cases[] = {
        // 1273 x 1054 at 327, 76 on a 1200-pixel display: it fills the height from the top.
        {"the Standalone's window, centred",
         {0, 0, 1920, 1200},
         {331, 106, 1265, 1020},
         true,
         {331, 30, 1446, 1166}},
        {"the Standalone's window hanging off the left and the bottom",
         {0, 0, 1280, 1024},
         {-100, 600, 800, 645},
         true,
         {4, 30, 1227, 990}},
        {"the Standalone's window on a second display",
         {1920, 0, 1280, 1024},
         {2900, 500, 800, 645},
         true,
         {1969, 30, 1227, 990}},
        {"a host's window at the top", {0, 0, 2560, 1415}, {40, 30, 1112, 897}, false, {40, 30, 1655, 1335}},
        {"a host's window low on the display",
         {0, 0, 1920, 1200},
         {100, 500, 700, 564},
         false,
         {100, 500, 868, 700}},
        {"a host's window in the bottom corner",
         {0, 0, 1920, 1200},
         {1700, 1100, 700, 564},
         false,
         {1700, 1100, 533, 430}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // For a host's window the border is left empty and the position is fixed; the 80-pixel
        // margin still caps its height, as in 1415 - 80 = 1335.
        const ui::sizing::FitWindow window{c.editor, c.movable ? standalone : juce::BorderSize<int>{},
                                           c.movable};
        const auto fitted = ui::sizing::fittedPlace(c.userArea, window);
        EXPECT_EQ(fitted, c.fitted) << fitted.toString();
        if (c.movable)
        {
            // Only a movable window can be promised to lie wholly on the display; the bottom
            // corner case above runs past it.
            EXPECT_TRUE(c.userArea.contains(standalone.addedTo(fitted)));
        }
    }
}

TEST(EditorShellSizing, FitLeavesOnlyWithinSevenPixelsWithAWidthToReturnTo)
{
    struct Case
    {
        int current, fitted, before;
        FitAction action;
    };
    // The distance is inclusive on both sides: 1648 and 1662 are 7 away from 1655 and leave, 1647
    // and 1663 are 8 away and enter. A width before of 0 means there is nothing to return to, so
    // even an exact match enters.
    const Case cases[] = {
        {1655, 1655, 1112, FitAction::leave}, {1648, 1655, 1112, FitAction::leave},
        {1662, 1655, 1112, FitAction::leave}, {1647, 1655, 1112, FitAction::enter},
        {1663, 1655, 1112, FitAction::enter}, {1655, 1655, 0, FitAction::enter},
        {1112, 1655, 1400, FitAction::enter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::sizing::fitAction(c.current, c.fitted, c.before), c.action)
            << c.current << " against " << c.fitted << ", before " << c.before;
}

TEST(EditorShellSizing, HeightKeepsTheDesignRatioAndSmallWidthsAreNotRemembered)
{
    // Heights are rounded to the nearest pixel: 1112 * 1290 / 1600 = 896.55 gives 897, and 1000
    // gives 806.25, so 806.
    const std::pair<int, int> heights[] = {{1600, 1290}, {3200, 2580}, {533, 430}, {1112, 897}, {1000, 806}};
    for (const auto& [w, h] : heights)
        EXPECT_EQ(ui::sizing::heightFor(w), h) << w;

    EXPECT_FALSE(ui::sizing::remembers(90));
    EXPECT_FALSE(ui::sizing::remembers(99));
    EXPECT_TRUE(ui::sizing::remembers(100));
    EXPECT_DOUBLE_EQ(ui::sizing::scaleOf(1000), 0.625);
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(EditorShell, CreateEditorGivesTheShellWithTheFaceAsItsOnlyContent)
{
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isOnDesktop());

    std::vector<juce::Component*> content;
    for (auto* child : editor->getChildren())
    {
        // The tooltip window and the resize corner are children too; they are set aside so that
        // the face must be the one child left.
        if (child == &editor->tips)
            EXPECT_FALSE(child->isVisible()) << "the tooltip window shows only while a tip does";
        else if (dynamic_cast<juce::ResizableCornerComponent*>(child) == nullptr)
            content.push_back(child);
    }
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0], &editor->face);
    EXPECT_TRUE(editor->face.isVisible());
    EXPECT_EQ(editor->tips.getParentComponent(), editor.get());
    EXPECT_EQ(&editor->face.getLookAndFeel(), &editor->look);
    EXPECT_EQ(&editor->getLookAndFeel(), &editor->look);
    EXPECT_TRUE(editor->isResizable());
    // 33 ms is about 30 refreshes a second.
    EXPECT_EQ(editor->refreshPeriodMs(), 33);

    // The editor's own paint is the page colour under the face.
    juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g(image);
    // Calling paint() directly leaves the children out. The image starts transparent, so the page
    // colour in opposite corners can only come from the editor itself.
    editor->paint(g);
    EXPECT_TRUE(editortest::pixelIs(image, 0, 0, ui::bg));
    EXPECT_TRUE(editortest::pixelIs(image, editor->getWidth() - 1, editor->getHeight() - 1, ui::bg));
}

TEST(EditorShellOpening, OpensAtTheInstanceWidthOrTheRememberedScaleAndRemembersNeither)
{
    struct Case
    {
        const char* what;
        int editorWidth;
        double scale; // 0: nothing stored
        int width, height;
    };
    // The size for an instance with nothing stored depends on the machine, so the expected value
    // is computed from the same display instead of being written down.
    const auto fromDisplay = ui::sizing::initialWidth(0, 0.0, primaryUserArea());
    const Case cases[] = {
        {"project stored 5000", 5000, 0.0, 3200, 2580},
        {"instance width wins", 1000, 1.5, 1000, 806},
        {"stored scale", 0, 0.8, 1280, 1032},
        {"nothing stored", 0, 0.0, fromDisplay, ui::sizing::heightFor(fromDisplay)},
    };
    for (const auto& c : cases)
    {
        // A new processor for each case keeps a width or scale from reaching the next one.
        TestProcessor proc(quietSetup());
        proc.settings().setEditorWidth(c.editorWidth);
        // Scale 0 is not written at all, so the check below can tell an absent key from a stored
        // one.
        if (c.scale > 0.0) proc.settings().rememberScale(c.scale);

        auto editor = openEditor(proc);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), c.width) << c.what;
        EXPECT_EQ(editor->getHeight(), c.height) << c.what;
        EXPECT_TRUE(faceFillsTheWindow(*editor)) << c.what;

        // Opening is not a resize by anyone: neither memory changes.
        EXPECT_EQ(proc.settings().editorWidth(), c.editorWidth) << c.what;
        // In the first case the window opens at 3200 while the stored 5000 stays as it was: the
        // limit applies to the window, not to the memory.
        EXPECT_EQ(savedSettings(proc)->containsKey("scale"), c.scale > 0.0) << c.what;
        EXPECT_DOUBLE_EQ(proc.settings().rememberedScale(), c.scale) << c.what;
    }
}

TEST_F(EditorShell, HostResizeKeepsTheLimitsAndRatioScalesTheFaceAndIsRemembered)
{
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    struct Case
    {
        const char* what;
        int w, h;
        bool right, bottom;
        int width, height;
    };
    // The cases run in order on one editor, each starting from the size the last one left. The
    // dragged edge leads: a height of 900 gives 900 * 1600 / 1290 = 1116 wide, whatever width was
    // asked for.
    const Case cases[] = {
        {"width drag", 1000, 1000, true, false, 1000, 806},
        {"height drag", 2000, 900, false, true, 1116, 900},
        {"past the largest", 4000, 3000, true, false, 3200, 2580},
        {"past the largest by height", 1000, 4000, false, true, 3200, 2580},
        {"below the smallest", 300, 200, true, false, 533, 430},
        {"corner drag", 1400, 1129, true, true, 1400, 1129},
    };
    for (const auto& c : cases)
    {
        hostResize(*editor, c.w, c.h, c.right, c.bottom);
        EXPECT_EQ(editor->getWidth(), c.width) << c.what;
        EXPECT_EQ(editor->getHeight(), c.height) << c.what;
        // Whole pixels cannot hit the ratio exactly; 533 x 430 is 1.2395 against 1.2403, well
        // within the tolerance.
        EXPECT_NEAR(double(editor->getWidth()) / editor->getHeight(), 1600.0 / 1290.0, 0.002) << c.what;

        EXPECT_TRUE(faceFillsTheWindow(*editor)) << c.what;

        EXPECT_EQ(proc.settings().editorWidth(), c.width) << c.what;
        EXPECT_DOUBLE_EQ(proc.settings().rememberedScale(), c.width / 1600.0) << c.what;
    }
}

TEST_F(EditorShell, WidthsBelowOneHundredAreNotRemembered)
{
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    // Puts a known width of 1000 in memory. setSize() is used here because it does not pass
    // through the constrainer, which would raise 90 to 533.
    editor->setSize(1000, 806);
    for (int width : {90, 99})
    {
        editor->setSize(width, ui::sizing::heightFor(width));
        EXPECT_EQ(proc.settings().editorWidth(), 1000) << width;
        EXPECT_DOUBLE_EQ(proc.settings().rememberedScale(), 0.625) << width;
        EXPECT_TRUE(faceFillsTheWindow(*editor)) << width;
    }
    // 100 is the first width that is remembered, giving 100 / 1600 = 0.0625.
    editor->setSize(100, 81);
    EXPECT_EQ(proc.settings().editorWidth(), 100);
    EXPECT_DOUBLE_EQ(proc.settings().rememberedScale(), 0.0625);
}

TEST(EditorShellMemory, EachInstanceReopensAtItsOwnWidthAndNewInstancesAtTheLastScale)
{
    // Declared first so that the folder is removed only after the processors using its file are
    // gone.
    TemporaryFolder shared;
    const auto file = shared.settingsFile();
    TestProcessor first(quietSetup(file));
    {
        // The inner scope closes the editor, which is when the scale reaches the shared file; the
        // next processor must be created after that to see it.
        auto editor = openEditor(first);
        ASSERT_NE(editor, nullptr);
        hostResize(*editor, 1000, 806, true, true);
    }
    {
        auto editor = openEditor(first);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1000);
        EXPECT_EQ(editor->getHeight(), 806);
    }

    // A new instance starts from the scale the first one closed its editor at ...
    TestProcessor second(quietSetup(file));
    // 0 means this instance has no width of its own, so its editor opens from the scale of 0.625,
    // at 1000.
    EXPECT_EQ(second.settings().editorWidth(), 0);
    {
        auto editor = openEditor(second);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1000);
        hostResize(*editor, 1400, 1129, true, true);
    }
    // ... while the first keeps its own width, and the next new one takes the latest scale.
    {
        auto editor = openEditor(first);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1000);
    }
    // The first instance's editor was opened and closed again after the second one stored 1400 /
    // 1600 = 0.875. As it was not resized, it must not have put its own 0.625 back.
    TestProcessor third(quietSetup(file));
    auto editor = openEditor(third);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1400);
    EXPECT_EQ(editor->getHeight(), 1129);
}

TEST_F(EditorShell, ScaleIsOnDiskRightAfterTheEditorCloses)
{
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    hostResize(*editor, 1000, 806, true, true);
    // Guards the check that follows: were the scale already on disk, closing the editor would
    // prove nothing.
    EXPECT_DOUBLE_EQ(scaleOnDisk(proc.settingsFile()), 0.0) << "the delayed save cannot have run yet";

    editor.reset();
    EXPECT_DOUBLE_EQ(scaleOnDisk(proc.settingsFile()), 0.625);
}

// ---------------------------------------------------------------------------------------------
// Fit

TEST_F(EditorShell, FitFillsTheDisplayAndASecondClickReturns)
{
    proc.settings().setEditorWidth(1112);
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    // The editor is in no window of its own here, so fit must keep this corner and change only the
    // size.
    editor->setTopLeftPosition(40, 30);
    const juce::Rectangle<int> display{0, 0, 2560, 1415};

    // 1112 is far from the fitted 1655, so this click enters and keeps 1112 as the width to return
    // to.
    editor->fitTo(display);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(40, 30, 1655, 1335));
    EXPECT_EQ(proc.settings().widthBeforeFit(), 1112);
    EXPECT_EQ(proc.settings().editorWidth(), 1655);
    EXPECT_DOUBLE_EQ(proc.settings().rememberedScale(), 1655 / 1600.0);
    EXPECT_TRUE(faceFillsTheWindow(*editor));

    // Now the width equals the fitted one and a width is kept, so the same call goes back and
    // clears it.
    editor->fitTo(display);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(40, 30, 1112, 897));
    EXPECT_EQ(proc.settings().widthBeforeFit(), 0);
    EXPECT_EQ(proc.settings().editorWidth(), 1112);
}

TEST_F(EditorShell, FitAfterADragFitsAgainAndReturnsToTheDraggedWidth)
{
    proc.settings().setEditorWidth(1112);
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    const juce::Rectangle<int> display{0, 0, 2560, 1415};

    editor->fitTo(display);
    // 1400 is 255 pixels short of the fitted width, so the next click enters again and replaces
    // the kept 1112 with 1400.
    hostResize(*editor, 1400, 1129, true, true);
    EXPECT_EQ(proc.settings().widthBeforeFit(), 1112) << "a drag does not forget the width to return to";

    editor->fitTo(display);
    EXPECT_EQ(editor->getWidth(), 1655);
    EXPECT_EQ(proc.settings().widthBeforeFit(), 1400);

    // Within seven pixels of the fitted width still counts as fitted.
    editor->setSize(1649, ui::sizing::heightFor(1649));
    // 1655 - 1649 = 6, so this click leaves.
    editor->fitTo(display);
    EXPECT_EQ(editor->getWidth(), 1400);
    EXPECT_EQ(editor->getHeight(), 1129);
    EXPECT_EQ(proc.settings().widthBeforeFit(), 0);
}

TEST_F(EditorShell, FitInAWindowOfItsOwnMovesTheWholeWindowOntoTheDisplay)
{
    // As in the Standalone: the editor is the content of a document window with a title bar
    // (kept off the screen: the window's own measure of itself is what fit goes by).
    proc.settings().setEditorWidth(1088);
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    juce::DocumentWindow window("Talvane Seq", ui::bg, juce::DocumentWindow::closeButton, false);
    window.setUsingNativeTitleBar(false);
    // The window takes its size from the editor but does not own it; the unique_ptr still does.
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(150, 400);
    const juce::Rectangle<int> display{0, 0, 1280, 1024};
    // The title bar and edges are measured from the window, so the test does not rely on
    // particular border sizes.
    const auto border = window.getBounds().getHeight() - editor->getHeight();

    editor->fitTo(display);
    EXPECT_TRUE(display.contains(window.getScreenBounds())) << window.getScreenBounds().toString();
    EXPECT_EQ(window.getHeight(), display.getHeight()) << "fills the display's height";
    EXPECT_EQ(editor->getHeight(), display.getHeight() - border);
    EXPECT_EQ(proc.settings().widthBeforeFit(), 1088);
    EXPECT_TRUE(faceFillsTheWindow(*editor));

    // Moved down again and fitted back: the old size, still whole on the display.
    window.setTopLeftPosition(150, 400);
    // At 1088 x 877 from y = 400 the window would end below 1024, so going back has to move it as
    // well as shrink it.
    editor->fitTo(display);
    EXPECT_EQ(editor->getWidth(), 1088);
    EXPECT_TRUE(display.contains(window.getScreenBounds())) << window.getScreenBounds().toString();
    EXPECT_EQ(proc.settings().widthBeforeFit(), 0);
    // The editor is taken out while both it and the window still exist.
    window.clearContentComponent();
}

TEST_F(EditorShell, FitInAHostsWindowGrowsOnlyAsFarAsTheDisplayReaches)
{
    // The host's window is the host's to move: low on the display, the editor fills the room
    // below and right of it, and goes back to its width on the second click.
    proc.settings().setEditorWidth(700);
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(100, 500);
    const juce::Rectangle<int> display{0, 0, 1920, 1200};

    // 1200 - 500 leaves 700 pixels of height, and 700 * 1600 / 1290 gives a width of 868.
    editor->fitTo(display);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(100, 500, 868, 700));
    EXPECT_TRUE(faceFillsTheWindow(*editor));
    // The target is worked out again from the current corner. Measured against the whole display
    // it would be wider than 868, and this click would grow the editor instead of returning.
    editor->fitTo(display);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(100, 500, 700, 564));
}

TEST_F(EditorShell, FitGoesPastTheResizeLimits)
{
    struct Case
    {
        int userWidth, userHeight, width, height;
    };
    // Resizing stops at 3200 and 533, but fit goes on to 5159 and down to 520.
    const Case cases[] = {{7680, 4240, 5159, 4160}, {800, 500, 520, 420}};
    for (const auto& c : cases)
    {
        proc.settings().setEditorWidth(1112);
        // Both cases use the fixture's processor; with no width kept, the first click is certain
        // to enter.
        proc.settings().exchangeWidthBeforeFit(0);
        auto editor = openEditor(proc);
        ASSERT_NE(editor, nullptr);
        editor->fitTo({0, 0, c.userWidth, c.userHeight});
        EXPECT_EQ(editor->getWidth(), c.width);
        EXPECT_EQ(editor->getHeight(), c.height);
        EXPECT_EQ(proc.settings().editorWidth(), c.width);
        EXPECT_TRUE(faceFillsTheWindow(*editor));

        editor->fitTo({0, 0, c.userWidth, c.userHeight});
        EXPECT_EQ(editor->getWidth(), 1112);
    }
}

TEST_F(EditorShell, FitButtonFitsToTheDisplayShowingTheEditor)
{
    proc.settings().setEditorWidth(700);
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    // Looked up before the click, from the place the editor has then, because fitting changes its
    // bounds.
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(editor->getScreenBounds());

    editor->face.fitButton.onClick();
    if (display == nullptr)
    {
        // On a machine without displays the button must leave the size alone, and the rest of the
        // test has nothing to compare with.
        EXPECT_EQ(editor->getWidth(), 700) << "no display: nothing to fit to";
        return;
    }
    const auto fitted = ui::sizing::fittedSize(display->userArea);
    EXPECT_EQ(editor->getWidth(), fitted.getWidth());
    EXPECT_EQ(editor->getHeight(), fitted.getHeight());
    EXPECT_EQ(proc.settings().widthBeforeFit(), 700);

    editor->face.fitButton.onClick();
    EXPECT_EQ(editor->getWidth(), 700);
    EXPECT_EQ(proc.settings().widthBeforeFit(), 0);
}

// ---------------------------------------------------------------------------------------------
// Refresh

TEST_F(EditorShell, TimerRefreshesTheFace)
{
    auto editor = openEditor(proc);
    ASSERT_NE(editor, nullptr);
    auto& pill = *editor->face.rows[3].pill;
    // Selecting a row changes the settings only; the pill follows at the next refresh, which the
    // check below relies on.
    proc.settings().selectRow(3);
    EXPECT_FALSE(pill.getToggleState());

    const double before = juce::Time::getMillisecondCounterHiRes();
    // Called directly, so the test needs no running message loop and no waiting.
    editor->timerCallback();
    EXPECT_TRUE(pill.getToggleState());
    EXPECT_GE(editor->face.nextFrameAt, before) << "refreshed with the millisecond counter";
    // The clock is read before and after the callback, so the next frame time is bracketed however
    // long the refresh took. A time from another clock would fall outside these bounds.
    EXPECT_LE(editor->face.nextFrameAt, juce::Time::getMillisecondCounterHiRes() + 50.0);
}
