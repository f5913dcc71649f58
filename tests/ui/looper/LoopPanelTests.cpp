// The looper page: its layout on the editor's bounds, what refresh derives from the station, what
// the timer reports and applies, and the capture and playback controls against a processor whose
// audio thread the test plays.

#include "tests/ui/looper/LoopPanelRig.h"

#include "tests/common/ParameterSetter.h"

namespace
{
// At 120 BPM a beat is 48000 * 60 / 120 = 24000 frames, and four make 96000. occupy() gives its
// loops the same length, so a layer filled by the rig holds exactly one bar.
constexpr int bar = 96000;   // one 4/4 bar at 120 BPM and 48 kHz
} // namespace

using LoopPage = LoopPanelRig;

TEST_F (LoopPage, LaysOutSevenStripsOnTheEditorsBounds)
{
    // Layers count from zero and a new page has layer 0 selected. Without this call the "-1"
    // controls in the table would be hidden, and the visibility checks below would fail for both
    // layers.
    page().selectLayer (1);
    // Each rectangle is x, y, width, height. Neighbours in a strip mostly stand two pixels apart:
    // loop-source ends at 5 + 282 = 287 and loop-length starts at 289. The level slider is one
    // pixel taller than its strip on both sides (692 to 736 against 693 to 735), so the numbers
    // can't be derived from the strip alone.
    const struct
    {
        const char* id;
        juce::Rectangle<int> bounds;
    } expected[] = {
        { "loop-source", { 5, 5, 282, 38 } },      { "loop-length", { 289, 5, 140, 38 } },
        { "loop-snap", { 431, 5, 140, 38 } },      { "loop-midi", { 573, 5, 140, 38 } },
        { "loop-rec-take", { 5, 45, 175, 40 } },   { "record-loop", { 182, 45, 175, 40 } },
        { "loop-count-in", { 359, 45, 175, 40 } }, { "recording-play", { 536, 45, 177, 40 } },
        { "recording-display", { 5, 87, 708, 560 } },
        { "loop-capture-0", { 5, 649, 175, 42 } }, { "loop-capture-1", { 182, 649, 175, 42 } },
        { "loop-capture-2", { 359, 649, 175, 42 } }, { "loop-capture-3", { 536, 649, 175, 42 } },
        { "loop-mute-1", { 5, 693, 46, 42 } },     { "loop-gain-1", { 52, 692, 524, 44 } },
        { "loop-undo-1", { 577, 693, 44, 42 } },   { "loop-clear-1", { 623, 693, 34, 42 } },
        { "loop-share", { 659, 693, 54, 42 } },    { "loop-takes", { 5, 737, 54, 38 } },
        { "loop-session-name", { 62, 740, 510, 32 } }, { "loop-save", { 575, 737, 42, 38 } },
        { "loop-load", { 619, 737, 42, 38 } },     { "loop-tools", { 663, 737, 50, 38 } },
        { "loop-hint", { 4, 776, 540, 32 } },      { "loop-parts-live", { 545, 777, 92, 30 } },
        { "loop-env", { 639, 777, 74, 30 } },
    };
    for (const auto& e : expected)
    {
        auto& control = part (e.id);
        EXPECT_EQ (control.getBounds(), e.bounds) << e.id;
        EXPECT_TRUE (control.isVisible()) << e.id;
    }

    // Only the selected layer shows its MUTE, UNDO, X and level; NEW is never shown.
    for (int layer = 0; layer < 4; ++layer)
        for (const char* control : { "loop-mute-", "loop-undo-", "loop-clear-", "loop-gain-" })
            EXPECT_EQ (part (control + juce::String (layer)).isVisible(), layer == 1) << control << layer;
    EXPECT_FALSE (part ("loop-new").isVisible());
    EXPECT_EQ (page().getComponentID(), "loop-panel");
}

