// The Standalone: JUCE's plug-in window and its "Options", with a clock of its own beside the
// audio device, so it plays whether or not an audio device can be opened.

#include "processor/PluginProcessor.h"
#include "standalone/ClockSwitch.h"
#include "standalone/RealTimePace.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // Where JUCE's own Standalone keeps its window, audio setup and state: users keep theirs.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8(JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
#if JUCE_MAJOR_VERSION >= 8
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(), background,
            std::make_unique<juce::StandalonePluginHolder>(appProperties.getUserSettings(), false));
#else
        window = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background,
                                                                appProperties.getUserSettings(), false);
#endif
        auto& holder = *window->getPluginHolder();
        clockSwitch = std::make_unique<ClockSwitch>(holder.deviceManager, holder.player, pace,
                                                    [this](bool ownClockRuns) { tell(ownClockRuns); });
        window->setVisible(true);
    }

    void shutdown() override
    {
        // The clock goes before the processor it plays.
        clockSwitch = nullptr;
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr) window->getPluginHolder()->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    /** The processor says which clock runs on its status line. "Options" may have replaced it
        since the last check ("Reset to default state"), so it is looked up each time. */
    void tell(bool ownClockRuns)
    {
        if (window == nullptr) return;
        if (auto* proc = dynamic_cast<TalvaneSeqProcessor*>(window->getAudioProcessor()))
            proc->ownTransport().setBlockClock(ownClockRuns ? BlockClock::ownClock : BlockClock::audioDevice);
    }

    juce::ApplicationProperties appProperties;
    RealTimePace pace;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<ClockSwitch> clockSwitch; // declared last: goes first
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
