#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/HostPosition.h"

const juce::String TalvaneSeqProcessor::trackPort{"<track>"};

TalvaneSeqProcessor::TalvaneSeqProcessor(ProcessorSetup setup)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , devices(setup.devices != nullptr ? std::move(setup.devices) : makeSystemMidiDevices())
    , msClock(setup.clock)
    , midiOut(*devices, setup.clock, setup.runSender)
{
    standalone.store(setup.standalone || wrapperType == wrapperType_Standalone);
    createParameters();
    registerWatches();
    trackQueue.reserve(kTrackQueueLimit);

    const auto options = settingsOptions();
    const auto settingsFile =
        setup.settingsFile == juce::File() ? options.getDefaultFile() : setup.settingsFile;
    settings = std::make_unique<juce::PropertiesFile>(settingsFile, options);

    channel.store(settings->getIntValue("channel", 16));
    c4.store(settings->getIntValue("c4", 72));
    setOutputPort(settings->getValue("outPort", {}));
    setInputPort(settings->getValue("inPort", {}));

    if (autosend->get()) sendBaseAt = msClock() + 1500.0;
    startTimer(10);
}

TalvaneSeqProcessor::~TalvaneSeqProcessor()
{
    // No tick may run while the members go.
    stopTimer();
}

juce::AudioProcessorEditor* TalvaneSeqProcessor::createEditor()
{
    return new TalvaneSeqEditor(*this);
}

void TalvaneSeqProcessor::prepareToPlay(double rate, int)
{
    sampleRate = rate;
    // The Standalone's own transport plays on across a new audio device or rate, and so does the
    // engine under it: a fresh one would play the step under way again as if starting there.
    const bool playsOn = ownTransportInUse.load() && ownTransport.rolling();
    ownTransport.restartDevice();
    lv2Transport.reset();
    if (playsOn) return;
    // A fresh engine forgets everything, but the note-offs the old one still owed go out
    // at the new one's first block: a dropped note-off would leave the unit's gate open.
    auto fresh = std::make_unique<tvq::Engine>();
    fresh->takeNoteOffs(engine);
    engine = *fresh;
}

void TalvaneSeqProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    runBlock(audio, midi, false);
}

void TalvaneSeqProcessor::processBlockBypassed(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    runBlock(audio, midi, true);
}

void TalvaneSeqProcessor::runBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    audio.clear();
    const int n = audio.getNumSamples();
    auto* head = getPlayHead();
    const auto position =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>{};
    // The Standalone's player hands over a play head that knows only the sample count: no
    // musical position, so the Standalone plays on its own transport. One that gives a tempo
    // and a position (a device's transport) is followed as a host's would be.
    const bool musical =
        position.hasValue() && (position->getPpqPosition().hasValue() || position->getBpm().hasValue());
    const bool own = standalone.load() && !musical && n > 0;
    // Read once, when the block first needs it: the own transport times the clock's pulses by it.
    double now = own ? msClock() : -1.0;
    // The own transport reads the incoming clock before the input is dropped.
    const auto source = own ? beginOwnBlock(midi, n, now) : ClockSource::internal;
    ownTransportInUse.store(own);
    midi.clear();
    // No room for anything: the queue and the engine wait for a block with samples.
    if (n <= 0) return;
    const bool intoTrack = toTrack.load();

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

    auto s = snapshot();
    // Runs the engine over the block's samples from `start`, as one block of a host that
    // played this transport there, and routes what it makes.
    const auto playPart = [&](const HostTransport& transport, int start, int length)
    {
        s.barBeats = transport.barBeats;
        s.barStart = transport.barStart;
        // Bypassed, the sequencer is stopped: the stop procedure runs once as when the host stops,
        // while owed note-offs and queued messages still go out.
        const bool play = transport.playing && !bypassed;
        playing.store(play);

        // The own transport's position is exact, its corrections to the clock included.
        engine.process(s, play, transport.ppq, transport.bpm, length, sampleRate,
                       own ? tvq::Position::exact : tvq::Position::mayBeRounded);
        if (engine.count <= 0) return;
        if (intoTrack)
        {
            for (int i = 0; i < engine.count; ++i)
            {
                const auto& out = engine.out[static_cast<size_t>(i)];
                midi.addEvent(out.data, out.size,
                              juce::jlimit(0, juce::jmax(0, n - 1), start + static_cast<int>(out.time)));
                trackNotes.sent(out.data, out.size);
            }
            return;
        }
        if (now < 0.0) now = msClock();
        // The rate the engine timed the block with: it keeps the last one it believed when
        // given a rate no interface runs at, which would put these due times years ahead.
        const double msPerSample = 1000.0 / engine.sampleRate;
        const double blockDue = juce::jmax(now, now + n * msPerSample + static_cast<double>(offset.load()));
        for (int i = 0; i < engine.count; ++i)
        {
            const auto& out = engine.out[static_cast<size_t>(i)];
            midiOut.post({out, juce::jmax(now, blockDue + (start + out.time) * msPerSample)});
        }
    };

    if (own)
    {
        OwnTransport::Part part;
        while (ownTransport.nextPart(part))
            playPart(part.transport, part.start, part.length);
        const double clock = source == ClockSource::midiIn ? ownTransport.clockBpm() : 0.0;
        clockBpm.store(clock);
        ownBpmNow.store(clock > 0.0 ? clock : OwnTransport::clampBpm(ownBpm.load()));
    }
    else
    {
        playPart(wrapperType == wrapperType_LV2 ? lv2Transport.next(position, sampleRate, n)
                                                : readHostTransport(position, sampleRate, false),
                 0, n);
    }

    for (size_t i = 0; i < playingStep.size(); ++i)
        playingStep[i].store(engine.stepNow[i]);
    heldControls.store(engine.heldControls());
}

