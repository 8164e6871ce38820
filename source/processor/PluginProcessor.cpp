#include "processor/PluginProcessor.h"

#include "output/Senders.h"
#include "patterns/FactoryPatterns.h"
#include "transport/HostPosition.h"

namespace
{
constexpr double kConstructionBaseSendDelayMs = 1500.0;
constexpr double kBaseSentNoticeMs = 4000.0;
} // namespace

TalvaneSeqProcessor::TalvaneSeqProcessor(ProcessorSetup setup)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , devices(setup.devices != nullptr ? std::move(setup.devices) : makeSystemMidiDevices())
    , msClock(setup.clock)
    , instanceSettings(setup.settingsFile)
    , outputLink(*devices, setup.clock, setup.runSender, instanceSettings)
    , params(*this)
    , noticeBoard(setup.clock)
    , keeper(setup.clock, outputLink, instanceSettings, noticeBoard, *params.autosend(),
             [this] { sendBase(); })
    , bank(params, keeper, played, switcher, stateLock)
    , files(bank, params, instanceSettings)
    , undoHistory(*this, params, bank, standaloneTransport, stateLock, setup.clock)
{
    standaloneTransport.setActive(setup.standalone || wrapperType == wrapperType_Standalone);
    registerWatches();
    outputLink.restoreRemembered();

    if (params.autosend()->get()) keeper.scheduleBaseSend(kConstructionBaseSendDelayMs);
    startTimer(10);
}

TalvaneSeqProcessor::~TalvaneSeqProcessor()
{
    // No tick may run while the members go.
    stopTimer();
}

void TalvaneSeqProcessor::registerWatches()
{
    for (int i = 0; i < tvq::kControls; ++i)
        keeper.watch(params.base(i), baseChangeSender(outputLink, instanceSettings, played, i));
    const auto& trig = params.trigger();
    keeper.watch(trig.audio, audioTrigChangeSender(outputLink, instanceSettings));
    for (int l = 0; l < tvq::kLanes; ++l)
    {
        auto* first = params.lane(l).first;
        auto* last = params.lane(l).last;
        keeper.watch(params.lane(l).len, [first, last](int previous, int current)
                     { Parameters::lengthChanged(first, last, previous, current); });
    }
    auto* trigLast = trig.last;
    keeper.watch(trig.len, [trigLast](int previous, int current)
                 { Parameters::lengthChanged(nullptr, trigLast, previous, current); });
}

void TalvaneSeqProcessor::timerCallback()
{
    const juce::ScopedLock held(stateLock);
    {
        // A length changed by the user moves the row's end here: part of the user's step.
        const History::ScopedFollowUp followUp(undoHistory);
        keeper.tick();
    }
    bank.follow();
    bank.announceHostWrites();
}

int TalvaneSeqProcessor::getNumPrograms()
{
    return factory::count();
}

const juce::String TalvaneSeqProcessor::getProgramName(int index)
{
    return factory::name(index);
}

void TalvaneSeqProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= factory::count()) return;
    program.store(index);
    // Chosen on the message thread (the host's menu), it is the user's edit. From another thread
    // (a host's own thread: on Linux every host call comes from one) it is set as a state is,
    // without gestures, and the host hears of the values on the message thread. Either way it
    // is there when the call returns: the audio thread plays it from its next block. Set from
    // another thread it replaces the pattern as a loaded state does, so the edits made before it
    // are not undone into it: undo writes back only what an edit changed, which on top of another
    // pattern would mix the two.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        mm != nullptr && mm->isThisTheMessageThread())
    {
        const History::ScopedAction action(undoHistory);
        bank.replaceCurrent(factory::pattern(index, params));
    }
    else
    {
        const juce::ScopedLock held(stateLock);
        undoHistory.clear();
        bank.replaceCurrentAsHost(factory::pattern(index, params));
    }
}

