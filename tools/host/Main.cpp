// tvq_plugin_host: loads a built Talvane Seq plug-in through JUCE's plug-in hosting, as a
// host would, and reports what the host sees.

#include "Timeline.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* const usage = R"(usage: tvq_plugin_host --parameters PLUGIN.vst3
       tvq_plugin_host --render PLUGIN.vst3 --state FILE [--out FILE.mid] [--bars N] [--bpm X]

  --parameters FILE   load the VST3 plug-in and list the parameters a host sees, one per
                      line: index, ID, name and whether it is the host's bypass
  --render FILE       load the VST3 plug-in, give it a saved state (tvq_render --write-state
                      writes one) and play it offline into the track: a MIDI file and a
                      readable timeline, as tvq_render prints them
)";

// Where the lanes' switches and targets sit in the plug-in's parameter order.
constexpr int kFirstLaneParameter = 12;
constexpr int kParametersPerLane = 75;

UnitView viewOf(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    UnitView unit;
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize())))
        unit.c4 = xml->getIntAttribute("c4", 72);
    const auto& params = plugin.getParameters();
    for (size_t l = 0; l < unit.laneOn.size(); ++l)
    {
        const int on = kFirstLaneParameter + static_cast<int>(l) * kParametersPerLane;
        if (on + 1 >= params.size()) break;
        unit.laneOn[l] = params[on]->getValue() >= 0.5f;
        unit.laneTarget[l] = juce::roundToInt(params[on + 1]->getValue() * 11.0f);
    }
    return unit;
}

int render(juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    RenderSettings settings;
    juce::String statePath, out = "talvane-hosted.mid";
    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        const auto& option = args[i];
        const auto& value = args[i + 1];
        if (option == "--state")
            statePath = value;
        else if (option == "--out")
            out = value;
        else if (option == "--bars")
            settings.bars = juce::jlimit(1, 1000, value.getIntValue());
        else if (option == "--bpm")
            settings.bpm = juce::jlimit(20.0, 999.0, value.getDoubleValue());
        else
        {
            std::cerr << "tvq_plugin_host: unknown option \"" << option << "\"\n" << usage;
            return 2;
        }
    }
    juce::MemoryBlock state;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (statePath.isEmpty() || !cwd.getChildFile(statePath).loadFileAsData(state) || state.isEmpty())
    {
        std::cerr << "tvq_plugin_host: --render needs a readable --state file\n";
        return 2;
    }
    // JUCE's VST3 hosting keeps a plug-in's state inside an envelope of its own: the component's
    // state, as the plug-in writes it, in an "IComponent" element.
    juce::XmlElement envelope("VST3PluginState");
    envelope.createNewChildElement("IComponent")->addTextElement(state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(envelope, wrapped);
    plugin.setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));

    const auto events = renderOffline(plugin, settings);
    const auto unit = viewOf(plugin, state);
    std::cout << plugin.getName() << " (hosted): " << settings.bars << " bars at " << settings.bpm
              << " bpm\n";
    for (const auto& e : events)
        std::cout << timelineLine(unit, e, settings) << "\n";

    const auto file = cwd.getChildFile(out);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !toMidiFile(events, settings).writeTo(stream))
    {
        std::cerr << "tvq_plugin_host: could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << events.size() << " messages written to " << file.getFullPathName() << "\n";
    return 0;
}

std::unique_ptr<juce::AudioPluginInstance> load(const juce::String& path, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, path);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + path;
        return {};
    }
    return format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
}
} // namespace

int main(int argc, char* argv[])
{
    const juce::String mode = argc >= 3 ? juce::String(argv[1]) : juce::String();
    if (mode != "--parameters" && mode != "--render")
    {
        std::cerr << usage;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    auto plugin = load(juce::String::fromUTF8(argv[2]), error);
    if (plugin == nullptr)
    {
        std::cerr << "tvq_plugin_host: " << error << "\n";
        return 1;
    }

    if (mode == "--render")
    {
        juce::StringArray rest;
        for (int i = 3; i < argc; ++i)
            rest.add(juce::String::fromUTF8(argv[i]));
        return render(*plugin, rest);
    }

    auto* bypass = plugin->getBypassParameter();
    const auto& params = plugin->getParameters();
    std::cout << "plugin " << plugin->getName() << "\n";
    std::cout << "parameters " << params.size() << "\n";
    for (auto* p : params)
    {
        const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        std::cout << p->getParameterIndex() << "\t"
                  << (withId != nullptr ? withId->getParameterID() : juce::String()) << "\t"
                  << p->getName(200) << (p == bypass ? "\tbypass" : "") << "\n";
    }
    return 0;
}
