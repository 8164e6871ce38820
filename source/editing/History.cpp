#include "editing/History.h"

#include <algorithm>

namespace
{
/** Adds `later` to `changes`: a change to the same thing keeps its first before and takes the
    later after; what ends where it began goes. */
template <typename Changes, typename Same>
void joinChanges(Changes& changes, const Changes& later, Same same)
{
    for (const auto& c : later)
    {
        const auto found =
            std::find_if(changes.begin(), changes.end(), [&](const auto& mine) { return same(mine, c); });
        if (found != changes.end())
            found->change.after = c.change.after;
        else
            changes.push_back(c);
    }
    changes.erase(std::remove_if(changes.begin(), changes.end(),
                                 [](const auto& c) { return c.change.before == c.change.after; }),
                  changes.end());
}
} // namespace

History::History(juce::AudioProcessor& processor, const Parameters& parameters, PatternBank& patternBank,
                 StandaloneTransport& transport, juce::CriticalSection& stateLock, Clock clock)
    : owner(processor)
    , bank(patternBank)
    , standalone(transport)
    , lock(stateLock)
    , now(clock)
{
    const auto& pattern = parameters.patternParameters();
    for (auto* p : owner.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        all.push_back(ranged);
        if (ranged != nullptr && std::find(pattern.begin(), pattern.end(), ranged) == pattern.end())
            others.push_back(ranged);
        p->addListener(this);
    }
    openGestures.assign(all.size(), 0);
    bank.setFollowListener([this](const PatternBank::Followed& followed) { rebase(followed); });
}

History::~History()
{
    bank.setFollowListener(nullptr);
    for (auto* p : owner.getParameters())
        p->removeListener(this);
}

History::Document History::capture() const
{
    // Called inside the host's parameter callbacks, too: it reads what was published and never waits.
    Document d;
    d.values.reserve(others.size());
    for (const auto* p : others)
        d.values.push_back(currentValue(*p));
    d.bank = bank.contents();
    d.chosen = bank.chosenSlot();
    d.transport = {standalone.bpm(), standalone.numerator(), standalone.denominator(),
                   standalone.clockSource()};
    return d;
}

bool History::Step::empty() const
{
    return values.empty() && slots.empty() && !chosen && !chain && !chainBars && !transport;
}

History::Step History::difference(const Document& before, const Document& after)
{
    Step s;
    for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i)
        if (before.values[i] != after.values[i]) s.values.push_back({i, {before.values[i], after.values[i]}});
    for (int slot = 0; slot < kPatternSlots; ++slot)
    {
        const auto& b = before.bank.slots[static_cast<size_t>(slot)];
        const auto& a = after.bank.slots[static_cast<size_t>(slot)];
        if (b != a) s.slots.push_back({slot, {b, a}});
    }
    if (before.chosen != after.chosen) s.chosen = Change<int>{before.chosen, after.chosen};
    if (before.bank.chain != after.bank.chain) s.chain = Change<bool>{before.bank.chain, after.bank.chain};
    if (before.bank.chainBars != after.bank.chainBars)
        s.chainBars = Change<int>{before.bank.chainBars, after.bank.chainBars};
    if (before.transport != after.transport)
        s.transport = Change<TransportSettings>{before.transport, after.transport};
    return s;
}

void History::Step::join(const Step& later)
{
    joinChanges(values, later.values,
                [](const ValueChange& a, const ValueChange& b) { return a.index == b.index; });
    joinChanges(slots, later.slots,
                [](const SlotChange& a, const SlotChange& b) { return a.slot == b.slot; });
    joinOne(chosen, later.chosen);
    joinOne(chain, later.chain);
    joinOne(chainBars, later.chainBars);
    joinOne(transport, later.transport);
    endedAt = later.endedAt;
}

void History::forgetIfAsked()
{
    if (!forgetAsked.exchange(false)) return;
    steps.clear();
    cursor = 0;
    lastAfter.reset();
    amending = false;
    voided = depth > 0;
}

void History::beginAction(const void* wheelOf)
{
    forgetIfAsked();
    if (depth++ > 0) return;
    pending = capture();
    pendingWheel = wheelOf;
    voided = false;
}

