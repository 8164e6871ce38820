// Sending from the message thread: every message (base values, mode notes, the settings page's test
// trigger) takes the route the audio thread takes, through a path that is safe off the audio thread.

#include "processor/Senders.h"

namespace
{
constexpr double kBaseSentNoticeMs = 4000.0;

void appendModeNotes(std::vector<tvq::Out>& events, tvq::AudioTrigger mode, int c4, int channel)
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

void TalvaneSeqProcessor::sendBase()
{
    const auto s = snapshot();

    // A unit fresh from power-up listens on 16; any other channel needs the move first.
    if (tvq::channelNibble(s.channel) != 15) outputLink.send(tvq::channelMove(), 0.0);

    std::vector<tvq::Out> events;
    events.reserve(tvq::kControls + 4);
    for (int i = 0; i < tvq::kControls; ++i)
        if (!played.laneHolds(i))
            events.push_back(tvq::controlValue(i, s.base[static_cast<size_t>(i)], s.channel));
    appendModeNotes(events, s.trig.audio, s.c4, s.channel);

    for (const auto& e : events)
        outputLink.send(e, 0.0);

    noticeBoard.post("BASE VALUES SENT TO THE TALVANE", kBaseSentNoticeMs);
}

std::function<void(int, int)> baseChangeSender(TalvaneSeqProcessor& proc, int control)
{
    return [&proc, control](int, int current)
    {
        if (!proc.playState().laneHolds(control))
            proc.output().send(tvq::controlValue(control, current, proc.settings().channel()), 0.0);
    };
}

std::function<void(int, int)> audioTrigChangeSender(TalvaneSeqProcessor& proc)
{
    return [&proc](int, int current)
    {
        std::vector<tvq::Out> events;
        appendModeNotes(events, tvq::fromChoice<tvq::AudioTrigger>(current), proc.settings().c4(),
                        proc.settings().channel());
        for (const auto& e : events)
            proc.output().send(e, 0.0);
    };
}
