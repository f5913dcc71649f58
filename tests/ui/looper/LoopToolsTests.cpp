// The looper page's lower half: the layer rows' level and MUTE, the tools sheet, NEW, the session
// name as a file name, the layer MIDI export and the copy behind the export dialog.

#include "tests/ui/looper/LoopPanelRig.h"

#include "ui/theme/PhoneChoiceSheet.h"

namespace
{
juce::File exports(const juce::File& documents)
{
    return documents.getChildFile ("Velquorin").getChildFile ("Exports");
}

// The note-ons of a MIDI store: (time, note).
std::vector<std::pair<juce::int64, int>> noteOns (const RecordedMidi& midi)
{
    std::vector<std::pair<juce::int64, int>> notes;
    for (int i = 0; i < midi.size(); ++i)
        if (const auto& e = midi[i]; e.size == 3 && (e.data[0] & 0xF0) == 0x90 && e.data[2] > 0)
            notes.emplace_back (e.time, e.data[1]);
    return notes;
}
} // namespace

class LoopTools : public LoopPanelRig
{
};

TEST_F (LoopTools, TheSheetNamesTheSelectedLayerAndTheEnvironmentState)
{
    station().includeEnvironment = true;
    page().selectLayer (2);
    click ("loop-tools");
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetText ("choice-title"), "Layer 3 tools");
    EXPECT_EQ (sheetText ("choice-5"), "Undo (slot 3)");
    EXPECT_EQ (sheetText ("choice-6"), "Clear (slot 3)");
    EXPECT_EQ (sheetText ("choice-8"), "Include environment: ON");
    EXPECT_EQ (sheetText ("choice-11"), "Share this layer's MIDI");
    EXPECT_EQ (dynamic_cast<PhoneChoiceSheet&> (*sheet()).matchCount(), 12);

    // Choosing the environment switches it off, with its sentence.
    dynamic_cast<juce::Button&> (*sheet()->findChildWithID ("choice-8")).triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return sheet() == nullptr; }, 5000));
    pumpPostedMessages();
    EXPECT_FALSE (station().includeEnvironment.load());
    EXPECT_EQ (station().statusMessage, "Instrument-only recording; live environment muted during playback.");
}

TEST_F (LoopTools, ToolsActOnTheSelectedLayer)
{
    ASSERT_NE (occupy (1, { { 0, 0x90, 60, 90 } }), nullptr);
    page().selectLayer (1);

    page().runTool (LoopPanel::muteTool);
    EXPECT_TRUE (station().slots[1].muted.load());
    page().runTool (LoopPanel::playbackTool);
    EXPECT_TRUE (station().slots[1].midiMode.load());
    page().runTool (LoopPanel::clearTool);
    renderBlock();
    EXPECT_EQ (station().slots[1].clip.load(), nullptr);
    page().runTool (LoopPanel::undoTool);
    renderBlock();
    EXPECT_NE (station().slots[1].clip.load(), nullptr);

    // Ids outside the sheet do nothing.
    const auto status = station().statusMessage;
    page().runTool (0);
    page().runTool (13);
    EXPECT_EQ (station().statusMessage, status);
}

