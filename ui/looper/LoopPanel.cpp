// The looper page: construction, layout, the timer and refresh, layer selection and PLAY. The
// capture and playback controls are LoopCaptureControls.cpp, the layer rows, the tools sheet and
// the exports LoopLayerTools.cpp, takes and sessions LoopTakesAndSessions.cpp.

#include "ui/looper/LoopPanel.h"

#include "ui/looper/LayerEdits.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"

namespace
{
using Lf = MorvanelLookAndFeel;

constexpr int tickMs = 50;

// The order of the names follows the source numbers 0 to 3 that captureSource returns. A number
// outside that range is clamped, so -1 reads "Drums" and 7 reads "Instr".
juce::String sourceName (int source)
{
    static const char* const names[] { "Drums", "Synth", "Mix", "Instr" };
    return names[juce::jlimit (0, 3, source)];
}

// What a layer button reads: its number with what the layer holds, or the capture's state.
juce::String layerCaption (const LoopPanel::StationView& view, int layer)
{
    // The armed test comes before the clip test, so a layer that is being recorded over shows the
    // capture and not its old loop. The percentage is cut, not rounded: a progress of 0.426 reads
    // "42% STOP".
    const auto number = juce::String (layer + 1);
    if (layer == view.armedSlot)
        return view.captureProgress > 0.0f ? juce::String ((int) (view.captureProgress * 100.0f)) + "% STOP"
                                           : juce::String ("ARMED");
    const auto& l = view.layers[(size_t) layer];
    if (! l.hasClip)
        return number + " EMPTY";
    // A step count wins over the source: a clip with 16 steps in layer index 1 reads "2 16 steps",
    // one with 0 steps from the synth reads "2 Synth".
    return number + " " + (l.sequenceSteps > 0 ? juce::String (l.sequenceSteps) + " steps" : sourceName (l.source));
}

// The hint line: the station's sentence, or in its place what to do next, after the session tempo.
juce::String hintText (const LoopPanel::StationView& view)
{
    // Works on a copy, so the station keeps its own sentence. The first two tests replace
    // sentences that no longer apply once no slot is armed; the next two fill an empty line, the
    // frozen-parts hint before the general one.
    auto m = view.status;
    if (view.armedSlot < 0 && m.startsWith ("Rendering pattern"))
        m = "Pattern loop ready. Play over it or add another layer.";
    if (view.armedSlot < 0 && m == "Capture armed for the next bar.")
        m = "Loop ready. AUDIO saves CPU; MIDI plays the notes.";
    if (view.partsFrozen && m.isEmpty())
        m = "Live parts are off - the loop is playing them. PARTS LIVE to play over it.";
    if (m.isEmpty())
        m = "Select a layer, then REC LOOP. REC TAKE records everything.";
    // The tempo goes in front last, because a prefix added earlier would defeat the comparisons
    // and the isEmpty tests above.
    if (view.sessionTempoSet)
        m = ShownNumber::general (view.sessionTempo) + " BPM / " + m;
    return m;
}

// A cell of a strip given to its control: one pixel in from every side.
void place (juce::Component& control, juce::Rectangle<int> cell)
{
    // Neighbouring cells touch, so their controls end up two pixels apart.
    control.setBounds (cell.reduced (1));
}
} // namespace

