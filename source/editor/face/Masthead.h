#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace ui
{
/** What the masthead draws from: the band's artwork and the ball's frame sheet. */
struct MastheadArt
{
    const juce::Image& banner;
    const juce::Image& balls;
    int frame;
    int frameWidth;
    int frameHeight;
    int frameColumns;
};

/** Draws sideways: the drawing's x axis runs up the page from y = ty, its y axis right from
    x = tx, so text reads upwards. */
juce::AffineTransform sideways(float tx, float ty);

/** Where a frame of the ball sits on the sheet: frames run in reading order. */
juce::Rectangle<int> ballSource(int frame, int frameWidth, int frameHeight, int frameColumns);

/** The left edge of each word of the title in the title's font: the later words move with the
    earlier ones' widths, 24 apart. */
std::array<int, 3> titleWordsX();

/** The face area that holds the band's still parts: the banner, the tags and the lines. */
juce::Rectangle<int> mastheadBandArea();

/** The band's still parts: the banner, the two tags and the three lines. */
void paintMastheadBand(juce::Graphics& g, const MastheadArt& art);

/** The ball's current frame over the banner. */
void paintMastheadBall(juce::Graphics& g, const MastheadArt& art);

/** "Talvane Varnotrope 1" across the top. */
void paintMastheadTitle(juce::Graphics& g);

/** The whole masthead: band, ball and title. */
void paintMasthead(juce::Graphics& g, const MastheadArt& art);
} // namespace ui
