#include "output/OutputLink.h"

namespace
{
// How the host-track route is spelled where a port's name would stand (saved states, the
// settings file): no port is called that.
const juce::String kSavedTrack{"<track>"};

// Device names compare exactly: a name that differs only in letter case is another device.
bool listsExactly(const juce::StringArray& names, const juce::String& name)
{
    return names.contains(name, false);
}
} // namespace

OutputLink::OutputLink(MidiDevices& devices, MidiOut::Clock clock, bool runSender, InstanceSettings& s)
    : settings(s)
    , midiOut(devices, clock, runSender)
{
    trackQueue.reserve(kTrackQueueLimit);
}

juce::String OutputLink::devicePort() const
{
    const juce::ScopedLock chosen(choiceLock);
    return device;
}

juce::String OutputLink::inputPort() const
{
    const juce::ScopedLock chosen(choiceLock);
    return input;
}

bool OutputLink::usable() const noexcept
{
    return route() == tvq::OutputRoute::hostTrack || midiOut.outOpen.load();
}

juce::String OutputLink::warning() const
{
    const juce::ScopedLock chosen(choiceLock);
    if (route() == tvq::OutputRoute::none) return "PICK THE PORT GOING TO THE TALVANE'S MIDI IN: SETTINGS";
    if (missing)
        return "MIDI INTERFACE NOT FOUND: " + device.toUpperCase() + ". PLUG IT IN, IT RECONNECTS BY ITSELF";
    return {};
}

void OutputLink::chooseDevice(const juce::String& name)
{
    choose(name.isEmpty() ? tvq::OutputRoute::none : tvq::OutputRoute::device, name);
}

void OutputLink::choose(tvq::OutputRoute newRoute, const juce::String& deviceName)
{
    const juce::ScopedLock chosen(choiceLock);
    const auto name = newRoute == tvq::OutputRoute::device ? deviceName : juce::String();
    const bool toDeviceNow = newRoute == tvq::OutputRoute::device && name.isNotEmpty();
    if (newRoute == tvq::OutputRoute::device && !toDeviceNow) newRoute = tvq::OutputRoute::none;

    // What the unit holds came over the old route: the lanes play their values again on the new.
    if (newRoute != route() || name != device) forgetUnitValues();
    device = name;
    routeNow.store(newRoute);

    // What waits for the host track would otherwise play there whenever the track is chosen
    // again, stale by then. Notes it started there are still ended there by the audio thread.
    if (newRoute != tvq::OutputRoute::hostTrack)
    {
        const juce::ScopedLock lock(trackLock);
        trackQueue.clear();
    }

    if (toDeviceNow)
        midiOut.openOutput(name);
    else
        midiOut.closeOutput();

    missing.store(toDeviceNow && !midiOut.outOpen.load());

    // Nothing chosen is not remembered, so the port the user last picked survives it.
    if (newRoute != tvq::OutputRoute::none) settings.rememberOutput(savedOutput());
}

void OutputLink::chooseInput(const juce::String& name)
{
    const juce::ScopedLock chosen(choiceLock);
    input = name;

    if (name.isNotEmpty())
        midiOut.openInput(name);
    else
        midiOut.closeInput();

    settings.rememberInput(name);
}

void OutputLink::checkPorts()
{
    const juce::ScopedLock chosen(choiceLock);
    if (route() == tvq::OutputRoute::device)
    {
        const bool gone = !listsExactly(midiOut.outputNames(), device);
        missing.store(gone);
        if (gone && midiOut.outOpen.load())
            midiOut.closeOutput();
        else if (!gone && !midiOut.outOpen.load())
            midiOut.openOutput(device);
    }
    else
    {
        missing.store(false);
    }

    if (input.isNotEmpty())
    {
        const bool listed = listsExactly(midiOut.inputNames(), input);
        if (!listed && midiOut.inOpen.load())
            midiOut.closeInput();
        else if (listed && !midiOut.inOpen.load())
            midiOut.openInput(input);
    }
}

