// The looper page's takes and sessions and its display's edits, through the page's own buttons,
// sheets and callbacks: REC TAKE, TAKES, "Loop the last take", SAVE and LOAD, a trim, a note
// moved and a note tapped.

#include "tests/ui/looper/LoopPanelRig.h"
#include "tests/ui/looper/LooperRig.h"

#include "ui/theme/PhoneChoiceSheet.h"

class LoopPageTakesSessions : public LoopPanelRig
{
protected:
    // The status sentence as the hint line shows it (after the tempo, once loops set one).
    bool hintSays (const juce::String& sentence) { return hint() == sentence || hint().endsWith (" / " + sentence); }

    void choose (int id)
    {
        ASSERT_NE (sheet(), nullptr);
        auto* button = dynamic_cast<juce::Button*> (sheet()->findChildWithID ("choice-" + juce::String (id)));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return sheet() == nullptr; }, 5000));
    }

    // Records a take of about a second with a note in it through REC TAKE, and waits until the
    // station saved it.
    void recordATake()
    {
        click ("loop-rec-take");
        EXPECT_TRUE (page().takeView);
        EXPECT_EQ (caption ("loop-rec-take"), "STOP 0:00");
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 10);
        renderBlock (midi);
        for (int b = 0; b < 100; ++b)
            renderBlock();
        EXPECT_EQ (caption ("loop-rec-take"), "STOP 0:01");
        click ("loop-rec-take");
        for (int b = 0; b < 50 && station().takeState.load() != 0; ++b)
            renderBlock();
        ASSERT_EQ (station().takeState.load(), 0);
        ASSERT_TRUE (station().statusMessage.startsWith ("Saved My session - ")) << station().statusMessage;
    }
};

TEST_F (LoopPageTakesSessions, ATakeIsRecordedShownListenedToAndLooped)
{
    click ("loop-takes");
    EXPECT_TRUE (hintSays ("Record a performance first.")) << hint();

    recordATake();
    EXPECT_EQ (caption ("loop-rec-take"), "REC TAKE");
    EXPECT_TRUE (part<juce::Button> ("loop-share").isEnabled());
    EXPECT_TRUE (page().display.headerText().startsWith ("TAKE 0:00 / 0:01")) << page().display.headerText();

    // TAKES lists it; choosing it plays it in the take view.
    page().selectLayer (0);
    EXPECT_FALSE (page().takeView);
    click ("loop-takes");
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetText ("choice-title"), "Listen to a recording");
    EXPECT_EQ (sheetText ("choice-1"), station().lastTakeFile.getFileNameWithoutExtension());
    choose (1);
    EXPECT_TRUE (page().takeView);
    EXPECT_TRUE (station().isListening());
    EXPECT_EQ (caption ("loop-takes"), "STOP");
    click ("loop-takes");   // stops listening
    EXPECT_FALSE (station().isListening());

    // "Loop the last take" (tools choice 9) into layer 2, at the length choice of 1 bar.
    part<juce::ComboBox> ("loop-length").setSelectedId (1, juce::sendNotificationSync);
    page().runTool (LoopPanel::loopTakeTool);
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetText ("choice-title"), "Loop take / 1 bars");
    EXPECT_EQ (sheetText ("choice-2"), "Layer 2 (empty)");
    choose (2);
    EXPECT_TRUE (hintSays ("Take placed in slot 2 (first 1 bars). Press PLAY.")) << hint();
    EXPECT_EQ (page().selectedLayer, 1);
    EXPECT_FALSE (page().takeView);
    renderBlock();
    const auto* layer = station().slots[1].clip.load();
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->bars, 1);
    EXPECT_EQ (caption ("loop-capture-1"), "2 Mix");

    // An occupied layer is named so, and placing again keeps the old loop for UNDO.
    page().runTool (LoopPanel::loopTakeTool);
    EXPECT_EQ (sheetText ("choice-2"), "Layer 2 (occupied)");
    choose (2);
    renderBlock();
    ASSERT_NE (station().slots[1].clip.load(), layer);
    click ("loop-undo-1");
    renderBlock();
    EXPECT_EQ (station().slots[1].clip.load(), layer);
}

