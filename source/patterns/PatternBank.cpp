/*
 * Edits a private model of the slots under the state lock and publishes a copy of it that readers
 * load without waiting. The model keeps no pattern for the current slot, because the parameters
 * hold it, so reading or writing a slot first asks whether it is the current one. Edits that
 * depend on the current slot call follow() first, to take in what the audio thread copied and
 * switched, then change the model and end in publish(). The generation number ties requests,
 * copies and switches to one set of slots: replaceAll() and load() raise it, and follow() passes
 * over whatever carries another number.
 */
#include "patterns/PatternBank.h"

#include "processor/Housekeeping.h"
#include "processor/PlayState.h"

#include <algorithm>
#include <utility>

PatternBank::PatternBank(const Parameters& parameters, Housekeeping& housekeeping, const PlayState& playState,
                         PatternSwitcher& audioSide, juce::CriticalSection& stateLock)
    : params(parameters)
    , keeper(housekeeping)
    , play(playState)
    , switcher(audioSide)
    , lock(stateLock)
{
    // A model has to be in place before the first read, since the readers use what published()
    // returns without testing for null.
    publish();
}

std::shared_ptr<const PatternBank::Model> PatternBank::published() const
{
    // Pairs with the atomic_store in publish(). The pointer returned keeps its model alive even if
    // a newer one is published meanwhile.
    return std::atomic_load(&shown);
}

SlotState PatternBank::slotState(int slot) const
{
    const auto m = published();
    // Between the audio thread's switch and the parameters following it, the slot switched to
    // is the one playing.
    const auto s = switcher.switched();
    // With `followed` at 3 and the switcher's count at 4, a switch is not mirrored yet, so its
    // slot is the one playing. If the generations differ, the switch belongs to replaced slots and
    // the model decides.
    const int playing = s.generation == m->generation && s.count != m->followed ? s.slot : m->current;
    if (slot == playing) return SlotState::current;
    if (slot == switcher.waiting()) return SlotState::queued;
    // Reached when another slot is already playing. The model's entry for its current slot is
    // empty, so without this test the slot would show as empty.
    if (slot == m->current) return SlotState::filled;
    return isPatternSlot(slot) && m->slots[static_cast<size_t>(slot)].has_value() ? SlotState::filled
                                                                                  : SlotState::empty;
}

int PatternBank::currentSlot() const
{
    return published()->current;
}

int PatternBank::chosenSlot() const
{
    const auto m = published();
    return m->requested >= 0 ? m->requested : m->current;
}

bool PatternBank::chainOn() const
{
    return published()->chain;
}

int PatternBank::chainBars() const
{
    return published()->chainBars;
}

BankContents PatternBank::contents() const
{
    const auto m = published();
    BankContents c;
    c.slots = m->slots;
    // The model's own entry for this slot is empty; without this line the current pattern would be
    // lacking from a saved bank.
    c.slots[static_cast<size_t>(m->current)] = params.currentPattern();
    c.current = m->current;
    c.chain = m->chain;
    c.chainBars = m->chainBars;
    return c;
}

// Reads the working model, including changes not published yet, so the lock must be held.
// patternIn() answers the same question from the published model, without it.
std::optional<PatternBank::Pattern> PatternBank::modelPattern(int slot) const
{
    if (!isPatternSlot(slot)) return std::nullopt;
    if (slot == model.current) return params.currentPattern();
    return model.slots[static_cast<size_t>(slot)];
}

std::optional<PatternBank::Pattern> PatternBank::patternIn(int slot) const
{
    if (!isPatternSlot(slot)) return std::nullopt;
    const auto m = published();
    if (slot == m->current) return params.currentPattern();
    return m->slots[static_cast<size_t>(slot)];
}

