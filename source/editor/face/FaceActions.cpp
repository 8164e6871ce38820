/*
 * Copies, pastes, randomises and clears a row by reading and writing the processor's parameters.
 * Copy, paste and random work on the row selected in the settings, while clear takes its row from
 * the caller. A copy becomes a ValueTree keyed by names without their row, which the clipboard
 * holds along with the row's number; paste looks up the target row's own names in it. The three
 * that change parameters do so inside one History action, and copy and paste end in a notice.
 */
#include "editor/face/FaceActions.h"

#include "engine/Controls.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace ui
{
namespace
{
constexpr double kNoticeMs = 4000.0;
const juce::Identifier kClipType{"Lane"};

// The row prefix goes ("l2_s5" keeps "s5"), so a lane's copy fits any other lane.
juce::Identifier clipName(const juce::RangedAudioParameter& p)
{
    // Cuts up to the first underscore only. An ID without one would give an empty name, which
    // can't name a property.
    return p.getParameterID().fromFirstOccurrenceOf("_", false, false);
}

void setIfChanged(juce::RangedAudioParameter& p, int value)
{
    if (currentValue(p) != value) setAsGesture(p, value);
}

int selectedRow(const TalvaneSeqProcessor& proc)
{
    // Clamped so that callers can index rows unchecked: a stored -1 gives row 0, anything past
    // kTrigRow the trigger row.
    return juce::jlimit(0, tvq::kTrigRow, proc.settings().selectedRow());
}

} // namespace

void postNotice(TalvaneSeqProcessor& proc, const juce::String& text)
{
    proc.notices().post(text, kNoticeMs);
}

void copyRow(TalvaneSeqProcessor& proc)
{
    const int row = selectedRow(proc);
    juce::ValueTree clip(kClipType);
    for (auto* p : proc.parameters().row(row).patternParameters())
        clip.setProperty(clipName(*p), currentValue(*p), nullptr);
    proc.clipboard().hold(clip, row);
    postNotice(proc, row == tvq::kTrigRow ? juce::String("TRIGGER ROW COPIED")
                                          : "LANE " + juce::String(row + 1) + " COPIED");
}

void pasteRow(TalvaneSeqProcessor& proc)
{
    if (proc.clipboard().empty())
    {
        postNotice(proc, "NOTHING COPIED YET");
        return;
    }
    const int row = selectedRow(proc);
    if (!proc.clipboard().fits(row))
    {
        postNotice(proc, "STEPS AND TRIGGERS DON'T MIX: COPY A LANE OF THE SAME KIND");
        return;
    }
    const auto params = proc.parameters().row(row).patternParameters();
    // Opened after both refusals, so a refused paste starts no action, and held until the function
    // returns.
    const History::ScopedAction action(proc.history());
    // A parameter whose name the clip lacks keeps its value.
    for (auto* p : params)
        if (const auto* v = proc.clipboard().values().getPropertyPointer(clipName(*p)))
            setIfChanged(*p, static_cast<int>(*v));
    // A paste moves length, start and end together: the length watch must not read it as the
    // user changing the length and move the pasted end after it.
    proc.housekeeping().acceptAsSeen(params);
    postNotice(proc, row == tvq::kTrigRow ? juce::String("PASTED INTO THE TRIGGER ROW")
                                          : "PASTED INTO LANE " + juce::String(row + 1));
}

void randomiseRow(TalvaneSeqProcessor& proc, juce::Random& random)
{
    const int row = selectedRow(proc);
    const History::ScopedAction action(proc.history());
    if (row == tvq::kTrigRow)
    {
        // Off 45 %, on 40 %, fast 10 %, cut 5 %.
        for (auto* pad : proc.parameters().trigger().pad)
        {
            const int n = random.nextInt(100);
            // By the draw: 0 to 44 is off, 45 to 84 on, 85 to 94 fast, 95 to 99 cut.
            setIfChanged(*pad, n < 45 ? 0 : n < 85 ? 1 : n < 95 ? 2 : 3);
        }
        return;
    }
    // Off a quarter of the time, otherwise any of the 128 values.
    for (auto* step : proc.parameters().lane(row).step)
        setIfChanged(*step, random.nextInt(4) == 3 ? 0 : random.nextInt(128) + 1);
}

void clearRow(TalvaneSeqProcessor& proc, int row)
{
    const History::ScopedAction action(proc.history());
    // Groove goes back to its defaults, not to 0: a chance of 0 would silence the row. A row out
    // of range changes nothing.
    if (row >= 0 && row <= tvq::kTrigRow)
        for (auto* p : proc.parameters().row(row).grooveParameters())
            setIfChanged(*p, defaultValue(*p));
    if (row == tvq::kTrigRow)
    {
        for (auto* pad : proc.parameters().trigger().pad)
            setIfChanged(*pad, 0);
        setIfChanged(*proc.parameters().trigger().hits, 0);
    }
    else if (row >= 0 && row < tvq::kLanes)
    {
        auto& lane = proc.parameters().lane(row);
        for (auto* step : lane.step)
            setIfChanged(*step, 0);
        setIfChanged(*lane.hits, 0);
    }
}
} // namespace ui
