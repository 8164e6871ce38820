/*
 * Makes the slot switches on the audio thread and trades state with the bank through a triple
 * buffer, two queues and atomics. In a block, beginBlock() gathers requests and the newest view,
 * and blockRows() puts the rows to play into the snapshot. switchTarget() then prepares the queued
 * slot and afterPart() commits the switch. commit() uses what switchTarget() left in `leaving` and
 * `target`, so that call must come first. The switch count ties both sides together: until the
 * view's `followed` reaches `count`, the rows held here stand in for the parameters.
 */
#include "patterns/PatternSwitcher.h"

namespace
{
constexpr int kSlotBits = 8;
constexpr int kCountBits = 32;

// One 64-bit word lets a single atomic store publish all three values, so a reader never mixes two
// switches. The slot takes the low 8 bits, the count the next 32, the generation the rest: (1, 2,
// 3) packs as 1 << 40 | 2 << 8 | 3.
std::uint64_t pack(std::uint32_t generation, std::uint32_t count, int slot) noexcept
{
    return static_cast<std::uint64_t>(generation) << (kCountBits + kSlotBits) |
           static_cast<std::uint64_t>(count) << kSlotBits | static_cast<std::uint64_t>(slot & 0xFF);
}
} // namespace

void PatternSwitcher::Rows::from(const tvq::Snapshot& s) noexcept
{
    lanes = s.lanes;
    trig = s.trig;
}

void PatternSwitcher::Rows::into(tvq::Snapshot& s) const noexcept
{
    const auto audio = s.trig.audio;
    s.lanes = lanes;
    s.trig = trig;
    s.trig.audio = audio;
}

namespace
{
template <typename T>
void takeIfMoved(T& into, const T& before, const T& now) noexcept
{
    if (!(before == now)) into = now;
}

// Compares element by element, so one step moved by the host leaves the other steps of the pattern
// switched to as they are.
template <typename T, size_t N>
void takeIfMoved(std::array<T, N>& into, const std::array<T, N>& before, const std::array<T, N>& now) noexcept
{
    for (size_t i = 0; i < N; ++i)
        takeIfMoved(into[i], before[i], now[i]);
}
} // namespace

void PatternSwitcher::Rows::takeChanges(const Rows& before, const Rows& now) noexcept
{
    // Works only on the fields named here: a field added to a lane or the trigger needs its own
    // line, or the host's changes to it go unheard during an override.
    for (size_t l = 0; l < lanes.size(); ++l)
    {
        auto& lane = lanes[l];
        const auto &b = before.lanes[l], &n = now.lanes[l];
        takeIfMoved(lane.on, b.on, n.on);
        takeIfMoved(lane.target, b.target, n.target);
        takeIfMoved(lane.dir, b.dir, n.dir);
        takeIfMoved(lane.offBase, b.offBase, n.offBase);
        takeIfMoved(lane.steps, b.steps, n.steps);
        takeIfMoved(lane.length, b.length, n.length);
        takeIfMoved(lane.first, b.first, n.first);
        takeIfMoved(lane.last, b.last, n.last);
        takeIfMoved(lane.rate, b.rate, n.rate);
        takeIfMoved(lane.glide, b.glide, n.glide);
        takeIfMoved(lane.hits, b.hits, n.hits);
        takeIfMoved(lane.rot, b.rot, n.rot);
        takeIfMoved(lane.chance, b.chance, n.chance);
        takeIfMoved(lane.condition, b.condition, n.condition);
        takeIfMoved(lane.swing, b.swing, n.swing);
        takeIfMoved(lane.seed, b.seed, n.seed);
    }
    const auto &b = before.trig, &n = now.trig;
    takeIfMoved(trig.on, b.on, n.on);
    takeIfMoved(trig.fires, b.fires, n.fires);
    takeIfMoved(trig.pads, b.pads, n.pads);
    takeIfMoved(trig.length, b.length, n.length);
    takeIfMoved(trig.last, b.last, n.last);
    takeIfMoved(trig.rate, b.rate, n.rate);
    takeIfMoved(trig.hits, b.hits, n.hits);
    takeIfMoved(trig.rot, b.rot, n.rot);
    takeIfMoved(trig.chance, b.chance, n.chance);
    takeIfMoved(trig.condition, b.condition, n.condition);
    takeIfMoved(trig.swing, b.swing, n.swing);
    takeIfMoved(trig.seed, b.seed, n.seed);
    takeIfMoved(trig.padChance, b.padChance, n.padChance);
    takeIfMoved(trig.ratchets, b.ratchets, n.ratchets);
}

PatternSwitcher::PatternSwitcher()
    : views(View{})
{
    seen = &views.front();
}

PatternSwitcher::Switched PatternSwitcher::switched() const noexcept
{
    const auto packed = latest.load();
    Switched s;
    s.generation = static_cast<std::uint32_t>(packed >> (kCountBits + kSlotBits));
    s.count = static_cast<std::uint32_t>(packed >> kSlotBits);
    s.slot = static_cast<int>(packed & 0xFF);
    return s;
}

