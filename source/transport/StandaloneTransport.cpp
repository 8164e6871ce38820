/*
 * Turns the user's stored settings into one request per block for the OwnTransport and, once the
 * block's parts have run, publishes the tempo played. A block goes through beginBlock, then
 * nextPart until it returns false, then endBlock with the source that beginBlock returned. The
 * same settings are written to and read from the project's XML.
 */
#include "transport/StandaloneTransport.h"

bool StandaloneTransport::signatureAllowed(int num, int den) noexcept
{
    return num >= 1 && num <= 32 && (den == 2 || den == 4 || den == 8 || den == 16);
}

bool StandaloneTransport::setSignature(int newNumerator, int newDenominator) noexcept
{
    if (!signatureAllowed(newNumerator, newDenominator)) return false;
    numeratorSet.store(newNumerator);
    denominatorSet.store(newDenominator);
    return true;
}

void StandaloneTransport::save(juce::XmlElement& root) const
{
    // States from hosts stay as they always were.
    if (!active() && !loadedWithState) return;
    root.setAttribute("tempo", bpm());
    root.setAttribute("signature", juce::String(numerator()) + "/" + juce::String(denominator()));
    root.setAttribute("clockSource", static_cast<int>(clockSource()));
}

void StandaloneTransport::load(const juce::XmlElement& root)
{
    // Older states lack these: they load with the defaults, as a new instance has them.
    loadedWithState =
        root.hasAttribute("tempo") || root.hasAttribute("signature") || root.hasAttribute("clockSource");
    setBpm(OwnTransport::clampBpm(root.getDoubleAttribute("tempo", 120.0)));
    const auto text = root.getStringAttribute("signature", "4/4");
    const int num = text.upToFirstOccurrenceOf("/", false, false).getIntValue();
    // A text without a slash gives 0 here, which setSignature refuses, so it loads as 4/4.
    const int den = text.fromFirstOccurrenceOf("/", false, false).getIntValue();
    if (!setSignature(num, den)) setSignature(4, 4);
    setClockSource(root.getIntAttribute("clockSource") == static_cast<int>(ClockSource::midiIn)
                       ? ClockSource::midiIn
                       : ClockSource::internal);
}

ClockSource StandaloneTransport::beginBlock(const juce::MidiBuffer& incoming, int numSamples, double nowMs,
                                            double sampleRate) noexcept
{
    OwnTransport::Request request;
    request.play = play.load();
    request.bpm = bpmSet.load();
    request.numerator = numeratorSet.load();
    request.denominator = denominatorSet.load();
    request.source = source.load();
    request.nowMs = nowMs;
    // Messages must be queued before begin(), which limits their offsets to this block.
    if (request.source == ClockSource::midiIn)
        for (const auto meta : incoming)
            transport.midi(meta.data, meta.numBytes, meta.samplePosition);

    transport.begin(request, numSamples, sampleRate);
    // Handed back for endBlock, since the user may switch the source while the block runs.
    return request.source;
}

void StandaloneTransport::endBlock(ClockSource played) noexcept
{
    // On the internal clock this is 0, so the tempo published below is the user's, clamped.
    const double clock = played == ClockSource::midiIn ? transport.clockBpm() : 0.0;
    clockHeard.store(clock);
    bpmPlayed.store(clock > 0.0 ? clock : OwnTransport::clampBpm(bpmSet.load()));
}