void History::endAction()
{
    forgetIfAsked();
    if (depth == 0 || --depth > 0) return;
    const bool wasAmending = std::exchange(amending, false);
    if (std::exchange(voided, false)) return;
    auto after = capture();
    // A drag's gestures end without the lock (it would be taken inside the parameter's own), so a
    // state may have been loading while the instance was read: that step is void.
    if (forgetAsked.load()) return;
    auto step = difference(pending, after);
    step.wheelOf = pendingWheel;
    step.endedAt = now();
    if (wasAmending)
    {
        if (cursor > 0) steps[cursor - 1].join(step);
        lastAfter = std::move(after);
        return;
    }
    if (step.empty()) return;
    record(std::move(step), after);
}

void History::record(Step step, const Document& after)
{
    // Wheel notches on one control close together are one turn of the wheel.
    if (step.wheelOf != nullptr && cursor == steps.size() && cursor > 0 &&
        steps.back().wheelOf == step.wheelOf && step.endedAt - steps.back().endedAt < kWheelJoinMs)
    {
        steps.back().join(step);
        if (steps.back().empty())
        {
            steps.pop_back();
            cursor = steps.size();
        }
        lastAfter = after;
        return;
    }
    // A new step makes what was undone unreachable.
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(cursor), steps.end());
    steps.push_back(std::move(step));
    while (steps.size() > static_cast<size_t>(kSteps))
        steps.pop_front();
    cursor = steps.size();
    lastAfter = after;
}

void History::parameterGestureChanged(int index, bool starting)
{
    // The gestures of undo and redo themselves, and of the bank following the audio thread.
    if (index < 0 || static_cast<size_t>(index) >= openGestures.size() || applying || bank.followingNow())
        return;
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
    forgetIfAsked();
    if (followingUp > 0 && depth == 0)
    {
        // Joins the last step only when the instance still stands as that step left it.
        if (cursor == 0 || cursor != steps.size() || !lastAfter.has_value() || capture() != *lastAfter)
            return;
        amending = true;
    }
    ++open;
    beginAction();
    if (amending) pending = *lastAfter;
}

void History::rebase(const PatternBank::Followed& followed)
{
    // The audio thread's switches are no edit: what an open action started from, and what the
    // last step left, move with them.
    const auto move = [&followed](Document& d)
    {
        for (const auto& [from, to] : followed.copies)
            d.bank.slots[static_cast<size_t>(to)] = d.bank.slots[static_cast<size_t>(from)];
        d.bank.current = followed.to;
        d.chosen = followed.to;
    };
    if (depth > 0) move(pending);
    if (lastAfter.has_value()) move(*lastAfter);
}

bool History::undo()
{
    // Held from the look at what was asked to the last write: a state loaded in between would
    // have the step laid over it.
    const juce::ScopedLock held(lock);
    forgetIfAsked();
    if (depth > 0 || cursor == 0) return false;
    --cursor;
    apply(steps[cursor], true);
    return true;
}

bool History::redo()
{
    const juce::ScopedLock held(lock);
    forgetIfAsked();
    if (depth > 0 || cursor >= steps.size()) return false;
    apply(steps[cursor], false);
    ++cursor;
    return true;
}

void History::apply(const Step& step, bool backwards)
{
    const juce::ScopedLock held(lock);
    const juce::ScopedValueSetter<bool> quiet(applying, true);

    bank.follow();
    // A switch waiting for the bar line that this step did not ask for does not outlive it.
    bank.cancelQueued();
    for (const auto& c : step.values)
    {
        auto& p = *others[c.index];
        if (currentValue(p) != side(c.change, backwards)) setAsGesture(p, side(c.change, backwards));
    }
    // The slot first: a slot the step emptied is emptied once the bank has left it.
    if (step.chosen) bank.choose(side(*step.chosen, backwards));
    for (const auto& c : step.slots)
        bank.changeSlot(c.slot, otherSide(c.change, backwards), side(c.change, backwards));
    if (step.chain) bank.setChainOn(side(*step.chain, backwards));
    if (step.chainBars) bank.setChainBars(side(*step.chainBars, backwards));
    if (step.transport)
    {
        const auto& t = side(*step.transport, backwards);
        standalone.setBpm(t.bpm);
        standalone.setSignature(t.numerator, t.denominator);
        standalone.setClockSource(t.source);
    }
    lastAfter = capture();
}
