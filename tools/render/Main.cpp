// tvq_render: plays Talvane Seq offline, as a host would, and writes what it sent to the unit;
// or draws the editor's page for a pattern without a window.

#include "OfflineHost.h"
#include "Picture.h"
#include "midi/VirtualMidiDevices.h"

#include <cmath>
#include <iostream>

namespace
{
/** A folder in the temporary directory, removed with everything in it when the render ends. */
struct TemporarySettingsFolder
{
    // The random part of the name gives each run a folder of its own, so renders running side by
    // side do not share settings.
    TemporarySettingsFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("tvq-render-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TemporarySettingsFolder() { folder.deleteRecursively(); }

    // Takes over the devices and only names the settings file, without creating it. What is built
    // from the result must be gone before this folder is.
    ProcessorSetup setup(std::unique_ptr<VirtualMidiDevices> devices) const
    {
        ProcessorSetup s;
        s.devices = std::move(devices);
        s.settingsFile = folder.getChildFile("Talvane Seq.settings");
        return s;
    }

    const juce::File folder;
};

// The limits given here are written again as numbers in parse(), so a change to one needs the same
// change in the other.
const char* const usage = R"(usage: tvq_render [options]

Plays Talvane Seq offline into the host track and writes what it produced as a standard
MIDI file, with a readable timeline on standard output.

  --out FILE        MIDI file to write (default: talvane-demo.mid)
  --bars N          bars to play, 1 to 1000 (default 2)
  --bpm X           tempo, 20 to 999 (default 120)
  --rate HZ         sample rate, 8000 to 384000 (default 48000)
  --block N         block size in samples, 1 to 16384 (default 512)
  --sig N/D         time signature (default 4/4)
  --channel N       MIDI channel of the unit, 1 to 16 (default 16)
  --c4 N            note number of C4, 60 or 72 (default 72)
  --lfo N           LFO restart: 0 off, 1 on play, 2 every bar (demo: 2)
  --set ID=VALUE    set a parameter (e.g. --set l1_s1=65); any --set starts from the
                    default pattern instead of the demo; may be repeated
  --program BAR=N   a program change choosing slot N (1 to 16) half a beat before bar BAR
                    (2 or more), so the pattern switches on that bar's line; may be repeated
  --state FILE      start from a saved plug-in state instead of the demo
  --write-state FILE
                    also save the plug-in state that was played (to load it in a host)
  --hardware        play in real time through the hardware route into an in-memory MIDI
                    port instead of the track, and list each message's due time and how
                    late the sender delivered it
  --write-lv2-preset FOLDER
                    also save it as an LV2 preset folder (manifest.ttl, state.ttl) that LV2
                    hosts load, e.g. jalv -l FOLDER
  --picture FILE    instead of playing, draw the editor's page for the pattern as a PNG
  --scale X         the picture's scale, 0.25 to 2 (default 1: 1600 x 1290)
  --settings-page   the picture shows the settings page
  --playing-step N  the picture shows every row playing at step N, 1 to 64
  --standalone      the picture shows the Standalone's face, with its own transport
  --help            this text
)";

// What the command line asked for, before any processor exists. An empty string means the option
// was not given, and the pairs keep the order in which they were typed.
struct Arguments
{
    RenderSettings settings;
    juce::String out = "talvane-demo.mid";
    std::vector<std::pair<juce::String, int>> parameters;
    juce::String stateIn;
    juce::String stateOut;
    juce::String lv2PresetOut;
    bool hardware = false;
    juce::String picture;
    PictureSettings pictureSettings;
    bool standalone = false;
    int channel = -1; // -1: as the state or the default says
    int c4 = -1;
    int lfo = -1;
    std::vector<std::pair<int, int>> programs; // (bar, slot), both 1-based
};

// Ends the process at once without running the destructors of main's locals. That suits parsing,
// which comes before the temporary folder exists; once it does, main returns its codes instead, so
// that the folder is removed.
[[noreturn]] void fail(const juce::String& message)
{
    std::cerr << "tvq_render: " << message << "\n(try --help)\n";
    std::exit(2);
}

// Checks the range in 64 bits before narrowing to int, so 4294967297 is refused and does not turn
// into a small number. The character test turns away text such as "4.5" or "12x", which the
// conversion alone would read as far as the digits go.
int integerIn(const juce::String& option, const juce::String& text, int lo, int hi)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("-0123456789") || trimmed.getLargeIntValue() < lo ||
        trimmed.getLargeIntValue() > hi)
        fail(option + " wants a whole number from " + juce::String(lo) + " to " + juce::String(hi) +
             ", not \"" + text + "\"");
    return trimmed.getIntValue();
}

