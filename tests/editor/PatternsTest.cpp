// The pattern area: sixteen slots and the chain, what each shows and what a click does, and
// where the area sits on the face.

#include "helpers/OfflineRun.h"
#include "helpers/TestProcessor.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternBank.h"
#include "processor/PluginProcessor.h"

#include "editor/EditorSizing.h"
#include "editor/face/Face.h"
#include "editor/face/FaceLayout.h"
#include "editor/look/Look.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Patterns.h"

#include "editor/EditorTestSupport.h"
#include "editor/FaceTestSupport.h"
#include "editor/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace editortest;
using namespace widgettest;

namespace
{
namespace layout = ui::faceLayout;

// The scale at which the face is drawn in its smallest window. Both widths are cast before the
// division so that the ratio keeps its fraction.
constexpr float kMinScale =
    static_cast<float>(ui::sizing::kMinWidth) / static_cast<float>(ui::sizing::kDesignWidth);

/** A slot as the user sees it: the colour that fills it and the extent of its number. */
struct SlotLook
{
    // One pixel taken from inside the slot's corner, so it holds the bare fill without the outline
    // or the digits.
    juce::Colour fill;
    // Measured in pixels of the picture, not in units of the area, so it shrinks with the scale.
    // The tests' minimum height of 5 therefore means five real pixels at whatever scale was drawn.
    juce::Rectangle<int> number;
};

/** The extent of what stands out from a background in an area: a text's ink, light or dark. */
juce::Rectangle<int> standingOut(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // The difference counts in both directions, so light digits on a black fill are found as well
    // as dark digits on lime. The threshold of 0.25 leaves out faint antialiased edges: on a
    // background of brightness 0.9, a pixel at 0.7 is ignored and one at 0.6 counts.
    return boundsOf(
        image,
        [background](juce::Colour c)
        { return std::abs(c.getPerceivedBrightness() - background.getPerceivedBrightness()) > 0.25f; },
        area);
}

/** Reads slot's look from a picture of the area drawn at scale, the area's top left at origin. */
SlotLook lookOf(const juce::Image& image, int slot, float scale, juce::Point<int> origin = {})
{
    const auto box = ui::Patterns::slotBox(slot);
    // Scales first, then rounds outwards to whole pixels, and adds origin last, because origin is
    // already in pixels of the picture. Adding it before the scaling would scale it twice.
    const auto inPicture = [&](juce::Rectangle<float> r)
    { return (r * scale).getSmallestIntegerContainer() + origin; };
    // Inside the corner, clear of the outline and of the centred number.
    const auto corner = inPicture({box.getX() + 4.0f, box.getY() + 4.0f, 1.0f, 1.0f});
    const auto fill = image.getPixelAt(corner.getX(), corner.getY());
    // The number: what stands out from the fill, inside the outline.
    const auto inside = inPicture(box.reduced(3.0f)).reduced(1);
    // The box is searched 3 units inside its edge, less one more pixel for the outward rounding.
    // Without that margin the outline could count as part of the number and stretch its extent to
    // the whole slot.
    return {fill, standingOut(image, inside, fill)};
}

/** Whether two fills tell apart at a glance. */
bool distinct(juce::Colour a, juce::Colour b)
{
    // The differences of the three channels are added up, so a strong change in one channel weighs
    // as much as small ones in three. Fifteen levels in each channel make 45 and are not distinct;
    // sixteen make 48 and are.
    return std::abs(int(a.getRed()) - int(b.getRed())) + std::abs(int(a.getGreen()) - int(b.getGreen())) +
               std::abs(int(a.getBlue()) - int(b.getBlue())) >
           45;
}

/** A processor with a bank whose host transport the test drives, and the area on its own. */
class PatternsTest : public ::testing::Test
{
protected:
    // The area stands alone here, without a face around it, so nothing refreshes it in the
    // background: a test that changes the bank behind its back calls area.update() before reading
    // a picture.
    PatternsTest()
    {
        proc.output().chooseHostTrack();
        area.setLookAndFeel(&look);
        area.setSize(layout::patternArea.w, layout::patternArea.h);
        // Menus are caught here, to answer as the user would.
        area.openMenu = [this](juce::PopupMenu m, std::function<void(int)> a)
        {
            // The answer is stored, not called, so a test decides when the menu is answered, with
            // what result, or whether a stale copy is used later. The next opening overwrites both
            // the menu and the answer.
            menu = std::move(m);
            answer = std::move(a);
            ++menusOpened;
        };
    }
    // The look is taken off before the members are destroyed, since JUCE expects no component to
    // be using a LookAndFeel when that goes. The declaration order helps too: area comes after
    // look and so is destroyed before it.
    ~PatternsTest() override { area.setLookAndFeel(nullptr); }

    PatternBank& bank() { return proc.patterns(); }

    /** The host plays, as the audio thread last heard, half a bar into bar 1. */
    void startPlaying() { run.play(48000, 512, 120.0, 0.0); }

    /** Plays on over the next bar line. */
    void crossBarLine() { run.play(96000, 512, 120.0, 2.0); }

    /** The bank with slot 0 saved, slot 2 current, slot 5 queued while the host plays, the
        rest empty. */
    void fourStates()
    {
        // The order makes the states. Slot 2 is chosen while stopped, so it becomes current at
        // once and leaves slot 0 saved. Slot 5 is chosen after the host has started, so it waits
        // in the queue; chosen before, it would simply have become current.
        bank().choose(2);
        startPlaying();
        bank().choose(5);
        run.block(512); // the audio thread hears the request
        // A failed ASSERT leaves this helper but not the test that called it, so the caller
        // carries on with whatever states the bank has then.
        ASSERT_EQ(bank().slotState(0), SlotState::filled);
        ASSERT_EQ(bank().slotState(2), SlotState::current);
        ASSERT_EQ(bank().slotState(5), SlotState::queued);
        ASSERT_EQ(bank().slotState(9), SlotState::empty);
        area.update();
    }

