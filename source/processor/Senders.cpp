// Sending from the message thread: every message (base values, mode notes, the settings page's test
// trigger) takes the route the audio thread takes, through a path that is safe off the audio thread.

#include "processor/Senders.h"

namespace
{
constexpr double kBaseSentNoticeMs = 4000.0;

void appendModeNotes(std::vector<tvq::Out>& events, int mode, int c4, int channel)
{
    int adsr = 0;
    int ar = 0;
    tvq::audioTrigNotes(mode, adsr, ar);
    events.push_back(tvq::noteOn(c4 + adsr, channel));
    events.push_back(tvq::noteOff(c4 + adsr, channel));
    events.push_back(tvq::noteOn(c4 + ar, channel));
    events.push_back(tvq::noteOff(c4 + ar, channel));
}
} // namespace

void TalvaneSeqProcessor::countOutsideSend(const tvq::Out& out) noexcept
{
    const int control = tvq::controlOf(out, channel.load());
    if (control >= 0) outsideSends[static_cast<size_t>(control)].fetch_add(1);
}

void TalvaneSeqProcessor::send(const tvq::Out& out, double time)
{
    if (toTrack.load())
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

void TalvaneSeqProcessor::sendBase()
{
    const auto s = snapshot();

    // A unit fresh from power-up listens on 16; any other channel needs the move first.
    if (tvq::channelNibble(s.channel) != 15) send(tvq::channelMove(), 0.0);

    std::vector<tvq::Out> events;
    events.reserve(tvq::kControls + 4);
    for (int i = 0; i < tvq::kControls; ++i)
        if (!laneHolds(i)) events.push_back(tvq::controlValue(i, s.base[static_cast<size_t>(i)], s.channel));
    appendModeNotes(events, s.trig.audio, s.c4, s.channel);

    for (const auto& e : events)
        send(e, 0.0);

    notice = "BASE VALUES SENT TO THE TALVANE";
    noticeUntil = msClock() + kBaseSentNoticeMs;
}

bool TalvaneSeqProcessor::laneHolds(int control) const noexcept
{
    return control >= 0 && control < tvq::kControls && (heldControls.load() >> control & 1u) != 0;
}

std::function<void(int, int)> baseChangeSender(TalvaneSeqProcessor& proc, int control)
{
    return [&proc, control](int, int current)
    {
        if (!proc.laneHolds(control))
            proc.send(tvq::controlValue(control, current, proc.channel.load()), 0.0);
    };
}

std::function<void(int, int)> audioTrigChangeSender(TalvaneSeqProcessor& proc)
{
    return [&proc](int, int current)
    {
        std::vector<tvq::Out> events;
        appendModeNotes(events, current, proc.c4.load(), proc.channel.load());
        for (const auto& e : events)
            proc.send(e, 0.0);
    };
}
