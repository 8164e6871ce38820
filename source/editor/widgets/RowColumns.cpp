/*
 * Puts sixteen focusable elements over a row's columns and maps each to a step through the shared
 * View's page. Keys go first to movement, which ends in focus() and may turn the page, and
 * otherwise to the owner's handler. rove() keeps exactly one element open to keyboard focus, so
 * the row is a single Tab stop.
 */
#include "editor/widgets/RowColumns.h"

#include "editor/access/Keys.h"

namespace ui
{
RowColumns::RowColumns(juce::Component& ownerComponent, View& rowView, std::function<int()> rowLength,
                       std::function<AccessibleDescription(int)> describe,
                       std::function<bool(int, const juce::KeyPress&)> key)
    : owner(ownerComponent)
    , view(rowView)
    , length(std::move(rowLength))
    , onKey(std::move(key))
{
    owner.setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    for (int column = 0; column < 16; ++column)
    {
        // The callbacks set below capture this, so the object must stay at its address once built.
        auto what = describe(column);
        // A column past the row's length is no step of it.
        what.ignored = [this, column] { return indexOf(column) >= length(); };
        auto& e = elements[static_cast<size_t>(column)];
        e = std::make_unique<Element>(std::move(what));
        // Starts at 1 because JUCE reads 0 as no explicit order.
        e->setExplicitFocusOrder(column + 1);
        e->onKey = [this, column](const juce::KeyPress& k)
        {
            const int index = indexOf(column);
            if (const auto to = keys::movedTo(k, index, length()))
            {
                focus(*to);
                return true;
            }
            return onKey(index, k);
        };
        // The user works here: the page stays where the keyboard is, also while the host plays.
        e->onFocus = [this, column]
        {
            rove(column);
            view.follow = false;
        };
        owner.addAndMakeVisible(*e);
    }
    rove(0);
}

void RowColumns::place()
{
    const int h = owner.getHeight();
    for (int column = 0; column < 16; ++column)
        element(column).setBounds(columnX(column) - 2, 0, kColumnWidth + 4, h);
}

int RowColumns::indexOf(int column) const
{
    // Page 2, column 5 gives step 37; the clamp keeps the result within 0 to 63.
    return juce::jlimit(0, 3, view.page) * 16 + column;
}

void RowColumns::rove(int column)
{
    activeColumn = juce::jlimit(0, 15, column);
    for (int c = 0; c < 16; ++c)
        element(c).setWantsKeyboardFocus(c == activeColumn);
}

void RowColumns::focus(int index)
{
    // With length 32, index 40 becomes 31: page 1, column 15. An empty row gives 0.
    index = juce::jlimit(0, juce::jmax(0, length() - 1), index);
    const int page = index / 16;
    if (page != view.page)
    {
        view.page = page;
        owner.repaint();
        announce();
    }
    view.follow = false;
    // Must precede the grab, since a component that does not want keyboard focus would not take it
    // itself.
    rove(index % 16);
    element(activeColumn).grabKeyboardFocus();
}

void RowColumns::announce()
{
    for (auto& e : elements)
    {
        announceTitleChanged(*e);
        announceValueChanged(*e);
    }
}

void RowColumns::keepInRow()
{
    // A length of 20 on page 1 leaves 4 columns, so active column 9 moves to 3. A column holding
    // the focus is left alone.
    const int inView = length() - juce::jlimit(0, 3, view.page) * 16;
    if (activeColumn >= inView && !element(activeColumn).hasKeyboardFocus(false))
        rove(juce::jmax(0, inView - 1));
}
} // namespace ui