// The atomics are loaded one after another, not as one snapshot, so two fields can disagree when
// another thread writes in between. The next tick builds a new view and evens that out.
LoopPanel::StationView LoopPanel::StationView::of (const LoopStation& station)
{
    StationView view;
    for (int i = 0; i < LoopStation::numSlots; ++i)
    {
        const auto& slot = station.slots[(size_t) i];
        auto& layer = view.layers[(size_t) i];
        // The pointer is loaded once, so the null test and both reads use the same clip even if
        // the slot changes meanwhile. An empty slot keeps the defaults: no clip, source 0, 0
        // steps.
        if (const auto* clip = slot.clip.load())
        {
            layer.hasClip = true;
            layer.source = clip->source;
            layer.sequenceSteps = clip->sequenceSteps;
        }
        layer.muted = slot.muted.load();
        layer.midiMode = slot.midiMode.load();
        layer.gain = slot.gain.load();
    }
    view.armedSlot = station.armedSlot.load();
    view.capturing = station.capturing.load();
    view.captureProgress = station.captureProgress.load();
    view.playing = station.playing.load();
    view.listening = station.isListening();
    view.takeState = station.takeState.load();
    // Whole seconds, cut down: 3624000 samples at 48000 Hz are 75.5 seconds and give 75. The lower
    // bound of 1.0 keeps the division defined while the rate is still 0.
    view.takeSeconds = (juce::int64) ((double) station.takeSamples.load() / juce::jmax (1.0, station.takeSampleRate));
    view.lastTakeExists = station.lastTakeFile != juce::File() && station.lastTakeFile.existsAsFile();
    view.includeEnvironment = station.includeEnvironment.load();
    // The world flag is left out, so freezing it alone does not turn the button to PARTS OFF.
    view.partsFrozen = station.freezeSynth.load() || station.freezeDrums.load();
    view.sessionTempoSet = station.sessionTempoSet.load();
    view.sessionTempo = station.sessionTempo.load();
    view.status = station.statusMessage;
    return view;
}

//==================================================================================================
// Construction