void PatternBank::choose(int slot)
{
    if (!isPatternSlot(slot)) return;
    const juce::ScopedLock held(lock);
    // The choice is compared with the current slot below, so a switch the audio thread has already
    // made must be mirrored first.
    follow();
    if (play.playing())
    {
        switcher.request(model.generation, slot);
        // As the audio thread takes it: the queued slot again, or the current one, cancels.
        model.requested = slot == model.requested || slot == model.current ? -1 : slot;
        publish();
        return;
    }
    // The switch is made right here, so a request left over from playing is withdrawn; left
    // standing, it could still move the bank later.
    switcher.request(model.generation, PatternSwitcher::kCancel);
    model.requested = -1;
    if (slot != model.current) switchTo(slot);
    publish();
}

void PatternBank::clear(int slot)
{
    if (!isPatternSlot(slot)) return;
    const juce::ScopedLock held(lock);
    follow();
    if (slot == model.current)
    {
        // An earlier changeSlot() may have marked this slot to be emptied on leaving; the default
        // pattern written now is to be kept.
        emptyWhenLeft[static_cast<size_t>(slot)] = false;
        write(params.defaultPattern());
    }
    else
    {
        model.slots[static_cast<size_t>(slot)].reset();
    }
    publish();
}

void PatternBank::copy(int from, int to)
{
    if (!isPatternSlot(from) || !isPatternSlot(to) || from == to) return;
    const juce::ScopedLock held(lock);
    follow();
    // The source is read after follow(), which may just have filled it. store() takes the lock
    // again, which a juce::CriticalSection allows on the same thread.
    if (const auto source = modelPattern(from)) store(to, *source);
}

void PatternBank::store(int slot, const Pattern& pattern)
{
    // A pattern of another length is refused here, so code that indexes a stored pattern can rely
    // on its size.
    if (!isPatternSlot(slot) || !fits(pattern)) return;
    const juce::ScopedLock held(lock);
    follow();
    emptyWhenLeft[static_cast<size_t>(slot)] = false;
    if (slot == model.current)
        write(pattern);
    else
        model.slots[static_cast<size_t>(slot)] = pattern;
    publish();
}

void PatternBank::setSeed(int slot, int seed)
{
    const juce::ScopedLock held(lock);
    auto pattern = patternIn(slot);
    if (!pattern.has_value()) return;
    (*pattern)[params.seedIndex()] = juce::jlimit(0, tvq::kMaxSeed, seed);
    store(slot, *pattern);
}

int PatternBank::seedOf(int slot) const
{
    const auto pattern = patternIn(slot);
    return pattern.has_value() ? (*pattern)[params.seedIndex()] : 0;
}

void PatternBank::replaceCurrent(const Pattern& pattern)
{
    const juce::ScopedLock held(lock);
    follow(); // the current slot may move with the switches it follows
    store(model.current, pattern);
}

void PatternBank::replaceCurrentAsHost(const Pattern& pattern)
{
    const juce::ScopedLock held(lock);
    // The setter restores the flag on leaving. While it is set, write() makes no gestures and the
    // follow() inside replaceCurrent() does not call the listener.
    const juce::ScopedValueSetter<bool> noGestures(asHost, true);
    replaceCurrent(pattern);
}

void PatternBank::announceHostWrites()
{
    const juce::ScopedLock held(lock);
    // The list is emptied before the loop, so writes made during a notification go into a fresh
    // list. What is sent is the value the parameter has now, which may be newer than the one
    // noted.
    for (auto* p : std::exchange(unannounced, {}))
        p->setValueNotifyingHost(p->getValue());
}

void PatternBank::replaceAll(const PatternSlots& patterns, int currentSlot)
{
    if (!isPatternSlot(currentSlot)) return;
    const juce::ScopedLock held(lock);
    follow();
    // A new generation: nothing the audio thread switched to or was asked for before counts.
    ++model.generation;
    model.followed = 0;
    model.requested = -1;
    for (int i = 0; i < kSlots; ++i)
    {
        const auto& p = patterns[static_cast<size_t>(i)];
        model.slots[static_cast<size_t>(i)] = p.has_value() && fits(*p) ? p : std::nullopt;
    }
    emptyWhenLeft.fill(false);
    model.current = currentSlot;
    auto& now = model.slots[static_cast<size_t>(currentSlot)];
    // `now` refers to the model's own entry, so it must be written to the parameters before it is
    // reset.
    if (now.has_value()) write(*now);
    now.reset(); // the parameters hold it
    publish();
}

