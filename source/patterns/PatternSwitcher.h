#pragma once

#include "engine/Snapshot.h"
#include "patterns/Pattern.h"
#include "patterns/SpscQueue.h"
#include "patterns/TripleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The audio thread's side of the pattern bank. It switches on the bar line to the sample, to a
    slot chosen on the face, to a program change's slot or to the chain's next, and plays what it
    switched to from what it holds itself: the rows the bank last published, and the rows of
    every pattern it left since the parameters last followed. So a switch plays the slot's latest
    contents even when the message thread has not run for a while (an export, a busy GUI). The
    bank mirrors the switches into the parameters when it can; until then the rows switched to
    stand in for the parameters. */
class PatternSwitcher
{
public:
    /** A request that cancels the switch waiting for the bar line. */
    static constexpr int kCancel = -1;

    /** One pattern's rows as the engine reads them. */
    struct Rows
    {
        std::array<tvq::LaneSnap, tvq::kLanes> lanes{};
        tvq::TrigSnap trig{};

        void from(const tvq::Snapshot& s) noexcept;
        /** Puts these rows into `s`; the audio trigger is the instance's, not the pattern's. */
        void into(tvq::Snapshot& s) const noexcept;
        /** Takes every value that differs between `before` and `now`: what the host moved. */
        void takeChanges(const Rows& before, const Rows& now) noexcept;
    };

    /** What the bank publishes for the audio thread. */
    struct View
    {
        std::array<Rows, kPatternSlots> slots{};
        std::array<bool, kPatternSlots> filled{};
        int current = 0;              // the slot the parameters hold
        std::uint32_t generation = 0; // new when the whole bank is replaced: what came before is void
        std::uint32_t followed = 0;   // the audio thread's switches the parameters hold
    };

    /** The audio thread's latest switch: the generation it belongs to, how many were made in it,
        and the slot switched to. */
    struct Switched
    {
        std::uint32_t generation = 0;
        std::uint32_t count = 0;
        int slot = 0;
    };

    /** An empty slot the audio thread switched to: it starts as a copy of the one it left. */
    struct Copy
    {
        std::uint32_t generation = 0;
        int from = 0;
        int to = 0;
    };

    PatternSwitcher();

    // The bank's side: one thread at a time (the bank's lock).
    /** The view to fill; publish() hands it over whole. */
    View& nextView() noexcept { return views.back(); }
    void publish() noexcept { views.publish(); }
    /** A slot chosen while playing, or kCancel; ignored unless `generation` is the published one. */
    void request(std::uint32_t bankGeneration, int slot) noexcept { requests.push({bankGeneration, slot}); }
    Switched switched() const noexcept;
    /** The empty slots switched to, oldest first. */
    bool takeCopy(Copy& copy) noexcept { return copies.pop(copy); }

    void setChain(bool on, int bars) noexcept
    {
        chainBars.store(bars);
        chainOn.store(on);
    }

    /** The slot waiting for the next bar line, or -1; any thread. */
    int waiting() const noexcept { return queuedNow.load(); }

    // Audio thread.
    /** Reads the bank's requests and the program changes among the host's MIDI. */
    void beginBlock(const juce::MidiBuffer& incoming) noexcept;
    /** At a block's start, `s` holding the parameters: the rows the engine plays are the pattern
        switched to until the parameters hold it, with what the host has moved in the parameters
        since (its automation plays, as it would once they follow). */
    void blockRows(tvq::Snapshot& s) noexcept;
    /** After a switch in the block: the rows of the pattern switched to. */
    void rows(tvq::Snapshot& s) const noexcept;
    /** The pattern to switch to at the next bar line, built on `s`; null when none waits. */
    const tvq::Snapshot* switchTarget(const tvq::Snapshot& s) noexcept;
    /** After a run of the engine: whether it switched, and the bar lines it crossed. True when
        the rows changed (a switch on the line, or one waiting when the transport stopped). */
    bool afterPart(bool switched, int barLinesCrossed, bool playing) noexcept;

private:
    struct Request
    {
        std::uint32_t generation = 0;
        int slot = kCancel;
    };
    static constexpr int kQueue = 64;

    void adopt() noexcept;
    void ask(int slot) noexcept;
    bool keptIsNewer(int slot) const noexcept;
    bool filled(int slot) const noexcept;
    int nextFilled() const noexcept;
    void commit() noexcept;

    TripleBuffer<View> views;
    SpscQueue<Request, kQueue> requests;  // the bank to the audio thread
    SpscQueue<Copy, kQueue> copies;       // the audio thread to the bank
    std::atomic<std::uint64_t> latest{0}; // Switched, packed
    std::atomic<int> queuedNow{-1};
    std::atomic<bool> chainOn{false};
    std::atomic<int> chainBars{kDefaultChainBars};

    // Audio thread.
    const View* seen = nullptr;
    std::uint32_t generation = 0;
    std::uint32_t count = 0;
    int current = 0;
    int queued = -1;
    bool overriding = false; // the parameters do not hold the slot switched to yet
    Rows playing;            // its rows meanwhile
    Rows parametersSeen;     // the parameters' rows at the last block's start
    Rows leaving;            // the rows played before the switch under way
    std::array<Rows, kPatternSlots> kept{};
    std::array<std::uint32_t, kPatternSlots> keptAt{}; // the switch that left each slot; 0 = none
    tvq::Snapshot target;
    int barsSinceSwitch = 0;
};
