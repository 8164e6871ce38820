/*
 * Works out window sizes from plain numbers, with no state and no window of its own. Scales are
 * widths divided by the design width, so initialWidth turns a value from scaleOf back into a
 * width, and heightFor supplies the matching height.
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
        // Written as a negated test so that a NaN scale also falls through to the display's share.
        if (!(s > 0.0))
        {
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

juce::Rectangle<int> fittedSize(juce::Rectangle<int> userArea)
{
    const double s = std::min(std::max(userArea.getHeight() - kFitHeightMargin, 0) / double(kDesignHeight),
                              std::max(userArea.getWidth(), 0) / double(kDesignWidth));
    // The casts round down, so the result does not outgrow the area: a 1920 x 1080 area gives a
    // width of 1240.
    return {static_cast<int>(kDesignWidth * s), static_cast<int>(kDesignHeight * s)};
}

FitAction fitAction(int currentWidth, int fittedWidth, int widthBeforeFit)
{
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
