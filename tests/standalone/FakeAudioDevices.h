#pragma once

// Audio devices that run only when a test calls their blocks, in a device manager that knows no
// other: the Standalone's choice of clock, seen without a sound card.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** One output device; the test runs its callback, as its audio thread would. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    explicit FakeAudioDevice(bool refusesToOpen = false)
        : juce::AudioIODevice("Fake", "Fake")
        , refuses(refusesToOpen)
    {
    }
    ~FakeAudioDevice() override { close(); }

    /** One block of the device's callback, if it runs; false when it does not. */
    bool runBlock()
    {
        const juce::ScopedLock lock(callbackLock);
        if (callback == nullptr) return false;
        float left[4096] = {}, right[4096] = {};
        float* outputs[] = {left, right};
        callback->audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, block, {});
        return true;
    }

    juce::StringArray getOutputChannelNames() override { return {"left", "right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 96000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {441, 960}; }
    int getDefaultBufferSize() override { return 441; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double sampleRate,
                      int bufferSize) override
    {
        if (refuses) return "the device is busy";
        rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        block = bufferSize > 0 ? juce::jmin(bufferSize, 4096) : 441;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr) return;
        newCallback->audioDeviceAboutToStart(this);
        const juce::ScopedLock lock(callbackLock);
        callback = newCallback;
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* was = nullptr;
        {
            const juce::ScopedLock lock(callbackLock);
            std::swap(was, callback);
        }
        if (was != nullptr) was->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    double rate = 44100.0;
    int block = 441;
    bool opened = false;
    bool refuses = false;
};

/** The device type that makes FakeAudioDevices; the last one made stays reachable. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType()
        : juce::AudioIODeviceType("Fake")
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray{} : juce::StringArray{"Fake"};
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        if (outputName != "Fake") return nullptr;
        auto* device = new FakeAudioDevice(refusing.load());
        made = device;
        return device;
    }

    std::atomic<FakeAudioDevice*> made{nullptr};
    std::atomic<bool> refusing{false}; // devices made now fail to open
};

/** A device manager with the fake type only, and no device open until the test opens one. */
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    FakeAudioDeviceType* type = nullptr;

    /** Opens the fake device at a rate and block size; the device, or null when it failed. */
    FakeAudioDevice* open(double sampleRate, int blockSize)
    {
        getAvailableDeviceTypes(); // makes the types
        setCurrentAudioDeviceType("Fake", true);
        AudioDeviceSetup setup;
        setup.outputDeviceName = "Fake";
        setup.sampleRate = sampleRate;
        setup.bufferSize = blockSize;
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = false;
        if (setAudioDeviceSetup(setup, true).isNotEmpty()) return nullptr;
        return dynamic_cast<FakeAudioDevice*>(getCurrentAudioDevice());
    }

private:
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        type = new FakeAudioDeviceType();
        types.add(type);
    }
};