TEST_F (LoopPageTakesSessions, ASessionSavedAndLoadedThroughThePageComesBack)
{
    click ("loop-load");
    EXPECT_TRUE (hintSays ("Save a session first.")) << hint();

    auto* first = occupy (0, { { 100, 0x90, 60, 100 }, { 20000, 0x80, 60, 0 } });
    ASSERT_NE (first, nullptr);
    station().slots[0].gain.store (0.5f);
    station().slots[0].muted.store (true);
    page().sessionName.setText ("Evening", juce::sendNotification);
    click ("loop-save");
    EXPECT_TRUE (hintSays ("Session saved. LOAD restores it, including its patch.")) << hint();

    page().startNewSession();
    renderBlock();
    page().sessionName.setText ("Other", juce::sendNotification);
    ASSERT_EQ (station().slots[0].clip.load(), nullptr);

    click ("loop-load");
    ASSERT_NE (sheet(), nullptr);
    EXPECT_EQ (sheetText ("choice-title"), "Load a loop session");
    EXPECT_TRUE (sheetText ("choice-1").startsWith ("Evening - "));
    choose (1);
    EXPECT_TRUE (hintSays ("Session loaded. Press PLAY to hear the loops.")) << hint();
    EXPECT_EQ (page().sessionName.getText(), "Evening");
    EXPECT_TRUE (page().pendingSession.active);
    for (int b = 0; b < 5 && page().pendingSession.active; ++b)
        renderBlock();
    EXPECT_FALSE (page().pendingSession.active);
    const auto* back = station().slots[0].clip.load();
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->audio.getNumSamples(), 96000);
    EXPECT_FLOAT_EQ (station().slots[0].gain.load(), 0.5f);
    EXPECT_TRUE (station().slots[0].muted.load());

    // A session damaged on disk is refused in one sentence; the layer stays.
    const auto folder = LoopStation::sessionsFolder().findChildFiles (juce::File::findDirectories, false)[0];
    folder.getChildFile ("loop-1.wav").deleteFile();
    const int processed = station().processedCommands.load();
    EXPECT_FALSE (page().loadSession (folder));
    EXPECT_TRUE (hintSays ("Missing or invalid loop WAV.")) << hint();
    renderBlock();
    EXPECT_EQ (station().slots[0].clip.load(), back);
    EXPECT_EQ (station().processedCommands.load(), processed);
}

TEST_F (LoopPageTakesSessions, TheDisplaysEditsReachTheSelectedLayer)
{
    auto* loop = occupy (2, { { 48000, 0x90, 60, 100 }, { 72000, 0x80, 60, 0 } });
    ASSERT_NE (loop, nullptr);
    page().selectLayer (2);

    // A trim to half the loop; UNDO brings it back.
    page().display.onTrim (0.0, 0.5);
    EXPECT_TRUE (hintSays ("Loop is now 1.00s. UNDO restores it.")) << hint();
    renderBlock();
    ASSERT_NE (station().slots[2].clip.load(), loop);
    EXPECT_EQ (station().slots[2].clip.load()->loopLength(), 48000);
    click ("loop-undo-2");
    renderBlock();
    ASSERT_EQ (station().slots[2].clip.load(), loop);

    // A note moved up a tone.
    page().display.onNoteEdit (0, 1, 62, 0);
    EXPECT_TRUE (hintSays ("MIDI note edited. AUDIO keeps the original recording; UNDO restores the notes.")) << hint();
    renderBlock();
    EXPECT_EQ (station().slots[2].clip.load()->midi[0].data[1], 62);

    // A tap opens the note picker over the window.
    page().display.onNoteTap (0, 1, 62);
    EXPECT_NE (root.findChildWithID ("phone-note-picker"), nullptr);
}
