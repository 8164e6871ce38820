#include "patterns/PatternBank.h"

#include "editing/History.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/PatternFile.h"
#include "patterns/TripleBuffer.h"
#include "processor/Housekeeping.h"
#include "processor/PlayState.h"
#include "processor/SafeXml.h"

namespace
{
constexpr int kCancel = -1;
constexpr int kMessages = 64;
constexpr int kDefaultChainBars = 4;

bool chainBarsAllowed(int bars)
{
    return bars == 1 || bars == 2 || bars == 4 || bars == 8;
}

/** One pattern's rows as the engine reads them. */
struct Rows
{
    std::array<tvq::LaneSnap, tvq::kLanes> lanes{};
    tvq::TrigSnap trig{};

    void from(const tvq::Snapshot& s) noexcept
    {
        lanes = s.lanes;
        trig = s.trig;
    }
    /** Puts these rows into `s`; the audio trigger is the instance's, not the pattern's. */
    void into(tvq::Snapshot& s) const noexcept
    {
        const auto audio = s.trig.audio;
        s.lanes = lanes;
        s.trig = trig;
        s.trig.audio = audio;
    }
};

/** A small queue of slot numbers from one thread to another, without locks. */
class SlotMessages
{
public:
    bool push(int slot) noexcept
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 < 1) return false;
        items[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = slot;
        return true;
    }
    bool pop(int& slot) noexcept
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 + scope.blockSize2 < 1) return false;
        slot = items[static_cast<size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }
    bool full() const noexcept { return fifo.getFreeSpace() == 0; }

private:
    juce::AbstractFifo fifo{kMessages};
    std::array<int, kMessages> items{};
};
} // namespace

/** What the audio thread sees of the bank, and what it keeps between blocks. */
struct PatternBank::Impl
{
    struct View
    {
        std::array<Rows, kSlots> slots{};
        std::array<bool, kSlots> filled{};
        int current = 0;
    };

    explicit Impl(const View& initial)
        : view(initial)
    {
    }

    TripleBuffer<View> view;
    SlotMessages requests;          // message thread to audio thread: chosen slots, or kCancel
    SlotMessages switches;          // audio thread to message thread: the slots it switched to
    std::atomic<int> sent{0};       // switches made by the audio thread
    std::atomic<int> followed{0};   // switches the parameters have followed
    std::atomic<int> switchedTo{0}; // the slot of the latest switch

    // Audio thread.
    const View* seen = nullptr;
    int current = 0;
    int queued = -1;
    bool overriding = false; // rows switched to that the parameters do not hold yet
    Rows switchedRows;
    tvq::Snapshot target;
    int barsSinceSwitch = 0;

    void request(int slot) noexcept
    {
        queued = slot == kCancel || slot == queued || slot == current ? -1 : slot;
    }

    int nextFilled() const noexcept
    {
        for (int i = 1; i < kSlots; ++i)
        {
            const int slot = (current + i) % kSlots;
            if (seen->filled[static_cast<size_t>(slot)]) return slot;
        }
        return -1;
    }

    void commit() noexcept
    {
        // A full queue means the message thread is not following: the switch waits for a later line.
        if (switches.full()) return;
        switchedRows.from(target);
        overriding = true;
        current = queued;
        queued = -1;
        barsSinceSwitch = 0;
        switchedTo.store(current);
        sent.fetch_add(1);
        switches.push(current);
    }
};

PatternBank::PatternBank(const Parameters& parameters, Housekeeping& housekeeping, const PlayState& playState)
    : params(parameters)
    , keeper(housekeeping)
    , play(playState)
{
    impl = std::make_unique<Impl>(Impl::View{});
    impl->seen = &impl->view.front();
    publish();
}

PatternBank::~PatternBank() = default;

SlotState PatternBank::slotState(int slot) const
{
    // Between the audio thread's switch and the parameters following it, the slot switched to
    // is the one playing.
    const int playing = impl->followed.load() != impl->sent.load() ? impl->switchedTo.load() : current;
    if (slot == playing) return SlotState::current;
    if (slot == current && playing != current) return SlotState::filled;
    if (slot == queuedNow.load()) return SlotState::queued;
    if (slot >= 0 && slot < kSlots && slots[static_cast<size_t>(slot)].has_value()) return SlotState::filled;
    return SlotState::empty;
}

void PatternBank::choose(int slot)
{
    if (slot < 0 || slot >= kSlots) return;
    follow();
    if (play.playing())
    {
        impl->requests.push(slot);
        return;
    }
    impl->requests.push(kCancel);
    if (slot != current)
    {
        switchTo(slot);
        publish();
    }
}

void PatternBank::clear(int slot)
{
    if (slot < 0 || slot >= kSlots) return;
    follow();
    if (slot == current)
    {
        store(slot, params.defaultPattern());
        return;
    }
    slots[static_cast<size_t>(slot)].reset();
    publish();
}

