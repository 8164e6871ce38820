/*
 * Works out editor sizes and positions from plain numbers, keeping no state and touching no
 * window. Opening goes through initialWidth and then heightFor. The fit toggle takes its target
 * from fittedPlace, lets fitAction choose the direction, and uses keptOnScreen for the way back as
 * well.
 */
#include "editor/EditorSizing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui::sizing
{
int initialWidth(int editorWidth, double storedScale, std::optional<juce::Rectangle<int>> primaryUserArea)
{
    int width = editorWidth;
    if (width <= 0)
    {
        double s = storedScale;
        // Written as a negation so that NaN, like zero or a negative scale, counts as nothing
        // stored.
        if (!(s > 0.0))
        {
            // A 1920 by 1040 area gives 1.08 by width and about 0.685 by height; the smaller wins,
            // so the editor opens 1096 wide.
            if (primaryUserArea.has_value())
                s = std::min(primaryUserArea->getWidth() * 0.9 / kDesignWidth,
                             std::min(primaryUserArea->getHeight() * 0.85 / kDesignHeight, 1.0));
            else
                s = kNoDisplayScale;
        }
        width = juce::roundToInt(kDesignWidth * s);
    }
    return juce::jlimit(kMinWidth, kMaxWidth, width);
}

int heightFor(int width)
{
    return juce::roundToInt(static_cast<double>(width) * kDesignHeight / kDesignWidth);
}

namespace
{
/** The largest scale at which the design fits a width and a height. */
double fitScale(int width, int height)
{
    return std::min(std::max(height, 0) / double(kDesignHeight), std::max(width, 0) / double(kDesignWidth));
}
} // namespace

juce::Rectangle<int> fittedSize(juce::Rectangle<int> userArea)
{
    const double s = fitScale(userArea.getWidth(), userArea.getHeight() - kFitHeightMargin);
    return {static_cast<int>(kDesignWidth * s), static_cast<int>(kDesignHeight * s)};
}

juce::Rectangle<int> keptOnScreen(juce::Rectangle<int> userArea, const FitWindow& window, int width,
                                  int height)
{
    const auto editor = window.editor.withSize(width, height);
    if (!window.movable) return editor;
    // The whole window moves: the top-left stays in sight when it is larger than the area.
    const auto whole = window.frame.addedTo(editor);
    // The min pulls the right edge in, then the max favours the left: in an area from 0 to 1920, a
    // 1200 wide window at 1000 moves to 720, while a 2000 wide one lands at 0.
    const int x = std::max(userArea.getX(), std::min(whole.getX(), userArea.getRight() - whole.getWidth()));
    const int y = std::max(userArea.getY(), std::min(whole.getY(), userArea.getBottom() - whole.getHeight()));
    return editor.translated(x - whole.getX(), y - whole.getY());
}

juce::Rectangle<int> fittedPlace(juce::Rectangle<int> userArea, const FitWindow& window)
{
    double s = 0.0;
    if (window.movable)
    {
        s = fitScale(userArea.getWidth() - window.frame.getLeftAndRight(),
                     userArea.getHeight() - window.frame.getTopAndBottom());
    }
    else
    {
        // The host's window cannot be moved from here: the editor grows only into the room
        // right of and below where it is.
        const double whole = fitScale(userArea.getWidth(), userArea.getHeight() - kFitHeightMargin);
        const double room =
            fitScale(userArea.getRight() - window.editor.getX(), userArea.getBottom() - window.editor.getY());
        // Height decides here: 430/1290 is just above 533/1600, and the larger ratio satisfies
        // both minimums.
        const double smallest =
            std::max(double(kMinWidth) / kDesignWidth, double(kMinHeight) / kDesignHeight);
        // The whole display's limit is applied last, so on a very small one the result can still
        // drop below the minimum size.
        s = std::min(whole, std::max(room, smallest));
    }
    return keptOnScreen(userArea, window, static_cast<int>(kDesignWidth * s),
                        static_cast<int>(kDesignHeight * s));
}

FitAction fitAction(int currentWidth, int fittedWidth, int widthBeforeFit)
{
    // Without a remembered width there is nothing to go back to, so a window already at the fitted
    // size still enters.
    const bool fitted = std::abs(currentWidth - fittedWidth) <= kFitSlack && widthBeforeFit > 0;
    return fitted ? FitAction::leave : FitAction::enter;
}

double scaleOf(int width)
{
    return static_cast<double>(width) / kDesignWidth;
}

bool remembers(int width)
{
    return width >= kSmallestRemembered;
}
} // namespace ui::sizing
