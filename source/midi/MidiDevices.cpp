/*
 * Bridges the MIDI port interfaces to JUCE by turning a device name into an identifier, opening
 * that device and wrapping it in a port that owns it. Nothing is cached: each listing or opening
 * asks JUCE for the current devices, so one plugged in later is found on the next call.
 */
#include "midi/MidiDevices.h"

namespace
{
/** The first device called exactly `name` (case and whole string), or an empty identifier. */
juce::String identifierOf(const juce::Array<juce::MidiDeviceInfo>& infos, const juce::String& name)
{
    // Of two devices sharing a name, only the earlier in JUCE's order can be opened this way.
    for (const auto& info : infos)
        if (info.name == name) return info.identifier;
    return {};
}

class SystemOutputPort final : public MidiOutputPort
{
public:
    explicit SystemOutputPort(std::unique_ptr<juce::MidiOutput> openDevice)
        : device(std::move(openDevice))
    {
    }

    // No null check here: openOutput wraps a device only once it has opened.
    void sendNow(const juce::MidiMessage& message) override { device->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class SystemInputPort final : public MidiInputPort
{
public:
    explicit SystemInputPort(std::unique_ptr<juce::MidiInput> openDevice)
        : device(std::move(openDevice))
    {
    }

    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class SystemMidiDevices final : public MidiDevices
{
public:
    juce::StringArray outputNames() override { return names(juce::MidiOutput::getAvailableDevices()); }
    juce::StringArray inputNames() override { return names(juce::MidiInput::getAvailableDevices()); }

    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& name) override
    {
        const auto identifier = identifierOf(juce::MidiOutput::getAvailableDevices(), name);
        // Covers a device unplugged since its name was listed.
        if (identifier.isEmpty()) return nullptr;

        auto device = juce::MidiOutput::openDevice(identifier);
        if (device == nullptr) return nullptr;
        return std::make_unique<SystemOutputPort>(std::move(device));
    }

    std::unique_ptr<MidiInputPort> openInput(const juce::String& name,
                                             juce::MidiInputCallback& callback) override
    {
        const auto identifier = identifierOf(juce::MidiInput::getAvailableDevices(), name);
        if (identifier.isEmpty()) return nullptr;

        // JUCE keeps a pointer to the callback, so the callback must outlive the returned port.
        // Messages flow only after start().
        auto device = juce::MidiInput::openDevice(identifier, &callback);
        if (device == nullptr) return nullptr;
        return std::make_unique<SystemInputPort>(std::move(device));
    }

private:
    // Keeps order and duplicates, so entry i names device i of the same listing.
    static juce::StringArray names(const juce::Array<juce::MidiDeviceInfo>& infos)
    {
        juce::StringArray result;
        for (const auto& info : infos)
            result.add(info.name);
        return result;
    }
};
} // namespace

std::unique_ptr<MidiDevices> makeSystemMidiDevices()
{
    return std::make_unique<SystemMidiDevices>();
}
