// tvq_plugin_host: loads a built Talvane Seq plug-in through JUCE's plug-in hosting, as a
// host would, and reports what the host sees.

#include "Timeline.h"
#include "XScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

// The VST3 interfaces the plug-in's component is reached through; JUCE's hosting builds them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow", "-Wconversion", "-Wsign-conversion", "-Wnon-virtual-dtor",
                                    "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <iostream>

namespace
{
// A raw string, printed as it stands, line breaks included. The options it names are checked in
// main, render and loadState, so a new option has to be added in both places.
const char* const usage = R"(usage: tvq_plugin_host --parameters PLUGIN.vst3
       tvq_plugin_host --render PLUGIN.vst3 --state FILE [--out FILE.mid] [--bars N] [--bpm X]
       tvq_plugin_host --editor PLUGIN --out FILE.png [--width W] [--uri URI]
       tvq_plugin_host --load-state PLUGIN.vst3 --state FILE [--out FILE]
       tvq_plugin_host --programs PLUGIN.vst3

  --parameters FILE   load the VST3 plug-in and list the parameters a host sees, one per
                      line: index, ID, name and whether it is the host's bypass
  --render FILE       load the VST3 plug-in, give it a saved state (tvq_render --write-state
                      writes one) and play it offline into the track: a MIDI file and a
                      readable timeline, as tvq_render prints them
  --editor PLUGIN     load the plug-in (a .vst3, or an LV2 bundle folder with the plug-in's
                      --uri), open its editor in a window on the X display, resize it to W
                      pixels wide keeping its proportions, and write what the window shows
                      as a PNG
  --programs FILE     load the VST3 plug-in, list its programs, then choose each in turn as a
                      host's program list does and print, tab-separated, its index, its name
                      and the names of the parameters it changed (comma-separated)
  --load-state FILE   load the VST3 plug-in and hand it a component state as a host opening
                      a project does: the bytes as its getState wrote them, the wrapper's
                      trailer included (--out of an earlier run writes one). Prints whether
                      the plug-in took it; --out writes the component state it gives after
)";

// Where the lanes' switches and targets sit in the plug-in's parameter order.
constexpr int kFirstLaneParameter = 12;
// Lane l has its switch at 12 + l * 75 and its target right after: lane 0 at 12 and 13, lane 1 at
// 87 and 88. Both constants must follow the plug-in's parameter order, or the timeline is labelled
// from the wrong parameters.
constexpr int kParametersPerLane = 75;

// Gathers what timelineLine needs to put messages into words. The C4 setting comes from the saved
// state's XML, the lanes from the live parameters, so the plug-in must have been given the state
// before this is called.
UnitView viewOf(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    UnitView unit;
    // Gives null when the bytes do not carry JUCE's binary XML header; c4 then keeps the default
    // of UnitView. XML without the attribute gives 72.
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize())))
        unit.c4 = xml->getIntAttribute("c4", 72);
    const auto& params = plugin.getParameters();
    for (size_t l = 0; l < unit.laneOn.size(); ++l)
    {
        const int on = kFirstLaneParameter + static_cast<int>(l) * kParametersPerLane;
        // A plug-in with fewer parameters leaves the remaining lanes at their defaults instead of
        // reading past the end of the list.
        if (on + 1 >= params.size()) break;
        unit.laneOn[l] = params[on]->getValue() >= 0.5f;
        // Hosts see parameters as 0 to 1. Twelve choices are spread over that range, so choice 3
        // arrives as 3/11 = 0.2727 and times 11 gives 3 again; rounding absorbs the float error.
        unit.laneTarget[l] = juce::roundToInt(params[on + 1]->getValue() * 11.0f);
    }
    return unit;
}

