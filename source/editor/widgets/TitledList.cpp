/*
 * Gives a combo box an accessibility handler whose title, value and actions call back into the
 * list, so each request gets its current state.
 */
#include "editor/widgets/TitledList.h"

#include "editor/access/Accessible.h"

namespace ui
{
std::unique_ptr<juce::AccessibilityHandler> TitledList::createAccessibilityHandler()
{
    AccessibleDescription what;
    what.role = juce::AccessibilityRole::comboBox;
    what.title = [this] { return getTitle(); };
    what.value = [this] { return getText(); };
    what.press = [this] { showPopup(); };
    what.showMenu = [this] { showPopup(); };
    return accessibleAs(*this, std::move(what));
}
} // namespace ui
