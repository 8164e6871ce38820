/*
 * Simulates MIDI devices in one Shared block that the device set and its open ports own together.
 * A message sent through an output port is stamped, logged on its device and announced to waiting
 * threads. An incoming message is queued by deliver, then taken by the delivery thread, which
 * looks up the started ports and runs their callbacks. One mutex guards the lists and counters,
 * and a second is held around the callbacks; code that needs both takes callbackLock first. A
 * single condition variable serves every wait, so each change wakes all waiters and each checks
 * its own condition.
 */
#include "midi/VirtualMidiDevices.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
struct Device
{
    juce::String name;
    // Unplugging only clears this flag. The entry stays in its list, so ids and open ports keep
    // pointing at the same device.
    bool plugged = true;
};

struct OutputDevice : Device
{
    int openPorts = 0;
    int peakOpenPorts = 0;
    std::vector<VirtualMidiDevices::Sent> log;
};

// Owned by both the port and the list in Shared. The callback is not owned: it must live until the
// port is destroyed.
struct InputLink
{
    int device = 0;
    juce::MidiInputCallback* callback = nullptr;
    bool started = false;
};

// Carries a name, not an id, so the devices are looked up when the message is delivered, not when
// it is queued.
struct Delivery
{
    juce::String name;
    juce::MidiMessage message;
};

template <typename DeviceList>
juce::StringArray pluggedNames(const DeviceList& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        if (d.plugged) names.add(d.name);
    return names;
}

/** The first plugged device called exactly `name`, or -1. */
template <typename DeviceList>
int firstPlugged(const DeviceList& devices, const juce::String& name)
{
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].plugged && devices[i].name == name) return static_cast<int>(i);
    return -1;
}
} // namespace

// Ports hold a shared_ptr to this, so a port may outlive the device set and still close properly.
struct VirtualMidiDevices::Shared
{
    explicit Shared(MidiOut::Clock c)
        : clock(c)
    {
    }

    bool validOutput(int id) const { return id >= 0 && static_cast<size_t>(id) < outputs.size(); }

    MidiOut::Clock clock;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<OutputDevice> outputs; // every device ever plugged; the index is its id
    std::vector<Device> inputs;
    juce::StringArray refusing;
    int lost = 0;

    std::vector<std::shared_ptr<InputLink>> links;
    std::deque<Delivery> deliveries;
    // True from taking a message off the queue until its callbacks return. An empty queue alone
    // would not show that the last message is done.
    bool delivering = false;
    bool quit = false;

    // Held while callbacks run, so a port that has stopped is never called again.
    std::recursive_mutex callbackLock;
    std::thread deliverer;
};

namespace
{
class VirtualOutputPort final : public MidiOutputPort
{
public:
    VirtualOutputPort(std::shared_ptr<VirtualMidiDevices::Shared> s, int id)
        : shared(std::move(s))
        , device(id)
    {
    }

    ~VirtualOutputPort() override
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        // Gives back the count taken in openOutput; this also holds for an unplugged device, whose
        // entry is still there.
        --shared->outputs[static_cast<size_t>(device)].openPorts;
    }

    void sendNow(const juce::MidiMessage& message) override
    {
        // Read before locking, so time spent waiting for the mutex is not added to the stamp.
        const double at = shared->clock();
        {
            const std::lock_guard<std::mutex> guard(shared->lock);
            auto& output = shared->outputs[static_cast<size_t>(device)];
            if (output.plugged)
                output.log.push_back({message, at});
            else
                ++shared->lost;
        }
        shared->changed.notify_all();
    }

private:
    std::shared_ptr<VirtualMidiDevices::Shared> shared;
    int device;
};

class VirtualInputPort final : public MidiInputPort
{
public:
    VirtualInputPort(std::shared_ptr<VirtualMidiDevices::Shared> s, std::shared_ptr<InputLink> l)
        : shared(std::move(s))
        , link(std::move(l))
    {
    }

    ~VirtualInputPort() override
    {
        // Waits for running callbacks to finish, so the delivery thread cannot use the link's
        // callback once the port is gone. The mutex is recursive so that a callback can close or
        // stop its own port without deadlock.
        const std::lock_guard<std::recursive_mutex> calls(shared->callbackLock);
        const std::lock_guard<std::mutex> guard(shared->lock);
        auto& links = shared->links;
        links.erase(std::remove(links.begin(), links.end(), link), links.end());
    }

    void start() override { setStarted(true); }
    void stop() override { setStarted(false); }

private:
    void setStarted(bool started)
    {
        // Same order as in the delivery thread. Taking the two locks the other way round could
        // deadlock.
        const std::lock_guard<std::recursive_mutex> calls(shared->callbackLock);
        const std::lock_guard<std::mutex> guard(shared->lock);
        link->started = started;
    }

    std::shared_ptr<VirtualMidiDevices::Shared> shared;
    std::shared_ptr<InputLink> link;
};

void deliverUntilQuit(VirtualMidiDevices::Shared& shared)
{
    std::unique_lock<std::mutex> guard(shared.lock);
    for (;;)
    {
        shared.changed.wait(guard, [&] { return shared.quit || !shared.deliveries.empty(); });
        // Quit is tested before the queue is read, so messages still waiting at shutdown are
        // dropped.
        if (shared.quit) return;

        const Delivery next = shared.deliveries.front();
        shared.deliveries.pop_front();
        shared.delivering = true;
        // Released before callbackLock is taken: setStarted may hold that one while waiting for
        // this one.
        guard.unlock();

        {
            const std::lock_guard<std::recursive_mutex> calls(shared.callbackLock);
            // Callbacks are collected under the state lock but called without it, so a callback
            // may itself send, open a port or queue a message.
            std::vector<juce::MidiInputCallback*> listeners;
            {
                const std::lock_guard<std::mutex> state(shared.lock);
                for (const auto& link : shared.links)
                {
                    const auto& input = shared.inputs[static_cast<size_t>(link->device)];
                    if (link->started && input.plugged && input.name == next.name)
                        listeners.push_back(link->callback);
                }
            }
            for (auto* listener : listeners)
                listener->handleIncomingMidiMessage(nullptr, next.message);
        }

        guard.lock();
        shared.delivering = false;
        shared.changed.notify_all();
    }
}
} // namespace

