// The 10 ms housekeeping timer: watched parameters, scheduled base sends, the heard octave and the
// port check, plus the port choices and the warning they lead to.

#include "processor/PluginProcessor.h"

namespace
{
constexpr double kPortUpDelayMs = 500.0;
constexpr double kPortCheckMs = 2000.0;
constexpr double kHeardNoticeMs = 6000.0;

bool isDeviceName(const juce::String& name)
{
    return name.isNotEmpty() && name != TalvaneSeqProcessor::trackPort;
}

// Device names compare exactly: a name that differs only in letter case is another device.
bool listsExactly(const juce::StringArray& names, const juce::String& name)
{
    return names.contains(name, false);
}
} // namespace

juce::PropertiesFile::Options TalvaneSeqProcessor::settingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Talvane Seq";
    o.filenameSuffix = "settings";
    o.folderName = "Talvane Seq";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

void TalvaneSeqProcessor::setOutputPort(const juce::String& name)
{
    // What the unit holds came over the old route: the lanes play their values again on the new.
    if (name != outPort)
        for (auto& sends : outsideSends)
            sends.fetch_add(1);
    outPort = name;
    toTrack.store(name == trackPort);

    // What waits for the host track would otherwise play there whenever the track is chosen
    // again, stale by then. Notes it started there are still ended there by the audio thread.
    if (!toTrack.load())
    {
        const juce::ScopedLock lock(trackLock);
        trackQueue.clear();
    }

    if (isDeviceName(name))
        midiOut.openOutput(name);
    else
        midiOut.closeOutput();

    outMissing = isDeviceName(name) && !midiOut.outOpen.load();

    // An empty choice is not remembered, so the port the user last picked survives it.
    if (name.isNotEmpty() && settings != nullptr) settings->setValue("outPort", name);
}

void TalvaneSeqProcessor::setInputPort(const juce::String& name)
{
    inPort = name;

    if (name.isNotEmpty())
        midiOut.openInput(name);
    else
        midiOut.closeInput();

    if (settings != nullptr) settings->setValue("inPort", name);
}

juce::String TalvaneSeqProcessor::warning() const
{
    if (outPort.isEmpty()) return "PICK THE PORT GOING TO THE TALVANE'S MIDI IN: SETTINGS";
    if (outMissing)
        return "MIDI INTERFACE NOT FOUND: " + outPort.toUpperCase() + ". PLUG IT IN, IT RECONNECTS BY ITSELF";
    return {};
}

void TalvaneSeqProcessor::watch(juce::RangedAudioParameter* parameter, std::function<void(int, int)> callback)
{
    watches.push_back({parameter, currentValue(*parameter), std::move(callback)});
}

void TalvaneSeqProcessor::tick()
{
    const double now = msClock();

    for (auto& w : watches)
    {
        const int current = currentValue(*w.parameter);
        if (current == w.last) continue;
        const int previous = w.last;
        w.last = current; // before the callback, which may move other watched parameters
        w.callback(previous, current);
    }

    const bool usable = midiOut.outOpen.load() || outPort == trackPort;
    if (!usable)
    {
        portUp = false;
    }
    else
    {
        if (!portUp && autosend->get()) sendBaseAt = now + kPortUpDelayMs;
        portUp = true;
        if (sendBaseAt > 0.0 && now >= sendBaseAt)
        {
            sendBaseAt = 0.0;
            sendBase();
        }
    }

    const int heard = midiOut.heardC4.exchange(0);
    if (heard != 0 && heard != c4.load())
    {
        c4.store(heard);
        if (settings != nullptr) settings->setValue("c4", heard);
        notice = "HEARD THE TALVANE: TRIGGER NOTES SET TO C4 = " + juce::String(heard);
        noticeUntil = msClock() + kHeardNoticeMs;
    }

    if (now >= nextScan)
    {
        nextScan = now + kPortCheckMs;

        if (isDeviceName(outPort))
        {
            outMissing = !listsExactly(midiOut.outputNames(), outPort);
            if (outMissing && midiOut.outOpen.load())
                midiOut.closeOutput();
            else if (!outMissing && !midiOut.outOpen.load())
                midiOut.openOutput(outPort);
        }
        else
        {
            outMissing = false;
        }

        if (inPort.isNotEmpty())
        {
            const bool listed = listsExactly(midiOut.inputNames(), inPort);
            if (!listed && midiOut.inOpen.load())
                midiOut.closeInput();
            else if (listed && !midiOut.inOpen.load())
                midiOut.openInput(inPort);
        }
    }
}
