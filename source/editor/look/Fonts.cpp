/*
 * Builds the editor's fonts from typefaces embedded in the binary. heavy(), bold() and mono() each
 * take a typeface from an accessor that creates it on its first call, then hand it to fontOf(),
 * where the JUCE version decides how the font is constructed. Letter spacing is adjusted last, on
 * the finished font.
 */
#include "editor/look/Fonts.h"

#include "BinaryData.h"

namespace ui
{
namespace
{
// Each typeface is made once and kept for the life of the process: paint code asks for
// fonts on every paint.
const juce::Typeface::Ptr& interBlack()
{
    static const juce::Typeface::Ptr t = juce::Typeface::createSystemTypefaceFor(
        BinaryData::InterDisplayBlack_otf, static_cast<size_t>(BinaryData::InterDisplayBlack_otfSize));
    return t;
}

const juce::Typeface::Ptr& interBold()
{
    static const juce::Typeface::Ptr t = juce::Typeface::createSystemTypefaceFor(
        BinaryData::InterDisplayBold_otf, static_cast<size_t>(BinaryData::InterDisplayBold_otfSize));
    return t;
}

const juce::Typeface::Ptr& spaceMono()
{
    static const juce::Typeface::Ptr t = juce::Typeface::createSystemTypefaceFor(
        BinaryData::SpaceMonoRegular_ttf, static_cast<size_t>(BinaryData::SpaceMonoRegular_ttfSize));
    return t;
}

const juce::Typeface::Ptr& spaceMonoBold()
{
    static const juce::Typeface::Ptr t = juce::Typeface::createSystemTypefaceFor(
        BinaryData::SpaceMonoBold_ttf, static_cast<size_t>(BinaryData::SpaceMonoBold_ttfSize));
    return t;
}
} // namespace

juce::Font fontOf(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(typeface).withHeight(height));
#else
    return juce::Font(typeface).withHeight(height);
#endif
}

juce::Font heavy(float height)
{
    return fontOf(interBlack(), height).withExtraKerningFactor(-0.027f);
}

juce::Font bold(float height)
{
    return fontOf(interBold(), height);
}

juce::Font mono(float height, bool isBold)
{
    // The kerning factor is a proportion of the font height, so dividing by the height adds the
    // same space at each size, 0.4 / 1.3 = about 0.31: the factor is 0.028 at height 11 and 0.019
    // at 16. height is a divisor and must be above zero.
    return fontOf(isBold ? spaceMonoBold() : spaceMono(), height)
        .withExtraKerningFactor(0.4f / (height * 1.3f));
}
} // namespace ui