VirtualMidiDevices::VirtualMidiDevices(MidiOut::Clock clock)
    : shared(std::make_shared<Shared>(clock != nullptr ? clock : &MidiOut::hiResMs))
{
    // A raw pointer is enough because the destructor joins the thread before letting go of Shared.
    shared->deliverer = std::thread([s = shared.get()] { deliverUntilQuit(*s); });
}

// Must not run inside an input callback, as the delivery thread would then be joining itself.
VirtualMidiDevices::~VirtualMidiDevices()
{
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        // Set under the lock so that the thread cannot miss the wake-up between testing its
        // condition and going to sleep.
        shared->quit = true;
    }
    shared->changed.notify_all();
    shared->deliverer.join();
}

// Ids are list positions and are not reused: plugging "A" gives 0, and after unplugging it,
// plugging "A" again gives 1, with the log of 0 still readable.
int VirtualMidiDevices::plugOutput(const juce::String& name)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    OutputDevice device;
    device.name = name;
    shared->outputs.push_back(std::move(device));
    return static_cast<int>(shared->outputs.size()) - 1;
}

int VirtualMidiDevices::plugInput(const juce::String& name)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    shared->inputs.push_back({name, true});
    return static_cast<int>(shared->inputs.size()) - 1;
}

bool VirtualMidiDevices::unplugOutput(const juce::String& name)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    const int id = firstPlugged(shared->outputs, name);
    if (id < 0) return false;
    shared->outputs[static_cast<size_t>(id)].plugged = false;
    return true;
}

bool VirtualMidiDevices::unplugInput(const juce::String& name)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    const int id = firstPlugged(shared->inputs, name);
    if (id < 0) return false;
    shared->inputs[static_cast<size_t>(id)].plugged = false;
    return true;
}

// Affects later opens only; ports already open carry on.
void VirtualMidiDevices::setRefuses(const juce::String& name, bool refuses)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    if (refuses)
        shared->refusing.addIfNotAlreadyThere(name);
    else
        shared->refusing.removeString(name);
}

std::vector<VirtualMidiDevices::Sent> VirtualMidiDevices::sent(int output) const
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    if (!shared->validOutput(output)) return {};
    return shared->outputs[static_cast<size_t>(output)].log;
}

// The id is checked first because the condition indexes with it. The device is looked up anew at
// each test, since plugging another output meanwhile may move the list in memory.
bool VirtualMidiDevices::waitForSent(int output, size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(shared->lock);
    if (!shared->validOutput(output)) return false;
    return shared->changed.wait_for(
        guard, std::chrono::milliseconds(timeoutMs),
        [&] { return shared->outputs[static_cast<size_t>(output)].log.size() >= count; });
}

int VirtualMidiDevices::lost() const
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    return shared->lost;
}

int VirtualMidiDevices::openPorts(int output) const
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    return shared->validOutput(output) ? shared->outputs[static_cast<size_t>(output)].openPorts : 0;
}

int VirtualMidiDevices::peakOpenPorts(int output) const
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    return shared->validOutput(output) ? shared->outputs[static_cast<size_t>(output)].peakOpenPorts : 0;
}

// Looks only at the links, so started ports on an unplugged input still count, and an unknown id
// gives 0.
int VirtualMidiDevices::listeningPorts(int input) const
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    return static_cast<int>(std::count_if(shared->links.begin(), shared->links.end(),
                                          [&](const auto& link)
                                          { return link->device == input && link->started; }));
}

void VirtualMidiDevices::deliver(const juce::String& name, const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->deliveries.push_back({name, message});
    }
    shared->changed.notify_all();
}

// Called from within a callback this can only time out, because that delivery is not over until
// the callback returns.
bool VirtualMidiDevices::waitUntilDelivered(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(shared->lock);
    return shared->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return shared->deliveries.empty() && !shared->delivering; });
}

juce::StringArray VirtualMidiDevices::outputNames()
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    return pluggedNames(shared->outputs);
}

juce::StringArray VirtualMidiDevices::inputNames()
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    return pluggedNames(shared->inputs);
}

std::unique_ptr<MidiOutputPort> VirtualMidiDevices::openOutput(const juce::String& name)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    const int id = firstPlugged(shared->outputs, name);
    if (id < 0 || shared->refusing.contains(name)) return nullptr;

    auto& output = shared->outputs[static_cast<size_t>(id)];
    ++output.openPorts;
    // Opening two ports and closing one leaves openPorts at 1 and the peak at 2.
    output.peakOpenPorts = juce::jmax(output.peakOpenPorts, output.openPorts);
    return std::make_unique<VirtualOutputPort>(shared, id);
}

std::unique_ptr<MidiInputPort> VirtualMidiDevices::openInput(const juce::String& name,
                                                             juce::MidiInputCallback& callback)
{
    const std::lock_guard<std::mutex> guard(shared->lock);
    const int id = firstPlugged(shared->inputs, name);
    if (id < 0 || shared->refusing.contains(name)) return nullptr;

    // The link begins unstarted, so the callback hears nothing until start() is called on the
    // port.
    auto link = std::make_shared<InputLink>();
    link->device = id;
    link->callback = &callback;
    shared->links.push_back(link);
    return std::make_unique<VirtualInputPort>(shared, std::move(link));
}
