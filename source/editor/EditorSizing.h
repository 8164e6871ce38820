#pragma once

// The editor window's size arithmetic, kept apart from the window so it can be checked
// without a screen. Sizes are in the window's own pixels.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ui::sizing
{
constexpr int kDesignWidth = 1600;
constexpr int kDesignHeight = 1290;
constexpr double kAspect = static_cast<double>(kDesignWidth) / kDesignHeight;
constexpr int kMinWidth = 533, kMinHeight = 430;
constexpr int kMaxWidth = 3200, kMaxHeight = 2580;
constexpr int kSmallestRemembered = 100;
constexpr int kFitSlack = 7;         // a width this close to the fitted one counts as fitted
constexpr int kFitHeightMargin = 80; // left free below a fitted window for the host's title bar
constexpr double kNoDisplayScale = 0.7;

/** The width a new editor opens at: the instance's own last width if it has one, else the
    remembered scale, else a share of the primary display's user area (none: a fixed scale),
    clamped to the resize limits. */
int initialWidth(int editorWidth, double storedScale, std::optional<juce::Rectangle<int>> primaryUserArea);

/** The height that keeps the design's aspect ratio at this width, rounded. */
int heightFor(int width);

/** The largest design-ratio size that fits a display's user area with the title bar margin;
    not limited to the resize limits. */
juce::Rectangle<int> fittedSize(juce::Rectangle<int> userArea);

/** The editor's window as fit sees it. */
struct FitWindow
{
    juce::Rectangle<int> editor; // the editor on the screen
    juce::BorderSize<int> frame; // the rest of the window around it: title bar, borders
    bool movable = false;        // a window of our own; a host's window stays where the host has it
};

/** Where the editor goes on the screen at a given size: a window of our own keeps its place, or
    moves as little as it must to lie whole in the user area; a host's window stays put. */
juce::Rectangle<int> keptOnScreen(juce::Rectangle<int> userArea, const FitWindow& window, int width,
                                  int height);

/** Where fit puts the editor on the screen: the largest design-ratio size whose whole window
    fits the user area. A window of our own is measured and moved as far as it must; a host's
    window leaves the margin for its title bar and fits from where it is (no smaller than the
    resize limits allow). Not limited to the resize limits otherwise. */
juce::Rectangle<int> fittedPlace(juce::Rectangle<int> userArea, const FitWindow& window);

enum class FitAction
{
    enter, // remember the width and fill the display
    leave, // go back to the remembered width
};

/** What the fit button does: the window counts as fitted when its width is within the slack of
    the fitted width and a width to return to is remembered. */
FitAction fitAction(int currentWidth, int fittedWidth, int widthBeforeFit);

/** The scale remembered for a width: width over the design width. */
double scaleOf(int width);

/** Whether a width is worth remembering (the window is not being collapsed). */
bool remembers(int width);
} // namespace ui::sizing
