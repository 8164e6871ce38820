#include "OfflineHost.h"

bool writeLv2Preset(TalvaneSeqProcessor& proc, const juce::File& folder)
{
    juce::MemoryBlock blob;
    proc.getStateInformation(blob);
    const juce::String uri{JucePlugin_LV2URI};
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    // Hosts such as Ardour list a preset only when it has a label: the folder's name says what
    // it holds ("TalvaneDemo.preset.lv2" is listed as "TalvaneDemo").
    auto name = folder.getFileName().upToFirstOccurrenceOf(".", false, false).removeCharacters("\"\\");
    if (name.isEmpty()) name = "Talvane Seq";
    const auto label = "\"" + name + "\"";
    const auto manifest = prefixes + "<state.ttl> a pset:Preset ;\n    lv2:appliesTo <" + uri +
                          "> ;\n    rdfs:label " + label + " ;\n    rdfs:seeAlso <state.ttl> .\n";
    // The wrapper keeps the state blob as a string property, in JUCE's own base-64 form.
    const auto state = prefixes + "<> a pset:Preset ;\n    lv2:appliesTo <" + uri + "> ;\n    rdfs:label " +
                       label + " ;\n    state:state [\n        <" + uri + ":StateString> \"" +
                       blob.toBase64Encoding() + "\"\n    ] .\n";
    return folder.createDirectory() && folder.getChildFile("manifest.ttl").replaceWithText(manifest) &&
           folder.getChildFile("state.ttl").replaceWithText(state);
}

bool setParameterById(TalvaneSeqProcessor& proc, const juce::String& id, int value)
{
    for (auto* p : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == id)
        {
            ranged->setValueNotifyingHost(ranged->convertTo0to1(static_cast<float>(value)));
            return true;
        }
    return false;
}

void loadDemoPattern(TalvaneSeqProcessor& proc)
{
    // Lane 1: a rising and falling cutoff line with a short glide.
    const int cutoff[16] = {33, 49, 65, 81, 97, 113, 97, 81, 65, 49, 0, 41, 57, 73, 89, 105};
    // Lane 2: resonance on a few steps, holding in between.
    const int reso[16] = {1, 0, 0, 0, 41, 0, 0, 0, 81, 0, 0, 0, 121, 0, 61, 0};
    // Lane 3: FM depth played by five euclidean hits, back to base between them.
    const int fm[16] = {101, 91, 81, 71, 61, 51, 41, 31, 101, 91, 81, 71, 61, 51, 41, 31};
    // Lane 4: AR release bouncing over eight steps at 1/16.
    const int release[16] = {11, 31, 51, 71, 91, 111, 121, 128, 0, 0, 0, 0, 0, 0, 0, 0};

    for (int k = 0; k < 16; ++k)
    {
        setAsGesture(*proc.parameters().lane(0).step[static_cast<size_t>(k)], cutoff[k]);
        setAsGesture(*proc.parameters().lane(1).step[static_cast<size_t>(k)], reso[k]);
        setAsGesture(*proc.parameters().lane(2).step[static_cast<size_t>(k)], fm[k]);
        setAsGesture(*proc.parameters().lane(3).step[static_cast<size_t>(k)], release[k]);
    }
    setAsGesture(*proc.parameters().lane(0).glide, 60);
    setAsGesture(*proc.parameters().lane(1).rate, 2);
    setAsGesture(*proc.parameters().lane(2).hits, 5);
    setAsGesture(*proc.parameters().lane(2).off, 1);
    setAsGesture(*proc.parameters().lane(3).dir, 2);
    setAsGesture(*proc.parameters().lane(3).last, 8);
    setAsGesture(*proc.parameters().lane(3).rate, 2);

    // Trigger row: on the beats, a fast hit and a cut.
    const int pads[16] = {1, 0, 0, 0, 1, 0, 2, 0, 1, 0, 0, 0, 1, 0, 3, 0};
    for (int k = 0; k < 16; ++k)
        setAsGesture(*proc.parameters().trigger().pad[static_cast<size_t>(k)], pads[k]);
    setAsGesture(*proc.parameters().trigger().rate, 2);

    proc.settings().setLfoRestart(tvq::LfoRestart::everyBar);
    // The demo is where a user starts, as a loaded project is: nothing to undo.
    proc.history().clear();
}

UnitView viewOf(const TalvaneSeqProcessor& proc)
{
    UnitView unit;
    unit.c4 = proc.settings().c4();
    for (size_t l = 0; l < unit.laneOn.size(); ++l)
    {
        unit.laneOn[l] = proc.parameters().lane(l).on->get();
        unit.laneTarget[l] = proc.parameters().lane(l).target->getIndex();
    }
    return unit;
}

std::vector<PortDelivery> playThroughPort(TalvaneSeqProcessor& proc, VirtualMidiDevices& devices, int output,
                                          RenderSettings settings)
{
    settings.realTime = true;
    renderOffline(proc, settings);

    // Let the sender deliver what is still due after the last block.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    while ((proc.output().midi().waiting() > 0) && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep(5);
    juce::Thread::sleep(50);

    std::vector<PortDelivery> delivered;
    for (const auto& sent : devices.sent(output))
        delivered.push_back({sent.message, sent.message.getTimeStamp(), sent.ms});
    return delivered;
}
