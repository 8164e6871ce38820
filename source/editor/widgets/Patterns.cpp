/*
 * Shows the sixteen pattern slots and the chain's two controls, and carries out what mouse,
 * keyboard, screen reader or menu asks of them. The pattern bank holds the state; this widget
 * keeps just the hover, the active slot and a fingerprint of what it last showed. Input ends in a
 * few shared methods that change the bank inside a History action and then call update(), which
 * repaints and announces when the fingerprint differs. Menus, file choosers and questions are
 * replaceable callbacks that answer later, so the work after them is passed along as a function.
 * One set of boxes serves painting, hit tests and the accessible elements.
 */
#include "editor/widgets/Patterns.h"

#include "editing/History.h"
#include "editor/access/Keys.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternBank.h"
#include "patterns/PatternFiles.h"

namespace ui
{
namespace
{
// Two lines of eight slots, then the chain's column. The sizes keep every number and word at
// least five pixels tall on the smallest window, a third of the design size.
constexpr int kColumns = 8;
// Eight slots end at 7 * 34 + 31 = 269, which leaves 13 pixels before the chain's column at 282.
constexpr float kSlotWidth = 31.0f, kSlotPitch = 34.0f;
constexpr float kLineHeight = 36.0f, kLinePitch = 40.0f;
constexpr float kChainX = 282.0f, kChainWidth = 92.0f;
constexpr float kTextSize = 24.0f;

juce::Colour hoverWash()
{
    return ink.withAlpha(static_cast<juce::uint8>(0x0F));
}

constexpr int kClearItem = 1;
constexpr int kExportItem = 2;
constexpr int kExportAllItem = 3;
constexpr int kImportItem = 4;
constexpr int kNewSeedItem = 5;
// The ID ranges must stay apart, since applySlotMenu tells the items by number alone: sixteen copy
// targets take 100 to 115, and the factory patterns run up from 200.
constexpr int kCopyItemBase = 100;    // + the slot copied onto
constexpr int kFactoryItemBase = 200; // + the factory pattern
// The bar counts double as menu item IDs. None may be 0, which is what a dismissed menu returns.
constexpr int kBarChoices[] = {1, 2, 4, 8};

juce::String barsText(int bars)
{
    return juce::String(bars) + (bars == 1 ? " bar" : " bars");
}

// Also refuses negative numbers, so a menu result less an item base can be tested directly.
bool isSlot(int slot)
{
    return juce::isPositiveAndBelow(slot, PatternBank::kSlots);
}
} // namespace

// Bank, files and history are kept by reference and used by later callbacks, so they must outlive
// this widget.
Patterns::Patterns(PatternBank& patternBank, PatternFiles& patternFiles, History& undoHistory)
    : bank(patternBank)
    , files(patternFiles)
    , history(undoHistory)
{
    setOpaque(true); // paint fills the whole box: a switch repaints the area alone
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    openMenu = [this](juce::PopupMenu menu, std::function<void(int)> apply)
    {
        // The menu outlives the press; the area may be gone when it answers.
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(140),
                           [safe = juce::Component::SafePointer<Patterns>(this), apply](int result)
                           {
                               if (safe != nullptr) apply(result);
                           });
    };
    chooseFile = [this](bool forWriting, const juce::String& title, const juce::String& suggestedName,
                        std::function<void(const juce::File&)> use)
    {
        // Held in a member because launchAsync returns at once and the chooser has to live until
        // the user answers. A new chooser replaces the one before it.
        chooser =
            std::make_unique<juce::FileChooser>(title, files.folder().getChildFile(suggestedName), "*.xml");
        const int chooserFlags = juce::FileBrowserComponent::canSelectFiles |
                                 (forWriting ? juce::FileBrowserComponent::saveMode |
                                                   juce::FileBrowserComponent::warnAboutOverwriting
                                             : juce::FileBrowserComponent::openMode);
        chooser->launchAsync(
            chooserFlags,
            [safe = juce::Component::SafePointer<Patterns>(this), use](const juce::FileChooser& c)
            {
                // After a cancel the result is an empty File, which is handed on as it is; the
                // code that uses it must test for that.
                if (safe != nullptr) use(c.getResult());
            });
    };
    // Whoever shows the area asks the question; without one, nothing is replaced unasked.
    confirm = [](const juce::String&, const juce::String&, std::function<void(bool)> answer)
    { answer(false); };

