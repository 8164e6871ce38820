// The host parameters, their order, and the rules that keep a row's range consistent. The first
// 385 are the first builds'; what came later follows them, so no ID moves.

#include "processor/Parameters.h"

namespace
{
// The list must end with a null pointer, which is the only thing that stops the loop.
juce::StringArray toStringArray(const char* const* names)
{
    juce::StringArray a;
    for (int i = 0; names[i] != nullptr; ++i)
        a.add(names[i]);
    return a;
}

// The 1 is JUCE's parameter version hint, shared by all the parameters made here. The string is
// what hosts and saved states know a parameter by, so changing one cuts it off from existing
// projects.
juce::ParameterID pid(const juce::String& id)
{
    return {id, 1};
}

// The parameter holds the index, 0 to 2, not the number of steps; tvq::lengthSteps() converts it
// wherever steps are needed.
const juce::StringArray lengthChoices{"16", "32", "64"};
} // namespace

// The value in the parameter's own units: the number for an int, the index for a choice, 0 or 1
// for a bool. It is rounded, not truncated, because the trip through 0 to 1 in floating point can
// bring 64 back as slightly less.
int currentValue(const juce::RangedAudioParameter& p)
{
    return juce::roundToInt(p.convertFrom0to1(p.getValue()));
}

int defaultValue(const juce::RangedAudioParameter& p)
{
    return juce::roundToInt(p.convertFrom0to1(p.getDefaultValue()));
}

// The value is in the same units as currentValue() returns. The begin and end calls let the host
// record the change as one complete edit, as if a control had been moved and released.
void setAsGesture(juce::RangedAudioParameter& p, int value)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(value)));
    p.endChangeGesture();
}