TEST_F (LoopPage, AFreshPageOffersFourEmptyLayersAndSaysWhatToDo)
{
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (caption ("loop-capture-" + juce::String (layer)), juce::String (layer + 1) + " EMPTY");
        EXPECT_EQ (part<juce::Button> ("loop-capture-" + juce::String (layer)).getToggleState(), layer == 0);
    }
    // PLAY LOOP is enabled although there is nothing to play. Pressing it then answers with a
    // sentence that says what to record first, while controls that act on a loop's contents are
    // disabled.
    EXPECT_EQ (caption ("recording-play"), "PLAY LOOP");
    EXPECT_TRUE (part ("recording-play").isEnabled());
    EXPECT_EQ (caption ("record-loop"), "REC LOOP");
    EXPECT_EQ (caption ("loop-rec-take"), "REC TAKE");
    EXPECT_EQ (caption ("loop-env"), "ENV OFF");
    EXPECT_EQ (caption ("loop-parts-live"), "PARTS LIVE");
    EXPECT_EQ (caption ("loop-midi"), "AUDIO");
    EXPECT_FALSE (part ("loop-midi").isEnabled());
    EXPECT_FALSE (part ("loop-share").isEnabled());
    EXPECT_FALSE (part ("loop-mute-0").isEnabled());
    EXPECT_EQ (page().sessionName.getText(), "My session");
    EXPECT_EQ (hint(), "Select a layer, then REC LOOP. REC TAKE records everything.");

    // Once a loop fixes the session tempo, the hint begins with it.
    ASSERT_NE (occupy (2, {}, LoopStation::drums), nullptr);
    EXPECT_EQ (hint(), "120 BPM / Select a layer, then REC LOOP. REC TAKE records everything.");
    // The tempo is stored directly and read by refresh(), with no audio block in between. The half
    // shows that the hint keeps a fraction where there is one, while 120 is written without
    // decimals.
    station().sessionTempo = 92.5;
    page().refresh();
    EXPECT_EQ (hint(), "92.5 BPM / Select a layer, then REC LOOP. REC TAKE records everything.");
}

TEST_F (LoopPage, LayerButtonsNameWhatTheyHoldAndHowFarACaptureIs)
{
    // The layer index starts at zero and the caption at one. Each occupy() ends in a block and a
    // tick, so the captions are already up to date when they are read.
    ASSERT_NE (occupy (0, {}, LoopStation::drums), nullptr);
    ASSERT_NE (occupy (1, {}, LoopStation::mixWithEnvironment), nullptr);
    // A loop with a step count is named by its steps, whatever its source: 12 steps win over
    // "Instr". The same source loaded again below with no steps brings the source name back.
    ASSERT_NE (occupy (2, {}, LoopStation::mixWithoutEnvironment, 12), nullptr);
    EXPECT_EQ (caption ("loop-capture-0"), "1 Drums");
    EXPECT_EQ (caption ("loop-capture-1"), "2 Mix");
    EXPECT_EQ (caption ("loop-capture-2"), "3 12 steps");
    ASSERT_NE (occupy (2, {}, LoopStation::mixWithoutEnvironment), nullptr);
    EXPECT_EQ (caption ("loop-capture-2"), "3 Instr");
    ASSERT_NE (occupy (3, {}, LoopStation::synth), nullptr);
    EXPECT_EQ (caption ("loop-capture-3"), "4 Synth");

    // What the audio thread publishes of a capture into layer 4.
    station().armedSlot = 3;
    // Exactly zero progress reads as armed. Anything above it is a running capture, even where the
    // percentage comes out as 0, so 0.004 must give "0% STOP" and not "ARMED".
    for (const auto& [progress, text] : { std::pair { 0.0f, "ARMED" }, std::pair { 0.5f, "50% STOP" },
                                          std::pair { 0.004f, "0% STOP" } })
    {
        station().captureProgress = progress;
        page().refresh();
        EXPECT_EQ (caption ("loop-capture-3"), text) << progress;
    }
    station().armedSlot = -1;
}

TEST_F (LoopPage, ARunningTakeShowsItsClockAndASavingOneLocksPlay)
{
    // State 1 is a running take and state 2 one being saved. 65 * 48000 samples at 48 kHz are 65
    // seconds, shown as 1:05. Only refresh() is called here, so no audio block runs over the
    // values set by hand.
    station().takeState = 1;
    station().takeSamples = 65 * 48000;
    page().refresh();
    EXPECT_EQ (caption ("loop-rec-take"), "STOP 1:05");
    EXPECT_TRUE (part<juce::Button> ("loop-rec-take").getToggleState());
    EXPECT_TRUE (part ("loop-rec-take").isEnabled());

    station().takeState = 2;
    page().refresh();
    EXPECT_EQ (caption ("loop-rec-take"), "SAVING...");
    EXPECT_FALSE (part ("loop-rec-take").isEnabled());
    EXPECT_FALSE (part ("recording-play").isEnabled());
    station().takeState = 0;
}