    setTitle("patterns");
    setFocusContainerType(FocusContainerType::focusContainer);
    addAndMakeVisible(slotList);
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
    {
        AccessibleDescription what;
        what.role = juce::AccessibilityRole::listItem;
        what.title = [slot] { return "pattern slot " + juce::String(slot + 1); };
        what.value = [this, slot] { return slotStateText(slot); };
        what.press = [this, slot] { chooseSlot(slot); };
        what.showMenu = [this, slot] { openSlotMenu(slot); };
        auto& e = slotElements[static_cast<size_t>(slot)];
        e = std::make_unique<Element>(std::move(what));
        // Counted from 1 because JUCE takes 0 to mean that no explicit order is set.
        e->setExplicitFocusOrder(slot + 1);
        e->onKey = [this, slot](const juce::KeyPress& key) { return slotKey(slot, key); };
        // Focus can arrive by other ways than the arrows, so the slot that gets it is made the
        // active one here.
        e->onFocus = [this, slot] { rove(slot); };
        slotList.addAndMakeVisible(*e);
    }
    // Must wait until the loop is done, as rove() goes through the elements of all the slots.
    rove(0);

    AccessibleDescription chain;
    chain.role = juce::AccessibilityRole::toggleButton;
    chain.title = [] { return juce::String("chain"); };
    chain.checked = [this] { return bank.chainOn(); };
    chain.press = [this] { toggleChain(); };
    chainElement = std::make_unique<Element>(std::move(chain));
    chainElement->setWantsKeyboardFocus(true);
    // Order among the three children: the slot list is 1, this is 2 and the bars are 3. The slots'
    // own orders count inside the list.
    chainElement->setExplicitFocusOrder(2);
    chainElement->onKey = [this](const juce::KeyPress& key)
    {
        if (!keys::presses(key)) return false;
        toggleChain();
        return true;
    };
    addAndMakeVisible(*chainElement);

    AccessibleDescription bars;
    bars.role = juce::AccessibilityRole::comboBox;
    bars.title = [] { return juce::String("chain bars"); };
    bars.value = [this] { return barsText(bank.chainBars()); };
    bars.press = [this] { openBarsMenu(); };
    bars.showMenu = [this] { openBarsMenu(); };
    barsElement = std::make_unique<Element>(std::move(bars));
    barsElement->setWantsKeyboardFocus(true);
    barsElement->setExplicitFocusOrder(3);
    barsElement->onKey = [this](const juce::KeyPress& key)
    {
        if (keys::presses(key) || keys::opensMenu(key))
        {
            openBarsMenu();
            return true;
        }
        // Finds the present bar count in the table. The search stops at index 3, so a count that
        // is not listed is treated as the last choice, 8.
        int index = 0;
        while (index < 3 && kBarChoices[index] != bank.chainBars())
            ++index;
        if (const auto to = keys::stepped(key, index, 0, 3))
        {
            // applyBarsMenu takes a number of bars, not an index: one step up from 2 bars goes
            // from index 1 to 2 and passes 4. At the end of the table nothing is applied, but the
            // key is used.
            if (*to != index) applyBarsMenu(kBarChoices[*to]);
            return true;
        }
        return false;
    };
    addAndMakeVisible(*barsElement);
    slotList.setExplicitFocusOrder(1);
}

void Patterns::resized()
{
    // The first and last boxes are opposite corners, so their union covers the whole grid. The
    // slot elements are children of slotList, so its position is taken off their bounds.
    const auto slots = slotBox(0).getUnion(slotBox(PatternBank::kSlots - 1)).getSmallestIntegerContainer();
    slotList.setBounds(slots);
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        slotElements[static_cast<size_t>(slot)]->setBounds(slotBox(slot).getSmallestIntegerContainer() -
                                                           slots.getPosition());
    chainElement->setBounds(chainSwitchBox().getSmallestIntegerContainer());
    barsElement->setBounds(chainBarsBox().getSmallestIntegerContainer());
}

std::unique_ptr<juce::AccessibilityHandler> Patterns::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}

// Spoken in place of the colours that paintSlot uses, so a new slot state needs an entry in both.
juce::String Patterns::slotStateText(int slot) const
{
    switch (bank.slotState(slot))
    {
    case SlotState::current:
        return "current";
    case SlotState::queued:
        return "queued for the next bar";
    case SlotState::filled:
        return "saved";
    case SlotState::empty:
        break;
    }
    return "empty";
}

void Patterns::openSlotMenu(int slot)
{
    openMenu(slotMenu(slot), [this, slot](int result) { applySlotMenu(slot, result); });
}