TEST_F (LoopTools, TheLevelSliderPutsPointThreeAtItsMiddle)
{
    auto& slider = page().rows[0].gainSlider;
    EXPECT_EQ (slider.getValue(), 0.8);
    slider.setValue (slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
    EXPECT_NEAR (station().slots[0].gain.load(), 0.3f, 0.001f);
    slider.setValue (1.5, juce::sendNotificationSync);
    EXPECT_EQ (station().slots[0].gain.load(), 1.5f);

    // The slider shows what the layer's gain is, whoever set it.
    station().slots[0].gain = 0.5f;
    page().refresh();
    EXPECT_EQ (slider.getValue(), 0.5);
}

TEST_F (LoopTools, LayerMidiExportsNumberTheirFilesAndReadBackTheSameNotes)
{
    const auto* loop = occupy (1, { { 0, 0x90, 60, 90 }, { 12000, 0x80, 60, 0 }, { 24000, 0x90, 67, 70 },
                                    { 48000, 0x80, 67, 0 } });
    ASSERT_NE (loop, nullptr);
    page().selectLayer (1);

    const auto first = page().exportLayerMidi();
    const auto second = page().exportLayerMidi();
    EXPECT_EQ (first, exports (documents()).getChildFile ("Layer 2.mid"));
    EXPECT_EQ (second, exports (documents()).getChildFile ("Layer 2(2).mid"));
    EXPECT_EQ (station().statusMessage, "Exported Layer 2(2).mid.");

    RecordedMidi back;
    ASSERT_TRUE (back.read (first, loop->sampleRate));
    EXPECT_EQ (noteOns (back), noteOns (loop->midi));
    EXPECT_EQ (noteOns (back), (std::vector<std::pair<juce::int64, int>> { { 0, 60 }, { 24000, 67 } }));

    // An empty layer exports nothing and says nothing.
    page().selectLayer (3);
    station().statusMessage = {};
    EXPECT_EQ (page().exportLayerMidi(), juce::File());
    EXPECT_EQ (station().statusMessage, "");
    EXPECT_EQ (exports (documents()).findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (LoopTools, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    ASSERT_NE (occupy (0, { { 0, 0x90, 60, 90 } }), nullptr);
    // A file where the Exports folder belongs.
    const auto folder = exports (documents());
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    EXPECT_EQ (page().exportLayerMidi(), juce::File());
    EXPECT_EQ (station().statusMessage, "Could not export the MIDI of layer 1.");
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
    EXPECT_EQ (folder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
}

TEST_F (LoopTools, TheExportCopyReplacesItsTargetWholeOrNotAtAll)
{
    const auto source = documents().getChildFile ("take.mid");
    ASSERT_TRUE (source.replaceWithText ("MThd and the rest"));

    const auto target = documents().getChildFile ("copy.mid");
    ASSERT_TRUE (target.replaceWithText ("older"));
    EXPECT_TRUE (page().exportFileTo (source, target));
    EXPECT_EQ (target.loadFileAsString(), "MThd and the rest");

    // Onto itself, or nowhere: nothing.
    EXPECT_FALSE (page().exportFileTo (source, source));
    EXPECT_FALSE (page().exportFileTo (source, {}));
    EXPECT_EQ (source.loadFileAsString(), "MThd and the rest");

    // A folder in the way: refused in one sentence, the folder untouched.
    const auto folder = documents().getChildFile ("a folder.mid");
    ASSERT_TRUE (folder.createDirectory());
    station().statusMessage = {};
    EXPECT_FALSE (page().exportFileTo (source, folder));
    EXPECT_EQ (station().statusMessage, "Could not export a folder.mid.");
    EXPECT_TRUE (folder.isDirectory());

    // A source that is gone leaves the old copy as it was.
    ASSERT_TRUE (source.deleteFile());
    EXPECT_FALSE (page().exportFileTo (source, target));
    EXPECT_EQ (target.loadFileAsString(), "MThd and the rest");
    EXPECT_EQ (documents().findChildFiles (juce::File::findFiles, false, "*").size(), 1);   // no temporary left
}

TEST_F (LoopTools, NewStartsASessionOnlyWhenTheResetWasQueued)
{
    ASSERT_NE (occupy (0), nullptr);
    p().seqClockRunning = true;
    station().playing = true;

    // A full command ring: the reset did not go, and nothing says it did.
    for (int i = 0; i < LoopStation::ringCapacity; ++i)
        ASSERT_TRUE (station().push (LoopStation::seek, 0, 0.0));
    EXPECT_FALSE (page().startNewSession());
    EXPECT_EQ (station().statusMessage, "Please wait for audio to resume.");
    EXPECT_TRUE (p().seqClockRunning.load());
    EXPECT_TRUE (station().playing.load());

    renderBlock();
    EXPECT_TRUE (page().startNewSession());
    EXPECT_EQ (station().statusMessage, "New session. Set tempo in Sequencer before capturing.");
    EXPECT_FALSE (p().seqClockRunning.load());
    renderBlock();
    EXPECT_EQ (station().slots[0].clip.load(), nullptr);
    EXPECT_FALSE (station().sessionTempoSet.load());
}

// NEW's own button is disabled while a capture is armed; the tools sheet's NEW still resets.
TEST_F (LoopTools, NewRunsEvenWhileACaptureIsArmed)
{
    ASSERT_TRUE (station().arm (0, LoopStation::drums, 1, 120.0, -1, 0, true, false));
    page().refresh();
    EXPECT_FALSE (part ("loop-new").isEnabled());
    EXPECT_TRUE (static_cast<bool> (page().newButton.onClick));

    EXPECT_TRUE (page().startNewSession());
    renderBlock();
    EXPECT_EQ (station().armedSlot.load(), -1);
    EXPECT_EQ (station().displayCapture.load(), nullptr);
}

TEST_F (LoopTools, TheSessionNameBecomesASafeFileName)
{
    const struct
    {
        juce::String typed;
        juce::String expected;
    } cases[] = {
        { "My session", "My session" },
        { "   ", "Session" },
        { "", "Session" },
        { "  a/b:c*?  ", "abc" },
        { juce::String::repeatedString ("x", 70), juce::String::repeatedString ("x", 64) },
        { "..", "Session" },
        { " . ", "Session" },
        // A hidden folder is one LOAD never lists.
        { ".beats", "beats" },
        { "../../x", "x" },
        // 64 characters of four bytes each would leave no room for the time and the temporary
        // names within 255 bytes: 128 bytes at most.
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8c\x99"), 64),
          juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8c\x99"), 32) },
        { juce::String::fromUTF8 ("Mond\xc3\xbc" "ber"), juce::String::fromUTF8 ("Mond\xc3\xbc" "ber") },
    };
    for (const auto& c : cases)
    {
        page().sessionName.setText (c.typed, false);
        EXPECT_EQ (page().safeName(), c.expected) << c.typed;
    }
}