ClockSource TalvaneSeqProcessor::beginOwnBlock(const juce::MidiBuffer& incoming, int numSamples,
                                               double nowMs) noexcept
{
    OwnTransport::Request request;
    request.play = ownPlay.load();
    request.bpm = ownBpm.load();
    request.numerator = ownNumerator.load();
    request.denominator = ownDenominator.load();
    request.source = clockSource.load();
    request.nowMs = nowMs;
    if (request.source == ClockSource::midiIn)
        for (const auto meta : incoming)
            ownTransport.midi(meta.data, meta.numBytes, meta.samplePosition);

    ownTransport.begin(request, numSamples, sampleRate);
    return request.source;
}

tvq::Snapshot TalvaneSeqProcessor::snapshot() const noexcept
{
    tvq::Snapshot s;
    for (size_t l = 0; l < lanes.size(); ++l)
    {
        const auto& refs = lanes[l];
        auto& lane = s.lanes[l];
        lane.on = refs.on->get();
        lane.target = refs.target->getIndex();
        lane.dir = refs.dir->getIndex();
        lane.offBase = refs.off->getIndex() == 1;
        for (size_t k = 0; k < lane.steps.size(); ++k)
            lane.steps[k] = refs.step[k]->get();
        lane.length = tvq::lengthSteps(refs.len->getIndex());
        lane.first = refs.first->get();
        lane.last = refs.last->get();
        lane.rate = refs.rate->getIndex();
        lane.glide = refs.glide->get();
        lane.hits = refs.hits->get();
        lane.rot = refs.rot->get();
    }

    s.trig.on = trig.on->get();
    s.trig.fires = trig.fires->getIndex();
    s.trig.audio = trig.audio->getIndex();
    for (size_t k = 0; k < s.trig.pads.size(); ++k)
        s.trig.pads[k] = trig.pad[k]->getIndex();
    s.trig.length = tvq::lengthSteps(trig.len->getIndex());
    s.trig.last = trig.last->get();
    s.trig.rate = trig.rate->getIndex();
    s.trig.hits = trig.hits->get();
    s.trig.rot = trig.rot->get();

    for (size_t i = 0; i < base.size(); ++i)
        s.base[i] = base[i]->get();
    s.channel = channel.load();
    s.c4 = c4.load();
    s.returnToBase = returnToBase.load();
    s.lfo = lfo.load();
    for (size_t i = 0; i < outsideSends.size(); ++i)
        s.outsideSends[i] = outsideSends[i].load();
    return s;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TalvaneSeqProcessor();
}