// The outcome is read from the progress left behind when armedSlot returns to -1. 0.995 counts as
// finished and 0.99 as cancelled, so the limit lies between them. Slot 2 is reported as loop 3.
TEST_F (LoopPage, TheTimerReportsHowEachCaptureEnded)
{
    for (const auto& [progress, report] :
         { std::pair { 0.995f, "Loop 3 ready. Its live sequencer part is frozen." },
           std::pair { 0.99f, "Capture cancelled. Previous take preserved." } })
    {
        station().armedSlot = 2;
        // This first tick lets the page see the armed layer. The report belongs to the second
        // tick, when the slot has gone back to -1.
        page().advance();
        // Emptied so that the sentence checked below must have been written by the second tick.
        station().statusMessage = {};
        station().captureProgress = progress;
        station().armedSlot = -1;
        page().advance();
        EXPECT_EQ (station().statusMessage, report) << progress;
    }
}

TEST_F (LoopPage, ACaptureInAnotherLayerLocksWhatWouldDisturbIt)
{
    // The loop gives layer 0 something to mute, clear or undo. On an empty layer MUTE is disabled
    // anyway, so the checks would say nothing about the capture.
    ASSERT_NE (occupy (0), nullptr);
    station().armedSlot = 2;
    page().refresh();
    EXPECT_FALSE (part ("record-loop").isEnabled());
    for (const char* id : { "loop-save", "loop-load", "loop-new" })
        EXPECT_FALSE (part (id).isEnabled()) << id;
    // The lock covers all four layers, including the one being captured. The buttons are reached
    // through the rows because those of unselected layers are hidden.
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_FALSE (page().rows[(size_t) layer].clearButton.isEnabled()) << layer;
        EXPECT_FALSE (page().rows[(size_t) layer].undoButton.isEnabled()) << layer;
    }
    EXPECT_TRUE (part ("loop-mute-0").isEnabled());

    // With the armed layer itself selected, REC LOOP works again, since it is now the way to
    // withdraw that capture.
    page().selectLayer (2);
    EXPECT_TRUE (part ("record-loop").isEnabled());
    EXPECT_EQ (caption ("record-loop"), "CANCEL LOOP");
    station().armedSlot = -1;
}

TEST_F (LoopPage, AudioMidiNeedsANoteOnWithAVelocity)
{
    // None of these three starts a note: 0x80 is a note off, 0x90 with velocity 0 means note off
    // by MIDI convention, and 0xB0 is a controller message. A check for the 0x90 status alone
    // would wrongly enable the button.
    ASSERT_NE (occupy (0, { { 0, 0x80, 60, 0 }, { 100, 0x90, 62, 0 }, { 200, 0xB0, 64, 127 } }), nullptr);
    EXPECT_FALSE (part ("loop-midi").isEnabled());
    // Called directly because a disabled button ignores a click. The method has to refuse by
    // itself as well.
    page().toggleMidiMode();
    EXPECT_FALSE (station().slots[0].midiMode.load());

    // The smallest case that counts: velocity 1, and on channel 2 (0x91), so the channel bits must
    // be left out when the status is compared.
    ASSERT_NE (occupy (1, { { 0, 0x80, 60, 0 }, { 100, 0x91, 62, 1 } }), nullptr);
    page().selectLayer (1);
    EXPECT_TRUE (part ("loop-midi").isEnabled());
    click ("loop-midi");
    EXPECT_TRUE (station().slots[1].midiMode.load());
    EXPECT_EQ (caption ("loop-midi"), "MIDI");
    click ("loop-midi");
    EXPECT_FALSE (station().slots[1].midiMode.load());
    EXPECT_EQ (caption ("loop-midi"), "AUDIO");
}

