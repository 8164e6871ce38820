// tvq_plugin_host: loads a built Talvane Seq plug-in through JUCE's plug-in hosting, as a
// host would, and reports what the host sees.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* const usage = R"(usage: tvq_plugin_host --parameters PLUGIN.vst3

  --parameters FILE   load the VST3 plug-in and list the parameters a host sees, one per
                      line: index, ID, name and whether it is the host's bypass
)";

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
    if (argc != 3 || juce::String(argv[1]) != "--parameters")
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