void PatternBank::copy(int from, int to)
{
    if (from < 0 || from >= kSlots || to < 0 || to >= kSlots || from == to) return;
    follow();
    if (const auto source = patternIn(from)) store(to, *source);
}

void PatternBank::replaceCurrent(const Pattern& pattern)
{
    follow(); // the current slot may move with the switches it follows
    store(current, pattern);
}

void PatternBank::store(int slot, const Pattern& pattern)
{
    if (slot < 0 || slot >= kSlots || pattern.size() != params.patternParameters().size()) return;
    follow();
    if (slot == current)
        write(pattern);
    else
        slots[static_cast<size_t>(slot)] = pattern;
    publish();
}

void PatternBank::loadFactory(int slot, int index)
{
    store(slot, factory::pattern(index, params));
}

juce::String PatternBank::exportText(int slot) const
{
    if (slot < 0) return PatternFile::writeBank(params, *this);
    const auto pattern = patternIn(slot);
    return pattern.has_value() ? PatternFile::writePattern(params, *pattern) : juce::String();
}

juce::String PatternBank::importFile(int slot, const juce::File& file)
{
    const auto contents = PatternFile::read(params, file);
    const auto name = file.getFileName().toUpperCase();
    if (contents.problem.isNotEmpty()) return name + " NOT LOADED: " + contents.problem;
    if (contents.isBank)
    {
        replaceAll(contents.slots, contents.current);
        return "PATTERNS LOADED FROM " + name;
    }
    store(slot, contents.pattern);
    return "PATTERN " + juce::String(slot + 1) + " LOADED FROM " + name;
}

std::optional<PatternBank::Pattern> PatternBank::patternIn(int slot) const
{
    if (slot < 0 || slot >= kSlots) return std::nullopt;
    if (slot == current) return params.currentPattern();
    return slots[static_cast<size_t>(slot)];
}

void PatternBank::replaceAll(const std::array<std::optional<Pattern>, kSlots>& patterns, int currentSlot)
{
    if (currentSlot < 0 || currentSlot >= kSlots) return;
    follow();
    impl->requests.push(kCancel);
    const auto size = params.patternParameters().size();
    for (int i = 0; i < kSlots; ++i)
    {
        const auto& p = patterns[static_cast<size_t>(i)];
        slots[static_cast<size_t>(i)] = p.has_value() && p->size() == size ? p : std::nullopt;
    }
    current = currentSlot;
    if (const auto& now = slots[static_cast<size_t>(current)]; now.has_value()) write(*now);
    publish();
}

void PatternBank::setChainOn(bool on)
{
    chain.store(on);
}

void PatternBank::setChainBars(int bars)
{
    if (!chainBarsAllowed(bars)) return;
    chainLength.store(bars);
}

void PatternBank::follow()
{
    std::optional<History::ScopedSuspend> notAnEdit;
    if (history != nullptr) notAnEdit.emplace(*history);
    int slot = 0;
    int count = 0;
    while (impl->switches.pop(slot))
    {
        switchTo(slot);
        ++count;
    }
    if (count == 0) return;
    publish();
    impl->followed.fetch_add(count);
}

void PatternBank::switchTo(int slot)
{
    // The slot switched from keeps its pattern as it stood; an empty one switched to starts as
    // a copy of it.
    auto& from = slots[static_cast<size_t>(current)];
    from = params.currentPattern();
    auto& to = slots[static_cast<size_t>(slot)];
    if (!to.has_value()) to = from;
    write(*to);
    current = slot;
}

void PatternBank::write(const Pattern& pattern)
{
    const auto& parameters = params.patternParameters();
    for (size_t i = 0; i < parameters.size() && i < pattern.size(); ++i)
        if (currentValue(*parameters[i]) != pattern[i]) setAsGesture(*parameters[i], pattern[i]);
    // Length, start and end move together: the length watch must not move the end after them.
    keeper.acceptAsSeen(parameters);
}

void PatternBank::publish()
{
    auto& v = impl->view.back();
    for (int i = 0; i < kSlots; ++i)
    {
        const auto& slot = slots[static_cast<size_t>(i)];
        v.filled[static_cast<size_t>(i)] = i == current || slot.has_value();
        if (i == current || slot.has_value())
        {
            // The current slot's pattern is the parameters'.
            tvq::Snapshot s;
            Parameters::readPattern(i == current ? params.currentPattern() : *slot, s);
            v.slots[static_cast<size_t>(i)].from(s);
        }
    }
    v.current = current;
    impl->view.publish();
}