// Creates each parameter, hands it to the processor, which owns it from then on, and keeps plain
// pointers for quick access. The order of the addParameter calls is the order the host sees, so a
// new parameter belongs after the existing ones. The pattern and groove lists are filled last,
// when every row's pointers are set.
Parameters::Parameters(juce::AudioProcessor& owner)
{
    const auto addParameter = [&owner](juce::RangedAudioParameter* p) { owner.addParameter(p); };
    for (int i = 0; i < tvq::kControls; ++i)
    {
        const auto& c = tvq::control(i);
        // Base IDs count from 0, while lane and step IDs count from 1: control 0 is base_0, but
        // the first lane's first step is l1_s1.
        bases[static_cast<size_t>(i)] = new juce::AudioParameterInt(
            pid("base_" + juce::String(i)), "Base " + juce::String(c.name), 0, 127, c.powerUp);
        addParameter(bases[static_cast<size_t>(i)]);
    }

    juce::StringArray targets;
    for (int i = 0; i < tvq::kControls; ++i)
        targets.add(tvq::control(i).name);
    // Indices into the control list, one per lane, so lane 3 starts on control 4.
    const int defaultTargets[tvq::kLanes] = {0, 1, 4, 11};

    for (int n = 1; n <= tvq::kLanes; ++n)
    {
        auto& lane = laneRows[static_cast<size_t>(n - 1)];
        const juce::String idPrefix = "l" + juce::String(n) + "_";
        const juce::String namePrefix = "Lane " + juce::String(n) + " ";
        // Creates and registers in one go, so the order of the calls below is also the host's
        // order.
        auto addInt = [&](const juce::String& suffix, const juce::String& word, int lo, int hi, int def)
        {
            auto* p = new juce::AudioParameterInt(pid(idPrefix + suffix), namePrefix + word, lo, hi, def);
            addParameter(p);
            return p;
        };
        auto addChoice = [&](const juce::String& suffix, const juce::String& word,
                             const juce::StringArray& choices, int def)
        {
            auto* p = new juce::AudioParameterChoice(pid(idPrefix + suffix), namePrefix + word, choices, def);
            addParameter(p);
            return p;
        };

        lane.on = new juce::AudioParameterBool(pid(idPrefix + "on"), namePrefix + "on", true);
        addParameter(lane.on);
        lane.target = addChoice("target", "target", targets, defaultTargets[n - 1]);
        lane.dir = addChoice("dir", "direction", toStringArray(tvq::dirNames()), 0);
        lane.off = addChoice("off", "off steps", {"Hold", "Base"}, 0);
        for (int k = 1; k <= tvq::kSteps; ++k)
            lane.step[static_cast<size_t>(k - 1)] =
                addInt("s" + juce::String(k), "step " + juce::String(k), 0, 128, 0);
        // Index 0 is 16 steps and matches the default end of 16 below, so an untouched row ends at
        // its full length, which lengthChanged() then keeps in step.
        lane.len = addChoice("len", "length", lengthChoices, 0);
        lane.first = addInt("first", "start", 1, 64, 1);
        lane.last = addInt("last", "end", 1, 64, 16);
        // The 4 is an index into the rate names, not a rate.
        lane.rate = addChoice("rate", "rate", toStringArray(tvq::rateNames()), 4);
        lane.glide = addInt("glide", "glide ms", 0, 1000, 0);
        lane.hits = addInt("hits", "euclid hits", 0, 16, 0);
        lane.rot = addInt("rot", "euclid rotate", 0, 15, 0);
    }

    auto addTrigInt =
        [&addParameter](const juce::String& id, const juce::String& name, int lo, int hi, int def)
    {
        auto* p = new juce::AudioParameterInt(pid(id), name, lo, hi, def);
        addParameter(p);
        return p;
    };
    auto addTrigChoice = [&addParameter](const juce::String& id, const juce::String& name,
                                         const juce::StringArray& choices, int def)
    {
        auto* p = new juce::AudioParameterChoice(pid(id), name, choices, def);
        addParameter(p);
        return p;
    };

    auto& trig = triggerRow;
    // Set before the loops below, which use it to choose the ID prefix and to leave the target out
    // of the pattern.
    trig.isTrigger = true;
    trig.on = new juce::AudioParameterBool(pid("t_on"), "Trigger on", true);
    addParameter(trig.on);
    trig.fires = addTrigChoice(
        "t_fires", "Trigger fires",
        {tvq::firesName(tvq::Fires::adsr), tvq::firesName(tvq::Fires::ar), tvq::firesName(tvq::Fires::both)},
        0);
    trig.audio = addTrigChoice("t_audio", "Audio trigger", toStringArray(tvq::audioTrigNames()), 0);
    for (int k = 1; k <= tvq::kSteps; ++k)
        trig.pad[static_cast<size_t>(k - 1)] = addTrigChoice(
            "t_p" + juce::String(k), "Trigger step " + juce::String(k), toStringArray(tvq::padNames()), 0);
    trig.len = addTrigChoice("t_len", "Trigger length", lengthChoices, 0);
    trig.last = addTrigInt("t_last", "Trigger end", 1, 64, 16);
    trig.rate = addTrigChoice("t_rate", "Trigger rate", toStringArray(tvq::rateNames()), 4);
    trig.hits = addTrigInt("t_hits", "Trigger euclid hits", 0, 16, 0);
    trig.rot = addTrigInt("t_rot", "Trigger euclid rotate", 0, 15, 0);

    // Goes into neither the pattern nor the groove list, so it is not part of a pattern's values.
    autosendParameter = new juce::AudioParameterBool(pid("autosend"), "Auto-send", true);
    addParameter(autosendParameter);

    // Groove: a few per row, one per pad, one seed per pattern.
    for (int r = 0; r < tvq::kRows; ++r)
    {
        // Rows count from 0 but IDs from 1: row 0 gives l1_chance, and the trigger row gives
        // t_chance.
        auto& refs = r == tvq::kTrigRow ? triggerRow : laneRows[static_cast<size_t>(r)];
        const juce::String idPrefix = refs.isTrigger ? juce::String("t_") : "l" + juce::String(r + 1) + "_";
        const juce::String namePrefix =
            refs.isTrigger ? juce::String("Trigger ") : "Lane " + juce::String(r + 1) + " ";
        refs.chance = new juce::AudioParameterInt(pid(idPrefix + "chance"), namePrefix + "chance", 0, 100,
                                                  tvq::kAlways);
        addParameter(refs.chance);
        refs.condition = new juce::AudioParameterChoice(pid(idPrefix + "cond"), namePrefix + "condition",
                                                        toStringArray(tvq::conditionNames()), 0);
        addParameter(refs.condition);
        refs.swing = new juce::AudioParameterInt(pid(idPrefix + "swing"), namePrefix + "swing",
                                                 tvq::kStraight, tvq::kMaxSwing, tvq::kStraight);
        addParameter(refs.swing);
    }
    for (int k = 1; k <= tvq::kSteps; ++k)
        trig.padGroove[static_cast<size_t>(k - 1)] =
            addTrigChoice("t_g" + juce::String(k), "Trigger step " + juce::String(k) + " groove",
                          toStringArray(tvq::padGrooveNames()), 0);
    // One seed for the whole pattern; read() and readPattern() copy it into every row.
    seedParameter = new juce::AudioParameterInt(pid("seed"), "Groove seed", 0, tvq::kMaxSeed, 0);
    addParameter(seedParameter);

    // Builds the order that stored patterns depend on, as their values carry no IDs. Each row
    // gives its on switch, its target if it is a lane, then its play parameters. Any change here
    // or in the row's own lists needs the same change in readPattern().
    for (int r = 0; r < tvq::kRows; ++r)
    {
        const auto& refs = row(r);
        pattern.push_back(refs.on);
        if (!refs.isTrigger) pattern.push_back(refs.target);
        const auto played = refs.playParameters();
        pattern.insert(pattern.end(), played.begin(), played.end());
    }
    for (int r = 0; r < tvq::kRows; ++r)
    {
        const auto rowGroove = row(r).grooveParameters();
        groove.insert(groove.end(), rowGroove.begin(), rowGroove.end());
    }
    // The seed follows the groove of all rows, and the whole groove follows all the play values,
    // so a list that stops before the groove still lines up.
    groove.push_back(seedParameter);
    pattern.insert(pattern.end(), groove.begin(), groove.end());
}

