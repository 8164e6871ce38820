/*
 * Runs a processor block by block against a made-up transport, collects the MIDI it leaves behind,
 * and turns the result into a MIDI file or readable lines. The rendering half stamps each event
 * with an absolute sample position; the writing half converts those samples back to beats, so both
 * must be given the same RenderSettings. A beat is a quarter note throughout, whatever the time
 * signature: a 6/8 bar is 3 beats long.
 */
#include "Timeline.h"

#include "engine/Controls.h"
#include "engine/Out.h"

namespace
{
// Hands out whatever `info` holds, so renderOffline must fill it before each processBlock call.
class SteadyPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

constexpr int kTicksPerQuarter = 960;

// `offset` is counted from the unit's c4, so the names follow a unit whose c4 is moved; offsets
// without a name keep their number.
juce::String noteMeaning(int offset)
{
    switch (offset)
    {
    case tvq::notes::kAdsrFree:
        return "c4 (adsr audio trigger free, lfo restart)";
    case tvq::notes::kAdsrBlocked:
        return "c#4 (adsr audio trigger blocked, lfo restart)";
    case tvq::notes::kArFree:
        return "d4 (ar audio trigger free)";
    case tvq::notes::kArBlocked:
        return "d#4 (ar audio trigger blocked)";
    case tvq::notes::kAdsrFast:
        return "trigger adsr fast";
    case tvq::notes::kAdsrOn:
        return "trigger adsr on";
    case tvq::notes::kAdsrCut:
        return "trigger adsr cut";
    case tvq::notes::kBothOn:
        return "trigger both on";
    case tvq::notes::kArFast:
        return "trigger ar fast";
    case tvq::notes::kArOn:
        return "trigger ar on";
    case tvq::notes::kArCut:
        return "trigger ar cut";
    default:
        return "note " + juce::String(offset) + " above c4";
    }
}

/** "lane 2", "lanes 1+3", or "base" when no playing lane has the control. */
juce::String lanesPlaying(const UnitView& unit, int control)
{
    juce::StringArray lanes;
    for (size_t l = 0; l < unit.laneOn.size(); ++l)
        if (unit.laneOn[l] && unit.laneTarget[l] == control) lanes.add(juce::String(l + 1));
    if (lanes.isEmpty()) return "base";
    return (lanes.size() == 1 ? "lane " : "lanes ") + lanes.joinIntoString("+");
}

// Pitch wheel and channel pressure have no controller number, so they hold the fixed indices 0 and
// 1; the table search starts at 2.
int controlOf(const juce::MidiMessage& m)
{
    if (m.isPitchWheel()) return 0;
    if (m.isChannelPressure()) return 1;
    for (int i = 2; i < tvq::kControls; ++i)
        if (tvq::control(i).number == m.getControllerNumber()) return i;
    return -1;
}
} // namespace

std::vector<RenderedEvent> renderOffline(juce::AudioProcessor& proc, const RenderSettings& settings)
{
    std::vector<RenderedEvent> events;
    SteadyPlayHead head;
    proc.setPlayHead(&head);
    proc.setRateAndBufferSizeDetails(settings.sampleRate, settings.blockSize);
    proc.prepareToPlay(settings.sampleRate, settings.blockSize);

    juce::AudioBuffer<float> audio(2, settings.blockSize);
    juce::MidiBuffer midi;
    const double samplesPerBeat = settings.sampleRate * 60.0 / settings.bpm;
    const double barBeats = settings.numerator * 4.0 / settings.denominator;
    // At 120 bpm and 48000 Hz a beat is 24000 samples, so two 4/4 bars make 192000.
    const auto total = static_cast<juce::int64>(std::ceil(settings.bars * barBeats * samplesPerBeat));

    auto runBlock = [&](juce::int64 start, bool playing)
    {
        head.info = {};
        head.info.setIsPlaying(playing);
        head.info.setBpm(settings.bpm);
        head.info.setTimeInSamples(start);
        head.info.setPpqPosition(static_cast<double>(start) / samplesPerBeat);
        head.info.setTimeSignature(
            juce::AudioPlayHead::TimeSignature{settings.numerator, settings.denominator});
        midi.clear();
        // The whole list is scanned for each block, so its order does not matter. Offsets are
        // relative to the block: sample 1000 with blocks of 512 falls in the second, at 488.
        for (const auto& [at, program] : settings.programChanges)
            if (at >= start && at < start + settings.blockSize)
                midi.addEvent(juce::MidiMessage::programChange(1, program), static_cast<int>(at - start));
        proc.processBlock(audio, midi);
        // processBlock uses one buffer for input and output, so what is read here is what the
        // processor left in it.
        for (const auto meta : midi)
            events.push_back({start + meta.samplePosition, meta.getMessage()});
    };

    // A live host hands over each block no later than its audio is due; so does a paced render.
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    // Due times count from the start of the render, not from the previous block, so sleep errors
    // do not add up; a late block runs at once.
    auto pace = [&](juce::int64 start)
    {
        if (!settings.realTime) return;
        const double dueMs = startMs + static_cast<double>(start) * 1000.0 / settings.sampleRate;
        const double waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();
        if (waitMs > 0.0) juce::Thread::sleep(static_cast<int>(waitMs));
    };

    juce::int64 position = 0;
    for (; position < total; position += settings.blockSize)
    {
        pace(position);
        runBlock(position, true);
    }
    // `position` is now the first block edge at or past `total`: with blocks of 700, 192000
    // samples end at 192500, where the stopped block starts.
    pace(position);
    runBlock(position, false);

    // `head` is local, so the processor must let go of it before it is destroyed.
    proc.setPlayHead(nullptr);
    return events;
}