// The inner block closes the History action before update() runs, so the change is complete when
// the bank is read again. Mouse, keys and screen reader come through here and so get the same undo
// behaviour.
void Patterns::chooseSlot(int slot)
{
    {
        const History::ScopedAction action(history);
        bank.choose(slot);
    }
    update();
}

void Patterns::toggleChain()
{
    {
        // Same order as in chooseSlot: the action closes before the update.
        const History::ScopedAction action(history);
        bank.setChainOn(!bank.chainOn());
    }
    update();
}

void Patterns::openBarsMenu()
{
    openMenu(barsMenu(), [this](int result) { applyBarsMenu(result); });
}

// Keeps one slot as the Tab stop for the whole grid: the active slot wants keyboard focus and the
// other fifteen refuse it. Tab therefore passes the grid in one step, and the arrows move within
// it.
void Patterns::rove(int slot)
{
    activeSlot = juce::jlimit(0, PatternBank::kSlots - 1, slot);
    for (int s = 0; s < PatternBank::kSlots; ++s)
        slotElements[static_cast<size_t>(s)]->setWantsKeyboardFocus(s == activeSlot);
}

// rove() has to come first, since a slot that does not want the focus would not take it. The
// clamped activeSlot is used afterwards, not the slot passed in.
void Patterns::focusSlot(int slot)
{
    rove(slot);
    slotElements[static_cast<size_t>(activeSlot)]->grabKeyboardFocus();
}

bool Patterns::slotKey(int slot, const juce::KeyPress& key)
{
    if (keys::presses(key))
    {
        chooseSlot(slot);
        return true;
    }
    if (keys::opensMenu(key))
    {
        openSlotMenu(slot);
        return true;
    }
    // Two lines of eight: Up and Down move between them.
    const int code = key.getKeyCode();
    // Stays -1 when the key is no movement key, and the key is then reported as unused. Down from
    // slot 3 goes to slot 11; down from slot 11 stays there but still uses up the key.
    int to = -1;
    if (const auto moved = keys::movedTo(key, slot, PatternBank::kSlots))
        to = *moved;
    else if (code == juce::KeyPress::upKey)
        to = slot >= kColumns ? slot - kColumns : slot;
    else if (code == juce::KeyPress::downKey)
        to = slot < kColumns ? slot + kColumns : slot;
    if (to < 0) return false;
    focusSlot(to);
    return true;
}

Patterns::~Patterns() = default;

juce::Rectangle<float> Patterns::slotBox(int slot)
{
    const auto column = static_cast<float>(slot % kColumns);
    const auto line = static_cast<float>(slot / kColumns);
    return {column * kSlotPitch, line * kLinePitch, kSlotWidth, kLineHeight};
}

juce::Rectangle<float> Patterns::chainSwitchBox()
{
    return {kChainX, 0.0f, kChainWidth, kLineHeight};
}

juce::Rectangle<float> Patterns::chainBarsBox()
{
    return {kChainX, kLinePitch, kChainWidth, kLineHeight};
}

// The boxes do not overlap, so the order of the tests does not matter. A point in the gaps between
// them hits nothing.
PatternHit Patterns::hitAt(juce::Point<float> p)
{
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        if (slotBox(slot).contains(p)) return {PatternPart::slot, slot};
    if (chainSwitchBox().contains(p)) return {PatternPart::chainSwitch, -1};
    if (chainBarsBox().contains(p)) return {PatternPart::chainBars, -1};
    return {};
}

juce::String Patterns::tooltipAt(juce::Point<float> p)
{
    switch (hitAt(p).part)
    {
    case PatternPart::slot:
        return "Patterns 1 to 16. Click one to switch: at once when stopped, at the next bar while "
               "playing. Black = now, lime = next, grey = saved, outline = empty. Right-click to clear "
               "or copy. Program changes 1 to 16 pick them too.";
    case PatternPart::chainSwitch:
        return "Chain: plays the saved patterns one after another, each for the bars set below.";
    case PatternPart::chainBars:
        return "Bars each pattern plays in the chain: 1, 2, 4 or 8.";
    case PatternPart::none:
        break;
    }
    return {};
}

juce::String Patterns::getTooltip()
{
    // One component covers many parts, so the text is picked by where the mouse is at the moment
    // the tooltip is asked for.
    return tooltipAt(getMouseXYRelative().toFloat());
}

