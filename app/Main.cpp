// The standalone application: JUCE's standalone wrapper around the processor, with a silent
// output device for machines where no real audio device opens, one quit path for the close
// button, the window manager and the quit signals, a settings file that is checked before it is
// read and saved a few seconds after the instrument's state changed, MIDI inputs that open by
// themselves, and a log that names the audio device that runs and says why the saved one did not
// open.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/AudioDeviceReport.h"
#include "app/DisplayCheck.h"
#include "app/DisplayLoss.h"
#include "app/LeftoverSweep.h"
#include "app/MidiInputs.h"
#include "app/NullAudioDevice.h"
#include "app/QuitSignals.h"
#include "app/SettingsFile.h"
#include "app/StartGuard.h"
#include "app/StateAutosave.h"
#include "app/WindowFit.h"
#include "app/X11EventWake.h"
#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessLog.h"
#include "ui/editor/PluginEditor.h"

namespace
{
// The wrapper's window, whose close button takes the app's own quit path (JUCE's saves the
// processor state itself and quits), and which stays within the screen it is on whatever size
// the window system gives it (WindowFit), and whose clicks and keys never wait in the X11 library's
// queue (X11EventWake).
class MainWindow final : public juce::StandaloneFilterWindow
{
public:
    template <typename... Args>
    explicit MainWindow (Args&&... args) : juce::StandaloneFilterWindow (std::forward<Args> (args)...)
    {
        keepOnScreen();
    }

    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    // Every new size, whoever set it, is checked against the screen before the content is laid
    // out for it.
    void resized() override
    {
        if (keepOnScreen())
            juce::StandaloneFilterWindow::resized();
    }

    // A window moved to another display takes that display's limits.
    void moved() override
    {
        juce::StandaloneFilterWindow::moved();
        keepOnScreen();
    }

private:
    bool keepOnScreen()
    {
        auto* processor = getAudioProcessor();
        return keeper.keep (processor != nullptr ? processor->getActiveEditor() : nullptr,
                            juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()));
    }

    WindowFit::Keeper keeper { *this };
    X11EventWake eventWake;
};

// Logs the audio device each time it changes: its name, rate and block size, or that none is open.
class AudioDeviceLog final : private juce::ChangeListener
{
public:
    explicit AudioDeviceLog (juce::AudioDeviceManager& m) : manager (m)
    {
        write();
        manager.addChangeListener (this);
    }

    ~AudioDeviceLog() override { manager.removeChangeListener (this); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { write(); }

    void write()
    {
        juce::String line = "No audio device is open.";
        if (auto* device = manager.getCurrentAudioDevice())
            line = "Audio device: " + AudioDeviceReport::describe (*device);
        if (line != lastLine)
            juce::Logger::writeToLog (line);
        lastLine = line;
    }

    juce::AudioDeviceManager& manager;
    juce::String lastLine;
};

class VelquorinApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Velquorin"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // From the first step on, a write past a file-size limit or into a closed pipe fails
        // where it is made rather than ending the app with nothing saved.
        QuitSignals::catchWriteSignals();

        // Without a display that answers and lets this user in, no window can be made: one
        // sentence, and the start ends before it leaves a start marker or reads the settings.
        // std::exit rather than quit(), whose shutdown() would save settings this start never
        // read; nothing else has been made yet.
        if (const auto verdict = DisplayCheck::check(); verdict != DisplayCheck::Verdict::opens)
        {
            DisplayCheck::tell (DisplayCheck::sentence (verdict));
            std::exit (1);
        }
        // A display lost from here on ends the app with one sentence and status 1; a take still
        // recording is saved first, and the start is not counted as unfinished.
        displayLoss = std::make_unique<DisplayLoss> ([this]
        {
            saveTakeOnLostDisplay();
            if (startGuard != nullptr)
                startGuard->removeOwnMarker();
        });

        MorvanelProcessor::editorFactory = [] (MorvanelProcessor& processor) { return new MorvanelEditor (processor); };
        ProcessLog::open();
        QuitSignals::install ([this] (int signalNumber)
        {
            juce::Logger::writeToLog (juce::String ("Quitting on ") + QuitSignals::name (signalNumber));
            systemRequestedQuit();
        });

        // The settings are read through the door for outside XML before JUCE reads them; a
        // damaged file is kept aside and the defaults put in its place, with the network services
        // it had switched off still off. So is the file when the last two starts never showed
        // the window; where no start can be marked, earlier ones tell nothing.
        settingsOptions = SettingsFile::options();
        startGuard = std::make_unique<StartGuard> (settingsOptions.getDefaultFile().getParentDirectory());
        using Starts = SettingsPolicy::EarlierStarts;
        const auto starts = ! startGuard->markedThisStart()    ? Starts::unknown
                            : startGuard->lastStartsUnfinished() ? Starts::lastTwoUnfinished
                                                                 : Starts::finished;
        auto opened = SettingsFile::open (settingsOptions, starts);
        settings = std::move (opened.settings);
        ProcessLog::setStartUpNotice (opened.notice);

        // The saved network allow mask is in force before the processor and its sky thread
        // start: the wrapper restores the rest of the saved state only after building them.
        const auto savedState = SettingsFile::takeSavedState (*settings);
        if (savedState.getSize() > 0)
            netAllowedMask.store (MorvanelProcessor::startUpNetAllowMask (savedState.getData(), (int) savedState.getSize()));

