// Draws the editor's artwork: the masthead banner, the sheet of ball frames and the footer mark.
//
//   tvq_artwork <folder>          writes banner.png, ball_frames.png and mark.png into the folder
//   tvq_artwork --check <folder>  draws them again and compares them with the folder's files pixel
//                                 by pixel; exits 1 on any difference
//
// Everything is drawn from code with the embedded fonts, without randomness or time, so the
// same build always writes the same pixels. The artwork is ink on transparent: it sits on the
// off-white page, where white would not show.

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

constexpr int kBannerWidth = 1260;
constexpr int kBannerHeight = 212;
constexpr int kFrameWidth = 202;
constexpr int kFrameHeight = 212;
constexpr int kFrameColumns = 11;
constexpr int kFrameRows = 10;
constexpr int kFrameCount = 107;
constexpr int kMarkWidth = 555;
constexpr int kMarkHeight = 582;

// The ball's slot in the banner: the masthead lays one frame over banner x 280 to 482.
constexpr float kSlotLeft = 280.0f;
constexpr float kSlotRight = 482.0f;
// Top of the ground rule that runs along the bottom of the banner; the ball lands on it.
constexpr float kGround = 200.0f;

juce::Image blank(int w, int h)
{
    return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

/** The outline of a line of text, its baseline starting at (x, y). */
juce::Path textPath(const juce::Font& font, const juce::String& text, float x, float y)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, x, y);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

float textWidth(const juce::Font& font, const juce::String& text)
{
    return textPath(font, text, 0.0f, 0.0f).getBounds().getWidth();
}

/** A shape with holes cut where the holes' paths lie. */
void fillWithHoles(juce::Graphics& g, juce::Path shape, const juce::Path& holes)
{
    shape.addPath(holes);
    shape.setUsingNonZeroWinding(false);
    g.fillPath(shape);
}

// ---------------------------------------------------------------------------------------------
// The ball: a sphere of six gores, every other one ink, spinning about a tilted axis; a
// hatched crescent on the side away from the light and a small lime shine.

struct BallPose
{
    juce::Point<float> centre;
    float radius = 60.0f;
    float spin = 0.0f;   // radians the gores have turned
    float squash = 0.0f; // > 0 flattens (landing), < 0 stretches (flying)
};

constexpr int kGores = 6;
constexpr float kTilt = -0.35f; // the spin axis leans to the left

/** The visible part of the gore between longitudes a and b (radians from the viewer), or an empty
    path when it lies on the far side. The sphere has radius 1 and a vertical axis. */
juce::Path goreOutline(float a, float b)
{
    const float lo = std::max(a, -pi / 2), hi = std::min(b, pi / 2);
    juce::Path gore;
    if (hi <= lo) return gore;
    constexpr int steps = 48;
    for (int i = 0; i <= steps; ++i)
    {
        const float lat = -pi / 2 + pi * float(i) / float(steps);
        const juce::Point<float> p{std::cos(lat) * std::sin(lo), std::sin(lat)};
        if (i == 0)
            gore.startNewSubPath(p);
        else
            gore.lineTo(p);
    }
    for (int i = steps; i >= 0; --i)
    {
        const float lat = -pi / 2 + pi * float(i) / float(steps);
        gore.lineTo(std::cos(lat) * std::sin(hi), std::sin(lat));
    }
    gore.closeSubPath();
    return gore;
}

/** Strokes a path of the unit ball, so the line is as thick as the ball is big (and squashed with it). */
void fillStroke(juce::Graphics& g, const juce::Path& path, float thickness, const juce::AffineTransform& body)
{
    juce::Path stroke;
    // The path is tiny until transformed: flatten its curves finely enough for the ball's real size.
    const float size = std::sqrt(std::abs(body.getDeterminant()));
    juce::PathStrokeType(thickness).createStrokedPath(stroke, path, {}, size * 4.0f);
    g.fillPath(stroke, body);
}