// Any index gives a valid row: -1 gives the first lane, and anything past the lanes gives the
// trigger row.
const RowParameters& Parameters::row(int index) const noexcept
{
    return index >= tvq::kTrigRow ? triggerRow : laneRows[static_cast<size_t>(juce::jmax(0, index))];
}

juce::AudioParameterInt* Parameters::base(int control) const noexcept
{
    return bases[static_cast<size_t>(juce::jlimit(0, tvq::kControls - 1, control))];
}

// Fills the snapshot from the live parameters, including the base values and the audio trigger,
// which readPattern() leaves as they are.
void Parameters::read(tvq::Snapshot& s) const noexcept
{
    for (size_t l = 0; l < s.lanes.size(); ++l)
    {
        const auto& refs = laneRows[l];
        auto& lane = s.lanes[l];
        lane.on = refs.on->get();
        lane.target = refs.target->getIndex();
        lane.dir = refs.direction();
        // Index 1 is "Base" in the choices Hold and Base.
        lane.offBase = refs.off->getIndex() == 1;
        for (size_t k = 0; k < lane.steps.size(); ++k)
            lane.steps[k] = refs.step[k]->get();
        lane.length = refs.lengthSteps();
        lane.first = refs.first->get();
        lane.last = refs.last->get();
        lane.rate = refs.rate->getIndex();
        lane.glide = refs.glide->get();
        lane.hits = refs.hits->get();
        lane.rot = refs.rot->get();
        lane.chance = refs.chance->get();
        lane.condition = tvq::fromChoice<tvq::Condition>(refs.condition->getIndex());
        lane.swing = refs.swing->get();
        lane.seed = static_cast<std::uint32_t>(seedParameter->get());
    }

    const auto& trig = trigger();
    s.trig.on = trig.on->get();
    s.trig.fires = trig.firedEnvelopes();
    s.trig.audio = trig.audioTrigger();
    for (size_t k = 0; k < s.trig.pads.size(); ++k)
        s.trig.pads[k] = trig.pad[k]->getIndex();
    s.trig.length = trig.lengthSteps();
    s.trig.last = trig.last->get();
    s.trig.rate = trig.rate->getIndex();
    s.trig.hits = trig.hits->get();
    s.trig.rot = trig.rot->get();
    s.trig.chance = trig.chance->get();
    s.trig.condition = tvq::fromChoice<tvq::Condition>(trig.condition->getIndex());
    s.trig.swing = trig.swing->get();
    s.trig.seed = static_cast<std::uint32_t>(seedParameter->get());
    for (size_t k = 0; k < s.trig.pads.size(); ++k)
    {
        // One choice per pad holds both its chance and its number of hits, and is split here into
        // the two arrays.
        const auto pad = tvq::padGroove(trig.padGroove[k]->getIndex());
        s.trig.padChance[k] = pad.chance;
        s.trig.ratchets[k] = pad.hits;
    }

    for (size_t i = 0; i < bases.size(); ++i)
        s.base[i] = bases[i]->get();
}

