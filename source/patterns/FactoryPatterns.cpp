/*
 * Holds the built-in patterns as small drawing functions and turns one into a list of parameter
 * values on request. pattern() starts a Sketch from the default pattern, switches the lanes and
 * trigger row off for programs above 0, then lets the table entry set what it plays. Each Sketch
 * call ends in a lookup by parameter ID, so the entries depend on ID spelling and choice order but
 * not on where a parameter stands in the list. The table is built once, on first use.
 */
#include "patterns/FactoryPatterns.h"

#include <cmath>
#include <functional>

namespace
{
// Controls, as the lanes' target choice numbers them.
enum Control
{
    // The position is the stored value: f1Cutoff goes into a lane's target as 0 and arRelease as
    // 11. Reordering these without the parameter's choices would send the patterns to other
    // controls.
    f1Cutoff,
    f1Resonance,
    f2Cutoff,
    f2Resonance,
    fmDepth,
    amRing,
    vcaBias,
    adsrAttack,
    adsrDecay,
    adsrRelease,
    arAttack,
    arRelease,
};

// Choice numbers of the parameters the patterns set.
enum Rate
{
    // Stored by position too: r32 is 0, r16 is 2 and r4 is 5, for lanes and the trigger row alike.
    r32,
    r16t,
    r16,
    r8t,
    r8,
    r4,
};
enum Length
{
    len16,
    len32,
    len64,
};
enum Pad
{
    padOff,
    padOn,
    padFast,
    padCut,
};

/** Draws one pattern onto a new instance's. */
class Sketch
{
public:
    explicit Sketch(const Parameters& p)
        : values(p.defaultPattern())
        , params(p.patternParameters())
    {
    }

    /** Lanes and the trigger row switched off, to be switched on by what the pattern plays. */
    Sketch& silent()
    {
        for (int l = 1; l <= tvq::kLanes; ++l)
            set("l" + juce::String(l) + "_on", 0);
        return set("t_on", 0);
    }

    /** Lane 1 to 4 plays a control at a rate over these step values (1 to 128 a value, 0 off). */
    Sketch& lane(int n, Control control, Rate rate, const std::vector<int>& steps, Length length = len16)
    {
        const auto prefix = "l" + juce::String(n) + "_";
        set(prefix + "on", 1);
        set(prefix + "target", control);
        set(prefix + "rate", rate);
        set(prefix + "len", length);
        set(prefix + "last", static_cast<int>(steps.size()));
        // Step IDs count from 1, so steps[0] goes to l1_s1 on lane 1. Steps past the end of the
        // list keep their defaults; "last" is set to the list's size, so four values give a last
        // step of 4 even with len16.
        for (size_t k = 0; k < steps.size(); ++k)
            set(prefix + "s" + juce::String(static_cast<int>(k) + 1), steps[k]);
        return *this;
    }
    Sketch& laneSetting(int n, const juce::String& what, int value)
    {
        // Reaches settings that lane() leaves at their defaults, such as glide or swing. Those
        // lane() does write, such as "len", must be changed after it, or it overwrites them.
        return set("l" + juce::String(n) + "_" + what, value);
    }

    /** The trigger row fires these pads at a rate; fires 0 ADSR, 1 AR, 2 both. */
    Sketch& trigger(Rate rate, tvq::Fires fires, const std::vector<int>& pads, Length length = len16)
    {
        set("t_on", 1);
        set("t_rate", rate);
        set("t_fires", tvq::choiceOf(fires));
        set("t_len", length);
        set("t_last", static_cast<int>(pads.size()));
        for (size_t k = 0; k < pads.size(); ++k)
            set("t_p" + juce::String(static_cast<int>(k) + 1), pads[k]);
        return *this;
    }
    Sketch& triggerSetting(const juce::String& what, int value) { return set("t_" + what, value); }
    /** Pad 1 to 64 fires with this chance (100, 75, 50 or 25 %), this many hits in its step. */
    Sketch& padGroove(int pad, int chance, int hits)
    {
        // Chance and hits share one parameter as a combined index, so a second call for the same
        // pad replaces both.
        return set("t_g" + juce::String(pad), tvq::padGrooveIndex({chance, hits}));
    }
    Sketch& seed(int value) { return set("seed", value); }