LoopPanel::LoopPanel (MorvanelProcessor& p) : processor (p), display (p.loopStation)
{
    setComponentID ("loop-panel");
    setOpaque (true);   // the shadow tone over the whole page: the plate beneath it is not painted

    display.setComponentID ("recording-display");
    // These three start out equal to the preselected length, the SNAP toggle and selectedLayer.
    // The handlers that keep them in step run only on later changes, so a new default has to be
    // changed in both places.
    display.bars = 4;
    display.snap = true;
    display.slot = 0;

    recLoopButton.setComponentID ("record-loop");
    midiButton.setComponentID ("loop-midi");
    countInButton.setComponentID ("loop-count-in");
    // JUCE flips the toggle state before it calls onClick, so countInClicked, snapClicked and
    // partsLiveClicked read the state after the press.
    countInButton.setClickingTogglesState (true);
    countInButton.setTooltip ("COUNT IN waits for the next bar. 1ST NOTE waits for you: nothing records until you play, "
                              "so the loop begins where the music does.");
    snapButton.setComponentID ("loop-snap");
    snapButton.setClickingTogglesState (true);
    snapButton.setToggleState (true, juce::dontSendNotification);
    snapButton.setTooltip ("Dragged notes land on the nearest sixteenth. Off, a note goes exactly where you put it - "
                           "the recording stays continuous either way.");
    partsLiveButton.setComponentID ("loop-parts-live");
    partsLiveButton.setClickingTogglesState (true);
    partsLiveButton.setTooltip ("Recording a loop silences the live part it captured, so you do not hear it twice. "
                                "Turn this back on to play over the loop with the same instrument.");

    for (int i = 0; i < LoopStation::numSlots; ++i)
    {
        auto& row = rows[(size_t) i];
        const auto n = juce::String (i);
        row.selectButton.setComponentID ("loop-capture-" + n);
        row.selectButton.setTooltip ("Select this layer. RECORD LOOP captures audio and MIDI into the selected slot.");
        row.muteButton.setComponentID ("loop-mute-" + n);
        row.undoButton.setComponentID ("loop-undo-" + n);
        row.clearButton.setComponentID ("loop-clear-" + n);
        row.clearButton.setTooltip ("Clear this slot. Undo restores it.");
        row.gainSlider.setComponentID ("loop-gain-" + n);
        row.gainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        row.gainSlider.setRange (0.0, 1.5, 0.001);
        // Puts 0.3 at the middle of the travel: the left half covers 0 to 0.3 and the right half
        // 0.3 to 1.5, which gives quiet levels the finer control.
        row.gainSlider.setSkewFactorFromMidPoint (0.3);
        row.gainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        row.gainSlider.setTooltip ("Loop volume");
        row.gainSlider.setValue (0.8, juce::dontSendNotification);
    }

    sourceBox.setComponentID ("loop-source");
    // captureSource switches on these ids: 1 and 2 are matched there and 4 falls to its default.
    // JUCE reserves 0 for no selection, so an item can't use it.
    sourceBox.addItem ("Synth + drums", 4);
    sourceBox.addItem ("Synth only", 2);
    sourceBox.addItem ("Drums only", 1);
    sourceBox.setSelectedId (4, juce::dontSendNotification);
    sourceBox.setTooltip ("Choose what REC LOOP captures: synth + drums, synth only, or drums only, with effects. "
                          "Existing loops are excluded. REC TAKE records the full performance.");
    lengthBox.setComponentID ("loop-length");
    // The id doubles as the bar count: lengthChanged hands it to the display and recordLoop passes
    // it to arm.
    for (int bars : { 1, 2, 4, 8 })
        lengthBox.addItem (juce::String (bars) + " bars", bars);
    // Must equal freeLengthId in LoopCaptureControls.cpp, or recordLoop would arm a capture of 99
    // bars.
    lengthBox.addItem ("Free", 99);
    lengthBox.setSelectedId (4, juce::dontSendNotification);
    lengthBox.setTooltip ("Loop length in 4/4 at the session tempo. Free records from your first note until you "
                          "press STOP, and takes the tempo from what you played.");

    recTakeButton.setComponentID ("loop-rec-take");
    shareButton.setComponentID ("loop-share");
    playButton.setComponentID ("recording-play");
    saveButton.setComponentID ("loop-save");
    loadButton.setComponentID ("loop-load");
    newButton.setComponentID ("loop-new");
    envButton.setComponentID ("loop-env");
    envButton.setTooltip ("Optional: include environment in takes and Synth + drums loops. Off prevents layered rain. "
                          "Saved take playback always silences the live environment.");
    takesButton.setComponentID ("loop-takes");
    toolsButton.setComponentID ("loop-tools");

    sessionName.setComponentID ("loop-session-name");
    sessionName.setFont (Lf::body (16.0f));
    sessionName.setTextToShowWhenEmpty ("Session name", Lf::palette().inkSoft);
    sessionName.setSelectAllWhenFocused (true);

    hintLabel.setComponentID ("loop-hint");
    hintLabel.setFont (Lf::body (12.0f));
    hintLabel.setJustificationType (juce::Justification::centredLeft);

    // What the controls do.
    lengthBox.onChange = [this] { lengthChanged(); };
    countInButton.onClick = [this] { countInClicked(); };
    midiButton.onClick = [this] { toggleMidiMode(); };
    recLoopButton.onClick = [this] { recordLoop(); };
    partsLiveButton.onClick = [this] { partsLiveClicked(); };
    snapButton.onClick = [this] { snapClicked(); };
    envButton.onClick = [this] { toggleEnvironment(); };
    playButton.onClick = [this] { togglePlayback(); };
    display.onListen = [this] { listenStarted(); };
    // selectedLayer is read when the edit arrives, not when the handler is set, so an edit goes to
    // the layer selected at that moment.
    display.onNoteEdit = [this] (int onIndex, int offIndex, int pitch, long long shift)
    {
        station().editNote (selectedLayer, onIndex, offIndex, pitch, shift);
        refresh();
    };
    display.onNoteTap = [this] (int onIndex, int offIndex, int pitch)
    { LayerEdits::pickNote (*this, station(), selectedLayer, onIndex, offIndex, pitch); };
    display.onTrim = [this] (double start, double end)
    {
        LayerEdits::trim (station(), selectedLayer, start, end);
        refresh();
    };
    recTakeButton.onClick = [this] { recordTake(); };
    takesButton.onClick = [this] { chooseRecording(); };
    shareButton.onClick = [this] { shareFile (station().lastTakeFile); };
    toolsButton.onClick = [this] { showTools(); };
    newButton.onClick = [this] { confirmNewSession(); };
    saveButton.onClick = [this] {
        saveSession();
        refresh();
    };
    loadButton.onClick = [this] { chooseSession(); };
    for (int i = 0; i < LoopStation::numSlots; ++i)
    {
        // The handlers capture i by value, so each row keeps acting on its own layer whichever one
        // is selected.
        auto& row = rows[(size_t) i];
        row.selectButton.onClick = [this, i] { selectLayer (i); };
        row.muteButton.onClick = [this, i] { toggleMute (i); };
        row.undoButton.onClick = [this, i] {
            station().undo (i);
            refresh();
        };
        row.clearButton.onClick = [this, i] {
            station().clear (i);
            refresh();
        };
        // Writes the gain straight into the station and needs no refresh: the slider already shows
        // it, and the next tick reads the same value back.
        row.gainSlider.onValueChange = [this, i] {
            station().slots[(size_t) i].gain.exchange ((float) rows[(size_t) i].gainSlider.getValue());
        };
    }

    addAndMakeVisible (display);
    for (auto* button : { &recLoopButton, &midiButton, &countInButton, &snapButton, &partsLiveButton })
        addAndMakeVisible (*button);
    // The list names the base class because a row mixes buttons with a slider, whose pointers have
    // no common type to deduce.
    for (auto& row : rows)
        for (juce::Component* control : std::initializer_list<juce::Component*> {
                 &row.selectButton, &row.muteButton, &row.undoButton, &row.clearButton, &row.gainSlider })
            addAndMakeVisible (*control);
    addAndMakeVisible (sourceBox);
    addAndMakeVisible (lengthBox);
    for (auto* button : { &recTakeButton, &shareButton, &playButton, &saveButton, &loadButton, &newButton, &envButton,
                          &takesButton, &toolsButton })
        addAndMakeVisible (*button);
    addAndMakeVisible (sessionName);
    addAndMakeVisible (hintLabel);
    sessionName.setText ("My session", true);

    // Ticks arrive through the message loop, so the first one can't run before this constructor
    // has returned. The refresh that follows gives the controls their real state until then.
    startTimer (tickMs);
    refresh();
}

