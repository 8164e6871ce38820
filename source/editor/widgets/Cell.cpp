#include "editor/widgets/Cell.h"

#include "editing/History.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"

namespace ui
{
Cell::~Cell()
{
    // Closed mid-drag: the host must not keep the parameter touched.
    endDrag();
}

void Cell::attach(juce::RangedAudioParameter& p)
{
    endDrag();
    link = std::make_unique<juce::ParameterAttachment>(
        p,
        [this](float v)
        {
            value = juce::roundToInt(v);
            repaint();
        },
        nullptr);
    link->sendInitialUpdate();
}

int Cell::highest() const
{
    return limit ? juce::jmax(lo, limit()) : hi;
}

void Cell::change(int v)
{
    v = juce::jlimit(lo, juce::jmax(lo, highest()), v);
    if (v == value) return;
    value = v;
    if (link != nullptr) link->setValueAsPartOfGesture(static_cast<float>(v));
    if (onChange) onChange(v);
    repaint();
}

juce::String Cell::text() const
{
    return textOf ? textOf(value) : twoDigits(value);
}

std::uint64_t Cell::contentKey() const
{
    Fingerprint f;
    f.add(caption.hashCode64()).add(text().hashCode64()).add(highlight && highlight(value) ? 1 : 0);
    f.add(juce::roundToInt(textSize * 1000.0f)).add(juce::roundToInt(arrowZone * 1000.0f));
    return f.value();
}

void Cell::paint(juce::Graphics& g)
{
    if (keepsPicture)
        picture.paintWidget(*this, g, contentKey(), bg, [this](juce::Graphics& c) { paintContent(c); });
    else
        paintContent(g);
}

void Cell::paintContent(juce::Graphics& g) const
{
    const auto w = static_cast<float>(getWidth());

    g.setColour(grey);
    g.setFont(mono(11.0f));
    g.drawSingleLineText(caption, 4, 12);

    const auto t = text();
    const auto font = heavy(textSize);
    if (highlight && highlight(value))
    {
        g.setColour(lime);
        g.fillRect(2.0f, 46.0f - 0.93f * textSize, font.getStringWidthFloat(t) + 8.0f, 1.13f * textSize);
    }
    g.setColour(ink);
    g.setFont(font);
    g.drawSingleLineText(t, 4, 46);

    g.setColour(ink.withAlpha(static_cast<juce::uint8>(0xB2)));
    g.setFont(mono(arrowZone < 40.0f ? 13.0f : 16.0f));
    g.drawSingleLineText(juce::String::fromUTF8("\xe2\x80\xb9 \xe2\x80\xba"), juce::roundToInt(w - arrowZone),
                         44);

    g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillRect(4.0f, 54.0f, w - 14.0f, 1.0f);
}

void Cell::mouseDown(const juce::MouseEvent& e)
{
    const auto w = static_cast<float>(getWidth());
    // The face may be drawn scaled: the rounded e.x would move the zones by half a pixel.
    const auto x = e.position.x;
    if (x > w - arrowZone - 6.0f)
    {
        beginChange(false);
        change(x < w - 0.62f * arrowZone ? value - stepSize : value + stepSize);
        endChange();
        return;
    }
    dragging = true;
    dragFrom = value;
    beginChange(false);
}

void Cell::beginChange(bool byWheel)
{
    if (history != nullptr) history->beginAction(byWheel ? this : nullptr);
    if (link != nullptr) link->beginGesture();
}

void Cell::endChange()
{
    if (link != nullptr) link->endGesture();
    if (history != nullptr) history->endAction();
}

void Cell::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging) return;
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    change(dragFrom + (dy / -5) * stepSize);
}

void Cell::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void Cell::endDrag()
{
    if (!dragging) return;
    dragging = false;
    endChange();
}

void Cell::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Its own gesture would nest inside the drag's.
    if (dragging) return;
    const int n = takeWheelSteps(wheelRest, wheel);
    if (n == 0) return;
    beginChange(true);
    change(value + n * stepSize);
    endChange();
}
} // namespace ui
