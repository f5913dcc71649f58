// The sky panel's preset browser: saved sky moments listed by name, loaded on selection, saved
// under a name made from the place and time, deleted with "X". Items are addressed by their id
// (the position in presetFiles plus one), so a file that gets no item never shifts another.

#include "ui/world/AstroPanel.h"

#include "processor/PluginProcessor.h"
#include "sky/SkyPresetStore.h"

void AstroPanel::buildPresetControls()
{
    presetBox.setComponentID ("sky-preset-box");
    presetBox.setTextWhenNothingSelected ("sky presets...");
    presetBox.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible (presetBox);

    savePresetButton.setComponentID ("save-sky");
    savePresetButton.onClick = [this] { saveSkyPreset(); };
    addAndMakeVisible (savePresetButton);

    deletePresetButton.setComponentID ("delete-sky-preset");
    deletePresetButton.onClick = [this] { deleteSelectedPreset(); };
    addAndMakeVisible (deletePresetButton);

    refreshPresetBox();
}

void AstroPanel::refreshPresetBox()
{
    presetFiles = SkyPresetStore::list();

    presetBox.clear (juce::dontSendNotification);
    for (int i = 0; i < presetFiles.size(); ++i)
        if (const auto name = presetFiles[i].getFileNameWithoutExtension(); name.isNotEmpty())
            presetBox.addItem (name, i + 1);
}

void AstroPanel::loadSelectedPreset()
{
    const int index = presetBox.getSelectedId() - 1;
    if (index < 0 || index >= presetFiles.size())
        return;

    AstroState preset;
    if (const auto loaded = SkyPresetStore::load (presetFiles[index], preset); loaded.failed())
    {
        showMessage (loaded.getErrorMessage());
        return;
    }
    // A file without a moment would put the sky at the start of 1970: leave the sky alone.
    if (preset.skyTimeUtcMs == 0)
    {
        showMessage ("This sky preset holds no moment.");
        return;
    }

    switchLiveOff();
    processor.astroEngine.applySnapshot (preset);
    placeEditor.setText (preset.locationName, juce::dontSendNotification);
    releaseStatusLine();
    refreshSky();
}

void AstroPanel::saveSkyPreset()
{
    const auto state = processor.astroEngine.getDisplayState();
    const auto name = SkyPresetStore::defaultNameFor (state);
    if (juce::File::createLegalFileName (name).isEmpty())
        return;

    if (const auto saved = SkyPresetStore::save (state, name); saved.failed())
    {
        showMessage (saved.getErrorMessage());
        return;
    }
    refreshPresetBox();
    showMessage ("saved: " + name);
}

void AstroPanel::deleteSelectedPreset()
{
    const int index = presetBox.getSelectedId() - 1;
    if (index < 0 || index >= presetFiles.size())
        return;

    // The store deletes only a preset file directly inside the preset folder.
    if (const auto removed = SkyPresetStore::remove (presetFiles[index]); removed.failed())
    {
        showMessage (removed.getErrorMessage());
        return;
    }
    refreshPresetBox();
}