TEST_F (LoopPage, RecLoopArmsABarCaptureAndASecondPressWithdrawsIt)
{
    setParameter (p(), "seq_bpm", 120.0f);
    // For whole bars the item id is the number of bars, so 2 leads to a capture of 2 * 96000 =
    // 192000 frames. Id 99 stands for a free length instead.
    page().lengthBox.setSelectedId (2);
    page().selectLayer (1);
    click ("record-loop");
    EXPECT_EQ (station().statusMessage, "Capture armed for the next bar.");
    // The slot is marked as armed by the click itself, before an audio block has run, so the
    // captions can change at once. The capture object is looked at only after the next block.
    EXPECT_EQ (station().armedSlot.load(), 1);
    EXPECT_EQ (caption ("loop-capture-1"), "ARMED");
    EXPECT_EQ (caption ("record-loop"), "CANCEL LOOP");

    renderBlock();
    const auto* capture = station().displayCapture.load();
    ASSERT_NE (capture, nullptr);
    EXPECT_EQ (capture->bars, 2);
    EXPECT_EQ (capture->loopLength(), 2 * bar);
    EXPECT_TRUE (capture->countIn);
    EXPECT_FALSE (capture->firstNote);
    EXPECT_EQ (capture->source, LoopStation::mixWithoutEnvironment);

    // Before its bar begins: withdrawn, and the timer says so.
    click ("record-loop");
    // The block carries out the withdrawal and leaves armedSlot at -1. The tick that renderBlock()
    // adds after it notices the change and writes the sentence.
    renderBlock();
    EXPECT_EQ (station().armedSlot.load(), -1);
    EXPECT_EQ (station().statusMessage, "Capture cancelled. Previous take preserved.");
    EXPECT_EQ (caption ("record-loop"), "REC LOOP");
    EXPECT_EQ (station().slots[1].clip.load(), nullptr);
}

TEST_F (LoopPage, FirstNoteModeArmsWithoutCountIn)
{
    // One button switches between two exclusive modes: a capture either counts in or waits for the
    // first note, so exactly one of the two flags may be set.
    click ("loop-count-in");
    EXPECT_EQ (caption ("loop-count-in"), "1ST NOTE");
    click ("record-loop");
    EXPECT_EQ (station().statusMessage, "Capture armed for the next bar.");
    renderBlock();
    const auto* capture = station().displayCapture.load();
    ASSERT_NE (capture, nullptr);
    EXPECT_TRUE (capture->firstNote);
    EXPECT_FALSE (capture->countIn);

    click ("loop-count-in");
    EXPECT_EQ (caption ("loop-count-in"), "COUNT IN");
}

TEST_F (LoopPage, TheSourceBoxAndTheEnvironmentChooseWhatIsCaptured)
{
    // The environment switch picks between the two mix sources of box id 4 and leaves synth and
    // drums as they are. A tail buffer is expected for synth and for the mix without environment,
    // and none for drums or the mix with environment.
    const struct
    {
        int boxId;
        bool environment;
        int source;
        bool tail;
    } cases[] = { { 4, true, LoopStation::mixWithEnvironment, false },
                  { 4, false, LoopStation::mixWithoutEnvironment, true },
                  { 2, true, LoopStation::synth, true },
                  { 1, false, LoopStation::drums, false } };
    page().lengthBox.setSelectedId (1);
    for (const auto& c : cases)
    {
        page().sourceBox.setSelectedId (c.boxId);
        station().includeEnvironment = c.environment;
        click ("record-loop");
        renderBlock();
        const auto* capture = station().displayCapture.load();
        ASSERT_NE (capture, nullptr) << station().statusMessage;
        EXPECT_EQ (capture->source, c.source) << c.boxId << c.environment;
        EXPECT_EQ (capture->tail.getNumSamples() > 0, c.tail) << c.boxId << c.environment;

        click ("record-loop");   // withdrawn again
        renderBlock();
        // An assertion that ends the test, because a capture still armed would turn the next
        // case's press into a withdrawal.
        ASSERT_EQ (station().armedSlot.load(), -1);
    }
}

