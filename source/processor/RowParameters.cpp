/*
 * Gathers a row's parameters into ordered lists, with isTrigger choosing which ones, and reads its
 * choices as engine kinds, with a default where the row lacks the parameter.
 */
#include "processor/RowParameters.h"

std::vector<juce::RangedAudioParameter*> RowParameters::patternParameters() const
{
    auto params = playParameters();
    const auto groove = grooveParameters();
    params.insert(params.end(), groove.begin(), groove.end());
    return params;
}

std::vector<juce::RangedAudioParameter*> RowParameters::grooveParameters() const
{
    std::vector<juce::RangedAudioParameter*> params{chance, condition, swing};
    // A lane's padGroove entries are null, so adding them would put null pointers in the list.
    if (isTrigger) params.insert(params.end(), padGroove.begin(), padGroove.end());
    return params;
}

std::vector<juce::RangedAudioParameter*> RowParameters::playParameters() const
{
    std::vector<juce::RangedAudioParameter*> params;
    if (isTrigger)
    {
        // Values are matched to parameters by position, so inserting or moving an entry shifts all
        // that follow. The on switch and audio are left out.
        params = {fires, len, last, rate, hits, rot};
        params.insert(params.end(), pad.begin(), pad.end());
    }
    else
    {
        params = {dir, off, len, first, last, rate, glide, hits, rot};
        params.insert(params.end(), step.begin(), step.end());
    }
    return params;
}

tvq::Direction RowParameters::direction() const noexcept
{
    // A trigger row has no dir and reads as forward.
    return dir != nullptr ? tvq::fromChoice<tvq::Direction>(dir->getIndex()) : tvq::Direction::forward;
}

tvq::Fires RowParameters::firedEnvelopes() const noexcept
{
    return fires != nullptr ? tvq::fromChoice<tvq::Fires>(fires->getIndex()) : tvq::Fires::adsr;
}

tvq::AudioTrigger RowParameters::audioTrigger() const noexcept
{
    return audio != nullptr ? tvq::fromChoice<tvq::AudioTrigger>(audio->getIndex()) : tvq::AudioTrigger::free;
}

int RowParameters::lengthSteps() const noexcept
{
    // Both kinds of row have a len, so it must be set before this call.
    return tvq::lengthSteps(len->getIndex());
}