// Gives the plug-in the saved state, plays it offline, prints the timeline and writes the MIDI
// file. Returns 2 for a bad command line or state file and 1 when the result cannot be written.
int render(juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    RenderSettings settings;
    juce::String statePath, out = "talvane-hosted.mid";
    // Options come in pairs, name then value. Numbers are clamped rather than refused: "--bars 0"
    // plays 1 bar, and text that is no number reads as 0 and ends at the lower limit too.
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
    // The empty path is tested first because getChildFile of an empty string is the working
    // directory itself. Unlike loadState, this mode also turns down an empty file.
    if (statePath.isEmpty() || !cwd.getChildFile(statePath).loadFileAsData(state) || state.isEmpty())
    {
        std::cerr << "tvq_plugin_host: --render needs a readable --state file\n";
        return 2;
    }
    // JUCE's VST3 hosting keeps a plug-in's state inside an envelope of its own: the component's
    // state, as the plug-in writes it, in an "IComponent" element.
    juce::XmlElement envelope("VST3PluginState");
    // This is JUCE's own base64 form, which starts with the byte count; JUCE's hosting decodes the
    // element the same way, so a standard encoder would not do here.
    envelope.createNewChildElement("IComponent")->addTextElement(state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    // Adds the header and length that JUCE looks for when it turns the block back into XML.
    juce::AudioProcessor::copyXmlToBinary(envelope, wrapped);
    plugin.setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));

    const auto events = renderOffline(plugin, settings);
    // Takes the bytes from the file, not the wrapped block: the c4 attribute is in the plug-in's
    // own XML, which the envelope holds only as encoded text.
    const auto unit = viewOf(plugin, state);
    std::cout << plugin.getName() << " (hosted): " << settings.bars << " bars at " << settings.bpm
              << " bpm\n";
    for (const auto& e : events)
        std::cout << timelineLine(unit, e, settings) << "\n";

    const auto file = cwd.getChildFile(out);
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append its MIDI data to the first.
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

// The plug-in's VST3 component, as JUCE's hosting holds it.
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    // getExtensions calls back the visit method for the plug-in's format. For another format than
    // VST3 this override is not called and the pointer stays null, which loadState checks. The
    // component is borrowed from the plug-in: nothing here releases it, and it must not be used
    // once the plug-in is gone.
    struct Visitor : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.component;
}

// Hands the component a stored state raw, through a stream of the kind JUCE's hosting uses, so
// that the plug-in's wrapper parses every byte of it, damage included.
int loadState(juce::AudioPluginInstance& plugin, const juce::StringArray& args)
{
    juce::String statePath, out;
    for (int i = 0; i < args.size(); i += 2)
    {
        const auto& option = args[i];
        // Refuses an unknown name and also a last option that lacks its value, so args[i + 1]
        // below is in range.
        if (i + 1 >= args.size() || (option != "--state" && option != "--out"))
        {
            std::cerr << "tvq_plugin_host: bad option \"" << option << "\"\n" << usage;
            return 2;
        }
        (option == "--state" ? statePath : out) = args[i + 1];
    }
    // An empty file is a state too: hosts hand over what they stored.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::MemoryBlock state;
    // A missing file and an empty one must be told apart here: the first is an error, the second
    // goes on with 0 bytes.
    if (statePath.isEmpty() || !cwd.getChildFile(statePath).existsAsFile() ||
        !cwd.getChildFile(statePath).loadFileAsData(state))
    {
        std::cerr << "tvq_plugin_host: --load-state needs a readable --state file\n";
        return 2;
    }
    auto* component = componentOf(plugin);
    if (component == nullptr)
    {
        std::cerr << "tvq_plugin_host: the plug-in's VST3 component is out of reach\n";
        return 1;
    }

    Steinberg::MemoryStream in;
    in.write(state.getData(), static_cast<Steinberg::int32>(state.getSize()), nullptr);
    // Writing left the stream's position at the end; without going back the component would find
    // nothing to read.
    in.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    const auto result = component->setState(&in);
    // A refusal is printed and does not change the exit code. The run goes on to --out, which then
    // shows the state the component holds after refusing.
    std::cout << "state " << (result == Steinberg::kResultOk ? "loaded" : "refused") << " ("
              << state.getSize() << " bytes)\n";

    if (out.isNotEmpty())
    {
        Steinberg::MemoryStream saved;
        // Asks the component directly, so the file gets the bytes the wrapper wrote, without
        // JUCE's hosting envelope. That makes it usable as --state for a later run of this mode.
        if (component->getState(&saved) != Steinberg::kResultOk)
        {
            std::cerr << "tvq_plugin_host: the plug-in gave no state\n";
            return 1;
        }
        const auto file = cwd.getChildFile(out);
        if (!file.replaceWithData(saved.getData(), static_cast<size_t>(saved.getSize())))
        {
            std::cerr << "tvq_plugin_host: could not write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "state written to " << file.getFullPathName() << " (" << saved.getSize() << " bytes)\n";
    }
    return 0;
}

// A loaded plug-in and the format that made it, which some formats need kept while it lives.
struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin; // declared last: goes first
};

