/*
 * Tests a widget that shows the pages of one sequencer row and lets the user pick one, by
 * rendering it into an image and by sending it mouse presses. The fixture makes a widget per row
 * on demand, each with a ui::View of its own that decides what is shown and that a press changes.
 * Tests set parameters, lengths and play state on the shared processor, then check pixels, the
 * view or the repaint requests. Widgets and processor last for the whole test, so a table case
 * meets whatever an earlier case left and it doesn't set again.
 */
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Pages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

using namespace editortest;
using namespace widgettest;

namespace
{
constexpr int kWidth = 110;

// Page squares and the lanes' and trigger row's selectors in one fixture.
class PagesTest : public RowWidgetTest
{
protected:
    // Keeps a widget together with the view it points to. view stands before pages so that it is
    // built first and destroyed last, while the pointer is still held.
    struct Selector
    {
        Selector(TalvaneSeqProcessor& proc, int row, int height)
            : pages(proc, row, &view)
        {
            pages.setSize(kWidth, height);
        }
        ui::View view;
        ui::Pages pages;
    };

    // Makes the row's widget at the first call and returns the same one afterwards, on the heap so
    // its address stays fixed. Trigger row widgets are 20 high and lane widgets 22.
    Selector& selector(int row)
    {
        if (!selectors[static_cast<size_t>(row)])
            selectors[static_cast<size_t>(row)] =
                std::make_unique<Selector>(proc, row, row == tvq::kTrigRow ? 20 : 22);
        return *selectors[static_cast<size_t>(row)];
    }

    std::array<std::unique_ptr<Selector>, tvq::kRows> selectors;
};

bool darkerThanPage(juce::Colour c)
{
    return c.getPerceivedBrightness() < ui::bg.getPerceivedBrightness() - 0.05f;
}

// ---------------------------------------------------------------------------------------------
// What shows

TEST_F(PagesTest, OneSquarePerPageOfTheRow)
{
    struct Case
    {
        int row, lengthIndex, squares;
    };
    // lengthIndex is not a page count: 0 is a single page, which gets no squares, 1 gives two
    // squares and 2 gives four.
    const Case cases[] = {
        {0, 0, 0}, {0, 1, 2}, {0, 2, 4}, {3, 2, 4}, {tvq::kTrigRow, 1, 2}, {tvq::kTrigRow, 0, 0}};
    for (const auto& c : cases)
    {
        auto& s = selector(c.row);
        setLength(c.row, c.lengthIndex);
        const auto image = renderComponent(s.pages, ui::bg);
        // Squares repeat every 27 pixels, so x 10, 37, 64 and 91 hit the top edges of squares 1 to
        // 4. All four places are read to catch a square too many.
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(darkerThanPage(pixel(image, 27 * p + 10, 0)), p < c.squares)
                << "row " << c.row << ", length " << c.lengthIndex << ", square " << p + 1;
    }
}

TEST_F(PagesTest, SinglePageRowShowsItsStepCountAndRate)
{
    struct Case
    {
        int row, first, last, rate;
        const char* text;
    };
    // The count is last - first + 1 once the ends are in order and limited to 16: 5 to 12 and 12
    // to 5 both give 8, and 10 to 40 stops at 16 and gives 7. The trigger row has no start to set,
    // so its end alone is the count, with 40 again cut to 16.
    const Case cases[] = {
        {0, 1, 16, 4, "16 st / 1/8"},
        {1, 5, 12, 2, "8 st / 1/16"},
        {2, 12, 5, 2, "8 st / 1/16"},
        {3, 10, 40, 5, "7 st / 1/4"},
        {0, 3, 3, 1, "1 st / 1/16T"},
        {tvq::kTrigRow, 0, 12, 0, "12 st / 1/32"},
        {tvq::kTrigRow, 0, 40, 3, "16 st / 1/8T"},
    };
    std::map<std::string, juce::Image> pictures;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto& s = selector(c.row);
        if (c.row == tvq::kTrigRow)
        {
            setParam(*proc.parameters().trigger().last, static_cast<float>(c.last));
            setParam(*proc.parameters().trigger().rate, static_cast<float>(c.rate));
        }
        else
        {
            auto& lane = proc.parameters().lane(c.row);
            setParam(*lane.first, static_cast<float>(c.first));
            setParam(*lane.last, static_cast<float>(c.last));
            setParam(*lane.rate, static_cast<float>(c.rate));
        }
        EXPECT_EQ(s.pages.countAndRate(), juce::String(c.text));

        // Drawn in grey, never as dark as ink, from the widget's left edge, legible: a picture
        // of its own for each text.
        const int h = s.pages.getHeight();
        const auto image = renderComponent(s.pages, ui::bg);
        EXPECT_GT(countPixels(image, darkerThan(0.7f)), 30);
        EXPECT_EQ(countPixels(image, darkerThan(0.3f)), 0) << "grey, not ink";
        const auto text = boundsOf(image, darkerThan(0.85f));
        EXPECT_GE(text.getX(), 2);
        EXPECT_LE(text.getX(), 4);
        EXPECT_LE(text.getBottom(), h);
        pictures[c.text] = image;
    }
    ASSERT_EQ(pictures.size(), 6u) << "one picture for each of the six texts";
    // Each pair is compared once. Pictures of a lane and of the trigger row differ in height and
    // are skipped, as the comparison runs over the first picture's bounds.
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
        for (auto b = std::next(a); b != pictures.end(); ++b)
            if (a->second.getHeight() == b->second.getHeight())
            {
                EXPECT_FALSE(samePixels(a->second, b->second, a->second.getBounds()))
                    << a->first << " and " << b->first;
            }
}