    // Draws the area afresh at each call, so two pictures taken around an action can be compared.
    // The result has scale times the area's size, which is why lookOf() must be given the same
    // scale.
    juce::Image picture(float scale = 1.0f)
    {
        return renderComponent(area, juce::Colours::transparentBlack, scale);
    }

    juce::Point<float> centreOf(int slot) const { return ui::Patterns::slotBox(slot).getCentre(); }

    /** Right-clicks a slot and picks the item with this text (under a sub-menu when given) from
        the menu that opens. */
    void rightClickAndPick(int slot, const juce::String& text, const juce::String& under = {})
    {
        // The count is compared with its value before the click, so the helper works however many
        // menus a test has opened already. Without the check, a click that opened nothing would go
        // on to answer the previous menu.
        const int before = menusOpened;
        area.mouseDown(mouseAt(area, centreOf(slot), rightButton));
        ASSERT_EQ(menusOpened, before + 1) << "a menu opened";
        // With true the iterator goes down into sub-menus and gives an item that has one just
        // before that sub-menu's own items. This is what lets parent be tracked in one flat loop.
        juce::PopupMenu::MenuItemIterator it(menu, true);
        juce::String parent;
        while (it.next())
        {
            const auto& item = it.getItem();
            // The name stays set after the sub-menu ends, so top-level items further down still
            // carry it. Give under only for items that are in a sub-menu, such as "8" under "copy
            // to"; left empty, the first item with the text is taken wherever it is.
            if (item.subMenu != nullptr) parent = item.text;
            if (item.subMenu == nullptr && item.text == text && (under.isEmpty() || parent == under))
            {
                // Answers with the ID found in the menu itself, so the tests need not know how the
                // area numbers its items. It returns at once, so a later item with the same text
                // is not answered as well.
                answer(item.itemID);
                return;
            }
        }
        // Slots count from 0 in the code and from 1 on the screen, so the message names the number
        // the user would see.
        FAIL() << "no " << text << " in the menu of slot " << slot + 1;
    }