LoopPanel::~LoopPanel()
{
    // Ends the ticks before the members that advance uses are destroyed.
    stopTimer();
}

double LoopPanel::sequencerTempo() const
{
    // The sequencer's current tempo, which recordLoop hands to arm for a capture counted in bars.
    // It is a separate value from the station's sessionTempo shown in the hint line.
    return (double) processor.params.read (Param::seqBpm);
}

//==================================================================================================
// Layout

void LoopPanel::paint (juce::Graphics& g)
{
    // setOpaque (true) promises JUCE that every pixel is covered here. Filling less would leave
    // old content on the screen.
    g.fillAll (Lf::palette().shadow);
}

void LoopPanel::lookAndFeelChanged()
{
    // The name field keeps the colour its text was typed in, and its hint the colour it was given:
    // both take the new inks.
    const auto& ink = Lf::palette();
    sessionName.applyColourToAllText (ink.ink);
    sessionName.setTextToShowWhenEmpty ("Session name", ink.inkSoft);
    repaint();
}

void LoopPanel::resized()
{
    // The page has a margin of 4 pixels on every side, and the lower bounds of 0 keep a page not
    // yet sized from producing negative widths or heights. The strips are cut from the top, so
    // when the height runs out the lowest ones shrink to nothing first.
    const int W = getWidth(), H = getHeight();
    const int aw = juce::jmax (0, W - 8);
    auto area = juce::Rectangle<int> (4, 4, aw, juce::jmax (0, H - 8));
    const auto strip = [&area] (int height) { return area.removeFromTop (juce::jmin (area.getHeight(), height)); };
    const auto fromLeft = [] (juce::Rectangle<int>& cells, int width) {
        return cells.removeFromLeft (juce::jmin (width, cells.getWidth()));
    };
    const auto fromRight = [] (juce::Rectangle<int>& cells, int width) {
        return cells.removeFromRight (juce::jmin (width, cells.getWidth()));
    };

    // The constructor made every control visible, so NEW is hidden again here. It still exists
    // because runTool calls its onClick.
    newButton.setVisible (false);
    for (int i = 0; i < LoopStation::numSlots; ++i)
    {
        auto& row = rows[(size_t) i];
        // All four rows share one strip for these controls, so only the selected row's may be
        // visible, or they would lie on top of each other.
        const bool selected = i == selectedLayer;
        for (juce::Component* control : std::initializer_list<juce::Component*> {
                 &row.muteButton, &row.undoButton, &row.clearButton, &row.gainSlider })
            control->setVisible (selected);
    }

    // The fractions apply to what is left after each cut. With W = 360, aw is 352: the source gets
    // 140, the length 212 / 3 = 70, and SNAP and MIDI 71 each.
    auto first = strip (40);
    place (sourceBox, fromLeft (first, aw * 40 / 100));
    place (lengthBox, fromLeft (first, first.getWidth() / 3));
    place (snapButton, fromLeft (first, first.getWidth() / 2));
    place (midiButton, first);

    // The division drops up to 3 pixels, which PLAY picks up by taking the rest of its strip.
    const int q = aw / 4;
    auto second = strip (42);
    place (recTakeButton, fromLeft (second, q));
    place (recLoopButton, fromLeft (second, q));
    place (countInButton, fromLeft (second, q));
    place (playButton, second);

    // The other six strips add up to 242 pixels and the margins to 8, which makes the 250. At H =
    // 600 the display strip gets 350. Below H = 330 it stays at 80 and the bottom strips give way.
    // Changing the height of a strip means changing this number too.
    const auto third = strip (juce::jmax (H, 330) - 250);
    display.setBounds (5, third.getY() + 1, juce::jmax (W - 8, 2) - 2, juce::jmax (0, third.getHeight() - 2));

    auto fourth = strip (44);
    for (auto& row : rows)
        place (row.selectButton, fromLeft (fourth, q));

    auto fifth = strip (44);
    // Only the selected row is placed. The hidden rows keep their old bounds until selectLayer
    // runs the layout again.
    auto& selected = rows[(size_t) selectedLayer];
    place (selected.muteButton, fromLeft (fifth, 48));
    place (shareButton, fromRight (fifth, 56));
    place (selected.clearButton, fromRight (fifth, 36));
    place (selected.undoButton, fromRight (fifth, 46));
    // The slider takes what the fixed widths leave: 352 - 48 - 56 - 36 - 46 = 166 pixels at W =
    // 360.
    selected.gainSlider.setBounds (fifth);

    auto sixth = strip (40);
    place (takesButton, fromLeft (sixth, 56));
    place (toolsButton, fromRight (sixth, 52));
    place (loadButton, fromRight (sixth, 44));
    place (saveButton, fromRight (sixth, 44));
    sessionName.setBounds (sixth.reduced (2, 4));

    auto seventh = strip (32);
    place (envButton, fromRight (seventh, 76));
    place (partsLiveButton, fromRight (seventh, 94));
    hintLabel.setBounds (seventh);
}

