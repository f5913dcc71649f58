// The sky-preset browser on the sky panel: save the sky, select it, delete it; legacy files,
// failures in one sentence, and deletion only inside the preset folder.

#include "tests/ui/world/SkyPanelRig.h"

#include "sky/SkyPresetStore.h"
#include "sky/SkyTime.h"

namespace
{
std::int64_t utc (std::int64_t year, int month, int day, int hour, int minute)
{
    return SkyTime::utcMsFromCivil (year, month, day, hour, minute);
}

juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
    return items;
}
} // namespace

TEST_F (SkyPanelTest, SaveSelectAndDeleteASkyPreset)
{
    auto& box = part<PhoneComboBox> ("sky-preset-box");
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "sky presets...");

    const auto saved = utc (2024, 8, 15, 12, 0);
    engine().setLocation (45.76, 4.84, "Lyon, France", false);
    engine().setSkyTime (saved);
    panel->refreshSky();

    part<juce::TextButton> ("save-sky").triggerClick();
    pumpPostedMessages();
    const auto name = SkyPresetStore::defaultNameFor (engine().getDisplayState());
    EXPECT_EQ (name, "Lyon - 2024-08-15 1200");   // TZ=UTC
    EXPECT_EQ (status(), "saved: " + name);
    const auto file = SkyPresetStore::presetDirectory().getChildFile (name + ".vlqsky");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (itemsOf (box), juce::StringArray { name + "#1" });
    EXPECT_EQ (box.getSelectedId(), 0);

    // Saving the same moment again overwrites the same file: still one entry.
    panel->saveSkyPreset();
    EXPECT_EQ (box.getNumItems(), 1);

    // Elsewhere and at another time, with Live on; selecting the preset brings the moment back.
    engine().setLocation (-33.87, 151.21, "Sydney", false);
    engine().setSkyTime (utc (1999, 1, 1, 0, 0));
    setLive (true);
    box.setSelectedId (1);
    pumpPostedMessages();
    auto s = engine().getDisplayState();
    EXPECT_EQ (s.skyTimeUtcMs, saved);
    EXPECT_NEAR (s.latitude, 45.76, 1e-9);
    EXPECT_EQ (s.locationName, "Lyon, France");
    EXPECT_FALSE (live());
    EXPECT_EQ (part<juce::TextEditor> ("place-editor").getText(), "Lyon, France");
    EXPECT_TRUE (status().startsWith ("restored sky of 15 Aug 2024 12:00 UTC")) << status();

    // "X" deletes the selected preset; nothing is selected afterwards.
    part<juce::TextButton> ("delete-sky-preset").triggerClick();
    pumpPostedMessages();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
}

TEST_F (SkyPanelTest, LegacyPresetsAndPresetsWithoutAMoment)
{
    const auto dir = SkyPresetStore::presetDirectory();
    AstroState oslo;
    oslo.skyTimeUtcMs = utc (1987, 3, 5, 9, 5);
    oslo.locationName = "Oslo, Norway";
    oslo.latitude = 59.91;
    oslo.longitude = 10.75;
    ASSERT_TRUE (dir.getChildFile ("oslo.brvsky").replaceWithText (oslo.toJson()));
    ASSERT_TRUE (dir.getChildFile ("Empty.vlqsky").replaceWithText ("{\"locationName\": \"Nowhere\"}"));
    ASSERT_TRUE (dir.getChildFile ("Broken.vlqsky").replaceWithText ("not json"));
    panel->refreshPresetBox();

    auto& box = part<PhoneComboBox> ("sky-preset-box");
    EXPECT_EQ (itemsOf (box), (juce::StringArray { "Broken#1", "Empty#2", "oslo#3" }));   // by path, ignoring case

    box.setSelectedId (3);
    pumpPostedMessages();
    EXPECT_EQ (engine().getDisplayState().skyTimeUtcMs, oslo.skyTimeUtcMs);
    EXPECT_EQ (engine().getDisplayState().locationName, "Oslo, Norway");

    // A preset without a moment, or no preset at all, leaves the sky alone and says why.
    box.setSelectedId (2);
    pumpPostedMessages();
    EXPECT_EQ (engine().getDisplayState().skyTimeUtcMs, oslo.skyTimeUtcMs);
    EXPECT_EQ (status(), "This sky preset holds no moment.");
    box.setSelectedId (1);
    pumpPostedMessages();
    EXPECT_EQ (engine().getDisplayState().skyTimeUtcMs, oslo.skyTimeUtcMs);
    EXPECT_EQ (status(), "This file is not a sky preset.");
}

TEST_F (SkyPanelTest, AFailedSaveSaysSoInOneSentence)
{
    engine().setSkyTime (utc (2024, 8, 15, 12, 0));
    const auto name = SkyPresetStore::defaultNameFor (engine().getDisplayState());
    // A folder stands where the preset would go.
    ASSERT_TRUE (SkyPresetStore::presetDirectory().getChildFile (name + ".vlqsky").createDirectory());
    panel->refreshPresetBox();

    panel->saveSkyPreset();
    EXPECT_EQ (status(), "Could not save the sky preset.");
    EXPECT_EQ (part<PhoneComboBox> ("sky-preset-box").getNumItems(), 0);
}

TEST_F (SkyPanelTest, DeletesOnlyPresetFilesInsideThePresetFolder)
{
    auto& box = part<PhoneComboBox> ("sky-preset-box");
    engine().setSkyTime (utc (2024, 8, 15, 12, 0));
    panel->saveSkyPreset();
    ASSERT_EQ (box.getNumItems(), 1);

    // The listed file swapped for one outside the folder (and one with another extension): "X"
    // refuses both and says so.
    const auto outside = home.getChildFile ("keep.vlqsky");
    const auto notes = SkyPresetStore::presetDirectory().getChildFile ("notes.txt");
    ASSERT_TRUE (outside.replaceWithText ("{}"));
    ASSERT_TRUE (notes.replaceWithText ("x"));
    for (const auto& file : { outside, notes })
    {
        panel->presetFiles.set (0, file);
        box.setSelectedId (1, juce::dontSendNotification);
        panel->deleteSelectedPreset();
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (status(), "This sky preset could not be found.");
    }

    // Nothing selected: nothing happens.
    panel->refreshPresetBox();
    panel->deleteSelectedPreset();
    EXPECT_EQ (box.getNumItems(), 1);
}