// Can be called as often as wanted: with an equal fingerprint it neither repaints nor announces.
// What paint reads from the bank must be part of the fingerprint, or a change to it would not
// show.
void Patterns::update()
{
    Fingerprint f;
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        f.add(static_cast<std::int64_t>(bank.slotState(slot)));
    f.add(bank.chainOn() ? 1 : 0);
    f.add(bank.chainBars());
    if (f.value() == shown) return;
    repaintIfChanged(*this, shown, f.value());
    // The fingerprint tells that something changed but not what, so each element is announced.
    for (auto& e : slotElements)
        announceValueChanged(*e);
    announceValueChanged(*chainElement);
    announceValueChanged(*barsElement);
}

void Patterns::paint(juce::Graphics& g)
{
    g.fillAll(bg);
    for (int slot = 0; slot < PatternBank::kSlots; ++slot)
        paintSlot(g, slot);
    paintChain(g);
}

// The state decides both the box and the colour of the number, which has to stand out from the
// fill: the background colour on the ink of the current slot, grey in an empty one.
void Patterns::paintSlot(juce::Graphics& g, int slot)
{
    const auto box = slotBox(slot);
    juce::Colour number = ink;
    switch (bank.slotState(slot))
    {
    case SlotState::empty:
        g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x40)));
        g.drawRect(box, 1.0f);
        number = grey;
        break;
    case SlotState::filled:
        g.setColour(ink.withAlpha(static_cast<juce::uint8>(0x26)));
        g.fillRect(box);
        g.setColour(ink);
        g.drawRect(box, 1.2f);
        break;
    case SlotState::current:
        g.setColour(ink);
        g.fillRect(box);
        number = bg;
        break;
    case SlotState::queued:
        g.setColour(lime);
        g.fillRect(box);
        break;
    }
    // The wash goes over the fill but under the number, so hovering does not dull the text. On the
    // current slot it is ink on ink and does not show.
    if (hovered == PatternHit{PatternPart::slot, slot})
    {
        g.setColour(hoverWash());
        g.fillRect(box);
    }
    g.setColour(number);
    g.setFont(heavy(kTextSize));
    g.drawText(juce::String(slot + 1), box, juce::Justification::centred, false);
}

void Patterns::paintChain(juce::Graphics& g)
{
    const bool on = bank.chainOn();
    const auto toggle = chainSwitchBox();
    // Half the height, 18 pixels, rounds the ends into full half circles.
    const float radius = toggle.getHeight() * 0.5f;
    if (on)
    {
        g.setColour(lime);
        g.fillRoundedRectangle(toggle, radius);
    }
    else
    {
        g.setColour(ink);
        // The line is 1.5 wide and centred on its path, so the box shrinks by half of that to keep
        // the stroke inside; the radius shrinks with it to stay parallel.
        g.drawRoundedRectangle(toggle.reduced(0.75f), radius - 0.75f, 1.5f);
        if (hovered.part == PatternPart::chainSwitch)
        {
            g.setColour(hoverWash());
            g.fillRoundedRectangle(toggle, radius);
        }
    }
    g.setColour(ink);
    const auto font = bold(kTextSize);
    g.setFont(font);
    g.drawText("chain", toggle, juce::Justification::centred, false);

    // The bars stay settable while the chain is off, drawn faint: they are what it comes back with.
    const auto bars = chainBarsBox();
    const auto shade = on ? ink : grey;
    g.setColour(on ? ink : ink.withAlpha(static_cast<juce::uint8>(0x40)));
    g.drawRoundedRectangle(bars.reduced(0.75f), radius - 0.75f, 1.5f);
    if (hovered.part == PatternPart::chainBars)
    {
        g.setColour(hoverWash());
        g.fillRoundedRectangle(bars, radius);
    }

    const auto text = barsText(bank.chainBars());
    const float textWidth = font.getStringWidthFloat(text);
    const float triangleWidth = 10.0f, gap = 6.0f;
    // Text, gap and triangle are centred as one group: a text 60 wide makes 60 + 6 + 10 = 76, so
    // it starts 38 left of the centre.
    const float left = bars.getCentreX() - (textWidth + gap + triangleWidth) * 0.5f;
    g.setColour(shade);
    g.drawText(text, juce::Rectangle<float>(left, bars.getY(), textWidth + 1.0f, bars.getHeight()),
               juce::Justification::centredLeft, false);
    // The triangle points down, 10 wide and 7 tall. It starts 2 above the middle line so that it
    // sits about level with the text.
    const float tx = left + textWidth + gap, ty = bars.getCentreY() - 2.0f;
    juce::Path triangle;
    triangle.addTriangle(tx, ty, tx + triangleWidth, ty, tx + triangleWidth * 0.5f, ty + 7.0f);
    g.fillPath(triangle);
}