//==================================================================================================
// The timer and refresh

void LoopPanel::advance()
{
    auto& s = station();
    // Runs before anything is read, so the rest of the tick works with the state the station has
    // after its service.
    s.service();

    const int armed = s.armedSlot.load();
    // lastArmedSlot holds the slot seen on the previous tick, so the sentence is written once, on
    // the tick where the armed slot disappears. The progress left behind tells a full capture from
    // a withdrawn one, and 0.99 allows for a value just short of 1. Layer index 2 reads "Loop 3".
    if (lastArmedSlot >= 0 && armed < 0)
        s.statusMessage = s.captureProgress.load() > 0.99f
                              ? "Loop " + juce::String (lastArmedSlot + 1) + " ready. Its live sequencer part is frozen."
                              : juce::String ("Capture cancelled. Previous take preserved.");
    lastArmedSlot = armed;

    // Settings stored earlier could be overwritten by the session's own reset, which is still
    // queued. With a target of 17, ticks that see 15 or 16 leave them waiting, and the first that
    // sees 17 or more applies them.
    if (pendingSession.active && s.processedCommands.load() >= pendingSession.commandTarget)
    {
        for (int i = 0; i < LoopStation::numSlots; ++i)
        {
            auto& slot = s.slots[(size_t) i];
            slot.gain.exchange (pendingSession.gain[i]);
            slot.muted.exchange (pendingSession.muted[i]);
            slot.midiMode.exchange (pendingSession.midiMode[i]);
        }
        s.freezeDrums.exchange (pendingSession.freezeDrums);
        s.freezeSynth.exchange (pendingSession.freezeSynth);
        s.freezeWorld.exchange (pendingSession.freezeWorld);
        // Makes this happen once, and lets refreshControls below enable the controls again in the
        // same tick.
        pendingSession.active = false;
    }

    // The station's sentence stays until something replaces it: it reports a state that may
    // still hold ("Session loaded...", a free capture waiting for its first note).
    refreshControls();
    display.repaintChanges();
}