TEST_F (LoopPage, AFreeCaptureIsBuiltHereWithinTheMemoryCap)
{
    page().lengthBox.setSelectedId (99);

    // Another layer is armed: refused, nothing queued.
    ASSERT_TRUE (station().arm (2, LoopStation::drums, 1, 120.0, -1, 0, true, false));
    // Called directly, since REC LOOP is disabled while another layer is armed. This reaches the
    // refusal inside the method.
    page().recordLoop();
    EXPECT_EQ (station().statusMessage, "Finish or cancel the current capture first.");
    EXPECT_EQ (station().armedSlot.load(), 2);
    station().push (LoopStation::cancelCapture);
    renderBlock();
    ASSERT_EQ (station().armedSlot.load(), -1);

    // 30 s at 48 kHz would pass the cap by one frame: refused before anything is allocated.
    const auto freeFrames = (juce::int64) 30 * 48000;
    {
        auto big = std::make_unique<LoopStation::Clip>();
        // A stereo float frame takes 2 * 4 = 8 bytes, so the cap holds memoryCapBytes / 8 frames.
        // This loop takes all but 1440000 of them plus one, and the free capture's 1440000 then
        // come to one frame too many.
        big->audio.setSize (2, (int) (LoopStation::memoryCapBytes / 8 - freeFrames + 1));
        big->audio.clear();
        big->bars = 8;
        ASSERT_TRUE (station().loadClip (3, std::move (big)));
        renderBlock();
    }
    station().statusMessage = {};
    page().recordLoop();
    EXPECT_EQ (station().statusMessage, "Loop memory is full. Save a session, then use NEW.");
    EXPECT_EQ (station().armedSlot.load(), -1);
    station().clear (3);
    station().clear (3);   // the second clear retires the loop the first one kept for UNDO
    renderBlock();
    renderBlock();

    // Queued: the capture runs at once (it waits for the first sound), so REC LOOP reads STOP LOOP.
    page().recordLoop();
    EXPECT_EQ (station().statusMessage, "Play when ready - recording starts on your first note.");
    // No block has run since the press, so capturing is set on this side. Progress is still zero,
    // which is why the layer says ARMED while the button already says STOP LOOP.
    EXPECT_TRUE (station().capturing.load());
    EXPECT_EQ (caption ("record-loop"), "STOP LOOP");
    EXPECT_EQ (caption ("loop-capture-0"), "ARMED");
    renderBlock();

    // Pressed again before any sound: the capture is finished with nothing in it, so it goes.
    page().recordLoop();
    renderBlock();
    EXPECT_EQ (station().armedSlot.load(), -1);
    EXPECT_EQ (station().statusMessage, "Capture cancelled. Previous take preserved.");
}

// The path of a first loop: armed for one bar, counted in, the notes played during the bar
// captured where they were played, the loop playing from its layer; then mute, undo and clear.
TEST_F (LoopPage, ABarCaptureFillsTheLayerWhichThenPlays)
{
    setParameter (p(), "seq_bpm", 120.0f);
    page().lengthBox.setSelectedId (1);
    click ("record-loop");

    // The count-in bar, then notes a quarter apart from the start of the capture's bar.
    while (station().captureProgress.load() <= 0.0f && host->position() < 3 * bar)
        renderBlock();
    // The wait above gives up after three bars, so a capture that never starts fails here and
    // doesn't hang the test.
    ASSERT_GT (station().captureProgress.load(), 0.0f);
    // Plays whole blocks until the next one contains the wanted frame, then queues the message at
    // its offset inside that block. With 512-frame blocks counted from 0, frame 102000 falls 112
    // frames into the block starting at 101888. The frame must not have passed yet, or the offset
    // would be negative.
    const auto sendAt = [this] (juce::int64 at, const juce::MidiMessage& message) {
        while (host->position() + host->blockSize() <= at)
            renderBlock();
        host->queue (message, (int) (at - host->position()));
        renderBlock();
    };
    const auto captureStart = bar;   // the first bar line after a stopped transport's count-in
    // Notes start a quarter of a beat after each beat and last another quarter. The first 6000
    // frames also leave room for the blocks already played while waiting for the capture to begin.
    for (int k = 0; k < 3; ++k)
    {
        sendAt (captureStart + k * 24000 + 6000, juce::MidiMessage::noteOn (1, 60 + k, (juce::uint8) 100));
        sendAt (captureStart + k * 24000 + 12000, juce::MidiMessage::noteOff (1, 60 + k));
    }
    while (station().armedSlot.load() >= 0 && host->position() < 4 * bar)
        renderBlock();

    const auto* loop = station().slots[0].clip.load();
    ASSERT_NE (loop, nullptr) << station().statusMessage;
    EXPECT_EQ (loop->loopLength(), bar);
    EXPECT_EQ (station().statusMessage, "Loop 1 ready. Its live sequencer part is frozen.");
    EXPECT_EQ (caption ("loop-capture-0"), "1 Instr");
    // Nobody pressed PLAY: a finished first loop starts playing by itself. The live parts go off
    // with it, so they don't sound on top of their own recording.
    EXPECT_EQ (caption ("recording-play"), "PAUSE LOOP");
    EXPECT_EQ (caption ("loop-parts-live"), "PARTS OFF");
    EXPECT_TRUE (part ("loop-midi").isEnabled());
    EXPECT_EQ (hint(), "120 BPM / Loop 1 ready. Its live sequencer part is frozen.");

    std::vector<std::pair<juce::int64, int>> notes;
    // Keeps real note starts: three bytes, note on with the channel masked out, and a velocity
    // above zero.
    for (int i = 0; i < loop->midi.size(); ++i)
        if (const auto& e = loop->midi[i]; e.size == 3 && (e.data[0] & 0xF0) == 0x90 && e.data[2] > 0)
            notes.emplace_back (e.time, e.data[1]);
    // Times count from the loop's first frame, so the note sent at 102000 lies at 102000 - 96000 =
    // 6000. The match is exact, so neither the count-in nor the block size may shift a note.
    EXPECT_EQ (notes, (std::vector<std::pair<juce::int64, int>> { { 6000, 60 }, { 30000, 61 }, { 54000, 62 } }));

    // MUTE, UNDO (back to empty), UNDO again (the loop returns), X.
    click ("loop-mute-0");
    EXPECT_TRUE (station().slots[0].muted.load());
    EXPECT_TRUE (part<juce::Button> ("loop-mute-0").getToggleState());
    click ("loop-undo-0");
    renderBlock();
    EXPECT_EQ (caption ("loop-capture-0"), "1 EMPTY");
    click ("loop-undo-0");
    renderBlock();
    // Compares the pointer, not the contents: UNDO brings back the very same loop object, which
    // therefore has to stay alive while the layer is empty.
    EXPECT_EQ (station().slots[0].clip.load(), loop);
    click ("loop-clear-0");
    renderBlock();
    EXPECT_EQ (station().slots[0].clip.load(), nullptr);
    EXPECT_FALSE (part ("loop-clear-0").isEnabled());
}

