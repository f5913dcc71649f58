// The looper page's layer rows (MUTE), the tools sheet, NEW, the session name as a file name and
// the exports: a layer's MIDI into the Exports folder, and any file through the save dialog.

#include "ui/looper/LoopPanel.h"

#include "common/AtomicFile.h"
#include "common/FileNames.h"
#include "ui/theme/PhoneChoiceSheet.h"

void LoopPanel::toggleMute (int layer)
{
    if (layer < 0 || layer >= LoopStation::numSlots)
        return;
    invert (station().slots[(size_t) layer].muted);
    refresh();
}

//==================================================================================================
// The tools sheet

void LoopPanel::showTools()
{
    const auto n = juce::String (selectedLayer + 1);
    const auto slotSuffix = " (slot " + n + ")";
    const bool environment = station().includeEnvironment.load();
    std::vector<PhoneChoiceSheet::Choice> choices {
        { listenTool, "Listen to recordings" },
        { saveSessionTool, "Save session" },
        { loadSessionTool, "Load session" },
        { newSessionTool, "New session" },
        { undoTool, "Undo" + slotSuffix },
        { clearTool, "Clear" + slotSuffix },
        { playbackTool, "Audio / MIDI playback" },
        { environmentTool, juce::String ("Include environment: ") + (environment ? "ON" : "OFF") },
        { loopTakeTool, "Loop the last take" },
        { shareTakeMidiTool, "Share take MIDI" },
        { shareLayerMidiTool, "Share this layer's MIDI" },
        { muteTool, "Mute / unmute this layer" },
    };
    PhoneChoiceSheet::show (toolsButton, "Layer " + n + " tools", std::move (choices), 0,
                            [page = juce::WeakReference<LoopPanel> (this)] (int id) {
                                if (page != nullptr)
                                    page->runTool (id);
                            });
}

void LoopPanel::runTool (int id)
{
    // The buttons' own actions run whether or not the button is enabled or shown (NEW never is).
    const auto press = [] (juce::Button& button) {
        if (button.onClick)
            button.onClick();
    };
    auto& s = station();
    switch (id)
    {
        case listenTool: chooseRecording(); break;
        case saveSessionTool: saveSession(); break;
        case loadSessionTool: chooseSession(); break;
        case newSessionTool: press (newButton); break;
        case undoTool: s.undo (selectedLayer); break;
        case clearTool: s.clear (selectedLayer); break;
        case playbackTool: press (midiButton); break;
        case environmentTool: press (envButton); break;
        case loopTakeTool: loopLastTake(); break;
        case shareTakeMidiTool:
            if (s.lastTakeFile != juce::File())
                shareFile (s.lastTakeFile.withFileExtension (".mid"));
            break;
        case shareLayerMidiTool:
            if (const auto exported = exportLayerMidi(); exported != juce::File())
                shareFile (exported);
            break;
        case muteTool: press (rows[(size_t) selectedLayer].muteButton); break;
        default: break;
    }
}

//==================================================================================================
// NEW

void LoopPanel::confirmNewSession()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Clear all loops and start a new session");
    menu.setLookAndFeel (&getLookAndFeel());
    // NEW itself is never shown; the question then comes up at TOOLS, where it was asked for.
    auto& target = newButton.isShowing() ? static_cast<juce::Component&> (newButton) : toolsButton;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [page = juce::WeakReference<LoopPanel> (this)] (int result) {
                            if (page != nullptr && result == 1)
                                page->startNewSession();
                        });
}

bool LoopPanel::startNewSession()
{
    // A reset that did not reach the audio thread changed nothing: its "wait" sentence stays.
    if (! station().reset())
        return false;
    stopLoopsForListening();
    station().statusMessage = "New session. Set tempo in Sequencer before capturing.";
    return true;
}

//==================================================================================================
// Names and exports

juce::String LoopPanel::safeName() const
{
    // No leading dot: ".beats" would be saved as a hidden folder that LOAD never lists, and ".."
    // names a folder that exists. 128 bytes leave room for the time, a number and the temporary
    // names of the folder and files made from it within the file system's 255.
    const auto name = FileNames::fitBytes (FileNames::legalName (sessionName.getText().trim()).substring (0, 64), 128).trimEnd();
    return name.isEmpty() ? juce::String ("Session") : name;
}

juce::File LoopPanel::exportLayerMidi()
{
    const int layer = selectedLayer;
    const auto* clip = station().slots[(size_t) layer].clip.load();
    if (clip == nullptr)
        return {};

    const auto folder = LoopStation::exportsFolder();
    const auto file = folder.getNonexistentChildFile ("Layer " + juce::String (layer + 1), ".mid", true);
    if (! folder.isDirectory() || ! clip->midi.write (file, clip->sampleRate, clip->bpm))
    {
        station().statusMessage = "Could not export the MIDI of layer " + juce::String (layer + 1) + ".";
        return {};
    }
    station().statusMessage = "Exported " + file.getFileName() + ".";
    return file;
}

void LoopPanel::shareFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return;
    fileChooser = std::make_unique<juce::FileChooser> ("Export performance", file, "*" + file.getFileExtension());
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [page = juce::WeakReference<LoopPanel> (this), file] (const juce::FileChooser& chooser) {
                                  if (page != nullptr)
                                      page->exportFileTo (file, chooser.getResult());
                              });
}

bool LoopPanel::exportFileTo (const juce::File& source, const juce::File& target)
{
    if (target == juce::File() || target == source)
        return false;
    if (AtomicFile::replaceWithCopyOf (target, source))
        return true;
    station().statusMessage = "Could not export " + target.getFileName() + ".";
    return false;
}
