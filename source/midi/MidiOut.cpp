#include "midi/MidiOut.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double kSpinMs = 0.8;       // the sender stops sleeping this close to a ring message
constexpr double kWakeEarlyMs = 0.4;  // and aims to wake this long before it
constexpr int kMaxSleepUs = 1000;     // slices of sleep while a ring message waits
constexpr int kIdleSleepUs = 500;     // slices of sleep for a queue entry due within a millisecond
constexpr double kBlockAheadMs = 1.0; // anything later than this is waited for on the wake signal

void sleepMicroseconds(int us)
{
    if (us >= 1) std::this_thread::sleep_for(std::chrono::microseconds(us));
}
} // namespace

double MidiOut::hiResMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

MidiOut::MidiOut(MidiDevices& deviceSet, Clock msClock, bool runSender)
    : devices(deviceSet)
    , clock(msClock != nullptr ? msClock : &MidiOut::hiResMs)
{
    if (!runSender) return;

    // A real-time thread keeps its timing on a loaded machine; where the system refuses one,
    // the highest ordinary priority is the best left.
    if (!sender.startRealtimeThread(juce::Thread::RealtimeOptions{}))
        sender.startThread(juce::Thread::Priority::highest);
}

MidiOut::~MidiOut()
{
    sender.signalThreadShouldExit();
    wake.signal();
    sender.stopThread(2000);
    closeInput();
    closeOutput();
}

juce::StringArray MidiOut::outputNames() const
{
    return devices.outputNames();
}

juce::StringArray MidiOut::inputNames() const
{
    return devices.inputNames();
}

void MidiOut::openOutput(const juce::String& name)
{
    // The new port opens while the old one still serves the sender; only the swap waits.
    std::unique_ptr<MidiOutputPort> fresh;
    if (name.isNotEmpty()) fresh = devices.openOutput(name);

    const juce::ScopedLock lock(outLock);
    releaseNotesLocked();
    out = std::move(fresh);
    outOpen.store(out != nullptr);
}

void MidiOut::closeOutput()
{
    const juce::ScopedLock lock(outLock);
    releaseNotesLocked();
    out.reset();
    outOpen.store(false);
}

void MidiOut::openInput(const juce::String& name)
{
    closeInput();

    std::unique_ptr<MidiInputPort> fresh;
    if (name.isNotEmpty())
    {
        fresh = devices.openInput(name, *this);
        if (fresh != nullptr) fresh->start();
    }

    const juce::ScopedLock lock(inLock);
    in = std::move(fresh);
    inOpen.store(in != nullptr);
}

void MidiOut::closeInput()
{
    std::unique_ptr<MidiInputPort> taken;
    {
        const juce::ScopedLock lock(inLock);
        taken = std::move(in);
        inOpen.store(false);
    }

    // Stopping waits for the callback thread, so it happens outside the lock.
    if (taken != nullptr) taken->stop();
}

void MidiOut::post(const Timed& entry) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 <= 0) return;

    ring[static_cast<size_t>(start1)] = entry;
    fifo.finishedWrite(1);

    // Read after the write: a count of one means the sender may have found the ring empty and
    // gone to sleep; with more, it has yet to take one, and looks again after that.
    if (fifo.getNumReady() == 1) wake.signal();
}

void MidiOut::enqueue(const Timed& entry)
{
    bool wasEmpty = false;
    {
        const juce::ScopedLock lock(queueLock);
        wasEmpty = queue.empty();
        queue.push_back(entry);
    }
    // Behind a front the sender already times its wait by, an entry changes nothing for it.
    if (wasEmpty) wake.signal();
}

bool MidiOut::pop(Timed& entry) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(1, start1, size1, start2, size2);
    if (size1 <= 0) return false;

    entry = ring[static_cast<size_t>(start1)];
    fifo.finishedRead(1);
    return true;
}

void MidiOut::sendLocked(const tvq::Out& msg, double due)
{
    const int size = juce::jmin(static_cast<int>(msg.size), 3);
    const juce::ScopedLock lock(outLock);
    if (out == nullptr || size <= 0) return;

    out->sendNow(juce::MidiMessage(msg.data, size, due));
    sounding.sent(msg.data, size);
}

void MidiOut::releaseNotesLocked()
{
    // A note-off still waiting in the ring or queue would reach the next port, not this one.
    if (out == nullptr) return; // nothing went out, so nothing sounds
    const double now = clock();
    sounding.release([this, now](const tvq::Out& off)
                     { out->sendNow(juce::MidiMessage(off.data, off.size, now)); });
}

void MidiOut::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // The unit plays its trigger notes F#4 and A#4 on channel 16; where they land shows its C4.
    if (message.getRawDataSize() < 3) return;

    const auto* bytes = message.getRawData();
    if (bytes[0] != 0x9F || bytes[2] == 0) return;

    switch (bytes[1])
    {
    case 66:
    case 70:
        heardC4.store(60);
        break;
    case 78:
    case 82:
        heardC4.store(72);
        break;
    default:
        break;
    }
}

MidiOut::Sender::Sender(MidiOut& ownerLink)
    : juce::Thread("Talvane sender")
    , owner(ownerLink)
{
}

void MidiOut::Sender::run()
{
    while (!threadShouldExit())
    {
        owner.passes.fetch_add(1, std::memory_order_relaxed);
        const double now = owner.clock();

        // The locked queue: only its front is looked at, so entries leave in queueing order.
        bool queued = false;
        double queueDue = 0.0;
        for (;;)
        {
            Timed front;
            {
                const juce::ScopedLock lock(owner.queueLock);
                queued = !owner.queue.empty();
                if (!queued || owner.queue.front().ms > now)
                {
                    if (queued) queueDue = owner.queue.front().ms;
                    break;
                }
                front = owner.queue.front();
                owner.queue.pop_front();
            }
            owner.sendLocked(front.msg, front.ms);
        }

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        owner.fifo.prepareToRead(1, start1, size1, start2, size2);
        if (size1 <= 0)
        {
            // Whatever arrives after the looks above signals the wake, so none is missed. The
            // clock is read again: the sends above may have taken a while.
            const double queueAhead = queueDue - owner.clock();
            if (!queued)
                owner.wake.wait();
            else if (queueAhead > kBlockAheadMs)
                owner.wake.waitFor(queueAhead);
            else
                sleepMicroseconds(juce::jmin(kIdleSleepUs, static_cast<int>(std::ceil(queueAhead * 1000.0))));
            continue;
        }

        const Timed& next = owner.ring[static_cast<size_t>(start1)];
        const double ahead = next.ms - now;
        if (ahead > kSpinMs)
        {
            sleepMicroseconds(
                static_cast<int>(juce::jmin((ahead - kWakeEarlyMs) * 1000.0, double(kMaxSleepUs))));
            continue;
        }

        while (owner.clock() < next.ms)
            if (threadShouldExit()) return;

        owner.sendLocked(next.msg, next.ms);
        owner.fifo.finishedRead(1);
    }
}
