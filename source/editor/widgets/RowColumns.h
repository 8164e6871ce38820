#pragma once

#include "editor/access/Accessible.h"
#include "editor/widgets/Rows.h"

#include <array>
#include <functional>
#include <memory>

namespace ui
{
/** The sixteen columns of a row of steps or pads as elements the keyboard and a screen reader
    reach one at a time: Tab lands on one of them (the last one used), the arrows move between the
    row's steps and turn the page when they leave it. Each column stands for the step it shows on
    the page in view. */
class RowColumns
{
public:
    /** `describe` says what the element of a column is; `key` handles a key on step index (0-based)
        and returns whether it used it. */
    RowColumns(juce::Component& owner, View& view, std::function<int()> length,
               std::function<AccessibleDescription(int column)> describe,
               std::function<bool(int index, const juce::KeyPress&)> key);

    /** Lays the columns over the owner's step columns, each as tall as the owner. */
    void place();
    /** The step (0-based) a column shows on the page in view. */
    int indexOf(int column) const;
    /** Moves the keyboard to a step, showing its page. */
    void focus(int index);
    /** The column Tab lands on; kept inside the row as its length changes. */
    int active() const { return activeColumn; }
    Element& element(int column) { return *elements[static_cast<size_t>(juce::jlimit(0, 15, column))]; }
    /** Tells screen readers that the steps in view show other values or stand for other steps. */
    void announce();
    /** Keeps the column Tab lands on inside the row; the owner calls it as it refreshes. */
    void keepInRow();

private:
    void rove(int column);

    juce::Component& owner;
    View& view;
    std::function<int()> length;
    std::function<bool(int, const juce::KeyPress&)> onKey;
    std::array<std::unique_ptr<Element>, 16> elements;
    int activeColumn = 0;
};
} // namespace ui