void LoopPanel::refresh()
{
    refreshControls();
    display.repaintAll();
}

void LoopPanel::refreshControls()
{
    // Every setter below repaints its control only when the value changes.
    const auto view = StationView::of (station());
    // The one input that comes from the page and not from the station: while a session waits for
    // its commands, layer selection, REC LOOP, PLAY, SAVE and LOAD stay disabled.
    const bool pending = pendingSession.active;
    const bool armed = view.armedSlot >= 0;
    const auto& layer = view.layers[(size_t) selectedLayer];

    takesButton.setButtonText (view.listening ? "STOP" : "TAKES");

    // State 1 is a running take and shows its time, with the seconds padded to two digits: 65
    // seconds read "STOP 1:05". From 2 upwards the take is being saved, and 0 offers a new one.
    if (view.takeState == 1)
        recTakeButton.setButtonText ("STOP " + juce::String (view.takeSeconds / 60) + ":"
                                     + juce::String (view.takeSeconds % 60).paddedLeft ('0', 2));
    else
        recTakeButton.setButtonText (view.takeState >= 2 ? "SAVING..." : "REC TAKE");
    recTakeButton.setToggleState (view.takeState == 1, juce::dontSendNotification);

    // The caption names what recordLoop would do: finish a capture that runs, withdraw one that
    // waits, or start one. The running state is tested first because the slot stays armed while it
    // records.
    recLoopButton.setButtonText (view.capturing ? "STOP LOOP" : armed ? "CANCEL LOOP" : "REC LOOP");
    // While layer 2 is armed and layer 1 selected the button is off. Selecting the armed layer
    // brings it back, so the capture can be ended.
    recLoopButton.setEnabled (! pending && (! armed || view.armedSlot == selectedLayer));

    midiButton.setButtonText (layer.midiMode ? "MIDI" : "AUDIO");
    // Searches the clip's events on every tick, but stops at the first sounding note.
    midiButton.setEnabled (holdsNotes (station().slots[(size_t) selectedLayer].clip.load()));

    recTakeButton.setEnabled (view.takeState == 0 || view.takeState == 1);
    playButton.setEnabled (! pending && view.takeState == 0);

    envButton.setButtonText (view.includeEnvironment ? "ENV ON" : "ENV OFF");
    envButton.setToggleState (view.includeEnvironment, juce::dontSendNotification);

    shareButton.setEnabled (view.lastTakeExists);

    // The tests follow the order in which togglePlayback decides: listen-back, then the take view,
    // then the loops.
    playButton.setButtonText (view.listening ? "PAUSE TAKE"
                              : takeView     ? "PLAY TAKE"
                              : view.playing ? "PAUSE LOOP"
                                             : "PLAY LOOP");

    for (int i = 0; i < LoopStation::numSlots; ++i)
    {
        auto& row = rows[(size_t) i];
        const auto& l = view.layers[(size_t) i];
        row.selectButton.setButtonText (layerCaption (view, i));
        row.selectButton.setEnabled (! pending);
        row.selectButton.setToggleState (i == selectedLayer, juce::dontSendNotification);
        row.muteButton.setToggleState (l.muted, juce::dontSendNotification);
        row.muteButton.setEnabled (l.hasClip);
        row.clearButton.setEnabled (! armed && l.hasClip);
        // Needs no clip, unlike CLEAR, because UNDO must be able to restore a slot that was just
        // emptied.
        row.undoButton.setEnabled (! armed);
        // With a notification, onValueChange would write the slider's rounded value back into the
        // station on a mere refresh.
        row.gainSlider.setValue (l.gain, juce::dontSendNotification);
    }

    // These act on the whole set of layers, so they wait for a capture to end and for a loaded
    // session to settle.
    for (auto* button : { &saveButton, &loadButton, &newButton })
        button->setEnabled (! pending && ! armed);

    partsLiveButton.setButtonText (view.partsFrozen ? "PARTS OFF" : "PARTS LIVE");
    // The click has already flipped the toggle, and this sets it again from the flags, so the
    // button shows what the station really does.
    partsLiveButton.setToggleState (! view.partsFrozen, juce::dontSendNotification);
    hintLabel.setText (hintText (view), juce::dontSendNotification);
}