    // Runs parallel to params: values[i] belongs to params[i], which is what lets set() write by
    // the index it found.
    std::vector<int> values;

private:
    Sketch& set(const juce::String& id, int value)
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i]->getParameterID() == id)
            {
                const auto& range = params[i]->getNormalisableRange();
                // A value outside the parameter's range is limited rather than refused, so a wrong
                // number in an entry shows up as the nearest end of the range.
                values[i] = juce::jlimit(juce::roundToInt(range.start), juce::roundToInt(range.end), value);
                return *this;
            }
        // Reached only when no ID matched. Debug builds stop here; otherwise the values stay as
        // they were and the chain of calls goes on.
        jassertfalse; // a pattern names a parameter that does not exist
        return *this;
    }

    // A reference, so the Parameters given to the constructor must outlive the sketch.
    const std::vector<juce::RangedAudioParameter*>& params;
};

/** n step values from a shape over 0..1, scaled into lo..hi (1 to 128). */
std::vector<int> shape(int n, int lo, int hi, const std::function<double(double)>& f)
{
    std::vector<int> steps;
    // k / n stays below 1, so a rising line stops short of hi: with n 16, lo 20 and hi 110, the
    // first step is 20 and the last is 20 + round(90 * 15 / 16) = 104.
    for (int k = 0; k < n; ++k)
        steps.push_back(lo + juce::roundToInt((hi - lo) * f(static_cast<double>(k) / n)));
    return steps;
}

double triangle(double x)
{
    // Rises from 0 to 1 at the middle and falls back towards 0. Over 32 steps the peak is at k =
    // 16.
    return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
}

struct Entry
{
    const char* name;
    std::function<void(Sketch&)> draw;
};

