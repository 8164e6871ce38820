#pragma once

#include "transport/OwnTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

/** What runs the Standalone's blocks. */
enum class BlockClock
{
    audioDevice = 0, // an audio device's callback, as in a host
    ownClock = 1     // no audio device: the Standalone's own clock, at real-time pace
};

/** The Standalone's own transport: what the user set on the face (play, tempo, signature, clock
    source), what it played at, and the transport the audio thread runs when no host gives a play
    head. Tempo, signature and source are saved with the project when they are in use. */
class StandaloneTransport
{
public:
    /** Whether this instance plays on its own transport when no host gives a position. */
    bool active() const noexcept { return standalone.load(); }
    /** Set at construction; tests may set it before the editor opens. */
    void setActive(bool isStandalone) noexcept { standalone.store(isStandalone); }

    bool playRequested() const noexcept { return play.load(); }
    void setPlay(bool shouldPlay) noexcept { play.store(shouldPlay); }

    double bpm() const noexcept { return bpmSet.load(); }
    void setBpm(double newBpm) noexcept { bpmSet.store(newBpm); }

    int numerator() const noexcept { return numeratorSet.load(); }
    int denominator() const noexcept { return denominatorSet.load(); }
    /** Takes an allowed signature; false (and nothing changed) for any other. */
    bool setSignature(int newNumerator, int newDenominator) noexcept;
    /** 1 to 32 beats of a half, quarter, eighth or sixteenth. */
    static bool signatureAllowed(int numerator, int denominator) noexcept;

    ClockSource clockSource() const noexcept { return source.load(); }
    void setClockSource(ClockSource newSource) noexcept { source.store(newSource); }

    /** What runs the blocks; the Standalone's app says, for the status line. */
    BlockClock blockClock() const noexcept { return blocks.load(); }
    void setBlockClock(BlockClock runsBlocks) noexcept { blocks.store(runsBlocks); }

    /** Whether the last block ran on this transport (no play head in the Standalone). */
    bool inUse() const noexcept { return used.load(); }
    /** The tempo the last block ran at on it (the clock's when following one). */
    double bpmNow() const noexcept { return bpmPlayed.load(); }
    /** The tempo of the MIDI clock followed (the last one heard once it went quiet); 0 before any. */
    double clockBpm() const noexcept { return clockHeard.load(); }

    void save(juce::XmlElement& root) const;
    void load(const juce::XmlElement& root);

    // Audio thread.
    /** Reads the incoming clock (before the host's input is dropped) and starts a block. */
    ClockSource beginBlock(const juce::MidiBuffer& incoming, int numSamples, double nowMs,
                           double sampleRate) noexcept;
    bool nextPart(OwnTransport::Part& part) noexcept { return transport.nextPart(part); }
    /** After the block's parts: publishes the tempo played. */
    void endBlock(ClockSource played) noexcept;
    void setInUse(bool ranOnIt) noexcept { used.store(ranOnIt); }
    /** Publishes the tempo played and the MIDI clock's (0 for none). */
    void setPlayedTempo(double bpmNowPlayed, double clockBpmHeard) noexcept
    {
        bpmPlayed.store(bpmNowPlayed);
        clockHeard.store(clockBpmHeard);
    }
    bool rolling() const noexcept { return transport.rolling(); }
    void restartDevice() noexcept { transport.restartDevice(); }

private:
    std::atomic<bool> standalone{false};
    std::atomic<bool> play{false};
    std::atomic<double> bpmSet{120.0};
    std::atomic<int> numeratorSet{4};
    std::atomic<int> denominatorSet{4};
    std::atomic<ClockSource> source{ClockSource::internal};
    std::atomic<BlockClock> blocks{BlockClock::audioDevice};
    bool loadedWithState = false; // a loaded state carried them: saved again even in a host
    std::atomic<bool> used{false};
    std::atomic<double> bpmPlayed{120.0};
    std::atomic<double> clockHeard{0.0};
    OwnTransport transport; // audio thread
};