TEST_F (LoopPage, PlayRunsTheLoopsWithTheClockOrSaysWhatIsMissing)
{
    page().togglePlayback();
    EXPECT_EQ (station().statusMessage, "Record a loop or a take first.");
    EXPECT_FALSE (station().playing.load());

    // An armed, still empty layer is enough: the loops and the sequencer clock start together.
    ASSERT_TRUE (station().arm (0, LoopStation::drums, 1, 120.0, -1, 0, true, false));
    click ("recording-play");
    // No block is rendered here, so the button must set both flags itself, and the second press
    // must clear both. Otherwise the sequencer clock and the loops could run without each other.
    EXPECT_TRUE (station().playing.load());
    EXPECT_TRUE (p().seqClockRunning.load());
    EXPECT_EQ (caption ("recording-play"), "PAUSE LOOP");
    click ("recording-play");
    EXPECT_FALSE (station().playing.load());
    EXPECT_FALSE (p().seqClockRunning.load());

    // A take view whose take file is gone falls through to the loops.
    station().lastTakeFile = documents().getChildFile ("gone.wav");
    // The caption follows the chosen view and doesn't look for the file. That the take is gone
    // shows only on pressing PLAY, which then starts the loops.
    page().takeView = true;
    page().refresh();
    EXPECT_EQ (caption ("recording-play"), "PLAY TAKE");
    page().togglePlayback();
    EXPECT_TRUE (station().playing.load());
    EXPECT_FALSE (station().isListening());

    page().selectLayer (0);
    EXPECT_FALSE (page().takeView);
}

TEST_F (LoopPage, PartsLiveAndTheEnvironmentSwitch)
{
    // The button isn't a plain inversion of the three flags. From all frozen it releases all
    // three, but from none frozen it freezes drums and synth and leaves the world part live.
    station().freezeDrums = true;
    station().freezeSynth = true;
    station().freezeWorld = true;
    page().refresh();
    EXPECT_EQ (caption ("loop-parts-live"), "PARTS OFF");
    EXPECT_EQ (hint(), "Live parts are off - the loop is playing them. PARTS LIVE to play over it.");

    click ("loop-parts-live");
    EXPECT_FALSE (station().freezeDrums.load() || station().freezeSynth.load() || station().freezeWorld.load());
    EXPECT_EQ (caption ("loop-parts-live"), "PARTS LIVE");
    click ("loop-parts-live");
    EXPECT_TRUE (station().freezeDrums.load() && station().freezeSynth.load());
    EXPECT_FALSE (station().freezeWorld.load());
    EXPECT_EQ (caption ("loop-parts-live"), "PARTS OFF");

    click ("loop-env");
    EXPECT_TRUE (station().includeEnvironment.load());
    EXPECT_EQ (station().statusMessage, "Environment included in takes and Synth + drums loops.");
    EXPECT_EQ (caption ("loop-env"), "ENV ON");
    EXPECT_TRUE (part<juce::Button> ("loop-env").getToggleState());
    click ("loop-env");
    EXPECT_FALSE (station().includeEnvironment.load());
    EXPECT_EQ (station().statusMessage, "Instrument-only recording; live environment muted during playback.");
    EXPECT_EQ (caption ("loop-env"), "ENV OFF");
}

