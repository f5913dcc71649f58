// The standalone application: JUCE's standalone wrapper around the processor, with a silent
// output device for machines where no real audio device opens.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/NullAudioDevice.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

namespace
{
class VelquorinApp : public juce::JUCEApplication
{
public:
    VelquorinApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return "Velquorin"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The saved network allow mask is in force before the processor and its sky thread
        // start: the wrapper restores the rest of the saved state only after building them.
        juce::MemoryBlock savedState;
        if (savedState.fromBase64Encoding (appProperties.getUserSettings()->getValue ("filterState"))
            && savedState.getSize() > 0)
            netAllowedMask.store (MorvanelProcessor::startUpNetAllowMask (savedState.getData(), (int) savedState.getSize()));

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);

        auto& devices = mainWindow->getDeviceManager();
        if (useNullDeviceIfNoneOpen (devices))
            juce::Logger::writeToLog ("No audio output device opened; using the silent \""
                                      + juce::String (NullAudioIODevice::deviceName) + "\" device");

        if (auto* device = devices.getCurrentAudioDevice())
            juce::Logger::writeToLog ("Audio device: " + device->getName() + ", "
                                      + juce::String (device->getCurrentSampleRate()) + " Hz, "
                                      + juce::String (device->getCurrentBufferSizeSamples()) + " samples");

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            if (auto* processor = dynamic_cast<MorvanelProcessor*> (mainWindow->getAudioProcessor()))
                juce::Logger::writeToLog ("Audio blocks rendered: "
                                          + juce::String (processor->processedBlocks.load()));

        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

START_JUCE_APPLICATION (VelquorinApp)
