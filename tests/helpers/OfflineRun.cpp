/*
 * Drives a processor block by block without an audio device: the constructor attaches the play
 * head and prepares the processor, play() moves the head before each block(), and the resulting
 * MIDI comes back stamped with a sample position that keeps counting across calls.
 */
#include "helpers/OfflineRun.h"

OfflineRun::OfflineRun(TalvaneSeqProcessor& processor, double sampleRate, int maxBlock)
    : proc(processor)
    , audio(2, maxBlock)
    , rate(sampleRate)
{
    midi.ensureSize(64 * 1024); // hosts hand over MIDI buffers with room already made
    proc.setPlayHead(&head);
    proc.output().chooseHostTrack();
    proc.setRateAndBufferSizeDetails(sampleRate, maxBlock);
    proc.prepareToPlay(sampleRate, maxBlock);
}

OfflineRun::~OfflineRun()
{
    proc.setPlayHead(nullptr);
}

std::vector<Heard> OfflineRun::block(int numSamples)
{
    // The last argument avoids reallocation, so blocks up to the constructor's maxBlock reuse the
    // same storage.
    audio.setSize(2, numSamples, false, false, true);
    proc.processBlock(audio, midi);
    std::vector<Heard> heard;
    for (const auto meta : midi)
        heard.push_back({position + meta.samplePosition, bytesOf(meta.getMessage())});
    position += numSamples;
    return heard;
}

std::vector<Heard> OfflineRun::play(juce::int64 totalSamples, int blockSize, double bpm, double fromPpq,
                                    int numerator, int denominator)
{
    std::vector<Heard> heard;
    const double samplesPerBeat = rate * 60.0 / bpm;
    for (juce::int64 done = 0; done < totalSamples; done += blockSize)
    {
        const int n = static_cast<int>(std::min<juce::int64>(blockSize, totalSamples - done));
        // Derived from the samples done, so rounding does not build up: at 48 kHz and 120 bpm, 512
        // samples in is fromPpq + 512 / 24000.
        head.play(bpm, fromPpq + static_cast<double>(done) / samplesPerBeat, numerator, denominator);
        for (auto& h : block(n))
            heard.push_back(std::move(h));
    }
    return heard;
}

std::vector<juce::uint8> bytesOf(const juce::MidiMessage& m)
{
    return {m.getRawData(), m.getRawData() + m.getRawDataSize()};
}
