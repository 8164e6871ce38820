// The 385 host parameters, their order, and the rules that keep a row's range consistent.

#include "processor/PluginProcessor.h"
#include "processor/Senders.h"

namespace
{
juce::StringArray toStringArray(const char* const* names)
{
    juce::StringArray a;
    for (int i = 0; names[i] != nullptr; ++i)
        a.add(names[i]);
    return a;
}

juce::ParameterID pid(const juce::String& id)
{
    return {id, 1};
}

const juce::StringArray lengthChoices{"16", "32", "64"};
} // namespace

int currentValue(const juce::RangedAudioParameter& p)
{
    return juce::roundToInt(p.convertFrom0to1(p.getValue()));
}

void setAsGesture(juce::RangedAudioParameter& p, int value)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost(p.convertTo0to1(static_cast<float>(value)));
    p.endChangeGesture();
}

void TalvaneSeqProcessor::createParameters()
{
    for (int i = 0; i < tvq::kControls; ++i)
    {
        const auto& c = tvq::control(i);
        base[static_cast<size_t>(i)] = new juce::AudioParameterInt(
            pid("base_" + juce::String(i)), "Base " + juce::String(c.name), 0, 127, c.powerUp);
        addParameter(base[static_cast<size_t>(i)]);
    }

    juce::StringArray targets;
    for (int i = 0; i < tvq::kControls; ++i)
        targets.add(tvq::control(i).name);
    const int defaultTargets[tvq::kLanes] = {0, 1, 4, 11};

    for (int n = 1; n <= tvq::kLanes; ++n)
    {
        auto& lane = lanes[static_cast<size_t>(n - 1)];
        const juce::String idPrefix = "l" + juce::String(n) + "_";
        const juce::String namePrefix = "Lane " + juce::String(n) + " ";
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
        lane.len = addChoice("len", "length", lengthChoices, 0);
        lane.first = addInt("first", "start", 1, 64, 1);
        lane.last = addInt("last", "end", 1, 64, 16);
        lane.rate = addChoice("rate", "rate", toStringArray(tvq::rateNames()), 4);
        lane.glide = addInt("glide", "glide ms", 0, 1000, 0);
        lane.hits = addInt("hits", "euclid hits", 0, 16, 0);
        lane.rot = addInt("rot", "euclid rotate", 0, 15, 0);
    }

    auto addTrigInt = [this](const juce::String& id, const juce::String& name, int lo, int hi, int def)
    {
        auto* p = new juce::AudioParameterInt(pid(id), name, lo, hi, def);
        addParameter(p);
        return p;
    };
    auto addTrigChoice =
        [this](const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
    {
        auto* p = new juce::AudioParameterChoice(pid(id), name, choices, def);
        addParameter(p);
        return p;
    };

    trig.on = new juce::AudioParameterBool(pid("t_on"), "Trigger on", true);
    addParameter(trig.on);
    trig.fires = addTrigChoice("t_fires", "Trigger fires", {"ADSR", "AR", "Both"}, 0);
    trig.audio = addTrigChoice("t_audio", "Audio trigger", toStringArray(tvq::audioTrigNames()), 0);
    for (int k = 1; k <= tvq::kSteps; ++k)
        trig.pad[static_cast<size_t>(k - 1)] = addTrigChoice(
            "t_p" + juce::String(k), "Trigger step " + juce::String(k), toStringArray(tvq::padNames()), 0);
    trig.len = addTrigChoice("t_len", "Trigger length", lengthChoices, 0);
    trig.last = addTrigInt("t_last", "Trigger end", 1, 64, 16);
    trig.rate = addTrigChoice("t_rate", "Trigger rate", toStringArray(tvq::rateNames()), 4);
    trig.hits = addTrigInt("t_hits", "Trigger euclid hits", 0, 16, 0);
    trig.rot = addTrigInt("t_rot", "Trigger euclid rotate", 0, 15, 0);

    autosend = new juce::AudioParameterBool(pid("autosend"), "Auto-send", true);
    addParameter(autosend);
}

void TalvaneSeqProcessor::registerWatches()
{
    for (int i = 0; i < tvq::kControls; ++i)
        watch(base[static_cast<size_t>(i)], baseChangeSender(*this, i));
    watch(trig.audio, audioTrigChangeSender(*this));
    for (auto& lane : lanes)
    {
        auto* first = lane.first;
        auto* last = lane.last;
        watch(lane.len,
              [first, last](int previous, int current) { lengthChanged(first, last, previous, current); });
    }
    auto* trigLast = trig.last;
    watch(trig.len,
          [trigLast](int previous, int current) { lengthChanged(nullptr, trigLast, previous, current); });
}

void TalvaneSeqProcessor::lengthChanged(juce::AudioParameterInt* first, juce::AudioParameterInt* last,
                                        int previous, int current)
{
    const int previousLength = tvq::lengthSteps(previous);
    const int newLength = tvq::lengthSteps(current);

    if (last != nullptr)
    {
        const int end = last->get();
        if ((end == previousLength || end > newLength) && end != newLength) setAsGesture(*last, newLength);
    }
    if (first != nullptr && first->get() > newLength && first->get() != 1) setAsGesture(*first, 1);
}

std::vector<juce::RangedAudioParameter*> laneParams(TalvaneSeqProcessor& proc, int row)
{
    std::vector<juce::RangedAudioParameter*> params;
    if (row >= 0 && row < tvq::kLanes)
    {
        auto& l = proc.lanes[static_cast<size_t>(row)];
        params = {l.dir, l.off, l.len, l.first, l.last, l.rate, l.glide, l.hits, l.rot};
        params.insert(params.end(), l.step.begin(), l.step.end());
    }
    else if (row == tvq::kTrigRow)
    {
        auto& t = proc.trig;
        params = {t.fires, t.len, t.last, t.rate, t.hits, t.rot};
        params.insert(params.end(), t.pad.begin(), t.pad.end());
    }
    return params;
}