void PatternBank::setChainOn(bool on)
{
    const juce::ScopedLock held(lock);
    // The chain does not depend on which slot is current, so no follow() is needed; publish()
    // passes the setting to the audio side.
    model.chain = on;
    publish();
}

void PatternBank::setChainBars(int bars)
{
    if (!chainBarsAllowed(bars)) return;
    const juce::ScopedLock held(lock);
    model.chainBars = bars;
    publish();
}

void PatternBank::cancelQueued()
{
    const juce::ScopedLock held(lock);
    switcher.request(model.generation, PatternSwitcher::kCancel);
    model.requested = -1;
    publish();
}

void PatternBank::changeSlot(int slot, const std::optional<Pattern>& from, const std::optional<Pattern>& to)
{
    if (!isPatternSlot(slot) || (to.has_value() && !fits(*to))) return;
    const juce::ScopedLock held(lock);
    follow();
    if (!to.has_value())
    {
        // The current slot always holds a pattern: it empties when the bank moves on.
        if (slot == model.current)
            emptyWhenLeft[static_cast<size_t>(slot)] = true;
        else
            model.slots[static_cast<size_t>(slot)].reset();
        publish();
        return;
    }
    emptyWhenLeft[static_cast<size_t>(slot)] = false;
    auto result = *to;
    const auto now = modelPattern(slot);
    // Merges one step into what the slot holds now: from {1, 2, 3} to {1, 5, 3}, with {9, 2, 4} in
    // the slot, gives {9, 5, 4}. Without a usable `from`, or if the slot is empty now, `to` is
    // taken whole. Equal sizes, checked by fits(), keep the indexing in range.
    if (from.has_value() && fits(*from) && now.has_value())
    {
        result = *now;
        for (size_t i = 0; i < result.size(); ++i)
            if ((*from)[i] != (*to)[i]) result[i] = (*to)[i];
    }
    if (slot == model.current)
        write(result);
    else
        model.slots[static_cast<size_t>(slot)] = std::move(result);
    publish();
}

void PatternBank::follow()
{
    const juce::ScopedLock held(lock);
    // The latest switch first: every copy it made was queued before it was published.
    const auto s = switcher.switched();
    Followed followed;
    followed.from = model.current;
    PatternSwitcher::Copy c;
    while (switcher.takeCopy(c))
    {
        // A copy onto the current slot is passed over because the parameters hold that pattern.
        // Skipped copies are still taken off the queue.
        if (c.generation != model.generation || c.to == model.current || !isPatternSlot(c.to)) continue;
        // Copies are applied in order and before the switch, so 1 to 2 followed by 2 to 3 works,
        // and a copy from the current slot still finds its pattern in the parameters.
        auto source = modelPattern(c.from);
        if (!source.has_value()) continue;
        model.slots[static_cast<size_t>(c.to)] = std::move(source);
        emptyWhenLeft[static_cast<size_t>(c.to)] = false;
        followed.copies.emplace_back(c.from, c.to);
    }
    if (s.generation != model.generation || s.count == model.followed)
    {
        if (!followed.copies.empty()) publish();
        return;
    }
    // The count can move on while the slot stays the same, when the audio thread went away and
    // came back between two calls. Then no parameter is written, but the count is still taken
    // over.
    if (s.slot != model.current && isPatternSlot(s.slot))
    {
        const juce::ScopedValueSetter<bool> ownWrites(following, true);
        switchTo(s.slot);
    }
    model.followed = s.count;
    model.requested = -1;
    publish();
    followed.to = model.current;
    // Called after publish(), so the listener reads the bank's new state; the lock is still held
    // while it runs.
    if (onFollowed && !asHost) onFollowed(followed);
}