    // Must stay ahead of run and area, which are built from it. Members are destroyed in reverse
    // order, so the processor also outlives both of them.
    TestProcessor proc{FaceOn::quiet()};
    OfflineRun run{proc};
    ui::Look look;
    ui::Patterns area{proc.patterns(), proc.patternFiles(), proc.history()};
    juce::PopupMenu menu;
    std::function<void(int)> answer;
    int menusOpened = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// What the slots show

TEST_F(PatternsTest, EachSlotStateShowsAsTheTooltipSaysAndReadsAtEveryScale)
{
    // Sets up one slot in each state, so that a single picture holds all four looks and they can
    // be compared under the same conditions.
    fourStates();
    for (const float scale : {1.0f, kMinScale})
    {
        SCOPED_TRACE(scale);
        const auto image = picture(scale);
        const auto empty = lookOf(image, 9, scale);
        const auto saved = lookOf(image, 0, scale);
        const auto now = lookOf(image, 2, scale);
        const auto next = lookOf(image, 5, scale);

        // "Black = now, lime = next, grey = saved, outline = empty".
        EXPECT_TRUE(sameRgb(empty.fill, ui::bg)) << "an empty slot is the page: " << describe(empty.fill);
        // The brightness limits keep the dark states apart: the current slot lies below 0.2, while
        // a saved one must be above 0.5 and still at least 0.05 darker than the page.
        EXPECT_LT(now.fill.getPerceivedBrightness(), 0.2f) << describe(now.fill);
        EXPECT_TRUE(limeish()(next.fill)) << describe(next.fill);
        EXPECT_FALSE(limeish()(saved.fill)) << describe(saved.fill);
        EXPECT_LT(saved.fill.getPerceivedBrightness(), ui::bg.getPerceivedBrightness() - 0.05f);
        EXPECT_GT(saved.fill.getPerceivedBrightness(), 0.5f) << "grey, not black";

        const std::vector<std::pair<const char*, SlotLook>> looks{
            {"empty", empty}, {"saved", saved}, {"now", now}, {"next", next}};
        // Starting j after i compares each pair once: four looks give six pairs.
        for (size_t i = 0; i < looks.size(); ++i)
        {
            for (size_t j = i + 1; j < looks.size(); ++j)
                EXPECT_TRUE(distinct(looks[i].second.fill, looks[j].second.fill))
                    << looks[i].first << " and " << looks[j].first;
            // Five pixels is the least a digit stays legible at.
            EXPECT_GE(looks[i].second.number.getHeight(), 5) << looks[i].first << "'s number";
        }

        // The looks are read from inside the outline and cannot tell whether it is there. Since an
        // empty slot has the page's own fill, the whole box is searched for darker pixels instead.
        const auto outline = countPixels(image, darkerThan(0.8f),
                                         (ui::Patterns::slotBox(9) * scale).getSmallestIntegerContainer());
        EXPECT_GT(outline, 0) << "an empty slot still shows where it is";
    }
}

TEST_F(PatternsTest, EveryNumberFrom1To16ShowsInItsOwnSlot)
{
    const auto image = picture();
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
    {
        const auto number = lookOf(image, slot, 1.0f).number;
        EXPECT_FALSE(number.isEmpty()) << slot;
        // Two digits are wider than one: 10 to 16 against 1 to 9.
        if (slot >= 9)
        {
            // Slot 9 shows 10, hence the limit. The number of slot 0 is the measure, and the
            // margin of more than 4 pixels asks for a real second digit where a slightly wider
            // single one would not do.
            EXPECT_GT(number.getWidth(), lookOf(image, 0, 1.0f).number.getWidth() + 4) << slot;
        }
        // The number was searched for within its own slot's box, so this holds as long as no other
        // box reaches over it.
        for (int other = 0; other < PatternBank::kSlots; ++other)
        {
            if (other != slot)
            {
                EXPECT_FALSE(ui::Patterns::slotBox(other).toNearestInt().intersects(number));
            }
        }
    }
}

TEST_F(PatternsTest, ARefreshRepaintsWhenAStateOrTheChainChangesAndOnlyThen)
{
    // The first update takes in whatever is outstanding, so the row "nothing new" starts from a
    // settled area. The rows build on one another: slot 12 can be cleared because the row before
    // filled it, and 8 bars are "the same again" because they were just set. Reordering them
    // changes what is expected.
    RepaintWatch watch(area);
    area.update();
    expectRepaints(area, watch,
                   {
                       {"nothing new", [] {}, false},
                       {"a slot chosen", [this] { bank().choose(3); }, true},
                       {"a slot copied", [this] { bank().copy(3, 12); }, true},
                       {"a slot cleared", [this] { bank().clear(12); }, true},
                       {"the chain on", [this] { bank().setChainOn(true); }, true},
                       {"its bars", [this] { bank().setChainBars(8); }, true},
                       {"the same bars again", [this] { bank().setChainBars(8); }, false},
                   });
}

// ---------------------------------------------------------------------------------------------
// Clicks and menus

TEST_F(PatternsTest, AClickChoosesTheSlotAtOnceWhileStoppedAndQueuesItWhilePlaying)
{
    // The transport has not started, so the switch happens within the click. The picture below is
    // taken without area.update(), which shows that the click itself brings the area up to date.
    press(area, centreOf(6).x, centreOf(6).y);
    EXPECT_EQ(bank().currentSlot(), 6);
    EXPECT_EQ(bank().slotState(0), SlotState::filled) << "the first pattern is kept";
    EXPECT_LT(lookOf(picture(), 6, 1.0f).fill.getPerceivedBrightness(), 0.2f) << "shown as now at once";

    startPlaying();
    press(area, centreOf(13).x, centreOf(13).y);
    // The audio thread has to run a block before the request counts as queued. A block of 512
    // samples is far too short to reach the bar line from the middle of the bar, so slot 6 stays
    // current.
    run.block(512);
    area.update();
    EXPECT_EQ(bank().currentSlot(), 6) << "until the bar line";
    EXPECT_EQ(bank().slotState(13), SlotState::queued);
    EXPECT_TRUE(limeish()(lookOf(picture(), 13, 1.0f).fill));

    // Between the slots, and a right-click, choose nothing.
    const auto gap = ui::Patterns::slotBox(1).getTopLeft() + juce::Point<float>(-1.5f, 10.0f);
    // The point lies 1.5 units left of slot 1, in the space between it and slot 0.
    press(area, gap.x, gap.y);
    area.mouseDown(mouseAt(area, centreOf(7), rightButton));
    // One in total: the left clicks before it opened no menu, or the count would be higher.
    EXPECT_EQ(menusOpened, 1) << "the right-click opens the slot's menu instead";
    // Gives the audio thread the chance to hear a request that the two clicks might have made by
    // mistake; without this block such a request could go unnoticed.
    run.block(512);
    EXPECT_EQ(bank().slotState(13), SlotState::queued);
    EXPECT_EQ(bank().slotState(7), SlotState::empty);
}

TEST_F(PatternsTest, TheSlotMenuOffersClearCopyFactoryPatternsAndFiles)
{
    // Makes slot 4 a saved slot beside the current slot 0, so that the cases cover a current, a
    // saved and an empty slot.
    bank().copy(0, 4);
    struct MenuCase
    {
        const char* name;
        int slot;
        bool offered; // clear and copy: only a slot that holds a pattern has anything to give
    };
    for (const auto& c : std::vector<MenuCase>{{"current", 0, true}, {"saved", 4, true}, {"empty", 9, false}})
    {
        SCOPED_TRACE(c.name);
        area.mouseDown(mouseAt(area, centreOf(c.slot), rightButton));
        const auto items = itemsOf(menu);
        ASSERT_EQ(items.size(), 7u);
        EXPECT_EQ(items[0].text, "clear");
        EXPECT_EQ(items[0].enabled, c.offered);
        EXPECT_EQ(items[1].text, "copy to");
        EXPECT_EQ(items[1].enabled, c.offered);
        EXPECT_EQ(items[2].text, "factory pattern");
        EXPECT_TRUE(items[2].enabled) << "any slot can take one";
        EXPECT_EQ(items[3].text, "new groove seed");
        EXPECT_EQ(items[3].enabled, c.offered);
        EXPECT_EQ(items[4].text, "export to a file...");
        EXPECT_EQ(items[4].enabled, c.offered);
        EXPECT_EQ(items[5].text, "export all 16 to a file...");
        EXPECT_TRUE(items[5].enabled);
        EXPECT_EQ(items[6].text, "import from a file...");
        EXPECT_TRUE(items[6].enabled);

        juce::PopupMenu::MenuItemIterator it(menu);
        // Points into menu, which owns the sub-menu through its item. It is good until the next
        // right-click replaces menu, so it is looked up anew for each case.
        const juce::PopupMenu* copyTo = nullptr;
        while (it.next())
            if (it.getItem().subMenu != nullptr && it.getItem().text == "copy to")
                copyTo = it.getItem().subMenu.get();
        ASSERT_NE(copyTo, nullptr);
        const auto targets = itemsOf(*copyTo);
        ASSERT_EQ(targets.size(), size_t(PatternBank::kSlots));
        for (int to = 0; to < PatternBank::kSlots; ++to)
        {
            EXPECT_EQ(targets[size_t(to)].text, juce::String(to + 1));
            // The rule holds for the empty slot too: its "copy to" is disabled as a whole, yet the
            // targets inside are still enabled except slot 9 itself.
            EXPECT_EQ(targets[size_t(to)].enabled, to != c.slot) << "never onto itself";
        }
    }
}

TEST_F(PatternsTest, ANewGrooveSeedRollsAnotherVariationOfThatSlotAsOneUndoStep)
{
    juce::String notice;
    area.onNotice = [&notice](const juce::String& text) { notice = text; };
    // Gives a saved slot the same pattern as the current one, so both go through the same checks,
    // one as stored in the bank and one as the parameters hold it.
    bank().copy(0, 6);
    const auto currentBefore = proc.parameters().currentPattern();
    for (const int slot : {6, 0})
    {
        SCOPED_TRACE(slot == 0 ? "the current slot" : "a saved slot");
        // An empty slot has no pattern, so the optional is checked before it is dereferenced
        // further down.
        const auto before = bank().patternIn(slot);
        ASSERT_TRUE(before.has_value());
        const int seedBefore = bank().seedOf(slot);
        const auto steps = proc.history().undoSteps();
        rightClickAndPick(slot, "new groove seed");
        const auto after = bank().patternIn(slot);
        ASSERT_TRUE(after.has_value());
        EXPECT_NE(bank().seedOf(slot), seedBefore);
        // The seed and nothing else.
        size_t differing = 0;
        // Compares value by value, which shows that exactly one entry changed. Comparing the whole
        // patterns would only show that they differ, not that the rest was left alone.
        for (size_t i = 0; i < after->size(); ++i)
            if ((*after)[i] != (*before)[i]) ++differing;
        EXPECT_EQ(differing, 1u);
        EXPECT_TRUE(notice.contains("NEW GROOVE SEED " + juce::String(bank().seedOf(slot)))) << notice;
        // One step more means that a single undo is enough. That undo follows at once, so the
        // second slot starts from the unchanged state and the comparison after the loop can ask
        // for the original parameters.
        EXPECT_EQ(proc.history().undoSteps(), steps + 1);
        proc.history().undo();
        EXPECT_EQ(bank().patternIn(slot), before);
    }
    EXPECT_EQ(proc.parameters().currentPattern(), currentBefore);
}

TEST_F(PatternsTest, FactoryPatternsAndPatternFilesFromTheSlotMenu)
{
    TemporaryFolder folder;
    const auto file = folder.folder.getChildFile("groove.talvane.xml");
    juce::String notice;
    area.onNotice = [&notice](const juce::String& text) { notice = text; };
    bool writing = false;
    // Stands in for the file dialog: it answers at once with the same file for export and import,
    // so what one pick writes the next one reads. The writing flag records which kind of dialog
    // was asked for.
    area.chooseFile = [&](bool forWriting, const juce::String&, const juce::String&,
                          std::function<void(const juce::File&)> use)
    {
        writing = forWriting;
        use(file);
    };

    // A factory pattern into an empty slot, then out to a file and back into another slot.
    rightClickAndPick(5, proc.getProgramName(3), "factory pattern");
    EXPECT_EQ(bank().slotState(5), SlotState::filled);
    // Built independently of the menu from the same program number, so it proves that the item
    // named after program 3 loads program 3.
    EXPECT_EQ(bank().patternIn(5), factory::pattern(3, proc.parameters()));
    EXPECT_TRUE(notice.contains(proc.getProgramName(3).toUpperCase())) << notice;

    rightClickAndPick(5, "export to a file...");
    EXPECT_TRUE(writing);
    EXPECT_TRUE(file.loadFileAsString().contains("<TalvanePatterns"));
    EXPECT_TRUE(notice.startsWith("SAVED TO")) << notice;

    rightClickAndPick(11, "import from a file...");
    EXPECT_FALSE(writing);
    // Slot 11 got its pattern through the file alone, so being equal to slot 5 shows that writing
    // and reading lose nothing.
    EXPECT_EQ(bank().patternIn(11), bank().patternIn(5));
    EXPECT_TRUE(notice.contains("LOADED")) << notice;

    // A damaged file changes nothing and says why.
    file.replaceWithText("<TalvanePatterns format=\"1.0\"><Pattern><Lane");
    // Slot 0 is the current slot, so an import that went partly through would show in the
    // parameters compared here.
    const auto before = proc.parameters().currentPattern();
    rightClickAndPick(0, "import from a file...");
    EXPECT_TRUE(notice.contains("NOT LOADED")) << notice;
    EXPECT_EQ(proc.parameters().currentPattern(), before);

    // Cancelled: nothing happens.
    notice = {};
    // An empty File stands for a dialog that was closed without a choice. The notice was cleared
    // just before, so anything in it afterwards would come from this import.
    area.chooseFile = [](bool, const juce::String&, const juce::String&,
                         std::function<void(const juce::File&)> use) { use({}); };
    rightClickAndPick(0, "import from a file...");
    EXPECT_TRUE(notice.isEmpty());
}

TEST_F(PatternsTest, TheSlotMenusChoicesReachTheBank)
{
    // Copy the first pattern onto 8, then 8 onto 16.
    rightClickAndPick(0, "8", "copy to");
    EXPECT_EQ(bank().slotState(7), SlotState::filled);
    // The source is now a saved slot that is not current, whereas the first copy came from the
    // current one.
    rightClickAndPick(7, "16", "copy to");
    EXPECT_EQ(bank().slotState(15), SlotState::filled);
    area.update();
    EXPECT_FALSE(sameRgb(lookOf(picture(), 15, 1.0f).fill, ui::bg)) << "shown saved";

    // Clear empties a saved slot; a dismissed menu changes nothing.
    rightClickAndPick(7, "clear");
    EXPECT_EQ(bank().slotState(7), SlotState::empty);
    area.mouseDown(mouseAt(area, centreOf(15), rightButton));
    // JUCE reports 0 when a menu is closed without a choice.
    answer(0);
    EXPECT_EQ(bank().slotState(15), SlotState::filled);

    // A menu answered after its slot was emptied, or results no menu gives, do nothing.
    area.mouseDown(mouseAt(area, centreOf(15), rightButton));
    // A copy is kept because answer is overwritten by the next menu. It still stands for slot 15,
    // which is cleared before the answer arrives, so the copy finds nothing to give and slot 1
    // stays empty.
    const auto stale = answer;
    bank().clear(15);
    stale(101); // what "copy to 2" was
    EXPECT_EQ(bank().slotState(1), SlotState::empty);
    // The slots -1 and 16 are just outside 0 to 15, each with a result that would be good for a
    // real slot; 99999 and -3 are results without an item, given for a real slot.
    for (const auto& [slot, result] :
         std::vector<std::pair<int, int>>{{-1, 101}, {16, 101}, {0, 99999}, {0, -3}})
        area.applySlotMenu(slot, result);
    // Slots 7 and 15 were cleared above, so everything but slot 0 must be empty and a stray copy
    // to any slot would show.
    for (int slot = 1; slot < PatternBank::kSlots; ++slot)
        EXPECT_EQ(bank().slotState(slot), SlotState::empty) << slot;
}

TEST_F(PatternsTest, TheChainSwitchesOnAndOffAndItsBarsAreChosenFromAMenu)
{
    const auto chainAt = ui::Patterns::chainSwitchBox().getCentre();
    const auto barsAt = ui::Patterns::chainBarsBox().getCentre();
    // Takes a new picture at each call, so it reports the switch as it is now. The point is 14
    // units in from the left edge, at half height.
    const auto switchFill = [this]
    {
        const auto box = ui::Patterns::chainSwitchBox();
        return picture().getPixelAt(juce::roundToInt(box.getX() + 14.0f), juce::roundToInt(box.getCentreY()));
    };
    ASSERT_FALSE(bank().chainOn());
    EXPECT_FALSE(limeish()(switchFill()));

    press(area, chainAt.x, chainAt.y);
    EXPECT_TRUE(bank().chainOn());
    EXPECT_TRUE(limeish()(switchFill())) << "lit while on";
    area.mouseDown(mouseAt(area, chainAt, rightButton));
    EXPECT_TRUE(bank().chainOn()) << "a right-click leaves it";
    press(area, chainAt.x, chainAt.y);
    EXPECT_FALSE(bank().chainOn());

    press(area, barsAt.x, barsAt.y);
    // The earlier right-click on the switch would have raised this count if it had opened a menu.
    ASSERT_EQ(menusOpened, 1) << "the bars open their menu";
    const auto items = itemsOf(menu);
    std::vector<juce::String> texts;
    for (const auto& i : items)
        texts.push_back(i.text);
    EXPECT_EQ(texts, (std::vector<juce::String>{"1 bar", "2 bars", "4 bars", "8 bars"}));
    // The plural is put together here, so this relies on the bank starting with more than one bar:
    // a value of 1 would give "1 bars", which matches no item.
    for (const auto& i : items)
        EXPECT_EQ(i.ticked, i.text == juce::String(bank().chainBars()) + " bars");

    // The menu is opened again for each choice, as a user would do, and the list read before
    // supplies the IDs. The leading number of the text is the expected value: "4 bars" gives 4.
    // The last choice leaves 8 bars, which the checks below build on.
    for (const auto& item : items)
    {
        press(area, barsAt.x, barsAt.y);
        answer(item.id);
        EXPECT_EQ(bank().chainBars(), item.text.getIntValue()) << item.text;
        EXPECT_FALSE(bank().chainOn()) << "choosing bars leaves the switch as it is";
    }
    press(area, barsAt.x, barsAt.y);
    answer(0);
    EXPECT_EQ(bank().chainBars(), 8) << "dismissed";
    area.applyBarsMenu(3);
    EXPECT_EQ(bank().chainBars(), 8) << "no such choice";
}

TEST_F(PatternsTest, ThePartUnderTheMouseIsWashedUntilItLeaves)
{
    const auto chainAt = ui::Patterns::chainSwitchBox().getCentre();
    const juce::Point<int> chainSide{juce::roundToInt(ui::Patterns::chainSwitchBox().getX() + 14.0f),
                                     juce::roundToInt(chainAt.y)};
    // Taken before the mouse comes near, as the reference for the darkening and for the last
    // check.
    const auto bare = picture();

    area.mouseMove(mouseAt(area, centreOf(9), {}));
    auto image = picture();
    // Slot 9 is empty, so its fill is the plain page and even a slight wash can be measured
    // against a known colour.
    EXPECT_LT(lookOf(image, 9, 1.0f).fill.getPerceivedBrightness(), ui::bg.getPerceivedBrightness() - 0.01f);
    EXPECT_TRUE(sameRgb(lookOf(image, 10, 1.0f).fill, ui::bg)) << "its neighbour stays";

    area.mouseMove(mouseAt(area, chainAt, {}));
    image = picture();
    EXPECT_TRUE(sameRgb(lookOf(image, 9, 1.0f).fill, ui::bg));
    // The switch has its own fill, so it is compared with the same pixel in the bare picture and
    // not with the page colour.
    EXPECT_LT(image.getPixelAt(chainSide.x, chainSide.y).getPerceivedBrightness(),
              bare.getPixelAt(chainSide.x, chainSide.y).getPerceivedBrightness() - 0.01f);

    area.mouseExit(mouseAt(area, {-4.0f, -4.0f}, {}));
    // With a tolerance of 0 the pictures must match exactly, so even the faintest remainder of the
    // wash fails.
    EXPECT_TRUE(samePixels(picture(), bare, bare.getBounds(), 0)) << "all as before";
}

TEST_F(PatternsTest, EachPartTellsWhatItDoesAndTheGapsSayNothing)
{
    // The order matters to the comparisons after the loop: two slots first, then the switch, then
    // the bars.
    const std::vector<juce::Point<float>> parts{centreOf(0), centreOf(15),
                                                ui::Patterns::chainSwitchBox().getCentre(),
                                                ui::Patterns::chainBarsBox().getCentre()};
    for (const auto& p : parts)
    {
        const auto tip = ui::Patterns::tooltipAt(p);
        EXPECT_TRUE(tip.isNotEmpty()) << p.toString();
        EXPECT_TRUE(juce::CharacterFunctions::isUpperCase(tip[0]) && tip.endsWithChar('.')) << tip;
    }
    EXPECT_EQ(ui::Patterns::tooltipAt(parts[0]), ui::Patterns::tooltipAt(parts[1])) << "one for all slots";
    EXPECT_NE(ui::Patterns::tooltipAt(parts[1]), ui::Patterns::tooltipAt(parts[2]));
    EXPECT_NE(ui::Patterns::tooltipAt(parts[2]), ui::Patterns::tooltipAt(parts[3]));
    EXPECT_TRUE(ui::Patterns::tooltipAt({-5.0f, -5.0f}).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// On the face

TEST(PatternArea, SitsOnEmptyPageInHostsAndTheStandaloneAndMovesNothing)
{
    for (const bool standalone : {false, true})
    {
        SCOPED_TRACE(standalone ? "standalone" : "host");
        FaceOn on(standalone);
        on.face->settingsPage.setVisible(false);
        auto& area = *on.face->patterns;
        ASSERT_EQ(area.getParentComponent(), on.face.get());
        EXPECT_TRUE(area.isVisible());
        EXPECT_EQ(area.getBounds(), layout::patternArea.rect());

        // Parts inside the area and inside the hidden settings page are passed over; the rest must
        // keep clear of the area, wherever they are nested in the face.
        for (auto* part : leavesOf(*on.face))
        {
            if (!area.isParentOf(part) && !on.face->settingsPage.isParentOf(part))
            {
                EXPECT_FALSE(onFace(*on.face, *part).intersects(area.getBounds()))
                    << part->getTitle() << " at " << onFace(*on.face, *part).toString();
            }
        }

        // Without the area the page is the same outside it, and bare under it.
        const auto with = on.picture();
        area.setVisible(false);
        const auto without = on.picture();
        const auto box = layout::patternArea.rect();
        // Counts pixels that are either another colour than the page or not fully opaque, so a
        // hole in the background is caught as well as something drawn there.
        EXPECT_EQ(countPixels(
                      without, [](juce::Colour c) { return !sameRgb(c, ui::bg) || c.getAlpha() < 255; }, box),
                  0)
            << "the face draws nothing under the area";
        // Subtracting the box splits the picture into the rectangles around it, which are then
        // compared one by one.
        juce::RectangleList<int> outside(with.getBounds());
        outside.subtract(box);
        // The second paint copies the parts kept from the first, which may differ by one colour
        // level on anti-aliased edges.
        for (const auto& r : outside)
            EXPECT_TRUE(samePixels(with, without, r, 1));
    }
}

TEST(PatternArea, ReadsOnTheSmallestWindow)
{
    FaceOn on(false);
    on.face->settingsPage.setVisible(false);
    on.proc.patterns().setChainOn(true);
    // The chain was switched on in the bank behind the face's back; the refresh brings it into the
    // picture.
    on.face->refresh(0.0);
    const auto image = on.picture(kMinScale);
    // The area's corner is scaled and then cut to whole pixels, since lookOf() adds the origin
    // after its own scaling.
    const auto origin = (layout::patternArea.rect().toFloat() * kMinScale).getPosition().toInt();
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        EXPECT_GE(lookOf(image, slot, kMinScale, origin).number.getHeight(), 5) << "slot " << slot + 1;

    // The chain's words, on lime and on the page.
    for (const auto& box : {ui::Patterns::chainSwitchBox(), ui::Patterns::chainBarsBox()})
    {
        // The boxes are given in the area's coordinates, so they are moved to its place on the
        // face before scaling to the picture.
        const auto onFace = box + layout::patternArea.rect().getPosition().toFloat();
        const auto inPicture = (onFace.reduced(8.0f, 4.0f) * kMinScale).getSmallestIntegerContainer();
        // The background is read 6 units in from the left, while the words are searched from 8
        // units in, so the sample lies beside the searched part. It is lime for the lit switch and
        // the page for the bars.
        const auto behind =
            (juce::Point<float>(onFace.getX() + 6.0f, onFace.getCentreY()) * kMinScale).toInt();
        const auto words = standingOut(image, inPicture, image.getPixelAt(behind.x, behind.y));
        EXPECT_GE(words.getHeight(), 5) << box.toString();
        EXPECT_GE(words.getWidth(), 15) << box.toString();
    }
}

TEST(PatternArea, TheFaceShowsASwitchAtTheBarLineByItsNextRefresh)
{
    FaceOn on(false);
    auto& bank = on.proc.patterns();
    auto& area = *on.face->patterns;
    OfflineRun run(on.proc);
    const auto origin = layout::patternArea.rect().getPosition();

    run.play(48000, 512, 120.0, 0.0);
    // The click comes after the start of playback, so the slot is queued and does not become
    // current at once. The block that follows lets the audio thread hear it.
    area.mouseDown(mouseAt(area, ui::Patterns::slotBox(3).getCentre()));
    run.block(512);
    on.face->refresh(1000.0);
    EXPECT_TRUE(limeish()(lookOf(on.picture(), 3, 1.0f, origin).fill)) << "queued";

    // Created after the refresh that showed the queued slot, so it counts just the repaints that
    // the switch causes.
    RepaintWatch watch(area);
    // The run goes on from beat 2, halfway through the first bar. At 48 kHz, 96000 samples are two
    // seconds, or four beats at this tempo, which ends at beat 6, past the bar line at beat 4.
    run.play(96000, 512, 120.0, 2.0); // over the bar line
    // The parameters follow on the message thread, as the processor's timer has them do.
    bank.follow();
    ASSERT_EQ(bank.currentSlot(), 3);
    on.face->refresh(2000.0);
    EXPECT_GT(watch.requests(), 0);
    EXPECT_LT(lookOf(on.picture(), 3, 1.0f, origin).fill.getPerceivedBrightness(), 0.2f) << "now current";
    EXPECT_FALSE(limeish()(lookOf(on.picture(), 0, 1.0f, origin).fill)) << "the first one saved";
}

// ---------------------------------------------------------------------------------------------
// Files, as a user meets them

TEST_F(PatternsTest, ExportsAreTitledForWhatTheyHoldGetTheSuffixAndOpenWhereTheLastOneWent)
{
    TemporaryFolder folder;
    juce::String notice;
    area.onNotice = [&notice](const juce::String& text) { notice = text; };
    juce::String title, suggested;
    juce::File answerWith;
    // The dialog answers with answerWith as it stands when it is called, so the test sets the
    // typed name before each pick. The title and the suggested name are kept for checking.
    area.chooseFile =
        [&](bool, const juce::String& t, const juce::String& name, std::function<void(const juce::File&)> use)
    {
        title = t;
        suggested = name;
        use(answerWith);
    };

    // A name typed without the suffix: saved with it, so the import's list shows it.
    answerWith = folder.folder.getChildFile("bass line");
    rightClickAndPick(0, "export to a file...");
    EXPECT_EQ(title, "Export pattern 1");
    EXPECT_EQ(suggested, "pattern 1.talvane.xml");
    EXPECT_TRUE(folder.folder.getChildFile("bass line.talvane.xml").existsAsFile());
    // The name as typed must not exist beside the one with the suffix.
    EXPECT_FALSE(answerWith.exists());
    EXPECT_EQ(notice, "SAVED TO BASS LINE.TALVANE.XML");

    answerWith = folder.folder.getChildFile("all of them.xml");
    rightClickAndPick(3, "export all 16 to a file...");
    EXPECT_EQ(title, "Export all sixteen patterns");
    EXPECT_TRUE(answerWith.existsAsFile()) << "a name that says XML is kept";

    // The same name typed again without the suffix names a file that is there: asked first.
    const auto bass = folder.folder.getChildFile("bass line.talvane.xml");
    // The known text shows later whether the file was overwritten: it must survive the first
    // answer and be gone after the second.
    ASSERT_TRUE(bass.replaceWithText("kept"));
    // Used up from the front: the first question is refused, the second agreed to. There must be
    // exactly as many answers as questions, since front() needs one to be left.
    std::vector<bool> answers{false, true};
    juce::String asked;
    area.confirm = [&](const juce::String&, const juce::String& text, std::function<void(bool)> reply)
    {
        asked = text;
        const bool yes = answers.front();
        answers.erase(answers.begin());
        reply(yes);
    };
    answerWith = folder.folder.getChildFile("bass line");
    rightClickAndPick(0, "export to a file...");
    EXPECT_TRUE(asked.contains("bass line.talvane.xml is there already")) << asked;
    EXPECT_EQ(bass.loadFileAsString(), "kept") << "cancelled: the file stays";
    rightClickAndPick(0, "export to a file...");
    EXPECT_TRUE(bass.loadFileAsString().contains("<TalvanePatterns")) << "replaced once agreed";

    // The folder is remembered with the per-user settings: a new instance opens its dialogs there.
    EXPECT_EQ(proc.patternFiles().folder(), folder.folder);
    // The second processor reads the settings from the disk, so they have to be written before it
    // is created.
    proc.settings().saveFileIfNeeded();
    TestSetup again = FaceOn::quiet();
    again.settingsFile = proc.settingsFile();
    TestProcessor next(again);
    EXPECT_EQ(next.patternFiles().folder(), folder.folder);
    folder.folder.deleteRecursively();
    // The same instance is asked again after the folder was deleted, so the answer has to follow
    // the disk and not just the value that was loaded.
    EXPECT_EQ(next.patternFiles().folder(), juce::File::getSpecialLocation(juce::File::userHomeDirectory))
        << "a folder that has gone: the home folder";
}

TEST_F(PatternsTest, ImportingAllSixteenSaysWhatItReplacesAndWaitsForTheAnswer)
{
    TemporaryFolder folder;
    const auto file = folder.folder.getChildFile("set.talvane.xml");
    {
        // A second processor writes the file, so that its set differs from the one here. Its own
        // current slot 0 counts as well as slots 1, 2 and 9, which makes the 4 patterns named in
        // the question.
        TestProcessor other(FaceOn::quiet());
        for (const int slot : {1, 2, 9})
            other.patterns().store(slot, factory::pattern(slot, other.parameters()));
        ASSERT_TRUE(file.replaceWithText(other.patternFiles().exportText(-1)));
    }
    // Four patterns here now: slots 1 (current), 5, 6 and 7.
    for (const int slot : {4, 5, 6})
        bank().store(slot, factory::pattern(slot, proc.parameters()));
    const auto before = bank().contents();

    juce::String notice, asked;
    area.onNotice = [&notice](const juce::String& text) { notice = text; };
    area.chooseFile = [&](bool, const juce::String&, const juce::String&,
                          std::function<void(const juce::File&)> use) { use(file); };
    // The refusal comes first, so the set is still unchanged when the second round goes ahead, and
    // the same count of 4 replaced patterns holds in both.
    for (const bool goAhead : {false, true})
    {
        SCOPED_TRACE(goAhead);
        area.confirm = [&](const juce::String&, const juce::String& text, std::function<void(bool)> reply)
        {
            asked = text;
            reply(goAhead);
        };
        rightClickAndPick(6, "import from a file...");
        EXPECT_TRUE(asked.contains("set.talvane.xml holds 4 patterns")) << asked;
        EXPECT_TRUE(asked.contains("replaces the 4 patterns")) << asked;
        if (!goAhead)
        {
            EXPECT_TRUE(bank().contents() == before) << "nothing changed";
            continue;
        }
        EXPECT_EQ(notice, "4 PATTERNS LOADED FROM SET.TALVANE.XML INTO THE 16 SLOTS");
        // Slots 4, 5 and 6 held patterns before and must now be empty: the import replaces the
        // whole set and does not merge into it, even though the menu was opened on slot 6.
        for (int slot = 0; slot < PatternBank::kSlots; ++slot)
            EXPECT_EQ(bank().slotState(slot) == SlotState::empty,
                      slot != 0 && slot != 1 && slot != 2 && slot != 9)
                << slot;
    }
    ASSERT_TRUE(proc.history().undo());
    EXPECT_TRUE(bank().contents() == before) << "undo brings back what the import replaced";

    // One pattern goes into the slot the menu was opened on, without asking.
    asked = {};
    // Slot 5 is filled again thanks to the undo just before, so its pattern can be exported alone.
    // The file then holds one pattern and slot 12, where the menu is opened, receives it.
    ASSERT_TRUE(file.replaceWithText(proc.patternFiles().exportText(5)));
    rightClickAndPick(12, "import from a file...");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(bank().patternIn(12), bank().patternIn(5));
}

TEST(PatternsOnTheFace, TheImportsQuestionShowsOverTheFaceAndItsAnswersDoWhatTheySay)
{
    FaceOn f(false);
    auto& area = *f.face->patterns;
    TemporaryFolder folder;
    const auto file = folder.folder.getChildFile("set.talvane.xml");
    // The file is written with slots 0 and 4 filled and slot 4 is cleared afterwards. This is why
    // the question speaks of 2 patterns in the file and 1 that is replaced, and why slot 4 tells
    // whether the import went through.
    f.proc.patterns().store(4, factory::pattern(4, f.proc.parameters()));
    ASSERT_TRUE(file.replaceWithText(f.proc.patternFiles().exportText(-1)));
    f.proc.patterns().clear(4);
    area.chooseFile = [&](bool, const juce::String&, const juce::String&,
                          std::function<void(const juce::File&)> use) { use(file); };
    juce::PopupMenu menu;
    std::function<void(int)> answer;
    // The menu and the file dialog are answered by the test, but confirm is left as it is, so the
    // question comes from the face itself.
    area.openMenu = [&](juce::PopupMenu m, std::function<void(int)> a)
    {
        menu = std::move(m);
        answer = std::move(a);
    };
    const auto importFromTheMenu = [&]
    {
        area.mouseDown(mouseAt(area, ui::Patterns::slotBox(2).getCentre(), rightButton));
        juce::PopupMenu::MenuItemIterator it(menu, true);
        while (it.next())
            if (it.getItem().text == "import from a file...") answer(it.getItem().itemID);
    };
    const auto before = f.picture();

    struct Case
    {
        const char* what;
        std::function<void(ui::Question&)> reply;
        bool replaced;
    };
    // Replacing comes last because it changes the bank; the two refusals before it leave slot 4
    // empty for the case that follows.
    const Case cases[] = {
        {"cancel", [](ui::Question& q) { mouseClick(*q.buttons[1]); }, false},
        {"escape", [](ui::Question& q) { q.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, false},
        {"replace", [](ui::Question& q) { mouseClick(*q.buttons[0]); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        importFromTheMenu();
        ASSERT_NE(f.face->question, nullptr) << "a question asks first";
        // The face owns the question and lets it go at the next refresh, so q must not be used
        // after that. Replying merely hides it, which is why its visibility can still be read.
        auto& q = *f.face->question;
        EXPECT_TRUE(q.isVisible());
        EXPECT_EQ(q.getTitle(), "Import set.talvane.xml");
        EXPECT_TRUE(q.text.contains("holds 2 patterns for all 16 slots. Importing it replaces the 1 pattern"))
            << q.text;
        EXPECT_EQ(q.buttons[0]->getButtonText(), "replace");
        EXPECT_EQ(q.buttons[1]->getButtonText(), "cancel");
        // Screen readers hear a dialog, its title and what it says.
        const auto handler = q.createAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::dialogWindow);
        EXPECT_EQ(handler->getTitle(), q.getTitle());
        EXPECT_EQ(handler->getDescription(), q.text);
        // It is seen: the face behind it is veiled and its box is drawn over the face.
        EXPECT_FALSE(samePixels(f.picture(), before, q.box()));

        c.reply(q);
        EXPECT_FALSE(q.isVisible());
        EXPECT_EQ(f.proc.patterns().slotState(4) == SlotState::filled, c.replaced);
        f.face->refresh(0.0);
        EXPECT_EQ(f.face->question, nullptr) << "gone at the next refresh";
        if (c.replaced)
        {
            EXPECT_TRUE(f.proc.history().undo());
        }
    }
}

TEST_F(PatternsTest, CopyingOntoAFilledSlotSaysItReplacedItAndUndoBringsItBack)
{
    juce::String notice;
    area.onNotice = [&notice](const juce::String& text) { notice = text; };
    // Puts a pattern into slot 7 that differs in origin from the one copied over it, and remembers
    // it for the comparison after the undo.
    bank().store(7, factory::pattern(4, proc.parameters()));
    const auto was = bank().patternIn(7);

    // The menu counts from 1: "9" is slot 8, which is empty and gets the short notice, and "8" is
    // slot 7, which is filled and gets the long one.
    rightClickAndPick(0, "9", "copy to");
    EXPECT_EQ(notice, "PATTERN 1 COPIED ONTO 9");
    rightClickAndPick(0, "8", "copy to");
    EXPECT_EQ(notice, "PATTERN 1 COPIED ONTO 8: WHAT WAS IN 8 IS REPLACED (UNDO BRINGS IT BACK)");
    EXPECT_EQ(bank().patternIn(7), bank().patternIn(0));
    // The copy onto 8 was the last change, so a single undo must bring back what was there.
    ASSERT_TRUE(proc.history().undo());
    EXPECT_EQ(bank().patternIn(7), was);
}
