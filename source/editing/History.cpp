#include "editing/History.h"

#include "processor/Housekeeping.h"

#include <algorithm>

History::History(juce::AudioProcessor& processor, const Parameters& parameters, PatternBank& patternBank,
                 Housekeeping& housekeeping)
    : owner(processor)
    , bank(patternBank)
    , keeper(housekeeping)
{
    const auto& pattern = parameters.patternParameters();
    for (auto* p : owner.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        all.push_back(ranged);
        inPattern.push_back(ranged != nullptr &&
                            std::find(pattern.begin(), pattern.end(), ranged) != pattern.end());
        p->addListener(this);
    }
    openGestures.assign(all.size(), 0);
}

History::~History()
{
    for (auto* p : owner.getParameters())
        p->removeListener(this);
}

History::Document History::capture()
{
    Document d;
    d.values.reserve(all.size());
    for (const auto* p : all)
        d.values.push_back(p != nullptr ? currentValue(*p) : 0);
    auto contents = bank.contents();
    if (lastBank == nullptr || *lastBank != contents)
        lastBank = std::make_shared<const PatternBank::Contents>(std::move(contents));
    d.bank = lastBank;
    return d;
}

void History::beginAction()
{
    if (depth++ == 0) pending = capture();
}

void History::endAction()
{
    if (depth == 0 || --depth > 0) return;
    auto after = capture();
    if (amending)
    {
        amending = false;
        if (cursor > 0) steps[cursor - 1].after = std::move(after);
        return;
    }
    if (after == pending) return;
    // A new step makes what was undone unreachable.
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(cursor), steps.end());
    steps.push_back({std::move(pending), std::move(after)});
    while (steps.size() > static_cast<size_t>(kSteps))
        steps.pop_front();
    cursor = steps.size();
}

void History::parameterGestureChanged(int index, bool starting)
{
    if (index < 0 || static_cast<size_t>(index) >= openGestures.size()) return;
    auto& open = openGestures[static_cast<size_t>(index)];
    if (!starting)
    {
        if (open > 0)
        {
            --open;
            endAction();
        }
        return;
    }
    if (applying || suspended > 0) return;
    if (followingUp > 0 && depth == 0)
    {
        // Joins the last step only when the instance still stands as that step left it.
        if (cursor == 0 || capture() != steps[cursor - 1].after) return;
        amending = true;
    }
    ++open;
    beginAction();
}

bool History::undo()
{
    if (depth > 0 || !canUndo()) return false;
    --cursor;
    apply(steps[cursor].before);
    return true;
}

bool History::redo()
{
    if (depth > 0 || !canRedo()) return false;
    apply(steps[cursor].after);
    ++cursor;
    return true;
}

void History::clear()
{
    steps.clear();
    cursor = 0;
}

void History::apply(const Document& document)
{
    const juce::ScopedValueSetter<bool> quiet(applying, true);
    std::vector<juce::RangedAudioParameter*> patternWritten;
    for (size_t i = 0; i < all.size() && i < document.values.size(); ++i)
    {
        auto* p = all[i];
        if (p == nullptr || currentValue(*p) == document.values[i]) continue;
        setAsGesture(*p, document.values[i]);
        if (inPattern[i]) patternWritten.push_back(p);
    }
    // Length, start and end come back together: the length watch must not move the end after
    // them. Base values are left to their watches, which send them to the unit.
    keeper.acceptAsSeen(patternWritten);
    // After the parameters: the bank reads the current slot's pattern from them.
    bank.restore(*document.bank);
}