void PatternBank::switchTo(int slot)
{
    // The slot switched from keeps its pattern as it stood; an empty one switched to starts as
    // a copy of it.
    auto leaving = params.currentPattern();
    auto& from = model.slots[static_cast<size_t>(model.current)];
    auto& left = emptyWhenLeft[static_cast<size_t>(model.current)];
    if (left)
        from.reset();
    else
        from = leaving;
    left = false;
    auto& to = model.slots[static_cast<size_t>(slot)];
    // `leaving` was copied before this write overwrites the parameters. It also serves an empty
    // target when the slot left has just been emptied.
    write(to.has_value() ? *to : leaving);
    to.reset(); // the parameters hold it
    // Moved last, because the lines above use it to find the slot being left.
    model.current = slot;
}

void PatternBank::write(const Pattern& pattern)
{
    const auto& parameters = params.patternParameters();
    for (size_t i = 0; i < parameters.size() && i < pattern.size(); ++i)
    {
        auto& p = *parameters[i];
        // Values that already match are skipped, so the host gets no gesture for a parameter that
        // does not change.
        if (currentValue(p) == pattern[i]) continue;
        if (asHost)
        {
            p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(pattern[i])));
            // One entry per parameter is enough, since announceHostWrites() sends whatever value
            // it has by then.
            if (std::find(unannounced.begin(), unannounced.end(), &p) == unannounced.end())
                unannounced.push_back(&p);
        }
        else
            setAsGesture(p, pattern[i]);
    }
    // Length, start and end move together: the length watch must not move the end after them.
    keeper.acceptAsSeen(parameters);
}

bool PatternBank::fits(const Pattern& pattern) const noexcept
{
    return pattern.size() == params.patternParameters().size();
}

void PatternBank::load(const BankContents& loaded)
{
    const juce::ScopedLock held(lock);
    PatternSwitcher::Copy c;
    while (switcher.takeCopy(c))
    {
    }
    ++model.generation;
    model.followed = 0;
    model.requested = -1;
    model.current = isPatternSlot(loaded.current) ? loaded.current : 0;
    for (int i = 0; i < kSlots; ++i)
    {
        const auto& p = loaded.slots[static_cast<size_t>(i)];
        // The current slot's entry is dropped even if the state gives one. A pattern of the wrong
        // length leaves its slot empty.
        model.slots[static_cast<size_t>(i)] =
            i != model.current && p.has_value() && fits(*p) ? p : std::nullopt;
    }
    model.chain = loaded.chain;
    model.chainBars = chainBarsAllowed(loaded.chainBars) ? loaded.chainBars : kDefaultChainBars;
    emptyWhenLeft.fill(false);
    publish();
}

void PatternBank::publish()
{
    auto& v = switcher.nextView();
    for (int i = 0; i < kSlots; ++i)
    {
        const auto index = static_cast<size_t>(i);
        const auto& slot = model.slots[index];
        // The current slot counts as filled although its model entry is empty.
        v.filled[index] = i == model.current || slot.has_value();
        // An empty slot's values in the view are not written here, so `filled` has to be consulted
        // before them.
        if (v.filled[index])
        {
            tvq::Snapshot s;
            Parameters::readPattern(i == model.current ? params.currentPattern() : *slot, s);
            v.slots[index].from(s);
        }
    }
    v.current = model.current;
    v.generation = model.generation;
    v.followed = model.followed;
    switcher.publish();
    switcher.setChain(model.chain, model.chainBars);
    // Readers get a copy of their own, so later edits to `model` stay unseen until the next
    // publish().
    std::atomic_store(&shown, std::make_shared<const Model>(model));
}