// The permitted characters leave out "nan" and "inf". A NaN would otherwise slip through, since
// both range comparisons are false for it.
double numberIn(const juce::String& option, const juce::String& text, double lo, double hi)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("-+.0123456789eE") || trimmed.getDoubleValue() < lo ||
        trimmed.getDoubleValue() > hi)
        fail(option + " wants a number from " + juce::String(lo) + " to " + juce::String(hi) + ", not \"" +
             text + "\"");
    return trimmed.getDoubleValue();
}

// Reads from left to right: options without a value are handled first and go on to the next
// argument, and whatever gets past them takes the argument after it. A repeated option overwrites
// its earlier value, except --set and --program, which collect theirs. The first bad argument ends
// the process.
Arguments parse(const juce::StringArray& args)
{
    Arguments a;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        if (option == "--help" || option == "-h")
        {
            std::cout << usage;
            std::exit(0);
        }
        if (option == "--hardware")
        {
            a.hardware = true;
            continue;
        }
        if (option == "--settings-page")
        {
            a.pictureSettings.settingsPage = true;
            continue;
        }
        if (option == "--standalone")
        {
            a.standalone = true;
            continue;
        }
        // Must come before the value is fetched. A last argument without leading dashes is
        // reported as unknown, as it cannot be an option short of its value.
        if (i + 1 >= args.size())
            fail(option.startsWith("--") ? option + " needs a value" : "unknown argument \"" + option + "\"");
        // Moves the index on as well, so the loop does not take the value for the next option.
        const auto value = args[++i];

        if (option == "--out")
            a.out = value;
        else if (option == "--bars")
            a.settings.bars = integerIn(option, value, 1, 1000);
        else if (option == "--bpm")
            a.settings.bpm = numberIn(option, value, 20.0, 999.0);
        else if (option == "--rate")
            a.settings.sampleRate = numberIn(option, value, 8000.0, 384000.0);
        else if (option == "--block")
            a.settings.blockSize = integerIn(option, value, 1, 16384);
        else if (option == "--sig")
        {
            const auto numerator = value.upToFirstOccurrenceOf("/", false, false);
            const auto denominator = value.fromFirstOccurrenceOf("/", false, false);
            // Text without a slash would come back whole as the numerator, so it gets a message
            // that shows the expected form.
            if (!value.contains("/")) fail("--sig wants a time signature such as 3/4, not \"" + value + "\"");
            a.settings.numerator = integerIn("--sig", numerator, 1, 32);
            a.settings.denominator = integerIn("--sig", denominator, 1, 32);
        }
        else if (option == "--channel")
            a.channel = integerIn(option, value, 1, 16);
        else if (option == "--c4")
        {
            a.c4 = integerIn(option, value, 60, 72);
            // The range check lets through everything from 60 to 72; only its two ends are valid.
            if (a.c4 != 60 && a.c4 != 72) fail("--c4 is 60 or 72");
        }
        else if (option == "--lfo")
            a.lfo = integerIn(option, value, 0, 2);
        else if (option == "--picture")
            a.picture = value;
        else if (option == "--scale")
            a.pictureSettings.scale = static_cast<float>(numberIn(option, value, 0.25, 2.0));
        else if (option == "--playing-step")
            a.pictureSettings.playingStep = integerIn(option, value, 1, 64);
        else if (option == "--state")
            a.stateIn = value;
        else if (option == "--write-state")
            a.stateOut = value;
        else if (option == "--write-lv2-preset")
            a.lv2PresetOut = value;
        else if (option == "--program")
        {
            // Both numbers stay 1-based here, as typed; main turns them into a sample position and
            // a 0-based slot.
            if (!value.contains("=")) fail("--program wants BAR=SLOT, not \"" + value + "\"");
            a.programs.emplace_back(
                integerIn("--program", value.upToFirstOccurrenceOf("=", false, false), 2, 1000),
                integerIn("--program", value.fromFirstOccurrenceOf("=", false, false), 1, 16));
        }
        else if (option == "--set")
        {
            if (!value.contains("=")) fail("--set wants ID=VALUE, not \"" + value + "\"");
            // For "l1_s1=65" the ID is "l1_s1" and the value 65. Whether the ID exists is found
            // out only when main applies it to the processor, so the limits here are merely wide
            // ones that hold for any parameter.
            const auto id = value.upToFirstOccurrenceOf("=", false, false).trim();
            a.parameters.emplace_back(
                id,
                integerIn("--set " + id, value.fromFirstOccurrenceOf("=", false, false), -100000, 100000));
        }
        else
            fail("unknown option \"" + option + "\"");
    }
    return a;
}
} // namespace