// A .vst3 file or bundle, or an LV2 bundle folder: JUCE's LV2 hosting finds plug-ins by URI in
// the folders it searches, so the bundle's parent is added to them.
Loaded load(const juce::String& path, const juce::String& uri, juce::String& error)
{
    // Failure is reported by an empty plugin pointer together with a text in error; the caller has
    // to test the pointer before use.
    Loaded loaded;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    juce::String identifier = file.getFullPathName();
    // The extension is tested before the folder check because a .vst3 may itself be a bundle
    // folder.
    if (file.hasFileExtension(".vst3"))
        loaded.format = std::make_unique<juce::VST3PluginFormat>();
    else if (file.isDirectory() && file.getChildFile("manifest.ttl").existsAsFile())
    {
        if (uri.isEmpty())
        {
            error = "an LV2 bundle needs the plug-in's --uri";
            return loaded;
        }
        loaded.format = std::make_unique<juce::LV2PluginFormat>();
        loaded.format->searchPathsForPlugins(
            juce::FileSearchPath(file.getParentDirectory().getFullPathName()), false);
        // The LV2 format looks plug-ins up by URI, so the path gives way to the URI here, in the
        // search below and in its error message.
        identifier = uri;
    }
    else
    {
        error = "not a VST3 plug-in or an LV2 bundle: " + path;
        return loaded;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    loaded.format->findAllTypesForFile(found, identifier);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return loaded;
    }
    // When the file holds several plug-ins, the first one found is taken. It is created for 48000
    // Hz and blocks of 512 samples; a failure gives null and JUCE fills in error.
    loaded.plugin = loaded.format->createInstanceFromDescription(*found[0], 48000.0, 512, error);
    return loaded;
}

// Lets timers and posted messages run for the given time. It must be called on the message thread,
// and what the plug-in does on that thread waits until this is called.
void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// The host's window: a plain top-level window holding the editor, as big as the editor.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(juce::Component& editorToShow)
        : editor(editorToShow)
    {
        // An opaque component promises to cover its whole area, which the fill in paint does
        // wherever the editor does not.
        setOpaque(true);
        addAndMakeVisible(editor);
        // The editor already has its size when it is added, so no change would be reported;
        // calling this by hand gives the window its first size.
        childBoundsChanged(&editor);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    // The editor resizes itself too, e.g. when the plug-in holds it to its proportions.
    void childBoundsChanged(juce::Component* child) override
    {
        if (child == &editor) setSize(editor.getRight(), editor.getBottom());
    }

private:
    // Not owned. showEditor holds the editor and takes it out of the window before deleting
    // either.
    juce::Component& editor;
};

