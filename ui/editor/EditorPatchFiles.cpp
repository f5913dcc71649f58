// SAVE PATCH and LOAD PATCH: the dialogs, and what their results do (savePatchTo,
// loadPatchFrom). A patch file holds exactly the processor's saved state.

#include "ui/editor/PluginEditor.h"

#include "common/AtomicFile.h"
#include "common/RegularFile.h"
#include "common/UserFolders.h"
#include "ui/theme/SaveTarget.h"

namespace
{
// Turns a failed read into the sentence for the status line. `name` is the bare file name, so a
// missing "Lead.txt" gives "Lead.txt was not found."; `none` leaves the switch and yields an empty
// string, which loadPatchFrom never shows because it asks only after a problem.
juce::String refusal (RegularFile::Problem problem, const juce::String& name)
{
    switch (problem)
    {
        case RegularFile::Problem::missing:    return name + " was not found.";
        case RegularFile::Problem::notRegular: return "Only a regular file can be loaded as a patch.";
        case RegularFile::Problem::tooLarge:   return name + " is too large to be a patch.";
        case RegularFile::Problem::unreadable: return "Could not read " + name + ".";
        case RegularFile::Problem::none:       break;
    }
    return {};
}
} // namespace

// Both patch dialogs start here, and each call tries to create the folder again, so one deleted
// while the editor is open comes back.
juce::File MorvanelEditor::patchFolder()
{
    const auto folder = UserFolders::location (juce::File::userDocumentsDirectory)
                            .getChildFile ("Velquorin")
                            .getChildFile ("Patches");
    // A folder that cannot be made still lets the dialog open elsewhere.
    folder.createDirectory();
    return folder;
}

void MorvanelEditor::chooseFileToSavePatch()
{
    // One dialog at a time: a new chooser replaces the last one.
    fileChooser = std::make_unique<juce::FileChooser> ("Save Velquorin patch", patchFolder().getChildFile (defaultPatchName),
                                                       patchFileFilter);
    constexpr int dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::warnAboutOverwriting;
    // launchAsync returns at once, so the chooser has to live on in fileChooser until the callback
    // has run.
    fileChooser->launchAsync (dialogFlags, [this] (const juce::FileChooser& chooser)
    {
        // A cancelled dialog yields an empty File, which ends the save without a message.
        if (const auto file = chooser.getResult(); file != juce::File())
            savePatchChosen (file);
    });
}

void MorvanelEditor::savePatchChosen (const juce::File& chosen)
{
    // The callback holds a SafePointer instead of `this`, so an answer that arrives after the
    // editor is gone writes nothing.
    SaveTarget::saveAsking (chosen, patchExtension, patchFileFilter, *this,
                            [editor = juce::Component::SafePointer<MorvanelEditor> (this)] (const juce::File& file)
                            {
                                if (editor != nullptr)
                                    editor->savePatchTo (file);
                            });
}

void MorvanelEditor::chooseFileToLoadPatch()
{
    // The save and aux texture dialogs use this same pointer, so opening one destroys whichever
    // chooser it held.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Velquorin patch", patchFolder(), patchFileFilter);
    constexpr int dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    fileChooser->launchAsync (dialogFlags, [this] (const juce::FileChooser& chooser)
    {
        if (const auto file = chooser.getResult(); file != juce::File())
            loadPatchFrom (file);
    });
}

// Returns true only once the file has been written; a failure is also reported in the status line,
// while success is silent.
bool MorvanelEditor::savePatchTo (const juce::File& file)
{
    juce::MemoryBlock state;
    processorRef.getStateInformation (state);
    // An empty state counts as a failure and is tested first, so it never replaces an existing
    // patch.
    if (state.isEmpty() || ! AtomicFile::replaceWithData (file, state.getData(), state.getSize()))
    {
        showSkyStatus ("Could not save the patch as " + file.getFileName() + ".");
        return false;
    }
    return true;
}

bool MorvanelEditor::loadPatchFrom (const juce::File& file)
{
    const auto name = file.getFileName();
    juce::MemoryBlock bytes;
    // The whole file is read before the processor is touched, so a refused file leaves the current
    // sound as it was. maxPatchBytes must stay within the range of int, because the size is cast
    // to int for restoreState.
    if (const auto problem = RegularFile::read (file, maxPatchBytes, bytes); problem != RegularFile::Problem::none)
    {
        showSkyStatus (refusal (problem, name));
        return false;
    }

    // What is not a saved state changes nothing. A patch may switch network services off, never on.
    if (! processorRef.restoreState (bytes.getData(), (int) bytes.getSize(), MorvanelProcessor::StateOrigin::file))
    {
        showSkyStatus (name + " is not a Velquorin patch.");
        return false;
    }
    return true;
}