juce::MidiFile toMidiFile(const std::vector<RenderedEvent>& events, const RenderSettings& settings)
{
    const double samplesPerBeat = settings.sampleRate * 60.0 / settings.bpm;
    juce::MidiMessageSequence track;
    // Tempo is stored as microseconds per quarter note: 120 bpm gives 500000.
    track.addEvent(juce::MidiMessage::tempoMetaEvent(juce::roundToInt(60000000.0 / settings.bpm)));
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(settings.numerator, settings.denominator));
    for (const auto& e : events)
    {
        auto m = e.message;
        // Timestamps are in ticks: at 24000 samples per beat, sample 12000 becomes tick 480.
        m.setTimeStamp(std::round(static_cast<double>(e.sample) / samplesPerBeat * kTicksPerQuarter));
        track.addEvent(m);
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicksPerQuarter);
    file.addTrack(track);
    return file;
}

juce::String describe(const UnitView& unit, const juce::MidiMessage& m)
{
    const int c4 = unit.c4;
    if (m.isNoteOn()) return noteMeaning(m.getNoteNumber() - c4);
    if (m.isNoteOff()) return noteMeaning(m.getNoteNumber() - c4) + " (note off)";
    // Must come before controlOf, which would compare the program number with controller numbers.
    if (m.isProgramChange()) return "channel move";

    const int control = controlOf(m);
    if (control < 0) return "unknown message";
    // The 14-bit wheel is scaled to the 7-bit range of the other controls: 8224 reads as 64.25.
    double value = 0.0;
    if (m.isPitchWheel())
        value = m.getPitchWheelValue() / 128.0;
    else if (m.isChannelPressure())
        value = m.getChannelPressureValue();
    else
        value = m.getControllerValue();
    return lanesPlaying(unit, control) + " " + tvq::control(control).shortName + " = " +
           juce::String(value, value == std::floor(value) ? 0 : 2);
}

juce::String timelineLine(const UnitView& unit, const RenderedEvent& event, const RenderSettings& settings)
{
    const double samplesPerBeat = settings.sampleRate * 60.0 / settings.bpm;
    const double beats = static_cast<double>(event.sample) / samplesPerBeat;
    const double barBeats = settings.numerator * 4.0 / settings.denominator;
    // The small addition keeps an event on a bar line from slipping into the bar before through
    // rounding. Sample 108000 at 24000 per beat is beat 4.5, so in 4/4 it prints as 2:1.500.
    const int bar = static_cast<int>(std::floor(beats / barBeats + 1.0e-9));
    const double beatInBar = beats - bar * barBeats;
    const double ms = static_cast<double>(event.sample) * 1000.0 / settings.sampleRate;

    juce::String bytes =
        juce::String::toHexString(event.message.getRawData(), event.message.getRawDataSize());
    return (juce::String(bar + 1).paddedLeft(' ', 3) + ":" + juce::String(beatInBar + 1.0, 3))
               .paddedRight(' ', 10) +
           juce::String(ms, 2).paddedLeft(' ', 9) + " ms  " + bytes.toUpperCase().paddedRight(' ', 9) + "  " +
           describe(unit, event.message);
}
