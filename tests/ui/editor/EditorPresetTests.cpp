// The factory bank's menus: the browser lists every category and entry, and each entry loads;
// "<" and ">" step through the bank with wrap-around; "Sound only" and "Kit only" load their
// part of an entry and leave the rest.

#include "tests/ui/editor/EditorFixture.h"

#include "params/FactoryPresets.h"

#include <cmath>

namespace
{
// What a menu shows, split into section headings and selectable ids, each list in menu order.
struct MenuCount
{
    juce::StringArray headings;
    std::vector<int> ids;
};

// Walks the box's root menu with the iterator's default, which does not descend into submenus, so
// only top-level entries are counted.
MenuCount countMenu (juce::ComboBox& box)
{
    MenuCount count;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        // Headers are picked out first because they carry id 0, as separators do. A ComboBox keeps
        // 0 for "nothing selected", so a real item never has it.
        if (item.isSectionHeader)
            count.headings.add (item.text);
        else if (item.itemID != 0)
            count.ids.push_back (item.itemID);
    }
    return count;
}
} // namespace

class EditorPresets : public EditorTest
{
protected:
    // Reads through editor, so build() must have run first.
    juce::String status() { return editor->astroPanel.statusLabel.getText(); }
};

TEST_F (EditorPresets, TheBrowserListsFourteenCategoriesAndEveryEntryWhichEachLoad)
{
    auto& e = build();
    const auto& bank = getFactoryPresets();
    // An assertion rather than an expectation, because the ids below are used as indexes into the
    // bank.
    ASSERT_EQ (bank.size(), 78u);

    const auto browser = countMenu (e.presetBox);
    // StringArray compares element by element, so the order of the headings is checked as well as
    // their names.
    const juce::StringArray categories { "PADS", "OMENS & ANOMALIES", "KEYS", "BASS", "DRONES", "TEXTURES", "DRUM KITS",
                                         "TURNING POINTS", "OLD BATTLES", "CATACLYSMS", "REVOLUTIONS", "CORONATIONS",
                                         "FIRSTS", "ORBITS" };
    EXPECT_EQ (browser.headings, categories);
    ASSERT_EQ (browser.ids.size(), 78u);
    EXPECT_EQ (e.presetBox.getTextWhenNothingSelected(), "Presets");

    // Every item loads its entry: its cutoff, tempo and place.
    for (const int id : browser.ids)
    {
        // Ids are the entry's index plus one, since 0 means no selection: id 1 is bank[0] and id
        // 78 is bank[77].
        const auto& entry = bank[(size_t) id - 1];
        // The synchronous notification runs the box's change handling before the call returns, so
        // the parameters can be read straight away.
        e.presetBox.setSelectedId (id, juce::sendNotificationSync);
        // The tolerance grows with the value, one part in ten thousand, because rounding in a
        // float does too: a cutoff of 2500 may be off by 0.25.
        EXPECT_NEAR (param ("filt_cutoff"), entry.cutoff, entry.cutoff * 1.0e-4f) << entry.name;
        EXPECT_NEAR (param ("seq_bpm"), entry.seqBpm, 0.01f) << entry.name;
        EXPECT_EQ (processor->astroEngine.latitude.load(), entry.latitude) << entry.name;
        EXPECT_EQ (e.presetBox.getText(), MorvanelEditor::latin1 (entry.name));
    }
}

TEST_F (EditorPresets, ThePickersListTheirPartOfTheBankWithTheBrowsersIds)
{
    auto& e = build();
    const auto& bank = getFactoryPresets();
    const auto sound = countMenu (e.soundBox), kit = countMenu (e.kitBox);

    // The browser's fourteen headings without "DRUM KITS" leave 13, and its 78 entries without the
    // 13 kits leave 65, so the two pickers together account for the whole bank.
    EXPECT_EQ (sound.headings.size(), 13);
    EXPECT_FALSE (sound.headings.contains ("DRUM KITS"));
    EXPECT_EQ (sound.ids.size(), 65u);
    EXPECT_EQ (kit.headings, juce::StringArray ("DRUM KITS"));
    ASSERT_EQ (kit.ids.size(), 13u);
    // The ids index the whole bank, not the position within the picker. The category is compared
    // as a C string, by its characters and not by its address.
    for (const int id : kit.ids)
        EXPECT_STREQ (bank[(size_t) id - 1].category, "DRUM KITS");
    EXPECT_EQ (e.soundBox.getTextWhenNothingSelected(), "Sound only");
    EXPECT_EQ (e.kitBox.getTextWhenNothingSelected(), "Kit only");
}

