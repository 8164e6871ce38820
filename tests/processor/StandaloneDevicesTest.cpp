// The audio devices the Standalone's "Options" offers come from the plug-in's own build of JUCE.

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
TEST(StandaloneDevices, OffersJackBesideAlsa)
{
    // The types the device manager makes, before any looks for devices: JACK is offered whether
    // or not a server runs (with none it lists no devices).
    juce::AudioDeviceManager devices;
    juce::OwnedArray<juce::AudioIODeviceType> made;
    devices.createAudioDeviceTypes(made);
    juce::StringArray types;
    for (const auto* type : made)
        types.add(type->getTypeName());
    EXPECT_TRUE(types.contains("ALSA")) << types.joinIntoString(", ");
    EXPECT_TRUE(types.contains("JACK")) << types.joinIntoString(", ");
}
#endif