void drawBall(juce::Graphics& g, const BallPose& pose)
{
    const float r = pose.radius;
    // Squash keeps the ball's bottom where it is, so a landing ball flattens onto the ground.
    const float sx = 1.0f + pose.squash, sy = 1.0f - pose.squash;
    const auto body = juce::AffineTransform::scale(r * sx, r * sy)
                          .translated(pose.centre.x, pose.centre.y + r * (1.0f - sy));
    const auto spinning = juce::AffineTransform::rotation(kTilt).followedBy(body);

    juce::Path disc;
    disc.addEllipse(-1.0f, -1.0f, 2.0f, 2.0f);
    g.saveState();
    g.reduceClipRegion(disc, body);

    // Gores: every other one ink; the rest show the page.
    const float width = 2.0f * pi / float(kGores);
    g.setColour(ui::ink);
    for (int i = 0; i < kGores; i += 2)
    {
        const float a = std::remainder(pose.spin + width * float(i), 2.0f * pi);
        for (const float wrap : {-2.0f * pi, 0.0f, 2.0f * pi})
        {
            const auto gore = goreOutline(a + wrap, a + wrap + width);
            if (!gore.isEmpty()) g.fillPath(gore, spinning);
        }
    }

    // Shade: diagonal hatching over the lower right crescent, fixed to the light, not the spin.
    juce::Path lit;
    lit.addEllipse(-1.3f, -1.3f, 2.04f, 2.04f);
    juce::Path crescent = disc;
    crescent.addPath(lit);
    crescent.setUsingNonZeroWinding(false);
    g.saveState();
    g.reduceClipRegion(crescent, body);
    g.setColour(ui::ink);
    const float pitch = 0.16f;
    for (float d = -2.0f; d <= 2.0f; d += pitch)
    {
        juce::Path line;
        line.startNewSubPath(d - 1.5f, 1.5f);
        line.lineTo(d + 1.5f, -1.5f);
        fillStroke(g, line, 0.055f, body);
    }
    g.restoreState();

    // Shine: a small lime lens up and to the left.
    juce::Path shine;
    shine.addEllipse(-0.17f, -0.09f, 0.34f, 0.18f);
    g.setColour(ui::lime);
    g.fillPath(shine, juce::AffineTransform::rotation(-0.7f).translated(-0.45f, -0.5f).followedBy(body));
    g.restoreState();

    // Rim.
    g.setColour(ui::ink);
    fillStroke(g, disc, 0.09f, juce::AffineTransform::scale(0.955f).followedBy(body));
}

// ---------------------------------------------------------------------------------------------
// Ball frames: four bounces and two turns per cycle, so the last frame leads back to the first.

constexpr float kBounces = 4.0f;
constexpr float kTurns = 2.0f;
constexpr float kBallRadius = 60.0f;
constexpr float kBounceHeight = 70.0f;

BallPose framePose(int frame)
{
    const float t = float(frame) / float(kFrameCount);
    const float phase = std::fmod(t * kBounces, 1.0f); // 0 at landing, 0.5 at the top
    const float height = 1.0f - (2.0f * phase - 1.0f) * (2.0f * phase - 1.0f);
    const float speed = std::abs(2.0f * phase - 1.0f);

    BallPose pose;
    pose.radius = kBallRadius;
    pose.spin = 2.0f * pi * kTurns * t;
    pose.squash = height < 0.15f ? 0.16f * (1.0f - height / 0.15f) : -0.07f * speed;
    pose.centre = {kFrameWidth * 0.5f, kGround - kBallRadius - kBounceHeight * height};
    return pose;
}

juce::Image drawBallFrames()
{
    auto sheet = blank(kFrameWidth * kFrameColumns, kFrameHeight * kFrameRows);
    juce::Graphics g(sheet);
    for (int frame = 0; frame < kFrameCount; ++frame)
    {
        const int x = frame % kFrameColumns * kFrameWidth, y = frame / kFrameColumns * kFrameHeight;
        g.saveState();
        g.reduceClipRegion(x, y, kFrameWidth, kFrameHeight);
        g.addTransform(juce::AffineTransform::translation(float(x), float(y)));
        drawBall(g, framePose(frame));
        g.restoreState();
    }
    return sheet;
}

