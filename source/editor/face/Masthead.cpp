/*
 * Draws the masthead in three parts that can be painted separately or together: the band with its
 * banner, tags and small lines, one frame of the ball, and the upright title. The band and ball
 * are laid out as if horizontal, then turned a quarter to run up the page, with each turn confined
 * to a saved graphics state. The title is drawn directly in page coordinates.
 */
#include "editor/face/Masthead.h"

#include "editor/face/FaceLayout.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

#include <iterator>

namespace ui
{
namespace
{
namespace layout = faceLayout;
constexpr auto kBandLeft = static_cast<float>(layout::bandLeft);
constexpr auto kBandBottom = static_cast<float>(layout::bandFoot);
constexpr auto kBandHeight = static_cast<float>(layout::bandHeight);
// titleWordsX measures these and paintMastheadTitle draws them by the same index, so their order
// is the order on the page.
const char* const kTitleWords[] = {"Talvane", "Varnotrope", "1"};

// The banner's length along the band: its width at the band's height (392.26 for 1260 x 212).
float bannerLength(const juce::Image& banner)
{
    // An invalid image counts as length 0, which avoids dividing by its zero height and lets the
    // tags move down to the band's foot.
    return banner.isValid()
               ? static_cast<float>(banner.getWidth()) * kBandHeight / static_cast<float>(banner.getHeight())
               : 0.0f;
}

// Shared by measuring and drawing, so the word positions match the glyphs.
juce::Font titleFont()
{
    return heavy(82.0f);
}

// An outlined pill with its text, running up the page from y.
void tag(juce::Graphics& g, float y, float length, const juce::String& text, bool dot)
{
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(sideways(static_cast<float>(layout::tagsX), y));
    g.setColour(ink);
    // Inset by half the 1.5 stroke, so the outline stays within length by 28; the radius is half
    // of 26.5, giving fully round ends.
    g.drawRoundedRectangle(0.75f, 0.75f, length - 1.5f, 26.5f, 13.25f, 1.5f);
    g.setFont(mono(14.0f));
    // The x is the text's centre, moved 6 back to make room for the dot: a 130 long tag centres at
    // 59 and has its dot from 108 to 118.
    g.drawSingleLineText(text, juce::roundToInt(length / 2.0f - (dot ? 6.0f : 0.0f)), 18,
                         juce::Justification::horizontallyCentred);
    if (dot) g.fillRect(length - 22.0f, 9.0f, 10.0f, 10.0f);
}

// One line of small text, running up the page from the lines' start with its baseline at x.
void line(juce::Graphics& g, float x, const juce::String& text)
{
    // Restores the transform afterwards; otherwise the next line's turn would be added to this
    // one.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(sideways(x, static_cast<float>(layout::linesStart)));
    g.setColour(ink);
    g.setFont(mono(12.5f));
    g.drawSingleLineText(text, 0, 0);
}
} // namespace

// Maps (x, y) to (tx + y, ty - x), so x runs up the page and y to the right. With the band's
// origin (44, 1250), the point (10, 0) lands on (44, 1240).
juce::AffineTransform sideways(float tx, float ty)
{
    return juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi).translated(tx, ty);
}

// Frames run left to right, then down. Frame 25 in 11 columns of 202 x 212 is column 3, row 2, at
// (606, 424). The column count is kept at 1 or more for the division; the frame isn't checked, so
// the caller keeps it within the sheet.
juce::Rectangle<int> ballSource(int frame, int frameWidth, int frameHeight, int frameColumns)
{
    const int columns = juce::jmax(1, frameColumns);
    return {(frame % columns) * frameWidth, (frame / columns) * frameHeight, frameWidth, frameHeight};
}

// Each word starts from the rounded start of the one before, plus that word's width and the gap: a
// first word 300.4 wide would put the second at 494.
std::array<int, 3> titleWordsX()
{
    const auto font = titleFont();
    std::array<int, 3> x{layout::titleLeft, 0, 0};
    for (size_t i = 1; i < x.size(); ++i)
        x[i] = juce::roundToInt(static_cast<float>(x[i - 1]) + font.getStringWidthFloat(kTitleWords[i - 1]) +
                                static_cast<float>(layout::titleWordGap));
    return x;
}

juce::Rectangle<int> mastheadBandArea()
{
    return layout::mastheadBand.rect();
}

void paintMastheadBand(juce::Graphics& g, const MastheadArt& art)
{
    const float length = bannerLength(art.banner);
    if (art.banner.isValid())
    {
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(sideways(kBandLeft, kBandBottom));
        g.setColour(ink); // images keep their own colours; only the opacity counts
        g.drawImage(art.banner, 0, 0, juce::roundToInt(length), static_cast<int>(kBandHeight), 0, 0,
                    art.banner.getWidth(), art.banner.getHeight());
    }

    // The first tag starts 22 beyond the banner and is 70 long; another 12 of space makes the 104
    // below. A change to the first tag's length has to go into that number too.
    tag(g, kBandBottom - length - 22.0f, 70.0f, "vr1", false);
    tag(g, kBandBottom - length - 104.0f, 130.0f, "seq-001", true);

    const char* const lines[] = {"A Step Sequencer For The Talvane Varnotrope 1",
                                 "Four Lanes, Twelve Controls, One Trigger Row", "Talvane Seq, 2026"};
    // Takes its baselines from linesX by index, so a fourth line needs a fourth entry there.
    for (size_t i = 0; i < std::size(lines); ++i)
        line(g, static_cast<float>(layout::linesX[i]), lines[i]);
}

void paintMastheadBall(juce::Graphics& g, const MastheadArt& art)
{
    if (!art.balls.isValid()) return;
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(sideways(kBandLeft, kBandBottom));
    g.setColour(ink);
    const auto source = ballSource(art.frame, art.frameWidth, art.frameHeight, art.frameColumns);
    const auto& at = layout::ballAlongBand;
    // The target is in band coordinates: 87 along the band and 63 long lands on the page at y 1100
    // to 1163.
    g.drawImage(art.balls, at.x, at.y, at.w, at.h, source.getX(), source.getY(), source.getWidth(),
                source.getHeight());
}

void paintMastheadTitle(juce::Graphics& g)
{
    const auto x = titleWordsX();
    g.setFont(titleFont());
    g.setColour(lime);
    g.drawSingleLineText(kTitleWords[0], x[0], layout::titleBaseline);
    g.setColour(ink);
    g.drawSingleLineText(kTitleWords[1], x[1], layout::titleBaseline);
    g.drawSingleLineText(kTitleWords[2], x[2], layout::titleBaseline);
}

// The band goes first because the ball's place, 87 to 150 along it, lies on the banner, which
// would otherwise cover the ball.
void paintMasthead(juce::Graphics& g, const MastheadArt& art)
{
    paintMastheadBand(g, art);
    paintMastheadBall(g, art);
    paintMastheadTitle(g);
}
} // namespace ui