TEST_F (LoopPage, SnapAndLengthSetTheDisplay)
{
    EXPECT_TRUE (page().display.snap);
    click ("loop-snap");
    EXPECT_FALSE (page().display.snap);
    EXPECT_EQ (caption ("loop-snap"), "FREE POS");
    click ("loop-snap");
    EXPECT_TRUE (page().display.snap);
    EXPECT_EQ (caption ("loop-snap"), "SNAP");

    // Sent synchronously so that the box's change handler has run before the next line. The
    // default notification is posted and would arrive later.
    page().lengthBox.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (page().display.bars, 8);
    page().lengthBox.setSelectedId (99, juce::sendNotificationSync);
    EXPECT_EQ (page().display.bars, 99);
}

TEST_F (LoopPage, ALoadedSessionsSettingsWaitForItsCommands)
{
    auto& pending = page().pendingSession;
    pending.active = true;
    // One more than the commands applied so far, so the settings must wait for exactly one further
    // command.
    pending.commandTarget = station().processedCommands.load() + 1;
    pending.gain[1] = 0.25f;
    pending.muted[2] = true;
    pending.midiMode[3] = true;
    pending.freezeSynth = true;
    pending.freezeWorld = true;

    // A tick without an audio block: the command count can't move, so the gain keeps its initial
    // 0.8 and the controls stay locked.
    page().advance();
    EXPECT_TRUE (pending.active);
    EXPECT_EQ (station().slots[1].gain.load(), 0.8f);
    for (const char* id : { "record-loop", "recording-play", "loop-save", "loop-load", "loop-new", "loop-capture-0" })
        EXPECT_FALSE (part (id).isEnabled()) << id;

    ASSERT_NE (occupy (0), nullptr);   // one applied command, then a tick
    EXPECT_FALSE (pending.active);
    EXPECT_EQ (station().slots[1].gain.load(), 0.25f);
    EXPECT_FLOAT_EQ ((float) page().rows[1].gainSlider.getValue(), 0.25f);
    EXPECT_TRUE (station().slots[2].muted.load());
    EXPECT_TRUE (station().slots[3].midiMode.load());
    EXPECT_TRUE (station().freezeSynth.load());
    // freezeDrums was left out of the pending settings, so it shows that the three flags are taken
    // over one by one.
    EXPECT_FALSE (station().freezeDrums.load());
    EXPECT_TRUE (station().freezeWorld.load());
    EXPECT_TRUE (part ("record-loop").isEnabled());
}

TEST_F (LoopPage, TheStationsSentenceStaysUntilSomethingReplacesIt)
{
    // A sentence that reports a state that still holds is never cleared on a timer.
    station().statusMessage = "Session loaded. Press PLAY to hear the loops.";
    page().advance();
    // Runs the message loop for 4.5 seconds of real time, so that a timed clearing of the sentence
    // would have its chance to happen.
    pumpMessages (4500);
    page().advance();
    EXPECT_EQ (hint(), "Session loaded. Press PLAY to hear the loops.");
    EXPECT_EQ (station().statusMessage, "Session loaded. Press PLAY to hear the loops.");

    // The next sentence replaces it; with none, the page's own hint.
    station().statusMessage = "Record a loop or a take first.";
    page().advance();
    EXPECT_EQ (hint(), "Record a loop or a take first.");
    // An empty message hands the line back to the page's own hint. No loop has set a session
    // tempo, so it has no BPM in front.
    station().statusMessage = {};
    page().advance();
    EXPECT_EQ (hint(), "Select a layer, then REC LOOP. REC TAKE records everything.");
}
