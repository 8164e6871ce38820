// Sending from the message thread: every message (base values, mode notes, the settings page's test
// trigger) takes the route the audio thread takes, through a path that is safe off the audio thread.

#include "output/Senders.h"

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

std::vector<tvq::Out> baseEvents(const tvq::Snapshot& s, const PlayState& played)
{
    std::vector<tvq::Out> events;
    events.reserve(tvq::kControls + 4);
    for (int i = 0; i < tvq::kControls; ++i)
        if (!played.laneHolds(i))
            events.push_back(tvq::controlValue(i, s.base[static_cast<size_t>(i)], s.channel));
    appendModeNotes(events, s.trig.audio, s.c4, s.channel);
    return events;
}

std::function<void(int, int)> baseChangeSender(OutputLink& output, const InstanceSettings& settings,
                                               const PlayState& played, int control)
{
    return [&output, &settings, &played, control](int, int current)
    {
        if (!played.laneHolds(control))
            output.send(tvq::controlValue(control, current, settings.channel()), 0.0);
    };
}

std::function<void(int, int)> audioTrigChangeSender(OutputLink& output, const InstanceSettings& settings)
{
    return [&output, &settings](int, int current)
    {
        std::vector<tvq::Out> events;
        appendModeNotes(events, tvq::fromChoice<tvq::AudioTrigger>(current), settings.c4(),
                        settings.channel());
        for (const auto& e : events)
            output.send(e, 0.0);
    };
}
