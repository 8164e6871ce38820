#pragma once

#include "patterns/PatternBank.h"
#include "transport/StandaloneTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Housekeeping;

/** Undo and redo of the user's edits, on the message thread. A step holds what one action
    changed, before and after: the parameters outside the pattern it wrote, the slots whose
    patterns it changed, the slot it chose, the chain, the Standalone's tempo, signature and
    clock source. Undo and redo write only that, so the host's automation of anything else, and
    every later change elsewhere, stay. A gesture begun outside an explicit action is an action
    of its own (a drag is one step); values set without a gesture (the host's automation) and
    the bank's own following of the audio thread's switches are never recorded. Not saved. */
class History : private juce::AudioProcessorParameter::Listener
{
public:
    /** The steps kept; the oldest goes when a new one would exceed them. */
    static constexpr int kSteps = 200;
    /** Wheel notches on one control this close together are one step. */
    static constexpr double kWheelJoinMs = 500.0;

    using Clock = double (*)();

    History(juce::AudioProcessor& owner, const Parameters& parameters, PatternBank& bank,
            StandaloneTransport& transport, juce::CriticalSection& stateLock, Clock clock);
    ~History() override;

    /** Actions nest; the outermost pair records one step when anything changed. An action
        made for a wheel notch names its control: one within kWheelJoinMs of the last step,
        made for the same control, joins that step. */
    void beginAction(const void* wheelOf = nullptr);
    void endAction();

    /** One user action for as long as it lives; a state saved meanwhile from another thread
        sees the instance before or after it. */
    class ScopedAction
    {
    public:
        explicit ScopedAction(History& h, const void* wheelOf = nullptr)
            : history(h)
            , held(h.lock)
        {
            history.beginAction(wheelOf);
        }
        ~ScopedAction() { history.endAction(); }

    private:
        History& history;
        const juce::ScopedLock held;
        JUCE_DECLARE_NON_COPYABLE(ScopedAction)
    };

    /** Writes the instance makes in answer to a change (a shorter length moving the end) belong
        to the user's last step when nothing else changed since it; otherwise they are the
        answer to the host's automation and are not recorded. */
    class ScopedFollowUp
    {
    public:
        explicit ScopedFollowUp(History& h)
            : history(h)
        {
            ++history.followingUp;
        }
        ~ScopedFollowUp() { --history.followingUp; }

    private:
        History& history;
        JUCE_DECLARE_NON_COPYABLE(ScopedFollowUp)
    };

    bool canUndo() const noexcept { return !forgetAsked.load() && cursor > 0; }
    bool canRedo() const noexcept { return !forgetAsked.load() && cursor < steps.size(); }
    /** Takes back the last step; false when there is none. Each parameter written is one
        gesture. A step that chose a slot chooses the one before: while the transport plays,
        at the next bar line. A switch waiting that the step did not ask for is cancelled. */
    bool undo();
    bool redo();
    /** Forgets every step, and the action under way records none (a state was loaded). Any
        thread; the message thread forgets at its next use of the history. */
    void clear() noexcept { forgetAsked.store(true); }

    size_t undoSteps() const noexcept { return canUndo() ? cursor : 0; }

private:
    struct TransportSettings
    {
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        ClockSource source = ClockSource::internal;

        bool operator==(const TransportSettings& o) const
        {
            return bpm == o.bpm && numerator == o.numerator && denominator == o.denominator &&
                   source == o.source;
        }
        bool operator!=(const TransportSettings& o) const { return !(*this == o); }
    };

    /** The instance as an action sees it. */
    struct Document
    {
        std::vector<int> values; // the parameters outside the pattern, in `others` order
        BankContents bank;
        int chosen = 0;
        TransportSettings transport;

        bool operator==(const Document& o) const
        {
            return values == o.values && bank == o.bank && chosen == o.chosen && transport == o.transport;
        }
        bool operator!=(const Document& o) const { return !(*this == o); }
    };

    // Made whole by aggregate initialisation: clang 14 loses the instantiations of member
    // templates over a nested template with default member initialisers.
    template <typename T>
    struct Change
    {
        T before;
        T after;
    };
    struct ValueChange
    {
        size_t index = 0;
        Change<int> change;
    };
    struct SlotChange
    {
        int slot = 0;
        Change<std::optional<Pattern>> change;
    };

    /** The side of a change that undo (backwards) or redo puts back. */
    template <typename T>
    static const T& side(const Change<T>& c, bool backwards)
    {
        return backwards ? c.before : c.after;
    }
    /** The side it leaves. */
    template <typename T>
    static const T& otherSide(const Change<T>& c, bool backwards)
    {
        return backwards ? c.after : c.before;
    }
    /** Adds a later change of the same thing: the first before, the later after. */
    template <typename T>
    static void joinOne(std::optional<Change<T>>& mine, const std::optional<Change<T>>& theirs)
    {
        if (!theirs) return;
        if (!mine)
            mine = theirs;
        else
            mine->after = theirs->after;
        if (mine->before == mine->after) mine.reset();
    }

    struct Step
    {
        std::vector<ValueChange> values;
        std::vector<SlotChange> slots;
        std::optional<Change<int>> chosen;
        std::optional<Change<bool>> chain;
        std::optional<Change<int>> chainBars;
        std::optional<Change<TransportSettings>> transport;
        const void* wheelOf = nullptr;
        double endedAt = 0.0;

        bool empty() const;
        /** Adds a later step's changes, as if one action had made both. */
        void join(const Step& later);
    };

    Document capture() const;
    static Step difference(const Document& before, const Document& after);
    void record(Step step, const Document& after);
    void apply(const Step& step, bool backwards);
    void rebase(const PatternBank::Followed& followed);
    /** Forgets what clear() asked to. */
    void forgetIfAsked();

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool starting) override;

    juce::AudioProcessor& owner;
    PatternBank& bank;
    StandaloneTransport& standalone;
    juce::CriticalSection& lock;
    Clock now;
    std::vector<juce::RangedAudioParameter*> all;
    std::vector<juce::RangedAudioParameter*> others; // not in the pattern
    std::vector<int> openGestures;                   // by index in `all`
    std::deque<Step> steps;
    size_t cursor = 0; // steps before it are done, from it on undone
    Document pending;
    const void* pendingWheel = nullptr;
    std::optional<Document> lastAfter; // the instance as the last step left it
    int depth = 0;
    bool amending = false;
    bool applying = false;
    bool voided = false; // the action under way began before a state was loaded
    int followingUp = 0;
    std::atomic<bool> forgetAsked{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(History)
};