// The values in pattern order, as whole numbers that readPattern() can take back.
std::vector<int> Parameters::currentPattern() const
{
    std::vector<int> values;
    values.reserve(pattern.size());
    for (const auto* p : pattern)
        values.push_back(currentValue(*p));
    return values;
}

std::vector<int> Parameters::defaultPattern() const
{
    std::vector<int> values;
    values.reserve(pattern.size());
    for (const auto* p : pattern)
        values.push_back(defaultValue(*p));
    return values;
}

void Parameters::readPattern(const std::vector<int>& values, tvq::Snapshot& s) noexcept
{
    // The order patternParameters() lists them in.
    size_t i = 0;
    // Past the end this gives 0 and stays there, so a short list can't be read out of bounds. An
    // empty one leaves every row switched off.
    const auto next = [&values, &i]() noexcept { return i < values.size() ? values[i++] : 0; };
    for (auto& lane : s.lanes)
    {
        lane.on = next() != 0;
        lane.target = next();
        lane.dir = tvq::fromChoice<tvq::Direction>(next());
        lane.offBase = next() == 1;
        lane.length = tvq::lengthSteps(next());
        lane.first = next();
        lane.last = next();
        lane.rate = next();
        lane.glide = next();
        lane.hits = next();
        lane.rot = next();
        // The steps come last in a lane here, although the constructor registers them before the
        // length: pattern order is not host order.
        for (auto& step : lane.steps)
            step = next();
    }
    auto& trig = s.trig;
    trig.on = next() != 0;
    // No target is read for the trigger row, just as none was put in its part of the list.
    trig.fires = tvq::fromChoice<tvq::Fires>(next());
    trig.length = tvq::lengthSteps(next());
    trig.last = next();
    trig.rate = next();
    trig.hits = next();
    trig.rot = next();
    for (auto& pad : trig.pads)
        pad = next();

    // The groove, in grooveParameters() order; a pattern from before it has none and plays straight.
    const auto nextOr = [&values, &i](int fallback) noexcept
    { return i < values.size() ? values[i++] : fallback; };
    // The fallbacks are the parameters' own defaults. A plain 0 would not do for chance, whose
    // default is kAlways, or for swing, which starts at kStraight.
    for (auto& lane : s.lanes)
    {
        lane.chance = nextOr(tvq::kAlways);
        lane.condition = tvq::fromChoice<tvq::Condition>(nextOr(0));
        lane.swing = nextOr(tvq::kStraight);
    }
    trig.chance = nextOr(tvq::kAlways);
    trig.condition = tvq::fromChoice<tvq::Condition>(nextOr(0));
    trig.swing = nextOr(tvq::kStraight);
    for (size_t k = 0; k < trig.pads.size(); ++k)
    {
        const auto groove = tvq::padGroove(nextOr(0));
        trig.padChance[k] = groove.chance;
        trig.ratchets[k] = groove.hits;
    }
    // Read after the last pad's groove, because the seed is the final value in the list.
    const auto seed = static_cast<std::uint32_t>(nextOr(0));
    for (auto& lane : s.lanes)
        lane.seed = seed;
    trig.seed = seed;
}

// Takes the old and new length as choice indices and keeps the row's start and end inside the new
// length. Either pointer may be null for a row without that parameter.
void Parameters::lengthChanged(juce::AudioParameterInt* first, juce::AudioParameterInt* last, int previous,
                               int current)
{
    const int previousLength = tvq::lengthSteps(previous);
    const int newLength = tvq::lengthSteps(current);

    if (last != nullptr)
    {
        const int end = last->get();
        // An end that sat on the old length follows it: going from 16 to 64 moves an end of 16 to
        // 64 but leaves 12 alone. An end beyond the new length is pulled in: going from 64 to 16
        // turns 40 into 16. The last test spares the host an edit that changes nothing.
        if ((end == previousLength || end > newLength) && end != newLength) setAsGesture(*last, newLength);
    }
    // A start beyond the new length goes back to 1, not to the last step: going from 64 to 16
    // turns a start of 20 into 1, while a start of 16 stays.
    if (first != nullptr && first->get() > newLength && first->get() != 1) setAsGesture(*first, 1);
}