TEST_F(PagesTest, PlayingPageIsLimeAndTheShownPageIsInk)
{
    // These values index the fills table below, so the order here and there must match: outlined
    // is 0 and takes the page colour, and both playing looks take lime.
    enum Look
    {
        outlined,
        shown,
        playing,
        playingAndShown
    };
    struct Case
    {
        const char* name;
        int row, lengthIndex, page, playingStep;
        bool hostPlays, rowOn;
        std::vector<Look> squares;
    };
    // Steps count from 1 with 16 to a page, and 0 means that none plays. Step 40 lies in 33 to 48,
    // page index 2, and step 17 is the first of index 1. Lime needs a playing host, a row that is
    // on and a playing step, all three together.
    const Case cases[] = {
        {"user picked 2 while 3 plays", 0, 2, 1, 40, true, true, {outlined, shown, playing, outlined}},
        {"shown page plays", 0, 2, 2, 40, true, true, {outlined, outlined, playingAndShown, outlined}},
        {"switched-off lane", 0, 2, 1, 40, true, false, {outlined, shown, outlined, outlined}},
        {"host stopped", 1, 1, 0, 20, false, true, {shown, outlined}},
        {"no playing step yet", 1, 1, 0, 0, true, true, {shown, outlined}},
        {"trigger row", tvq::kTrigRow, 1, 0, 17, true, true, {shown, playing}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& s = selector(c.row);
        setLength(c.row, c.lengthIndex);
        setParam(onOf(proc, c.row), c.rowOn ? 1.0f : 0.0f);
        proc.playState().setPlaying(c.hostPlays);
        proc.playState().setPlayingStep(c.row, c.playingStep);
        s.view = {c.page, false};
        const auto image = renderComponent(s.pages, ui::bg);
        const juce::Colour fills[] = {ui::bg, ui::ink, ui::lime, ui::lime};

        for (size_t p = 0; p < c.squares.size(); ++p)
        {
            const int x = 27 * static_cast<int>(p);
            const auto look = c.squares[p];
            EXPECT_TRUE(pixelIs(image, x + 4, 4, fills[look])) << "square " << p + 1;
            // The edge tells apart the two looks that share a lime fill: a page that only plays
            // has a lime edge, while the shown page keeps its ink edge whether it plays or not.
            const bool edge = look == outlined ? darkerThanPage(pixel(image, x, 10))
                                               : pixelIs(image, x, 10, look == playing ? ui::lime : ui::ink);
            EXPECT_TRUE(edge) << "square " << p + 1 << " edge";
            const auto strokes = look == shown ? brighterThan(0.6f) : darkerThan(0.3f);
            EXPECT_GT(countPixels(image, strokes, {x + 5, 5, 12, 11}), 3) << "number of square " << p + 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Picking a page

TEST_F(PagesTest, ClickPicksAPageAndFollowsOnlyWhenItIsThePlayingOne)
{
    struct Case
    {
        const char* name;
        int lengthIndex;
        bool hostPlays, laneOn;
        int playingStep;
        float x;
        int page;
        bool follow;
    };
    // The page is x / 27 rounded down, so 25 in the gap still gives 0, and 26.6 gives 0 where
    // rounding it to 27 first would give 1. A press past the row's pages is ignored: with two
    // pages, 60 points at index 2 and the view keeps its starting 3 and true. A picked page is
    // followed only if it is the one playing.
    const Case cases[] = {
        {"stopped host", 2, false, true, 0, 30, 1, false},
        {"the lime page", 2, true, true, 40, 60, 2, true},
        {"another page while playing", 2, true, true, 40, 5, 0, false},
        {"the gap right of a square", 2, false, true, 0, 25, 0, false},
        {"last square", 2, false, true, 0, 100, 3, false},
        {"past the last page", 1, false, true, 0, 60, 3, true},
        {"single page row", 0, true, true, 5, 5, 3, true},
        {"switched-off lane", 2, true, false, 40, 60, 2, false},
        // The face is drawn scaled, so presses land between pixels; rounding would misplace these.
        {"just left of the second square", 2, false, true, 0, 26.6f, 0, false},
        {"just inside the second square", 2, false, true, 0, 27.4f, 1, false},
        {"just left of the third square", 2, false, true, 0, 53.6f, 1, false},
        {"just left of the first square", 2, false, true, 0, -0.4f, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& s = selector(0);
        setLength(0, c.lengthIndex);
        setParam(*proc.parameters().lane(0).on, c.laneOn ? 1.0f : 0.0f);
        proc.playState().setPlaying(c.hostPlays);
        proc.playState().setPlayingStep(0, c.playingStep);
        s.view = {3, true}; // nothing is pulled back here: the selector leaves that to the bars
        s.pages.mouseDown(mouseAt(s.pages, {c.x, 10.0f}));
        EXPECT_EQ(s.view.page, c.page);
        EXPECT_EQ(s.view.follow, c.follow);
    }
}

TEST_F(PagesTest, TriggerRowFollowsItsOwnPlayingPage)
{
    // Step 50 lies in 49 to 64, page index 3, which is where a press at 85 lands. Lane 0 is put on
    // step 10, page index 0, so that a widget reading the wrong row's step would follow at the
    // second press.
    auto& s = selector(tvq::kTrigRow);
    setLength(tvq::kTrigRow, 2);
    play(tvq::kTrigRow, 50);
    proc.playState().setPlayingStep(0, 10);
    s.pages.mouseDown(mouseAt(s.pages, {85.0f, 10.0f}));
    EXPECT_EQ(s.view.page, 3);
    EXPECT_TRUE(s.view.follow);
    s.pages.mouseDown(mouseAt(s.pages, {5.0f, 10.0f}));
    EXPECT_FALSE(s.view.follow) << "page 1 is where a lane plays, not the trigger row";
}

// ---------------------------------------------------------------------------------------------
// Repaint only on change

TEST_F(PagesTest, UpdateRepaintsOnlyWhenSomethingShownChanged)
{
    auto& s = selector(0);
    auto& lane = proc.parameters().lane(0);
    setLength(0, 2);
    RepaintWatch watch(s.pages);
    s.pages.update();
    EXPECT_EQ(watch.requests(), 1);

    // The changes build on one another, so their order matters. Step 17 counts as a new page
    // because step 4 was on the first one. The lane goes off while step 17 still lies within its
    // two pages, so there is a lime square to lose. Step values, hits and other rows don't show in
    // this widget and must not cost a repaint.
    expectRepaints(
        s.pages, watch,
        {
            {"nothing", [] {}, false},
            {"the host plays step 3", [&] { play(0, 3); }, true},
            {"the next step on the same page", [&] { play(0, 4); }, false},
            {"the next page plays", [&] { play(0, 17); }, true},
            {"another row plays", [&] { play(1, 40); }, false},
            {"the view's page", [&] { s.view.page = 2; }, true},
            {"following", [&] { s.view.follow = false; }, true},
            {"length", [&] { setLength(0, 1); }, true},
            {"start", [&] { setParam(*lane.first, 2); }, true},
            {"end", [&] { setParam(*lane.last, 9); }, true},
            {"rate", [&] { setParam(*lane.rate, 1); }, true},
            {"the lane switches off while playing", [&] { setParam(*lane.on, 0); }, true},
            {"a step value", [&] { setParam(*lane.step[0], 70); }, false},
            {"euclid hits", [&] { setParam(*lane.hits, 5); }, false},
            {"the trigger row's end", [&] { setParam(*proc.parameters().trigger().last, 5); }, false},
        });
}

TEST_F(PagesTest, TriggerRowRepaintsForItsEndButNotForALanesStart)
{
    auto& s = selector(tvq::kTrigRow);
    RepaintWatch watch(s.pages);
    s.pages.update();
    // Counts run on from here, so 1 and then 2 mean one repaint for each change to the trigger row
    // and none for the lane's start.
    watch.reset();
    setParam(*proc.parameters().lane(0).first, 4);
    s.pages.update();
    EXPECT_EQ(watch.requests(), 0);
    setParam(*proc.parameters().trigger().last, 7);
    s.pages.update();
    EXPECT_EQ(watch.requests(), 1);
    setParam(*proc.parameters().trigger().rate, 0);
    s.pages.update();
    EXPECT_EQ(watch.requests(), 2);
}
} // namespace