// ---------------------------------------------------------------------------------------------
// Banner: a block of step bars, the ball's slot, the wordmark, all standing on one ground rule.

void drawStepBlock(juce::Graphics& g, juce::Rectangle<float> block)
{
    juce::Path shape;
    shape.addRoundedRectangle(block, 26.0f);

    const float heights[] = {0.45f, 0.8f, 0.3f, 1.0f, 0.6f, 0.25f, 0.9f, 0.5f};
    constexpr int playing = 3;
    const float barWidth = 18.0f, gap = 8.0f;
    const float left = block.getX() + (block.getWidth() - (8 * barWidth + 7 * gap)) * 0.5f;
    const float bottom = block.getBottom() - 28.0f, tallest = block.getHeight() - 56.0f;

    juce::Path holes, playingBar;
    for (int i = 0; i < 8; ++i)
    {
        const float h = tallest * heights[i];
        juce::Rectangle<float> bar{left + float(i) * (barWidth + gap), bottom - h, barWidth, h};
        holes.addRectangle(bar);
        if (i == playing) playingBar.addRectangle(bar.reduced(4.0f));
    }
    g.setColour(ui::ink);
    fillWithHoles(g, shape, holes);
    g.setColour(ui::lime);
    g.fillPath(playingBar);
}

void drawWordmark(juce::Graphics& g, juce::Rectangle<float> area)
{
    // "Talvane" and a "SEQ" pill share the top line; they are sized together to fill the width.
    const float pillGap = 22.0f, pillPad = 22.0f;
    auto title = ui::heavy(150.0f);
    auto pillFont = ui::heavy(76.0f);
    const float natural = textWidth(title, "Talvane") + pillGap + textWidth(pillFont, "SEQ") + 2 * pillPad;
    const float scale = area.getWidth() / natural;
    title = ui::heavy(150.0f * scale);
    pillFont = ui::heavy(76.0f * scale);

    const float baseline = area.getY() + 108.0f;
    const auto word = textPath(title, "Talvane", 0.0f, 0.0f);
    const auto wordBounds = word.getBounds();
    g.setColour(ui::ink);
    g.fillPath(word, juce::AffineTransform::translation(area.getX() - wordBounds.getX(), baseline));

    const auto seq = textPath(pillFont, "SEQ", 0.0f, 0.0f);
    const auto seqBounds = seq.getBounds();
    const float capHeight = -wordBounds.getY();
    const juce::Rectangle<float> pill{area.getX() + wordBounds.getWidth() + pillGap * scale,
                                      baseline - capHeight, seqBounds.getWidth() + 2 * pillPad * scale,
                                      capHeight};
    juce::Path pillShape;
    pillShape.addRoundedRectangle(pill, pill.getHeight() * 0.5f);
    juce::Path letters = seq;
    letters.applyTransform(juce::AffineTransform::translation(pill.getCentreX() - seqBounds.getCentreX(),
                                                              pill.getCentreY() - seqBounds.getCentreY()));
    fillWithHoles(g, pillShape, letters);

    // The unit's name in small capitals below, ending in a lime square like a lit button's dot.
    const juce::String line = "STEP SEQUENCER / VARNOTROPE 1";
    const float square = 22.0f;
    auto small = ui::mono(34.0f, true);
    small = ui::mono(34.0f * (area.getWidth() - square - 20.0f) / textWidth(small, line), true);
    const auto lineText = textPath(small, line, 0.0f, 0.0f);
    const float lineBaseline = area.getBottom() - 18.0f;
    g.setColour(ui::ink);
    g.fillPath(lineText,
               juce::AffineTransform::translation(area.getX() - lineText.getBounds().getX(), lineBaseline));
    g.setColour(ui::lime);
    g.fillRect(area.getRight() - square, lineBaseline - square, square, square);
}

