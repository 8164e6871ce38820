#pragma once

#include "patterns/PatternBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <memory>
#include <vector>

class Housekeeping;

/** Undo and redo of the user's edits, on the message thread. A step is the instance before and
    after one user action: every parameter's value and what the bank holds. A gesture begun
    outside an explicit action is an action of its own (a drag is one step); values set without
    a gesture (the host's automation) are never recorded. Not saved with the project. */
class History : private juce::AudioProcessorParameter::Listener
{
public:
    /** The steps kept; the oldest goes when a new one would exceed them. */
    static constexpr int kSteps = 200;

    History(juce::AudioProcessor& owner, const Parameters& parameters, PatternBank& bank,
            Housekeeping& housekeeping);
    ~History() override;

    /** Actions nest; the outermost pair records one step when anything changed. */
    void beginAction();
    void endAction();

    /** One user action for as long as it lives. */
    class ScopedAction
    {
    public:
        explicit ScopedAction(History& h)
            : history(h)
        {
            history.beginAction();
        }
        ~ScopedAction() { history.endAction(); }

    private:
        History& history;
        JUCE_DECLARE_NON_COPYABLE(ScopedAction)
    };

    /** Writes the instance makes on its own (following the audio thread's switches) are no
        user action: nothing begun while one lives is recorded. */
    class ScopedSuspend
    {
    public:
        explicit ScopedSuspend(History& h)
            : history(h)
        {
            ++history.suspended;
        }
        ~ScopedSuspend() { --history.suspended; }

    private:
        History& history;
        JUCE_DECLARE_NON_COPYABLE(ScopedSuspend)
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

    bool canUndo() const noexcept { return cursor > 0; }
    bool canRedo() const noexcept { return cursor < steps.size(); }
    /** Puts back the instance as it was before the last step; false when there is none. Each
        parameter that changes is written as one gesture. */
    bool undo();
    bool redo();
    /** Forgets every step (a state was loaded). */
    void clear();

    size_t undoSteps() const noexcept { return cursor; }

private:
    struct Document
    {
        std::vector<int> values; // every parameter, in its own range
        // Shared between documents while it stays the same: most edits leave the bank alone,
        // and sixteen slots in each of two documents a step would be most of the memory.
        std::shared_ptr<const PatternBank::Contents> bank;

        bool operator==(const Document& other) const
        {
            return values == other.values && (bank == other.bank || *bank == *other.bank);
        }
        bool operator!=(const Document& other) const { return !(*this == other); }
    };
    struct Step
    {
        Document before, after;
    };

    Document capture();
    void apply(const Document& document);

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool starting) override;

    juce::AudioProcessor& owner;
    PatternBank& bank;
    Housekeeping& keeper;
    std::vector<juce::RangedAudioParameter*> all;
    std::vector<bool> inPattern; // by index in `all`
    std::vector<int> openGestures;
    std::deque<Step> steps;
    size_t cursor = 0; // steps before it are done, from it on undone
    Document pending;
    std::shared_ptr<const PatternBank::Contents> lastBank; // the latest captured
    int depth = 0;
    bool amending = false;
    bool applying = false;
    int suspended = 0;
    int followingUp = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(History)
};