void PatternBank::save(juce::XmlElement& root) const
{
    // Switches the parameters have not followed yet are not saved: hosts may save from any thread.
    auto* bank = root.createNewChildElement("Bank");
    bank->setAttribute("current", current);
    bank->setAttribute("chain", chain.load() ? 1 : 0);
    bank->setAttribute("chainBars", chainLength.load());
    for (int i = 0; i < kSlots; ++i)
    {
        const auto& slot = slots[static_cast<size_t>(i)];
        if (i == current || !slot.has_value()) continue; // the current slot is the parameters
        juce::String values;
        for (const int v : *slot)
            values << (values.isEmpty() ? "" : " ") << v;
        auto* element = bank->createNewChildElement("Slot");
        element->setAttribute("index", i);
        element->setAttribute("values", values);
    }
}

PatternBank::Contents PatternBank::contents() const
{
    Contents c;
    c.slots = slots;
    // What the current slot held before it became current is stale: its pattern is the parameters.
    c.slots[static_cast<size_t>(current)].reset();
    c.current = current;
    c.chain = chain.load();
    c.chainBars = chainLength.load();
    return c;
}

void PatternBank::restore(const Contents& contents)
{
    if (contents.current < 0 || contents.current >= kSlots || !chainBarsAllowed(contents.chainBars)) return;
    dropUnfollowedSwitches();
    slots = contents.slots;
    current = contents.current;
    chain.store(contents.chain);
    chainLength.store(contents.chainBars);
    publish();
}

void PatternBank::dropUnfollowedSwitches()
{
    // What the audio thread switched to before belongs to the bank being replaced.
    int slot = 0;
    int dropped = 0;
    while (impl->switches.pop(slot))
        ++dropped;
    impl->followed.fetch_add(dropped);
    impl->requests.push(kCancel);
}

void PatternBank::load(const juce::XmlElement& root)
{
    dropUnfollowedSwitches();

    for (auto& s : slots)
        s.reset();
    current = 0;
    chain.store(false);
    chainLength.store(kDefaultChainBars);

    if (const auto* bank = root.getChildByName("Bank"))
    {
        const int saved = bank->getIntAttribute("current", 0);
        current = saved >= 0 && saved < kSlots ? saved : 0;
        chain.store(bank->getIntAttribute("chain", 0) == 1);
        const int bars = bank->getIntAttribute("chainBars", kDefaultChainBars);
        chainLength.store(chainBarsAllowed(bars) ? bars : kDefaultChainBars);

        const auto& parameters = params.patternParameters();
        for (const auto* element : bank->getChildWithTagNameIterator("Slot"))
        {
            const int index = element->getIntAttribute("index", -1);
            if (index < 0 || index >= kSlots || index == current) continue;
            const auto words = splitWords(element->getStringAttribute("values"));
            // A slot of another shape (damaged, or from a build with other parameters) is left empty.
            if (words.size() != static_cast<int>(parameters.size())) continue;
            Pattern pattern;
            pattern.reserve(parameters.size());
            for (int i = 0; i < words.size(); ++i)
            {
                const auto& range = parameters[static_cast<size_t>(i)]->getNormalisableRange();
                const auto v = static_cast<float>(words[i].getIntValue());
                pattern.push_back(juce::roundToInt(juce::jlimit(range.start, range.end, v)));
            }
            slots[static_cast<size_t>(index)] = std::move(pattern);
        }
    }
    publish();
}

void PatternBank::beginBlock(const juce::MidiBuffer& incoming) noexcept
{
    auto& a = *impl;
    const int followed = a.followed.load();
    a.seen = &a.view.front();
    if (followed == a.sent.load())
    {
        a.overriding = false;
        a.current = a.seen->current;
    }

    int slot = 0;
    while (a.requests.pop(slot))
        a.request(slot);
    for (const auto meta : incoming)
        if (meta.numBytes >= 2 && (meta.data[0] & 0xF0) == 0xC0 && meta.data[1] < kSlots)
            a.request(meta.data[1]);
    queuedNow.store(a.queued);
}

void PatternBank::rows(tvq::Snapshot& s) const noexcept
{
    if (impl->overriding) impl->switchedRows.into(s);
}

const tvq::Snapshot* PatternBank::switchTarget(const tvq::Snapshot& s) noexcept
{
    auto& a = *impl;
    if (a.queued < 0) return nullptr;
    a.target = s;
    if (a.seen->filled[static_cast<size_t>(a.queued)])
        a.seen->slots[static_cast<size_t>(a.queued)].into(a.target);
    return &a.target;
}

bool PatternBank::afterPart(bool switched, int barLinesCrossed, bool playing) noexcept
{
    auto& a = *impl;
    const int sentBefore = a.sent.load();
    if (switched)
        a.commit();
    else if (playing)
        a.barsSinceSwitch += barLinesCrossed;

    if (!playing)
    {
        a.barsSinceSwitch = 0;
        // Stopped with a switch queued: it happens now, as a choice made while stopped does.
        if (a.queued >= 0) a.commit();
    }
    else if (chain.load() && a.queued < 0 && a.barsSinceSwitch >= chainLength.load() - 1)
    {
        a.queued = a.nextFilled();
    }
    queuedNow.store(a.queued);
    return a.sent.load() != sentBefore;
}