// An entry's place in this table is its program number, so inserting or moving one renumbers those
// behind it. The first must stay the untouched default, because pattern() does not silence index
// 0.
const std::vector<Entry>& entries()
{
    // First the pattern a new instance has, so that a new instance is at program 0.
    static const std::vector<Entry> all{
        {"Init (empty pattern)", [](Sketch&) {}},
        {"Slow cutoff sweep", [](Sketch& s)
         { s.lane(1, f1Cutoff, r4, shape(32, 8, 120, triangle), len32).laneSetting(1, "glide", 450); }},
        {"Resonance pump",
         [](Sketch& s) {
             s.lane(1, f1Resonance, r16,
                    {110, 30, 60, 30, 110, 30, 60, 30, 110, 30, 60, 30, 110, 30, 90, 60});
         }},
        {"Sixteenth gate on the VCA",
         [](Sketch& s) {
             s.lane(1, vcaBias, r16, {128, 1, 128, 1, 128, 1, 128, 1, 128, 1, 128, 1, 128, 1, 128, 1});
         }},
        {"Euclid 5 of 16 on the ADSR", [](Sketch& s)
         { s.trigger(r16, tvq::Fires::adsr, std::vector<int>(16, padOn)).triggerSetting("hits", 5); }},
        {"Euclid 3 of 8 on the AR", [](Sketch& s)
         { s.trigger(r8, tvq::Fires::ar, std::vector<int>(8, padOn)).triggerSetting("hits", 3); }},
        {"Trigger groove with fast and cut accents",
         [](Sketch& s)
         {
             s.trigger(r16, tvq::Fires::both,
                       {padOn, padOff, padFast, padOff, padOn, padCut, padOff, padFast, padOn, padOff,
                        padFast, padOn, padCut, padOff, padFast, padOff});
         }},
        {"Pitch-bend glide line",
         [](Sketch& s) {
             s.lane(1, f1Cutoff, r8, {65, 65, 80, 72, 58, 65, 90, 76}).laneSetting(1, "glide", 120);
         }},
        {"Two filters spread apart",
         [](Sketch& s)
         {
             // Mirrored ramps at the same rate: lane 1 climbs from 20 to 104 while lane 2 falls
             // from 110 to 26.
             s.lane(1, f1Cutoff, r8, shape(16, 20, 110, [](double x) { return x; }))
                 .lane(2, f2Cutoff, r8, shape(16, 20, 110, [](double x) { return 1.0 - x; }));
         }},
        {"FM wobble in triplets",
         [](Sketch& s)
         {
             // One full cosine cycle over the 12 steps: 1 on the first, 100 on the seventh, then
             // down again.
             s.lane(1, fmDepth, r16t,
                    shape(12, 1, 100, [](double x) { return 0.5 - 0.5 * std::cos(x * 6.283185307); }));
         }},
        {"Ring-mod stabs on the off-beats",
         [](Sketch& s)
         {
             // Lane and trigger row share a rate and are both filled on the even steps only, so
             // the stabs and the AR triggers fall together.
             s.lane(1, amRing, r8, {0, 120, 0, 100, 0, 120, 0, 110}).laneSetting(1, "off", 1);
             s.trigger(r8, tvq::Fires::ar, {padOff, padOn, padOff, padOn, padOff, padOn, padOff, padOn});
         }},
        {"Bouncing second-filter sweep",
         [](Sketch& s) {
             s.lane(1, f2Cutoff, r16, shape(16, 10, 128, [](double x) { return x; }))
                 .laneSetting(1, "dir", 2);
         }},
        {"Random cutoff drift",
         [](Sketch& s)
         {
             s.lane(1, f1Cutoff, r8, {40, 55, 70, 85, 60, 95, 50, 75}).laneSetting(1, "dir", 3);
             s.laneSetting(1, "glide", 200);
         }},
        {"Decay that grows over the bar",
         [](Sketch& s)
         {
             s.lane(1, adsrDecay, r4, {20, 50, 80, 120});
             s.trigger(r4, tvq::Fires::adsr, {padOn, padOn, padOn, padOn});
         }},
        // Groove: the same song position always plays the same, so these vary bar to bar but
        // never from one play to the next.
        {"Swung sixteenths with rolls",
         [](Sketch& s)
         {
             // Pads 8 and 16, the two fast ones, get the rolls of 2 and 3 hits. Swing is a
             // separate setting for the row and the lane; both are given 62 so that they keep the
             // same timing.
             s.trigger(r16, tvq::Fires::adsr,
                       {padOn, padOff, padOn, padOff, padOn, padOff, padOn, padFast, padOn, padOff, padOn,
                        padOff, padOn, padOff, padOn, padFast})
                 .triggerSetting("swing", 62)
                 .padGroove(8, 100, 2)
                 .padGroove(16, 100, 3);
             s.lane(1, vcaBias, r16,
                    {128, 70, 110, 70, 128, 70, 110, 90, 128, 70, 110, 70, 128, 70, 110, 100})
                 .laneSetting(1, "swing", 62);
         }},
        {"Ghost triggers by chance",
         [](Sketch& s)
         {
             s.trigger(r16, tvq::Fires::both, std::vector<int>(16, padOn)).seed(7);
             // Pads 1, 5, 9 and 13 keep their default groove. Of the others, the even ones get a
             // chance of 25 and the odd ones 50: pad 2 has 25, pad 3 has 50, pad 4 has 25.
             for (int pad = 1; pad <= 16; ++pad)
                 if (pad % 4 != 1) s.padGroove(pad, pad % 2 == 0 ? 25 : 50, 1);
             s.lane(1, f1Cutoff, r16, shape(16, 40, 110, triangle)).laneSetting(1, "chance", 70);
             s.laneSetting(1, "off", 1);
         }},
        {"Resonance fill every fourth bar",
         [](Sketch& s)
         {
             s.lane(1, f1Cutoff, r4, {60, 80, 70, 90}).laneSetting(1, "glide", 300);
             // The condition is set on this lane alone; lane 1 and the trigger row keep their
             // default one.
             s.lane(2, f1Resonance, r16, shape(16, 20, 125, [](double x) { return x; }))
                 .laneSetting(2, "cond", tvq::choiceOf(tvq::Condition::fourthOfFour))
                 .laneSetting(2, "off", 1);
             s.trigger(r4, tvq::Fires::ar, {padOn, padOn, padOn, padOn}).padGroove(4, 100, 4);
         }},
    };
    return all;
}
} // namespace

namespace factory
{
int count() noexcept
{
    return static_cast<int>(entries().size());
}

const char* name(int index) noexcept
{
    return index >= 0 && index < count() ? entries()[static_cast<size_t>(index)].name : "";
}

std::vector<int> pattern(int index, const Parameters& parameters)
{
    // A number outside the table gives an empty list, which a caller must check for before using
    // it as a pattern.
    if (index < 0 || index >= count()) return {};
    Sketch sketch(parameters);
    if (index > 0) sketch.silent();
    entries()[static_cast<size_t>(index)].draw(sketch);
    return sketch.values;
}
} // namespace factory