// The picture's pixels lie row by row: at a width of 800, pixel (5, 2) is entry 2 * 800 + 5 =
// 1605. Returns false when the file cannot be opened or encoding fails.
bool writePng(const xscreen::Picture& picture, const juce::File& file)
{
    // The image is not cleared first, as the loop sets every pixel.
    juce::Image image(juce::Image::ARGB, picture.width, picture.height, false);
    {
        // The inner block ends the pixel access before the image is encoded, since BitmapData may
        // hand its changes over only when it is destroyed.
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                pixels.setPixelColour(x, y,
                                      juce::Colour(picture.argb[static_cast<size_t>(y * picture.width + x)]));
    }
    // Removes an older picture, because the stream would otherwise write after its last byte.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

// Opens the editor in a real window, brings it to the wanted width, reads the pixels back from the
// X display and writes them out. The waits between the steps give the plug-in time to react, as
// its view works through the message loop. A width of 0 keeps the editor's own size.
int showEditor(juce::AudioPluginInstance& plugin, const juce::File& out, int width)
{
    // Owned here: the processor forgets it when it goes.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "tvq_plugin_host: the plug-in gave no editor\n";
        return 1;
    }

    // Declared after the editor, so on the early returns the window goes first and its reference
    // does not outlive the editor.
    auto window = std::make_unique<HostWindow>(*editor);
    window->setTopLeftPosition(0, 0);
    window->setVisible(true);
    // Creates the native window, without a title bar or border since no style flags are given.
    // Before this call getPeer has nothing to return.
    window->addToDesktop(0);
    // The plug-in attaches its view and paints on its own timers, run by our message loop.
    runMessageLoop(800);

    auto* peer = window->getPeer();
    if (peer == nullptr || !window->isShowing())
    {
        std::cerr << "tvq_plugin_host: the editor's window did not open\n";
        return 1;
    }
    // On X11 JUCE's native handle is the window's ID stored in a pointer, so it is turned back
    // into a number.
    const auto nativeWindow = reinterpret_cast<unsigned long>(peer->getNativeHandle());

    if (width > 0 && editor->getWidth() > 0)
    {
        // Keeps the proportions: an editor of 1600 by 1290 asked for a width of 800 gets 1290 *
        // 800 / 1600 = 645.
        const auto height =
            juce::roundToInt(width * static_cast<double>(editor->getHeight()) / editor->getWidth());
        editor->setSize(width, height);
        runMessageLoop(800);
        // JUCE's LV2 hosting can miss the plug-in's view growing and leave it cut off in a
        // holder of the old size; another size and back, as a user's drag would, brings it along.
        for (int retry = 0; retry < 5 && xscreen::cutsOffAnEmbeddedWindow(nativeWindow); ++retry)
        {
            editor->setSize(width - 1, height);
            runMessageLoop(300);
            editor->setSize(width, height);
            runMessageLoop(800);
        }
        // Checked once more after at most five tries, so that a cut-off view ends in an error and
        // not in a wrong picture.
        if (xscreen::cutsOffAnEmbeddedWindow(nativeWindow))
        {
            std::cerr << "tvq_plugin_host: the plug-in's view did not follow the editor's new size\n";
            return 1;
        }
    }

    // JUCE's sizes are logical and the X window is read in physical pixels. At a factor of 2, an
    // editor 800 wide is read, and written to the file, 1600 wide.
    const auto scale = peer->getPlatformScaleFactor();
    const auto area = (editor->getBounds().toDouble() * scale).toNearestInt();
    const auto picture =
        xscreen::read(nativeWindow, area.getX(), area.getY(), area.getWidth(), area.getHeight());

    // The picture has been read, so all can be closed before its error is looked at, and success
    // and failure take the same way down. The editor leaves the window first, then the window
    // goes, then the editor; the loop afterwards handles messages still waiting from the closing.
    window->removeChildComponent(editor.get());
    window = nullptr;
    editor = nullptr;
    runMessageLoop(100);

    if (!picture.error.empty())
    {
        std::cerr << "tvq_plugin_host: could not read the editor's picture: " << picture.error << "\n";
        return 1;
    }
    if (!writePng(picture, out))
    {
        std::cerr << "tvq_plugin_host: could not write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "editor " << picture.width << "x" << picture.height << " written to "
              << out.getFullPathName() << "\n";
    return 0;
}
// Chooses the programs in order and compares the parameters before and after each choice. A
// program is measured against the one before it, not against the defaults, so a parameter that
// already had the new value is not listed.
int listPrograms(juce::AudioPluginInstance& plugin)
{
    const auto& params = plugin.getParameters();
    // The list is captured by reference, and each call takes a fresh copy of the current values.
    const auto values = [&params]
    {
        std::vector<float> v;
        for (auto* p : params)
            v.push_back(p->getValue());
        return v;
    };
    std::cout << "programs " << plugin.getNumPrograms() << "\n";
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
    {
        const auto before = values();
        plugin.setCurrentProgram(i);
        runMessageLoop(50); // the plug-in writes its parameters on the message thread
        const auto after = values();
        juce::StringArray changed;
        // The comparison is exact, since an untouched parameter should give back the very same
        // float. The parameter named "Program" is left out: it is the choice itself, not something
        // the program sets.
        for (size_t k = 0; k < static_cast<size_t>(params.size()) && k < before.size(); ++k)
            if (before[k] != after[k] && params[static_cast<int>(k)]->getName(200) != "Program")
                changed.add(params[static_cast<int>(k)]->getName(200));
        std::cout << i << "\t" << plugin.getProgramName(i) << "\t" << changed.joinIntoString(",") << "\n";
    }
    return 0;
}
} // namespace