// Builds the pattern in layers, each overriding the one before: a state file, the demo or the
// defaults, then --set values, then the channel, C4 and LFO options. The output is chosen next and
// the result saved if asked. After that exactly one of three things happens: a picture, real-time
// play through the port, or an offline render to a MIDI file. Unusable input returns 2, a failed
// write 1.
int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    auto a = parse(args);
    // Beats are quarter notes here: 48000 Hz at 120 bpm gives 24000 samples each, and a 6/8 bar is
    // 6 * 4 / 8 = 3 beats long.
    const double samplesPerBeat = a.settings.sampleRate * 60.0 / a.settings.bpm;
    const double barBeats = a.settings.numerator * 4.0 / a.settings.denominator;
    // Bar 3 in 4/4 starts after 8 beats, so its change falls at 7.5 beats, which is sample 180000
    // at 24000 samples a beat. Slots become 0-based.
    for (const auto& [bar, slot] : a.programs)
        a.settings.programChanges.emplace_back(
            static_cast<juce::int64>(std::floor(((bar - 1) * barBeats - 0.5) * samplesPerBeat)), slot - 1);

    // Locals go in reverse order of declaration: the processor first, then the settings folder,
    // and JUCE last. Keep these declarations in this order.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // The render plays into the host track only: no system MIDI, and a settings file of its own
    // that goes after the processor has saved into it, so the user's file is never touched.
    const TemporarySettingsFolder settingsFolder;
    auto ownDevices = std::make_unique<VirtualMidiDevices>();
    // Ownership moves on into the setup and then the processor's constructor, but the object stays
    // where it is, so this reference can still be used to read back what the port received.
    auto& devices = *ownDevices;
    const juce::String portName{"Talvane Seq virtual port"};
    // Plugged in before the processor is built. The number identifies the port when its messages
    // are collected, while the name is what the processor's output is chosen by.
    const int port = devices.plugOutput(portName);
    auto setup = settingsFolder.setup(std::move(ownDevices));
    setup.standalone = a.standalone;
    TalvaneSeqProcessor proc(std::move(setup));

    // The demo is loaded only when neither a state nor a --set was given. With --set alone the
    // processor keeps its default pattern, and with both the values go on top of the state.
    if (a.stateIn.isNotEmpty())
    {
        juce::MemoryBlock blob;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(a.stateIn);
        // An empty file can be read without an error, so emptiness is tested as well.
        if (!file.loadFileAsData(blob) || blob.isEmpty())
        {
            std::cerr << "tvq_render: could not read the state file " << file.getFullPathName() << "\n";
            return 2;
        }
        proc.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    }
    else if (a.parameters.empty())
        loadDemoPattern(proc);
    // Applied in the order typed, so the last value for an ID wins.
    for (const auto& [id, value] : a.parameters)
        if (!setParameterById(proc, id, value))
        {
            std::cerr << "tvq_render: no parameter has the ID \"" << id << "\"\n";
            return 2;
        }
    // These follow the state and the demo because both can set the same things; the demo, for one,
    // sets the LFO restart to every bar. That option is tested with >= 0 since 0 is a real choice,
    // off, and only -1 means not given.
    if (a.channel > 0) proc.settings().setChannel(a.channel);
    if (a.c4 > 0) proc.settings().setC4(a.c4);
    if (a.lfo >= 0) proc.settings().setLfoRestart(tvq::fromChoice<tvq::LfoRestart>(a.lfo));

    // The saved state names the output this render plays into.
    if (a.hardware)
        proc.output().chooseDevice(portName);
    else
        proc.output().chooseHostTrack();
    // Saving comes before the choice of what to do, so it works together with a picture, a
    // real-time run or an offline render, and holds the pattern as it was before playing.
    if (a.lv2PresetOut.isNotEmpty() &&
        !writeLv2Preset(proc, juce::File::getCurrentWorkingDirectory().getChildFile(a.lv2PresetOut)))
    {
        std::cerr << "tvq_render: could not write the LV2 preset folder " << a.lv2PresetOut << "\n";
        return 1;
    }
    if (a.stateOut.isNotEmpty())
    {
        juce::MemoryBlock blob;
        proc.getStateInformation(blob);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(a.stateOut);
        if (!file.replaceWithData(blob.getData(), blob.getSize()))
        {
            std::cerr << "tvq_render: could not write the state file " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    // A picture returns before anything is played, even when --hardware was given too.
    if (a.picture.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(a.picture);
        if (!writeFacePicture(proc, file, a.pictureSettings))
        {
            std::cerr << "tvq_render: could not write the picture " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "picture of the editor written to " << file.getFullPathName() << "\n";
        return 0;
    }

    if (a.hardware)
    {
        const auto delivered = playThroughPort(proc, devices, port, a.settings);
        // One snapshot of C4 and the lanes, taken after playing, serves to describe all the
        // messages.
        const auto unit = viewOf(proc);
        std::cout << "Talvane Seq through \"" << portName << "\": " << a.settings.bars << " bars at "
                  << a.settings.bpm << " bpm, in real time\n";
        std::cout << "    due (ms)   sent (ms)  late (ms)  bytes      meaning\n";
        // Times are shown from the first message's due time. Due at 5000.0 and sent at 5000.4 with
        // a start of 4500.0 prints 500.00, 500.40 and 0.400 late. The test for empty is needed
        // because front() has no meaning on an empty list.
        const double t0 = delivered.empty() ? 0.0 : delivered.front().dueMs;
        for (const auto& d : delivered)
        {
            const auto bytes = juce::String::toHexString(d.message.getRawData(), d.message.getRawDataSize());
            std::cout << juce::String(d.dueMs - t0, 2).paddedLeft(' ', 12)
                      << juce::String(d.sentMs - t0, 2).paddedLeft(' ', 12)
                      << juce::String(d.sentMs - d.dueMs, 3).paddedLeft(' ', 11) << "  "
                      << bytes.toUpperCase().paddedRight(' ', 9) << "  " << describe(unit, d.message) << "\n";
        }
        std::cout << delivered.size() << " messages delivered\n";
        // A run that delivered nothing counts as failed, so a script can tell from the exit code.
        // No MIDI file is written on this path.
        return delivered.empty() ? 1 : 0;
    }

    const auto events = renderOffline(proc, a.settings);
    const auto unit = viewOf(proc);

    std::cout << "Talvane Seq: " << a.settings.bars << " bars at " << a.settings.bpm << " bpm, "
              << a.settings.numerator << "/" << a.settings.denominator << ", " << a.settings.sampleRate
              << " Hz, blocks of " << a.settings.blockSize << " samples, channel "
              << proc.settings().channel() << "\n";
    std::cout << "bar:beat         time     bytes      meaning\n";
    for (const auto& e : events)
        std::cout << timelineLine(unit, e, a.settings) << "\n";

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(a.out);
    // A JUCE file stream opens an existing file at its end, so without this the new data would
    // follow the old.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    // The stream is tested first, so nothing is converted or written when the file could not be
    // opened.
    if (!stream.openedOk() || !toMidiFile(events, a.settings).writeTo(stream))
    {
        std::cerr << "tvq_render: could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    // Unlike the real-time run, a render without messages still writes its file and succeeds.
    std::cout << events.size() << " messages written to " << file.getFullPathName() << "\n";
    return 0;
}