// Items that need something in the slot are greyed out when it is empty. The factory patterns and
// the import stay open because they can fill an empty slot, and the export of all sixteen does not
// depend on this one.
juce::PopupMenu Patterns::slotMenu(int slot) const
{
    juce::PopupMenu menu;
    if (!isSlot(slot)) return menu;
    const bool saved = bank.slotState(slot) != SlotState::empty;
    menu.addSectionHeader("pattern " + juce::String(slot + 1));
    menu.addItem(kClearItem, "clear", saved);
    juce::PopupMenu copyTo;
    // The slot itself is listed but disabled, so the list always runs from 1 to 16 and a number
    // keeps its place.
    for (int to = 0; to < PatternBank::kSlots; ++to)
        copyTo.addItem(kCopyItemBase + to, juce::String(to + 1), to != slot);
    menu.addSubMenu("copy to", copyTo, saved);
    juce::PopupMenu factoryPatterns;
    for (int i = 0; i < factory::count(); ++i)
        factoryPatterns.addItem(kFactoryItemBase + i, factory::name(i));
    menu.addSubMenu("factory pattern", factoryPatterns);
    menu.addItem(kNewSeedItem, "new groove seed", saved);
    menu.addSeparator();
    menu.addItem(kExportItem, "export to a file...", saved);
    menu.addItem(kExportAllItem, "export all 16 to a file...");
    menu.addItem(kImportItem, "import from a file...");
    return menu;
}

// Order matters here. The file items return early, since their outcome comes after a chooser has
// answered. The factory patterns are tested before the check for an empty slot, because they may
// fill one, while the items after that check need a pattern to work on.
void Patterns::applySlotMenu(int slot, int result)
{
    if (!isSlot(slot)) return;
    const auto notice = [this](const juce::String& text)
    {
        // Nobody need have set onNotice, and calling an empty std::function throws.
        if (onNotice) onNotice(text);
    };
    if (result == kImportItem)
    {
        chooseFile(false, "Import patterns", {},
                   [this, slot](const juce::File& file) { importFrom(slot, file); });
        return;
    }
    // The state is tested again although the menu greys the item out, as the slot may have been
    // emptied while the menu was open.
    if (result == kExportAllItem || (result == kExportItem && bank.slotState(slot) != SlotState::empty))
    {
        const bool all = result == kExportAllItem;
        // What is written is the pattern as it is now, not when the chooser closes.
        const auto text = files.exportText(all ? -1 : slot);
        const auto name =
            (all ? juce::String("patterns") : "pattern " + juce::String(slot + 1)) + PatternFiles::kSuffix;
        chooseFile(true,
                   all ? juce::String("Export all sixteen patterns")
                       : "Export pattern " + juce::String(slot + 1),
                   name,
                   [this, text](const juce::File& file)
                   {
                       // The chooser was cancelled.
                       if (file == juce::File()) return;
                       const auto write = [this, text, file]
                       {
                           if (onNotice) onNotice(files.write(text, file).notice);
                       };
                       // The chooser asked about the name as typed; the suffix it gets may name
                       // a file that is there already.
                       const auto target = PatternFiles::withSuffix(file);
                       // If the name already had its suffix, the chooser has asked about that very
                       // file, so a second question would be one too many. It is asked just when
                       // adding the suffix leads to a different file that exists.
                       if (target == file || !target.existsAsFile())
                       {
                           write();
                           return;
                       }
                       confirm("Replace " + target.getFileName(),
                               target.getFileName() + " is there already. Exporting replaces it.",
                               [write](bool goAhead)
                               {
                                   if (goAhead) write();
                               });
                   });
        return;
    }
    // Opened before the branches so that whichever one runs is a single undoable action. A
    // dismissed menu also gets here with 0, matches no item and changes nothing.
    const History::ScopedAction action(history);
    if (const int index = result - kFactoryItemBase; index >= 0 && index < factory::count())
    {
        bank.store(slot, factory::pattern(index, bank.parameters()));
        notice("PATTERN " + juce::String(slot + 1) + ": " + juce::String(factory::name(index)).toUpperCase());
    }
    else if (bank.slotState(slot) == SlotState::empty)
    {
        return;
    }
    else if (result == kClearItem)
    {
        bank.clear(slot);
    }
    else if (result == kNewSeedItem)
    {
        const int old = bank.seedOf(slot);
        int seed = old;
        // Drawn again until it differs, so the command has an effect each time. The upper bound of
        // nextInt is exclusive, hence the + 1 that lets kMaxSeed itself come up.
        while (seed == old)
            seed = juce::Random::getSystemRandom().nextInt(tvq::kMaxSeed + 1);
        bank.setSeed(slot, seed);
        notice("PATTERN " + juce::String(slot + 1) + ": NEW GROOVE SEED " + juce::String(seed) +
               ", THE CHANCES FALL ANEW");
    }
    else if (const int to = result - kCopyItemBase; isSlot(to) && to != slot)
    {
        // Has to be read before the copy, after which the target is filled in either case and the
        // notice could not tell.
        const bool replaces = bank.slotState(to) != SlotState::empty;
        bank.copy(slot, to);
        notice(
            "PATTERN " + juce::String(slot + 1) + " COPIED ONTO " + juce::String(to + 1) +
            (replaces ? ": WHAT WAS IN " + juce::String(to + 1) + " IS REPLACED (UNDO BRINGS IT BACK)" : ""));
    }
    update();
}