void TalvaneSeqProcessor::prepareToPlay(double rate, int)
{
    sampleRate = rate;
    // The Standalone's own transport plays on across a new audio device or rate, and so does the
    // engine under it: a fresh one would play the step under way again as if starting there.
    const bool playsOn = standaloneTransport.inUse() && standaloneTransport.rolling();
    standaloneTransport.restartDevice();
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
    const bool own = standaloneTransport.active() && !musical && n > 0;
    // Read once, when the block first needs it: the own transport times the clock's pulses by it.
    double now = own ? msClock() : -1.0;
    // The own transport reads the incoming clock before the input is dropped.
    const auto source =
        own ? standaloneTransport.beginBlock(midi, n, now, sampleRate) : ClockSource::internal;
    standaloneTransport.setInUse(own);
    // Program changes choose a pattern; the rest of the host's MIDI is not ours to pass on.
    switcher.beginBlock(midi);
    midi.clear();
    // No room for anything: the queue and the engine wait for a block with samples.
    if (n <= 0) return;
    const bool intoTrack = outputLink.beginBlock(midi);

    auto s = snapshot();
    switcher.blockRows(s);
    // Runs the engine over the block's samples from `start`, as one block of a host that
    // played this transport there, and routes what it makes.
    const auto playPart = [&](const HostTransport& transport, int start, int length)
    {
        s.barBeats = transport.barBeats;
        s.barStart = transport.barStart;
        // Bypassed, the sequencer is stopped: the stop procedure runs once as when the host stops,
        // while owed note-offs and queued messages still go out.
        const bool play = transport.playing && !bypassed;
        played.setPlaying(play);

        // The own transport's position is exact, its corrections to the clock included.
        engine.process(s, play, transport.ppq, transport.bpm, length, sampleRate,
                       own ? tvq::Position::exact : tvq::Position::mayBeRounded, switcher.switchTarget(s));
        // From the line on, the rest of the block plays the pattern switched to.
        if (switcher.afterPart(engine.switched, engine.barLinesCrossed, play)) switcher.rows(s);
        if (engine.count <= 0) return;
        if (intoTrack)
        {
            for (int i = 0; i < engine.count; ++i)
            {
                const auto& out = engine.out[static_cast<size_t>(i)];
                outputLink.toTrack(
                    out, juce::jlimit(0, juce::jmax(0, n - 1), start + static_cast<int>(out.time)), midi);
            }
            return;
        }
        if (now < 0.0) now = msClock();
        // The rate the engine timed the block with: it keeps the last one it believed when
        // given a rate no interface runs at, which would put these due times years ahead.
        const double msPerSample = 1000.0 / engine.sampleRate;
        const double blockDue =
            juce::jmax(now, now + n * msPerSample + static_cast<double>(instanceSettings.offsetMs()));
        for (int i = 0; i < engine.count; ++i)
        {
            const auto& out = engine.out[static_cast<size_t>(i)];
            outputLink.toDevice(out, juce::jmax(now, blockDue + (start + out.time) * msPerSample));
        }
    };

    if (own)
    {
        OwnTransport::Part part;
        while (standaloneTransport.nextPart(part))
            playPart(part.transport, part.start, part.length);
        standaloneTransport.endBlock(source);
    }
    else
    {
        playPart(wrapperType == wrapperType_LV2 ? lv2Transport.next(position, sampleRate, n)
                                                : readHostTransport(position, sampleRate, false),
                 0, n);
    }

    played.publishSteps(engine.stepNow, engine.heldControls());
}

void TalvaneSeqProcessor::sendBase()
{
    const auto s = snapshot();
    // A unit fresh from power-up listens on 16; any other channel needs the move first.
    if (tvq::channelNibble(s.channel) != 15) outputLink.send(tvq::channelMove(), 0.0);
    for (const auto& e : baseEvents(s, played))
        outputLink.send(e, 0.0);
    noticeBoard.post("BASE VALUES SENT TO THE TALVANE", kBaseSentNoticeMs);
}

tvq::Snapshot TalvaneSeqProcessor::snapshot() const noexcept
{
    tvq::Snapshot s;
    params.read(s);
    s.channel = instanceSettings.channel();
    s.c4 = instanceSettings.c4();
    s.returnToBase = instanceSettings.returnToBase();
    s.lfo = instanceSettings.lfoRestart();
    outputLink.readOutsideSends(s);
    return s;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TalvaneSeqProcessor();
}