        mainWindow = std::make_unique<MainWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);

        // The holder has tried the saved device (else the default one): say why it is not the
        // saved one before falling back to the silent device. The saved device is read from the
        // XML the settings reader read, not parsed from its text again: the holder's own parse of
        // a large audio setup takes most of a second already.
        auto& devices = mainWindow->getDeviceManager();
        const auto notOpened = AudioDeviceReport::savedDeviceNotOpened (opened.audioSetup.get(), devices);
        if (notOpened.isNotEmpty())
            juce::Logger::writeToLog (notOpened);
        if (useNullDeviceIfNoneOpen (devices))
            juce::Logger::writeToLog ("No audio output device opened; using the silent \""
                                      + juce::String (NullAudioIODevice::deviceName) + "\" device");
        // Where no state was restored, the defaults' state carries the mask in force, so that
        // the next save keeps it.
        if (auto* p = processor(); p != nullptr && ! settings->containsKey (SettingsText::savedStateKey))
            p->apvts.state.setProperty ("netAllowMask", netAllowedMask.load(), nullptr);
        // The defaults that stand in for a file set aside stay in the settings until the
        // instrument's own state replaces them: a save before that keeps their mask.
        SettingsFile::putBackStandIn (*settings, savedState);
        deviceLog = std::make_unique<AudioDeviceLog> (devices);
        midiInputs = std::make_unique<MidiInputOpener> (devices, *settings);
        autosave = std::make_unique<StateAutosave> ([this] { return stateChanges(); }, [this] { return saveAfterChange(); });

        mainWindow->setVisible (true);
        juce::MessageManager::callAsync ([this] { startGuard->windowAppeared(); });
        leftoverSweep = std::make_unique<LeftoverSweep> (settingsOptions.getDefaultFile());
    }

    void shutdown() override
    {
        if (auto* p = processor())
            juce::Logger::writeToLog ("Audio blocks rendered: " + juce::String (p->processedBlocks.load()));

        leftoverSweep = nullptr;
        autosave = nullptr;
        if (midiInputs != nullptr)
            midiInputs->saveChoices();
        midiInputs = nullptr;
        deviceLog = nullptr;

        // The window stores its position and the holder the audio setup into the settings.
        mainWindow = nullptr;
        const bool saved = settings->write();
        QuitSignals::remove();
        juce::Logger::writeToLog (saved ? "Quit; settings saved." : "Quit; the settings were not saved.");
    }

    // The one quit path: the close button, the window manager and SIGINT/SIGTERM all come here.
    void systemRequestedQuit() override
    {
        // A running tour puts back what it changed before the state is written.
        if (auto* e = editor())
            e->stopTourBeforeQuit();

        if (mainWindow != nullptr && ! isDiagnosticRun())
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
    MorvanelProcessor* processor() const
    {
        return mainWindow != nullptr ? dynamic_cast<MorvanelProcessor*> (mainWindow->getAudioProcessor()) : nullptr;
    }

    MorvanelEditor* editor() const
    {
        auto* p = processor();
        return p != nullptr ? dynamic_cast<MorvanelEditor*> (p->getActiveEditor()) : nullptr;
    }

    // A self-capture run plays a preset of its own: the user's saved state stays as it was.
    bool isDiagnosticRun() const
    {
        auto* p = processor();
        return p != nullptr && p->selfCapture.isDiagnosticRun();
    }

    // The app ends on a lost display without its quit, but a take still recording is ended as a
    // quit ends it, its WAV and MIDI file to the same moment: the MIDI file written while it
    // records lacks its last seconds. The take is ended as the audio thread would end it, so the
    // audio callbacks stop first (the player lets go of the processor once the block it runs is
    // done). Nothing here touches the display. [message thread, inside an X call]
    void saveTakeOnLostDisplay()
    {
        auto* p = processor();
        if (p == nullptr)
            return;
        mainWindow->pluginHolder->stopPlaying();
        p->loopStation.saveTakeAtQuit();
    }

    juce::uint32 stateChanges() const
    {
        auto* p = processor();
        return p != nullptr ? p->stateChanges() : 0u;
    }

    // The periodic save: the state into "filterState" and the settings written, as at quit (so a
    // damaged file that could not be moved aside is never saved over). It waits while the tour
    // holds the instrument; a file that cannot be written is logged once until a write succeeds
    // (SettingsFile::Store).
    bool saveAfterChange()
    {
        if (processor() == nullptr)
            return true;
        if (auto* e = editor(); e != nullptr && e->tourIsRunning())
            return false;

        if (! isDiagnosticRun())
            mainWindow->pluginHolder->savePluginState();
        settings->write();
        return true;
    }

    juce::PropertiesFile::Options settingsOptions;
    std::unique_ptr<StartGuard> startGuard;
    // After startGuard, so that it goes first: its step removes the guard's marker.
    std::unique_ptr<DisplayLoss> displayLoss;
    std::unique_ptr<SettingsFile::Store> settings;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AudioDeviceLog> deviceLog;
    std::unique_ptr<MidiInputOpener> midiInputs;
    std::unique_ptr<StateAutosave> autosave;
    std::unique_ptr<LeftoverSweep> leftoverSweep;
};
} // namespace

START_JUCE_APPLICATION (VelquorinApp)