// The file is read once, before any question, and what was read is what gets imported, even if the
// file changes while the user decides.
void Patterns::importFrom(int slot, const juce::File& file)
{
    if (file == juce::File()) return;
    const auto contents = files.read(file);
    // Takes the contents and the name by value, as it may run after this function has returned.
    // The History action opens inside it, so the wait for an answer is not part of the action and
    // a refusal leaves no trace.
    const auto put = [this, slot, contents, name = file.getFileName()]
    {
        const History::ScopedAction action(history);
        const auto result = files.import(slot, contents, name);
        if (onNotice) onNotice(result.notice);
        update();
    };
    // A bank replaces every slot: the user hears what goes before it goes. One pattern goes into
    // the slot the menu was opened on, as a copy would.
    if (!contents.isBank || contents.problem.isNotEmpty())
    {
        // Contents with a problem come this way without a question too; the notice from the import
        // then tells the user the result.
        put();
        return;
    }
    // Counted now so that the question can name what would be lost, with the wording following the
    // number: 1 gives "pattern" and "it", 3 gives "patterns" and "them".
    const int filled = files.filledSlots();
    confirm("Import " + file.getFileName(),
            file.getFileName() + " holds " + juce::String(contents.patternCount()) +
                " patterns for all 16 slots. Importing it replaces the " + juce::String(filled) +
                (filled == 1 ? " pattern" : " patterns") + " in them now; undo brings " +
                (filled == 1 ? "it" : "them") + " back.",
            [put](bool goAhead)
            {
                if (goAhead) put();
            });
}

juce::PopupMenu Patterns::barsMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader("bars per pattern");
    // The item ID is the bar count itself, so applyBarsMenu needs no table to translate it back.
    for (const int bars : kBarChoices)
        menu.addItem(bars, barsText(bars), true, bars == bank.chainBars());
    return menu;
}

// Passes on listed counts alone, so a dismissed menu's 0 leaves the bars as they are. The arrow
// keys on the bars element end here as well.
void Patterns::applyBarsMenu(int result)
{
    const History::ScopedAction action(history);
    for (const int bars : kBarChoices)
        if (result == bars) bank.setChainBars(bars);
    update();
}

// Mouse moves come in large numbers, so moving within one part stops at the comparison and does
// not repaint.
void Patterns::hover(PatternHit hit)
{
    if (hit == hovered) return;
    hovered = hit;
    repaint();
}

void Patterns::mouseMove(const juce::MouseEvent& e)
{
    hover(hitAt(e.position));
}

void Patterns::mouseExit(const juce::MouseEvent&)
{
    // An empty hit takes the wash off the part the pointer was last on.
    hover({});
}

// Acts on the press, not the release. A right-click opens a slot's menu and is ignored on the
// chain switch, while the bars box opens its menu with either button.
void Patterns::mouseDown(const juce::MouseEvent& e)
{
    const auto hit = hitAt(e.position);
    switch (hit.part)
    {
    case PatternPart::slot:
        if (e.mods.isPopupMenu())
            openSlotMenu(hit.slot);
        else
            chooseSlot(hit.slot);
        return;
    case PatternPart::chainSwitch:
        if (!e.mods.isPopupMenu()) toggleChain();
        return;
    case PatternPart::chainBars:
        openBarsMenu();
        return;
    case PatternPart::none:
        return;
    }
}
} // namespace ui