TEST_F (EditorPresets, PreviousAndNextStepThroughTheBankAndWrap)
{
    auto& e = build();
    const int last = (int) getFactoryPresets().size();
    struct Case { int selected; int direction; int expected; };
    // With nothing selected (0) both directions go to entry 1. Otherwise the ends join: back from
    // 1 gives 78, and forward from 78 gives 1.
    const Case cases[] { { 0, -1, 1 }, { 0, 1, 1 }, { 1, -1, last }, { last, 1, 1 }, { 5, 1, 6 }, { 5, -1, 4 } };
    for (const auto& c : cases)
    {
        // Set silently, so the starting entry is not loaded and the tempo checked below has to
        // come from the click.
        e.presetBox.setSelectedId (c.selected, juce::dontSendNotification);
        (c.direction < 0 ? e.prevPresetButton : e.nextPresetButton).triggerClick();
        // The click, then the browser's change on the next turn: that loads the entry.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.presetBox.getSelectedId() == c.expected; }, 2000));
        // The box may show the new id while the change that loads the entry is still queued, so
        // posted messages are run before the tempo is read.
        ASSERT_TRUE (pumpPostedMessages());
        const auto& entry = getFactoryPresets()[(size_t) c.expected - 1];
        EXPECT_NEAR (param ("seq_bpm"), entry.seqBpm, 0.01f) << c.selected << " " << c.direction;
    }
}

TEST_F (EditorPresets, KitOnlySetsTheKitAndSoundOnlyTheVoiceLeavingTheRest)
{
    auto& e = build();
    const auto& bank = getFactoryPresets();
    const int kitId = countMenu (e.kitBox).ids.back();
    const auto& kit = bank[(size_t) kitId - 1];
    // Both values are set by hand so that they can be seen to survive the kit: drum_width is
    // expected to stay at 0.2 although it is a drum parameter.
    setParam ("drum_width", 0.2f);
    setParam ("filt_cutoff", 2500.0f);
    // The browser does load an entry's latitude, so a latitude that stays the same shows that
    // neither picker moved the place.
    const auto latitude = processor->astroEngine.latitude.load();

    e.kitBox.setSelectedId (kitId, juce::sendNotificationSync);
    EXPECT_NEAR (param ("drum_kick_pitch"), kit.kickPitch, 0.01f);
    EXPECT_NEAR (param ("drum_wobble"), kit.drumWobble, 0.001f);
    EXPECT_NEAR (param ("drum_level"), kit.drumLevel, 0.001f);
    EXPECT_NEAR (param ("drum_width"), 0.2f, 0.001f);
    EXPECT_EQ (param ("engine_mode"), 0.0f) << "the playing surface stays";
    EXPECT_NEAR (param ("filt_cutoff"), 2500.0f, 0.5f);
    EXPECT_EQ (status(), "kit loaded - sky unchanged (the TOP browser loads a preset's full moment)");

    const int soundId = countMenu (e.soundBox).ids.front();
    e.soundBox.setSelectedId (soundId, juce::sendNotificationSync);
    EXPECT_NEAR (param ("filt_cutoff"), bank[(size_t) soundId - 1].cutoff, 0.5f);
    // The sound is loaded after the kit, so the kit's kick pitch still being there shows that the
    // sound did not overwrite it.
    EXPECT_NEAR (param ("drum_kick_pitch"), kit.kickPitch, 0.01f);
    EXPECT_EQ (processor->astroEngine.latitude.load(), latitude);
    EXPECT_EQ (status(), "sound loaded - sky unchanged (the TOP browser loads a preset's full moment)");
    EXPECT_EQ (e.presetBox.getSelectedId(), 0) << "each box keeps its own selection";
}

// A plain TEST without the fixture: latin1 is called on the class and needs neither processor nor
// editor.
TEST (EditorPresetTitles, BankTextsAreReadAsLatinOne)
{
    // Each byte above 0x7f becomes one character, which UTF-8 stores in two bytes: e9 turns into
    // c3 a9, and c6 into c3 86. A hex escape takes in every hex digit after it, so the character
    // that follows one here must not be such a digit.
    EXPECT_EQ (MorvanelEditor::latin1 ("Caf\xe9 \xc6ther"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xc3\x86ther"));
    EXPECT_EQ (MorvanelEditor::latin1 (""), "");
}
