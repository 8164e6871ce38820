#pragma once

#include "patterns/Pattern.h"
#include "patterns/PatternSwitcher.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Housekeeping;
class PlayState;

/** How a slot of the bank shows on the face. */
enum class SlotState
{
    empty,
    filled,
    current, // the pattern playing (the parameters', once they have followed)
    queued,  // switched to at the next bar line
};

/** The instance's sixteen pattern slots, on the message thread. One slot is current: the
    parameters are its pattern. Choosing another switches at once while the transport is
    stopped, and at the next bar line while it plays: the audio thread switches (see
    `PatternSwitcher`), and the bank mirrors the switch into the parameters, one gesture per
    changed parameter, when the message thread comes round. The chain plays the filled slots in
    turn.

    Every change holds the instance's state lock, so a state saved or loaded from another thread
    sees the bank before or after it, never in between; readers that must not wait (the undo
    history, inside the host's parameter callbacks) read the bank as last published. */
class PatternBank
{
public:
    static constexpr int kSlots = kPatternSlots;
    using Pattern = ::Pattern;

    /** What following the audio thread did: empty slots that became copies (from, to), in
        order, then the current slot moved (from == to when it came back to where it was). */
    struct Followed
    {
        std::vector<std::pair<int, int>> copies;
        int from = 0;
        int to = 0;
    };

    PatternBank(const Parameters& parameters, Housekeeping& housekeeping, const PlayState& playState,
                PatternSwitcher& audioSide, juce::CriticalSection& stateLock);

    const Parameters& parameters() const noexcept { return params; }

    // Read from any thread without waiting.
    SlotState slotState(int slot) const;
    int currentSlot() const;
    /** The slot waiting for the next bar line, or -1. */
    int queuedSlot() const noexcept { return switcher.waiting(); }
    /** The slot the user last chose while playing that is still to come; else the current one. */
    int chosenSlot() const;
    bool chainOn() const;
    int chainBars() const;
    /** Every slot's pattern (the current slot's from the parameters), the current slot and the chain. */
    BankContents contents() const;
    /** A slot's pattern (the current slot's is the parameters'); none for an empty slot. */
    std::optional<Pattern> patternIn(int slot) const;

    // Message thread (or any thread, holding the state lock while they run).
    /** Chooses a slot, as a click on it does: at once while stopped, at the next bar line while
        playing. Choosing the queued slot again, or the current one, cancels the queue. An empty
        slot starts as a copy of the pattern switched from. */
    void choose(int slot);
    /** Empties a slot; the current slot's pattern goes back to the default pattern instead. */
    void clear(int slot);
    /** Copies one slot's pattern onto another. */
    void copy(int from, int to);
    /** Puts a pattern into a slot (the current slot's goes into the parameters). */
    void store(int slot, const Pattern& pattern);
    void replaceCurrent(const Pattern& pattern);
    /** Gives a filled slot's pattern another groove seed (clamped): the same groove, another
        variation of it. */
    void setSeed(int slot, int seed);
    /** A slot's seed; 0 for an empty slot. */
    int seedOf(int slot) const;
    /** Puts a pattern into the current slot as the host sets values, without gestures: a
        program the host chooses from another thread. */
    void replaceCurrentAsHost(const Pattern& pattern);
    /** Tells the host again of the values written as the host sets them: a plug-in's host
        hears of a change only from the message thread. The processor's timer calls it. */
    void announceHostWrites();
    /** Replaces every slot (an imported bank); `currentSlot`'s pattern, or the parameters' own if
        it is empty, becomes the parameters'. A switch waiting or in flight is dropped. */
    void replaceAll(const PatternSlots& patterns, int currentSlot);
    void setChainOn(bool on);
    /** 1, 2, 4 or 8; anything else is ignored. */
    void setChainBars(int bars);
    /** Cancels a switch waiting for the bar line. */
    void cancelQueued();
    /** Takes back (or brings again) what a step did to a slot, the change from `from` to `to`:
        only the values that change changed, so what else the slot holds now stays. A slot going
        back to empty that is current is emptied when the bank next leaves it. */
    void changeSlot(int slot, const std::optional<Pattern>& from, const std::optional<Pattern>& to);

    /** Writes the audio thread's switches into the parameters; the processor's timer calls it. */
    void follow();
    /** Told after each follow() that moved anything, on the message thread: a follow made while
        a host replaces the pattern from its own thread is not told (that replaces the history
        too). */
    void setFollowListener(std::function<void(const Followed&)> listener)
    {
        onFollowed = std::move(listener);
    }
    /** Whether the bank is writing the parameters on its own (following the audio thread): no
        edit of the user's. */
    bool followingNow() const noexcept { return following; }

    /** A loaded state's bank; the parameters already hold its current slot's pattern. A switch
        waiting or in flight is dropped. */
    void load(const BankContents& loaded);

private:
    /** The bank as readers see it: the slots but the current one (the parameters hold it). */
    struct Model
    {
        PatternSlots slots{};
        int current = 0;
        int requested = -1; // chosen while playing, not switched to yet
        bool chain = false;
        int chainBars = kDefaultChainBars;
        std::uint32_t generation = 0;
        std::uint32_t followed = 0;
    };

    /** A slot's pattern as the model holds it now, under the lock. */
    std::optional<Pattern> modelPattern(int slot) const;
    void switchTo(int slot);
    void write(const Pattern& pattern);
    bool fits(const Pattern& pattern) const noexcept;
    std::shared_ptr<const Model> published() const;
    void publish();

    const Parameters& params;
    Housekeeping& keeper;
    const PlayState& play;
    PatternSwitcher& switcher;
    juce::CriticalSection& lock;
    Model model;                              // changed under the lock
    std::array<bool, kSlots> emptyWhenLeft{}; // under the lock
    std::shared_ptr<const Model> shown;       // the model as last published
    std::function<void(const Followed&)> onFollowed;
    bool following = false;
    bool asHost = false;                                  // writing without gestures
    std::vector<juce::RangedAudioParameter*> unannounced; // so written, under the lock
};
