#include "midi/MidiOut.h"

#include "midi/WakeLead.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace
{
/** Timed waits end as close to their time as the system allows: the default slack of a Linux
    thread lets them end up to 50 microseconds late, a sizeable share of the lead it must learn. */
void keepTimerSlackMinimal()
{
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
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
    keepTimerSlackMinimal();
    WakeLead lead;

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
        const bool ringWaits = size1 > 0;
        if (!ringWaits && !queued)
        {
            // Whatever arrives after the looks above signals the wake, so none is missed.
            owner.wake.wait();
            continue;
        }

        const Timed* next = ringWaits ? &owner.ring[static_cast<size_t>(start1)] : nullptr;
        const double due = next == nullptr ? queueDue : queued ? std::min(next->ms, queueDue) : next->ms;

        // Sleep until just before the earliest due time, by the lead this machine's wake-ups
        // need; an arrival that may come first (one into an empty ring or queue) cuts it short.
        // The clock is read again: the sends above may have taken a while.
        const double sleepMs = due - owner.clock() - lead.ms();
        if (sleepMs > 0.0)
        {
            const double wakeAt = owner.clock() + sleepMs;
            if (!owner.wake.waitFor(sleepMs)) lead.learn(owner.clock() - wakeAt);
            continue;
        }

        // The last stretch is spun, so the message leaves at its time and not a wake-up later.
        while (owner.clock() < due)
            if (threadShouldExit()) return;

        if (next == nullptr || next->ms > due) continue; // the queue's front: sent on the next pass
        owner.sendLocked(next->msg, next->ms);
        owner.fifo.finishedRead(1);
    }
}