juce::Image drawBanner()
{
    auto banner = blank(kBannerWidth, kBannerHeight);
    juce::Graphics g(banner);

    drawStepBlock(g, {0.0f, 0.0f, 250.0f, kGround - 12.0f});

    // The ball's slot stays empty but for two small ticks that frame it on the ground.
    g.setColour(ui::ink);
    g.fillRect(kSlotLeft + 6.0f, kGround - 18.0f, 6.0f, 18.0f);
    g.fillRect(kSlotRight - 12.0f, kGround - 18.0f, 6.0f, 18.0f);

    drawWordmark(g, {510.0f, 8.0f, float(kBannerWidth) - 510.0f, kGround - 8.0f});

    juce::Path ground;
    ground.addRoundedRectangle(0.0f, kGround, float(kBannerWidth), float(kBannerHeight) - kGround, 6.0f);
    g.setColour(ui::ink);
    g.fillPath(ground);
    return banner;
}

// ---------------------------------------------------------------------------------------------
// Mark: the ball at rest on its ground, readable at the 22 pixels the footer shows it.

juce::Image drawMark()
{
    auto mark = blank(kMarkWidth, kMarkHeight);
    juce::Graphics g(mark);

    BallPose pose;
    pose.radius = 258.0f;
    pose.centre = {kMarkWidth * 0.5f, float(kMarkHeight) - 34.0f - pose.radius};
    pose.spin = -pi / 6.0f; // an ink gore faces the viewer, a page-coloured one on each side
    drawBall(g, pose);

    juce::Path ground;
    ground.addRoundedRectangle(0.0f, float(kMarkHeight) - 34.0f, float(kMarkWidth), 34.0f, 17.0f);
    g.setColour(ui::ink);
    g.fillPath(ground);
    return mark;
}

// ---------------------------------------------------------------------------------------------

struct Artwork
{
    const char* fileName;
    juce::Image (*draw)();
};

const Artwork artworks[] = {
    {"banner.png", drawBanner},
    {"ball_frames.png", drawBallFrames},
    {"mark.png", drawMark},
};

juce::MemoryBlock encode(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

juce::Image decode(const juce::MemoryBlock& png)
{
    return juce::PNGImageFormat::loadFrom(png.getData(), png.getSize());
}

/** Pixels that differ; -1 when the sizes differ. */
int differences(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds()) return -1;
    int count = 0;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y) != db.getPixelColour(x, y)) ++count;
    return count;
}

int write(const juce::File& folder)
{
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    for (const auto& art : artworks)
    {
        const auto file = folder.getChildFile(art.fileName);
        const auto png = encode(art.draw());
        if (!file.replaceWithData(png.getData(), png.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << " (" << png.getSize() << " bytes)\n";
    }
    return 0;
}

int check(const juce::File& folder)
{
    int failures = 0;
    for (const auto& art : artworks)
    {
        const auto file = folder.getChildFile(art.fileName);
        const auto committed = juce::PNGImageFormat::loadFrom(file);
        // Compare after the same PNG round trip, which rounds translucent pixels.
        const int diff = committed.isValid() ? differences(decode(encode(art.draw())), committed) : -1;
        if (diff == 0)
        {
            std::cout << art.fileName << ": same\n";
            continue;
        }
        ++failures;
        if (diff < 0)
            std::cout << art.fileName << ": missing, unreadable or of another size\n";
        else
            std::cout << art.fileName << ": " << diff << " pixels differ\n";
    }
    return failures == 0 ? 0 : 1;
}

int usage()
{
    std::cerr << "usage: tvq_artwork <output folder>\n"
                 "       tvq_artwork --check <folder>\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto folderArg = [](const char* path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile(path); };
    if (argc == 2 && juce::String(argv[1]) != "--check") return write(folderArg(argv[1]));
    if (argc == 3 && juce::String(argv[1]) == "--check") return check(folderArg(argv[2]));
    return usage();
}