void OutputLink::send(const tvq::Out& out, double time)
{
    if (route() == tvq::OutputRoute::hostTrack)
    {
        const juce::ScopedLock lock(trackLock);
        // The audio thread drains the queue; while the host calls no blocks, the overflow is dropped.
        if (trackQueue.size() < static_cast<size_t>(kTrackQueueLimit)) trackQueue.push_back(out);
    }
    else
    {
        midiOut.enqueue({out, time});
    }
    // Counted once it is queued, so a block that sees the count plays the lanes' values after it.
    countOutsideSend(out);
}

int OutputLink::queuedForTrack() const
{
    const juce::ScopedLock lock(trackLock);
    return static_cast<int>(trackQueue.size());
}

void OutputLink::countOutsideSend(const tvq::Out& out) noexcept
{
    const int control = tvq::controlOf(out, settings.channel());
    if (control >= 0) outsideSends[static_cast<size_t>(control)].fetch_add(1);
}

void OutputLink::readOutsideSends(tvq::Snapshot& s) const noexcept
{
    for (size_t i = 0; i < outsideSends.size(); ++i)
        s.outsideSends[i] = outsideSends[i].load();
}

void OutputLink::forgetUnitValues() noexcept
{
    for (auto& sends : outsideSends)
        sends.fetch_add(1);
}

juce::String OutputLink::savedOutput() const
{
    const juce::ScopedLock chosen(choiceLock);
    switch (route())
    {
    case tvq::OutputRoute::hostTrack:
        return kSavedTrack;
    case tvq::OutputRoute::device:
        return device;
    case tvq::OutputRoute::none:
        break;
    }
    return {};
}

void OutputLink::save(juce::XmlElement& root) const
{
    const juce::ScopedLock chosen(choiceLock);
    root.setAttribute("outPort", savedOutput());
    root.setAttribute("inPort", input);
}

void OutputLink::load(const juce::XmlElement& root)
{
    const juce::ScopedLock chosen(choiceLock);
    const auto savedOut = root.getStringAttribute("outPort");
    const auto savedIn = root.getStringAttribute("inPort");
    // An empty output in a state never unchooses the one in use.
    if (savedOut.isNotEmpty() &&
        (savedOut != savedOutput() || (!midiOut.outOpen.load() && savedOut != kSavedTrack)))
    {
        if (savedOut == kSavedTrack)
            chooseHostTrack();
        else
            chooseDevice(savedOut);
    }
    if (savedIn != input || (savedIn.isNotEmpty() && !midiOut.inOpen.load())) chooseInput(savedIn);
}

void OutputLink::restoreRemembered()
{
    const juce::ScopedLock chosen(choiceLock);
    const auto out = settings.rememberedOutput();
    if (out == kSavedTrack)
        chooseHostTrack();
    else
        chooseDevice(out);
    chooseInput(settings.rememberedInput());
}

bool OutputLink::beginBlock(juce::MidiBuffer& midi) noexcept
{
    const bool intoTrack = route() == tvq::OutputRoute::hostTrack;

    // Notes started on the host track end there, also once the output has moved elsewhere.
    if (!intoTrack && trackNotes.any())
        trackNotes.release([&midi](const tvq::Out& off) { midi.addEvent(off.data, off.size, 0); });

    if (intoTrack && trackLock.tryEnter())
    {
        for (const auto& out : trackQueue)
        {
            midi.addEvent(out.data, out.size, 0);
            trackNotes.sent(out.data, out.size);
        }
        trackQueue.clear();
        trackLock.exit();
    }
    return intoTrack;
}

void OutputLink::toTrack(const tvq::Out& out, int sample, juce::MidiBuffer& midi) noexcept
{
    midi.addEvent(out.data, out.size, sample);
    trackNotes.sent(out.data, out.size);
}
