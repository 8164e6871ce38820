#include "EditorTestSupport.h"

#include "editor/look/PagePicture.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
/** A small opaque page with one child box, kept as a picture, in a window. Counts its paints and
    tells whether the last one went straight onto the window or into the picture. */
struct Window
{
    struct Box : public juce::Component
    {
        void paint(juce::Graphics& g) override
        {
            ++painted;
            g.setColour(colour);
            g.fillEllipse(getLocalBounds().toFloat().reduced(1.5f)); // antialiased edges
        }
        juce::Colour colour = ui::lime;
        int painted = 0;
    };

    struct Page : public juce::Component
    {
        Page()
        {
            setOpaque(true);
            addAndMakeVisible(box);
            setCachedComponentImage(new ui::PagePicture(*this));
        }
        void resized() override { box.setBounds(30, 8, 14, 9); }
        void paint(juce::Graphics& g) override
        {
            ++painted;
            lastClip = g.getClipBounds();
            onWindow = &g.getInternalContext() == windowContext;
            g.fillAll(background);
            g.setColour(ui::ink);
            g.drawLine(2.0f, 3.0f, 25.0f, 21.5f, 1.3f);
        }
        juce::Colour background = ui::bg;
        Box box;
        int painted = 0;
        juce::Rectangle<int> lastClip;
        bool onWindow = false;
        const juce::LowLevelGraphicsContext* windowContext = nullptr;
    };

    Window()
    {
        page.setBounds(0, 0, 60, 24);
        window.setSize(60, 24);
        window.addAndMakeVisible(page);
    }

    /** The window painted at scale, all of it or only clip, as its peer would. */
    juce::Image paint(float scale, juce::Rectangle<int> clip = {})
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(60 * scale), juce::roundToInt(24 * scale),
                          true);
        juce::Graphics g(image);
        page.windowContext = &g.getInternalContext();
        g.addTransform(juce::AffineTransform::scale(scale));
        if (!clip.isEmpty()) g.reduceClipRegion(clip);
        window.paintEntireComponent(g, false);
        return image;
    }

    /** The page as a direct paint draws it now. */
    juce::Image direct(float scale)
    {
        Page fresh;
        fresh.setBounds(page.getBounds());
        fresh.background = page.background;
        fresh.box.colour = page.box.colour;
        return renderComponent(fresh, juce::Colours::transparentBlack, scale);
    }

    /** Two whole paints: the second keeps the picture. */
    void settle(float scale)
    {
        paint(scale);
        paint(scale);
    }

    Page page;
    juce::Component window;
};
} // namespace

TEST(PagePicture, AStillPageIsCopiedFromTheSecondWholePaintOnAndLooksAsDrawn)
{
    for (const float scale : {1.0f, 2.0f, 3.0f})
    {
        SCOPED_TRACE("scale " + juce::String(scale));
        Window w;
        const auto expected = w.direct(scale);

        EXPECT_TRUE(samePicture(w.paint(scale), expected, 1));
        EXPECT_TRUE(w.page.onWindow) << "a first paint at a scale is drawn on the window";
        EXPECT_TRUE(samePicture(w.paint(scale), expected, 1));
        EXPECT_FALSE(w.page.onWindow) << "the second is drawn into the picture";
        const int drawn = w.page.painted, boxDrawn = w.page.box.painted;

        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(samePicture(w.paint(scale), expected, 1));
        EXPECT_EQ(w.page.painted, drawn) << "copied, not drawn again";
        EXPECT_EQ(w.page.box.painted, boxDrawn);
    }
}

TEST(PagePicture, APartOfThePageChangedIsDrawnDirectlyAndRedrawnAloneIntoThePicture)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE("scale " + juce::String(scale));
        Window w;
        w.settle(scale);

        w.page.box.colour = ui::grey;
        w.page.box.repaint();
        const auto boxArea = w.page.box.getBounds();
        const auto expected = w.direct(scale);

        // The window repaints what was marked: drawn directly, as without the picture.
        const int boxDrawn = w.page.box.painted;
        w.paint(scale, boxArea);
        EXPECT_TRUE(w.page.onWindow);
        EXPECT_EQ(w.page.box.painted, boxDrawn + 1);

        // The next whole paint draws only the changed part into the picture, then copies it.
        const auto first = w.paint(scale);
        EXPECT_FALSE(w.page.onWindow);
        EXPECT_TRUE(boxArea.contains(w.page.lastClip)) << w.page.lastClip.toString();
        EXPECT_TRUE(samePicture(first, expected, 1));
        const int drawn = w.page.painted;
        EXPECT_TRUE(samePicture(w.paint(scale), expected, 1));
        EXPECT_EQ(w.page.painted, drawn);
    }
}

TEST(PagePicture, APageChangedAllOverIsDrawnOnTheWindowThenTakenIn)
{
    Window w;
    w.settle(2.0f);

    w.page.background = ui::lime;
    w.page.repaint();
    const auto expected = w.direct(2.0f);

    EXPECT_TRUE(samePicture(w.paint(2.0f), expected, 1));
    EXPECT_TRUE(w.page.onWindow) << "no dearer than a paint without the picture";
    EXPECT_TRUE(samePicture(w.paint(2.0f), expected, 1));
    EXPECT_FALSE(w.page.onWindow) << "taken in once it holds still";
    const int drawn = w.page.painted;
    EXPECT_TRUE(samePicture(w.paint(2.0f), expected, 1));
    EXPECT_EQ(w.page.painted, drawn);
}

TEST(PagePicture, OtherScalesAreDrawnDirectlyAndAPictureIsNeverShownAtAnother)
{
    struct Case
    {
        float from, to;
        bool keptAtTo; // whether the new scale keeps a picture of its own
    };
    const Case cases[] = {{2.0f, 1.0f, true}, {1.0f, 2.0f, true}, {2.0f, 1.5f, false}, {1.0f, 0.695f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.from) + " to " + juce::String(c.to));
        Window w;
        w.settle(c.from);
        w.page.box.colour = ui::grey; // changed without a repaint: only a direct paint shows it
        const auto expected = w.direct(c.to);

        EXPECT_TRUE(samePicture(w.paint(c.to), expected, 1));
        EXPECT_TRUE(w.page.onWindow);
        EXPECT_TRUE(samePicture(w.paint(c.to), expected, 1));
        EXPECT_EQ(w.page.onWindow, !c.keptAtTo);
        EXPECT_TRUE(samePicture(w.paint(c.to), expected, 1));
    }
}

TEST(PagePicture, APictureLetGoIsRedrawnWhole)
{
    Window w;
    w.settle(2.0f);
    w.page.box.colour = ui::grey; // changed without a repaint
    w.page.getCachedComponentImage()->releaseResources();
    EXPECT_TRUE(samePicture(w.paint(2.0f), w.direct(2.0f), 1));
}
