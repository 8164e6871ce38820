/*
 * Plugs named MIDI devices into an in-memory set, opens ports on them and reads back what was
 * logged, lost or delivered. Sent messages are looked up under the number plugOutput() returned,
 * which keeps two devices of the same name apart. Incoming messages go through deliver() to a
 * Recorder on the device set's own thread, so a test calls waitUntilDelivered() before it judges
 * what was or wasn't heard.
 */
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace miditest;

namespace
{
const auto noteOn = juce::MidiMessage::noteOn(16, 66, juce::uint8(100));

/** Remembers what it heard and on which thread. */
struct Recorder : juce::MidiInputCallback
{
    // Runs on the delivering thread while the test thread may be counting. One lock covers the
    // three pushes, so index i in heard, sources and threads describes the same message.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        heard.push_back(message);
        sources.push_back(source);
        threads.push_back(std::this_thread::get_id());
    }

    // Takes the lock and can therefore be polled during delivery. The vectors are read directly
    // only once waitUntilDelivered() has returned.
    size_t count()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return heard.size();
    }

    std::mutex lock;
    std::vector<juce::MidiMessage> heard;
    std::vector<juce::MidiInput*> sources;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST(VirtualDevices, ListsPluggedDevicesInOrderAndUnplugsTheFirstOfAName)
{
    VirtualMidiDevices devices;
    EXPECT_TRUE(devices.outputNames().isEmpty());

    devices.plugOutput("A");
    devices.plugOutput("B");
    devices.plugOutput("A");
    devices.plugInput("In");
    EXPECT_EQ(devices.outputNames(), juce::StringArray({"A", "B", "A"}));
    EXPECT_EQ(devices.inputNames(), juce::StringArray({"In"}));

    // Unplugging removes one device, not the whole name: A, B, A becomes B, A. A device plugged in
    // later joins the end of the list.
    EXPECT_TRUE(devices.unplugOutput("A"));
    EXPECT_EQ(devices.outputNames(), juce::StringArray({"B", "A"}));
    devices.plugOutput("A");
    EXPECT_EQ(devices.outputNames(), juce::StringArray({"B", "A", "A"}));

    EXPECT_FALSE(devices.unplugOutput("b")) << "names match exactly";
    EXPECT_FALSE(devices.unplugInput("Out"));
    EXPECT_TRUE(devices.unplugInput("In"));
    EXPECT_TRUE(devices.inputNames().isEmpty());
}

TEST(VirtualDevices, OpensTheFirstExactMatchUnlessRefused)
{
    VirtualMidiDevices devices;
    const int first = devices.plugOutput("Talvane");
    const int second = devices.plugOutput("Talvane");
    devices.plugInput("Talvane");
    Recorder recorder;

    EXPECT_EQ(devices.openOutput("talvane"), nullptr);
    EXPECT_EQ(devices.openOutput("Talvane "), nullptr);
    EXPECT_EQ(devices.openInput("TALVANE", recorder), nullptr);

    // A refusal goes by name and covers both directions, so the output and the input called
    // Talvane fail to open although both stay plugged in.
    devices.setRefuses("Talvane", true);
    EXPECT_EQ(devices.openOutput("Talvane"), nullptr);
    EXPECT_EQ(devices.openInput("Talvane", recorder), nullptr);
    devices.setRefuses("Talvane", false);

    auto port = devices.openOutput("Talvane");
    ASSERT_NE(port, nullptr);
    // With two outputs of one name the first one plugged in gets the port; the counts by number
    // show which of the twins was opened.
    EXPECT_EQ(devices.openPorts(first), 1);
    EXPECT_EQ(devices.openPorts(second), 0);
    EXPECT_NE(devices.openInput("Talvane", recorder), nullptr);

    port.reset();
    EXPECT_EQ(devices.openPorts(first), 0);
    // The peak remembers the highest number of ports open at once, so it stays at 1 after the port
    // has closed.
    EXPECT_EQ(devices.peakOpenPorts(first), 1);
}

TEST(VirtualDevices, LogsEachMessageWithTheClockTimeOfSending)
{
    // The held clock is shared by the whole test program, so the starting time is set here instead
    // of relying on what an earlier test left.
    HeldClock::now.store(250.0);
    VirtualMidiDevices devices(&HeldClock::read);
    const int output = devices.plugOutput("Talvane");
    auto port = devices.openOutput("Talvane");

    port->sendNow(juce::MidiMessage::controllerEvent(1, 20, 5));
    HeldClock::now.store(260.5);
    port->sendNow(juce::MidiMessage::pitchWheel(1, 9000));

    ASSERT_TRUE(devices.waitForSent(output, 2, kPatienceMs));
    const auto log = devices.sent(output);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].ms, 250.0);
    EXPECT_TRUE(log[0].message.isControllerOfType(20));
    EXPECT_EQ(log[1].ms, 260.5);
    EXPECT_EQ(log[1].message.getPitchWheelValue(), 9000);

    // These two waits have to run out, so they get 20 ms instead of the generous deadline.
    EXPECT_FALSE(devices.waitForSent(output, 3, 20)) << "gives up at the deadline";
    EXPECT_FALSE(devices.waitForSent(99, 1, 20)) << "an unknown device never receives";
    EXPECT_TRUE(devices.sent(99).empty());
}