//==================================================================================================
// Layer selection and PLAY

void LoopPanel::selectLayer (int n)
{
    if (n < 0 || n >= LoopStation::numSlots)
        return;
    // display.slot has to follow selectedLayer, and takeView and display.showTake always change
    // together. The layout must run as well, because it shows and places the controls of the
    // selected row only.
    selectedLayer = n;
    display.slot = n;
    takeView = false;
    display.showTake = false;
    resized();
    refresh();
}

void LoopPanel::stopLoopsForListening()
{
    // The sequencer clock stops in every case, the loops only when the session has a tempo.
    processor.seqClockRunning.store (false);
    if (station().sessionTempoSet.load())
        station().playing.exchange (false);
}

void LoopPanel::togglePlayback()
{
    auto& s = station();
    // Listen-back comes first, so one press ends it whatever else could play. There is no refresh
    // on this path: the next tick changes the caption within about 50 ms.
    if (s.isListening())
    {
        s.stopListening();
        return;
    }

    // If the take's file has been deleted, the press falls through to the loops instead of doing
    // nothing.
    if (takeView && s.lastTakeFile != juce::File() && s.lastTakeFile.existsAsFile())
    {
        stopLoopsForListening();
        s.listen (s.lastTakeFile, true);
        refresh();
        return;
    }

    // An armed capture counts as a loop, so PLAY also works while the first one is still waiting
    // and all four slots are empty.
    bool anyLoop = s.armedSlot.load() >= 0;
    for (const auto& slot : s.slots)
        anyLoop = anyLoop || slot.clip.load() != nullptr;
    if (anyLoop)
    {
        // The loops and the sequencer clock start and stop together.
        const bool play = ! s.playing.load();
        s.playing.exchange (play);
        processor.seqClockRunning.store (play);
        if (s.sessionTempoSet.load())
            s.playing.exchange (play);
    }
    else
    {
        // Nothing starts here. The refresh below puts the sentence into the hint line at once.
        s.statusMessage = "Record a loop or a take first.";
    }
    refresh();
}