void PatternSwitcher::beginBlock(const juce::MidiBuffer& incoming) noexcept
{
    // The requests before the view: none of them is newer than the view taken after them.
    std::array<Request, kQueue> asked;
    int n = 0;
    while (n < kQueue && requests.pop(asked[static_cast<size_t>(n)]))
        ++n;

    seen = &views.front();
    if (seen->generation != generation)
    {
        adopt();
    }
    else if (seen->followed == count)
    {
        // The parameters hold every switch made: they are what plays.
        overriding = false;
        current = seen->current;
    }

    // Slots chosen for a bank since replaced are dropped.
    for (int i = 0; i < n; ++i)
        if (asked[static_cast<size_t>(i)].generation == generation) ask(asked[static_cast<size_t>(i)].slot);
    for (const auto meta : incoming)
        if (meta.numBytes >= 2 && (meta.data[0] & 0xF0) == 0xC0 && meta.data[1] < kPatternSlots)
            ask(meta.data[1]);
    queuedNow.store(queued);
}

void PatternSwitcher::adopt() noexcept
{
    // A replaced bank: what was switched or asked for belonged to the one before.
    generation = seen->generation;
    count = 0;
    current = seen->current;
    queued = -1;
    overriding = false;
    // Zero is never above `followed`, so this alone voids the rows in `kept`; they need no
    // clearing.
    keptAt.fill(0);
    barsSinceSwitch = 0;
    latest.store(pack(generation, count, current));
}

void PatternSwitcher::ask(int slot) noexcept
{
    // Asking again for the waiting slot, or for the one playing, cancels: with 2 playing and 5
    // queued, asking for 5 or 2 leaves nothing queued.
    queued = slot == kCancel || slot == queued || slot == current ? -1 : slot;
}

bool PatternSwitcher::keptIsNewer(int slot) const noexcept
{
    // If switch 3 left this slot, its kept rows win while the view has followed only 2 switches;
    // once it has followed 3, the published rows take over.
    return keptAt[static_cast<size_t>(slot)] > seen->followed;
}

bool PatternSwitcher::filled(int slot) const noexcept
{
    return slot == current || seen->filled[static_cast<size_t>(slot)] || keptIsNewer(slot);
}

int PatternSwitcher::nextFilled() const noexcept
{
    for (int i = 1; i < kPatternSlots; ++i)
    {
        const int slot = (current + i) % kPatternSlots;
        if (filled(slot)) return slot;
    }
    return -1;
}

void PatternSwitcher::blockRows(tvq::Snapshot& s) noexcept
{
    Rows parameters;
    parameters.from(s);
    // Must run before `parametersSeen` is overwritten, as the difference between the two blocks is
    // what the host moved.
    if (overriding) playing.takeChanges(parametersSeen, parameters);
    parametersSeen = parameters;
    rows(s);
}

void PatternSwitcher::rows(tvq::Snapshot& s) const noexcept
{
    if (overriding) playing.into(s);
}

const tvq::Snapshot* PatternSwitcher::switchTarget(const tvq::Snapshot& s) noexcept
{
    if (queued < 0) return nullptr;
    leaving.from(s);
    target = s; // an empty slot starts as a copy of what plays
    const auto q = static_cast<size_t>(queued);
    // Kept rows come first because the published slot may predate them.
    if (keptIsNewer(queued))
        kept[q].into(target);
    else if (seen->filled[q])
        seen->slots[q].into(target);
    return &target;
}

void PatternSwitcher::commit() noexcept
{
    // Asked before `current` moves, since filled() is true for the current slot whatever it holds.
    const bool wasEmpty = !filled(queued);
    ++count;
    kept[static_cast<size_t>(current)] = leaving;
    keptAt[static_cast<size_t>(current)] = count;
    // Cannot fill: at most one copy per empty slot waits for the bank to read it.
    if (wasEmpty) copies.push({generation, current, queued});
    playing.from(target);
    overriding = true;
    current = queued;
    queued = -1;
    barsSinceSwitch = 0;
    latest.store(pack(generation, count, current));
}

bool PatternSwitcher::afterPart(bool switched, int barLinesCrossed, bool playingNow) noexcept
{
    const auto before = count;
    if (switched)
        commit();
    else if (playingNow)
        barsSinceSwitch += barLinesCrossed;

    if (!playingNow)
    {
        barsSinceSwitch = 0;
        // Stopped with a switch waiting: it happens now, as a choice made while stopped does.
        if (queued >= 0) commit();
    }
    else if (chainOn.load() && queued < 0 && barsSinceSwitch >= chainBars.load() - 1)
    {
        // Queued one bar early so that the switch lands on the line: with 4 chain bars, the third
        // line crossed queues the slot and the fourth switches. With no other slot filled this
        // stays -1.
        queued = nextFilled();
    }
    queuedNow.store(queued);
    return count != before;
}
