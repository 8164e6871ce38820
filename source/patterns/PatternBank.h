#pragma once

#include "engine/Snapshot.h"
#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class History;
class Housekeeping;
class PlayState;

/** How a slot of the bank shows on the face. */
enum class SlotState
{
    empty,
    filled,
    current, // the pattern the parameters are
    queued,  // switched to at the next bar line
};

/** The instance's sixteen pattern slots. One slot is current: the parameters are its pattern.
    Choosing another switches at once while the transport is stopped, and at the next bar line
    while it plays (the audio thread switches to the sample; the parameters follow on the message
    thread, one gesture per changed parameter). A program change 0 to 15 on the plug-in's MIDI
    input chooses slot 1 to 16 by the same rule. The chain plays the filled slots in turn. */
class PatternBank
{
public:
    static constexpr int kSlots = 16;
    /** One pattern: every row's pattern parameters in `Parameters::patternParameters()` order. */
    using Pattern = std::vector<int>;

    PatternBank(const Parameters& parameters, Housekeeping& housekeeping, const PlayState& playState);
    ~PatternBank();

    // Message thread.
    SlotState slotState(int slot) const;
    int currentSlot() const noexcept { return current; }
    /** The slot the audio thread switches to at the next bar line, or -1. */
    int queuedSlot() const noexcept { return queuedNow.load(); }

    /** Chooses a slot, as a click on it does: at once while stopped, at the next bar line while
        playing. Choosing the queued slot again, or the current one, cancels the queue. An empty
        slot starts as a copy of the pattern switched from. */
    void choose(int slot);
    /** Empties a slot; the current slot's pattern goes back to the default pattern instead. */
    void clear(int slot);
    /** Copies one slot's pattern onto another (the current slot's is the parameters'). */
    void copy(int from, int to);
    /** Puts a pattern into the current slot; the other slots stay as they are. */
    void replaceCurrent(const Pattern& pattern);
    /** Puts a pattern into a slot (the current slot's goes into the parameters). */
    void store(int slot, const Pattern& pattern);
    /** Puts factory pattern `index` into a slot. */
    void loadFactory(int slot, int index);
    /** A slot's pattern as a pattern file's text (empty for an empty slot); slot -1: the bank. */
    juce::String exportText(int slot) const;
    /** Reads a pattern file: one pattern goes into `slot`, a bank replaces the bank. Returns the
        notice to show; a file that cannot be read changes nothing. */
    juce::String importFile(int slot, const juce::File& file);

    /** A slot's pattern (the current slot's is the parameters'); none for an empty slot. */
    std::optional<Pattern> patternIn(int slot) const;
    /** Replaces every slot; `currentSlot`'s pattern (or, if it is empty, the parameters' own)
        becomes the parameters'. */
    void replaceAll(const std::array<std::optional<Pattern>, kSlots>& patterns, int currentSlot);

    bool chainOn() const noexcept { return chain.load(); }
    void setChainOn(bool on);
    /** Bars each slot plays in the chain: 1, 2, 4 or 8. */
    int chainBars() const noexcept { return chainLength.load(); }
    void setChainBars(int bars);

    /** What the bank holds besides the parameters, for undo: the other slots, the current slot
        and the chain. */
    struct Contents
    {
        std::array<std::optional<Pattern>, kSlots> slots{}; // the current slot's is the parameters
        int current = 0;
        bool chain = false;
        int chainBars = 4;

        bool operator==(const Contents& other) const
        {
            return slots == other.slots && current == other.current && chain == other.chain &&
                   chainBars == other.chainBars;
        }
        bool operator!=(const Contents& other) const { return !(*this == other); }
    };
    Contents contents() const;
    /** Puts back contents taken earlier; the parameters are left as they are. A queued switch
        is cancelled. */
    void restore(const Contents& contents);

    /** Writes switches the audio thread made into the parameters; the housekeeping calls it.
        They are no edit of the user's: `history` records none of them. */
    void follow();
    void setHistory(History& undoHistory) noexcept { history = &undoHistory; }

    /** The bank as the saved state's element; its current slot is the parameters. */
    void save(juce::XmlElement& root) const;
    /** The bank from a saved state; a state without one holds its pattern in slot 1. */
    void load(const juce::XmlElement& root);

    // Audio thread.
    /** Reads the message thread's requests and the program changes among the host's MIDI. */
    void beginBlock(const juce::MidiBuffer& incoming) noexcept;
    /** The rows the engine plays: the pattern switched to until the parameters have followed. */
    void rows(tvq::Snapshot& s) const noexcept;
    /** The pattern to switch to at the next bar line, built on `s`; null when none is queued. */
    const tvq::Snapshot* switchTarget(const tvq::Snapshot& s) noexcept;
    /** After a run of the engine: whether it switched, and the bar lines it crossed. True when
        the rows changed (a switch on the line, or one queued when the transport stopped). */
    bool afterPart(bool switched, int barLinesCrossed, bool playing) noexcept;

private:
    struct Impl;
    void switchTo(int slot);
    void dropUnfollowedSwitches();
    void write(const Pattern& pattern);
    void publish();

    std::unique_ptr<Impl> impl;
    const Parameters& params;
    Housekeeping& keeper;
    const PlayState& play;
    History* history = nullptr;
    int current = 0;
    std::array<std::optional<Pattern>, kSlots> slots{};
    std::atomic<int> queuedNow{-1};
    std::atomic<bool> chain{false};
    std::atomic<int> chainLength{4};
};