// Checks the mode and the editor's options, loads the plug-in and passes it to the function for
// the mode; listing parameters is done here at the end. Exit codes are 2 for a wrong command line
// and 1 when the work itself fails.
int main(int argc, char* argv[])
{
    // With no plug-in path the mode stays empty, fails the test below and brings up the usage
    // text, so argv[2] exists from there on.
    const juce::String mode = argc >= 3 ? juce::String(argv[1]) : juce::String();
    if (mode != "--parameters" && mode != "--render" && mode != "--editor" && mode != "--load-state" &&
        mode != "--programs")
    {
        std::cerr << usage;
        return 2;
    }
    juce::StringArray rest;
    for (int i = 3; i < argc; ++i)
        rest.add(juce::String::fromUTF8(argv[i]));

    juce::String uri, out;
    int width = 0;
    // The editor's options are read here, ahead of loading, because load needs the URI and the X
    // error handling must be in place before JUCE starts. The other modes read their own options
    // from rest.
    if (mode == "--editor")
    {
        // Tells a missing --width from one that reads as 0, such as "--width 0" or "--width abc".
        // The first keeps the editor's size, the second is refused.
        bool widthGiven = false;
        for (int i = 0; i < rest.size(); i += 2)
        {
            const auto& option = rest[i];
            if (i + 1 >= rest.size() || (option != "--out" && option != "--width" && option != "--uri"))
            {
                std::cerr << "tvq_plugin_host: bad option \"" << option << "\"\n" << usage;
                return 2;
            }
            const auto& value = rest[i + 1];
            if (option == "--out") out = value;
            if (option == "--uri") uri = value;
            if (option == "--width")
            {
                width = value.getIntValue();
                widthGiven = true;
            }
        }
        if (out.isEmpty() || (widthGiven && width <= 0))
        {
            std::cerr << "tvq_plugin_host: --editor needs --out FILE.png, and a --width above 0 if given\n";
            return 2;
        }
        if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty() || !xscreen::available())
        {
            std::cerr << "tvq_plugin_host: --editor needs an X display (DISPLAY, e.g. under xvfb-run)\n";
            return 1;
        }
        // Before any window: JUCE's and the plug-in's share Xlib's one error handler.
        xscreen::keepErrorsFromEndingTheProcess();
    }

    // Stands before the plug-in is loaded so that it is destroyed after it: the plug-in and its
    // format still need JUCE's message manager while they go.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::String error;
    auto loaded = load(juce::String::fromUTF8(argv[2]), uri, error);
    if (loaded.plugin == nullptr)
    {
        std::cerr << "tvq_plugin_host: " << error << "\n";
        return 1;
    }
    auto& plugin = *loaded.plugin;

    // Showing an editor works for both formats, so this mode branches off before the VST3 check.
    if (mode == "--editor")
        return showEditor(plugin, juce::File::getCurrentWorkingDirectory().getChildFile(out), width);

    // The format is known once load has chosen it from the path. The modes below depend on VST3:
    // render builds a VST3 envelope and loadState needs the component.
    if (loaded.format->getName() != juce::VST3PluginFormat::getFormatName())
    {
        std::cerr << "tvq_plugin_host: " << mode << " takes a VST3 plug-in\n";
        return 2;
    }
    if (mode == "--render") return render(plugin, rest);
    if (mode == "--load-state") return loadState(plugin, rest);
    if (mode == "--programs") return listPrograms(plugin);

    // Reached by --parameters alone. Without a bypass parameter this is null and no line below is
    // marked.
    auto* bypass = plugin.getBypassParameter();
    const auto& params = plugin.getParameters();
    std::cout << "plugin " << plugin.getName() << "\n";
    std::cout << "parameters " << params.size() << "\n";
    for (auto* p : params)
    {
        // The ID belongs to JUCE's hosted parameter type. For a parameter of another type the
        // column is left empty, so the name stays in the third one.
        const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        std::cout << p->getParameterIndex() << "\t"
                  << (withId != nullptr ? withId->getParameterID() : juce::String()) << "\t"
                  << p->getName(200) << (p == bypass ? "\tbypass" : "") << "\n";
    }
    return 0;
}