TEST(VirtualDevices, AnUnpluggedDeviceLeavesItsOpenPortsDead)
{
    VirtualMidiDevices devices;
    const int gone = devices.plugOutput("Talvane");
    auto oldPort = devices.openOutput("Talvane");
    ASSERT_TRUE(devices.unplugOutput("Talvane"));
    EXPECT_EQ(devices.openOutput("Talvane"), nullptr);

    // Sending into a port whose device is gone is harmless: nothing is added to the old device's
    // log, and the message is counted as lost.
    oldPort->sendNow(noteOn);
    EXPECT_TRUE(devices.sent(gone).empty());
    EXPECT_EQ(devices.lost(), 1);

    // Plugged in again it is a new device; the old port stays dead.
    const int back = devices.plugOutput("Talvane");
    auto newPort = devices.openOutput("Talvane");
    ASSERT_NE(newPort, nullptr);
    oldPort->sendNow(noteOn);
    newPort->sendNow(noteOn);
    EXPECT_EQ(devices.lost(), 2);
    EXPECT_EQ(devices.sent(back).size(), 1u);
    EXPECT_TRUE(devices.sent(gone).empty());
}

TEST(VirtualDevices, PortsMayOutliveTheirDeviceSet)
{
    // Declared outside the inner block so that both ports are still open when the device set is
    // destroyed.
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    Recorder recorder;
    {
        VirtualMidiDevices devices;
        devices.plugOutput("Talvane");
        devices.plugInput("Talvane");
        output = devices.openOutput("Talvane");
        input = devices.openInput("Talvane", recorder);
        input->start();
    }
    output->sendNow(noteOn);
    input->stop();
    // Locals are destroyed in reverse order, which would take the recorder before the ports.
    // Resetting the ports by hand closes the input while its listener still exists.
    output.reset();
    input.reset();
    EXPECT_EQ(recorder.count(), 0u);
}

TEST(VirtualDevices, DeliversToStartedInputsOfThatNameOnItsOwnThread)
{
    VirtualMidiDevices devices;
    const int unit = devices.plugInput("Talvane");
    devices.plugInput("Keyboard");
    Recorder heardByUnit, heardByKeyboard, heardByStopped;

    auto unitPort = devices.openInput("Talvane", heardByUnit);
    auto keyboardPort = devices.openInput("Keyboard", heardByKeyboard);
    auto stoppedPort = devices.openInput("Talvane", heardByStopped);

    // A message for a port that has not started is dropped, not kept for later: after start() the
    // count reaches 2, not 3.
    devices.deliver("Talvane", noteOn);
    ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
    EXPECT_EQ(heardByUnit.count(), 0u) << "not yet started";

    unitPort->start();
    keyboardPort->start();
    // Two ports are open on this device, but just one has been started, and listeningPorts()
    // counts started ones.
    EXPECT_EQ(devices.listeningPorts(unit), 1);
    devices.deliver("Talvane", noteOn);
    devices.deliver("Talvane", juce::MidiMessage::noteOff(16, 66));
    ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));

    ASSERT_EQ(heardByUnit.count(), 2u);
    EXPECT_TRUE(heardByUnit.heard[0].isNoteOn());
    EXPECT_TRUE(heardByUnit.heard[1].isNoteOff());
    EXPECT_EQ(heardByUnit.sources[0], nullptr);
    EXPECT_NE(heardByUnit.threads[0], std::this_thread::get_id());
    EXPECT_EQ(heardByKeyboard.count(), 0u);
    EXPECT_EQ(heardByStopped.count(), 0u);

    // Stopped, unplugged or closed inputs hear nothing more.
    unitPort->stop();
    // Delivered while the port is stopped, then the port starts again at once. The message must
    // stay unheard even if the delivering thread gets to it after the restart.
    devices.deliver("Talvane", noteOn);
    unitPort->start();
    ASSERT_TRUE(devices.unplugInput("Keyboard"));
    devices.deliver("Keyboard", noteOn);
    // Closing a started port without calling stop() first must silence it as well.
    unitPort.reset();
    devices.deliver("Talvane", noteOn);
    ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
    EXPECT_EQ(heardByUnit.count(), 2u);
    EXPECT_EQ(heardByKeyboard.count(), 0u);
}

TEST(VirtualDevices, StoppingWaitsForACallbackInProgress)
{
    // Once stop() has returned the callback is never entered again, even while messages
    // keep arriving: the listener can then be destroyed safely.
    VirtualMidiDevices devices;
    devices.plugInput("Talvane");

    for (int round = 0; round < 20; ++round)
    {
        auto recorder = std::make_unique<Recorder>();
        auto port = devices.openInput("Talvane", *recorder);
        port->start();
        for (int i = 0; i < 50; ++i)
            devices.deliver("Talvane", noteOn);
        // Waits for the first callback so that stop() falls while the thread may still be working
        // through the rest of the fifty messages.
        ASSERT_TRUE(eventually([&] { return recorder->count() > 0; }));
        port->stop();
        const size_t heard = recorder->count();
        port.reset();
        // The listener goes while messages may still be queued; a callback after stop() would
        // reach a destroyed object.
        recorder.reset();
        // Drains the queue before the next round, whose new port would otherwise hear this round's
        // leftovers.
        ASSERT_TRUE(devices.waitUntilDelivered(kPatienceMs));
        ASSERT_GT(heard, 0u);
    }
}
