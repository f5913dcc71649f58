#pragma once

#include "processor/PluginProcessor.h"
#include "ui/looper/RecordingDisplay.h"
#include "ui/theme/PhoneComboBox.h"
#include "ui/theme/PhoneSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The LOOPS page: the front of the processor's looper (LoopStation). Seven strips from the top:
// what REC LOOP captures, its length, SNAP and AUDIO / MIDI; REC TAKE, REC LOOP, COUNT IN and
// PLAY; the waveform-and-notes display; the four layer buttons; the selected layer's MUTE, gain,
// UNDO and X with SHARE; TAKES, the session name, SAVE, LOAD and TOOLS; the hint line with PARTS
// LIVE and ENV.
//
// The page keeps no looper state of its own beyond the selected layer, the take-view flag and the
// settings of a session being loaded: every caption, enable state and the hint line are derived
// again from the station's published values by refresh(), which runs after the actions and on
// every 50 ms tick. The tick also services the station, reports the end of each capture and
// applies a loaded session's layer settings once the audio thread has applied its commands. It
// runs whichever page is shown, so captures and takes are serviced everywhere.
//
// The page changes the looper only through the station's operations, its command ring and
// single atomic stores into its published switches. Sheets, menus and dialogs keep what their
// result does in a function of its own (runTool, startNewSession, exportLayerMidi,
// exportFileTo), so it runs without them too.
//
// Built in LoopPanel.cpp (construction, layout, the timer and refresh), LoopCaptureControls.cpp
// (the capture and playback controls), LoopLayerTools.cpp (the layer rows, the tools sheet, NEW
// and the MIDI and file exports) and LoopTakesAndSessions.cpp.
//
// Component IDs: "loop-panel"; "recording-display", "record-loop", "loop-source", "recording-play";
// "loop-length", "loop-snap", "loop-midi", "loop-rec-take", "loop-count-in", "loop-capture-0" ...
// "loop-capture-3" (the layer buttons), "loop-mute-N", "loop-undo-N", "loop-clear-N",
// "loop-gain-N" (per layer N), "loop-share", "loop-takes", "loop-session-name", "loop-save",
// "loop-load", "loop-tools", "loop-new", "loop-hint", "loop-parts-live", "loop-env".
//
// Everything here runs on the message thread.
class LoopPanel : public juce::Component,
                  public juce::Timer
{
public:
    // One layer's controls.
    struct Row
    {
        juce::TextButton selectButton;
        juce::TextButton muteButton { "MUTE" };
        juce::TextButton undoButton { "UNDO" };
        juce::TextButton clearButton { "X" };
        PhoneSlider gainSlider;
    };

    // A loaded session's layer settings, waiting until the audio thread has applied the session's
    // reset and clip loads (processedCommands reaches commandTarget).
    struct PendingSession
    {
        bool active = false;
        int commandTarget = 0;
        float gain[LoopStation::numSlots] { 0.8f, 0.8f, 0.8f, 0.8f };
        bool muted[LoopStation::numSlots] {};
        bool midiMode[LoopStation::numSlots] {};
        bool freezeDrums = false, freezeSynth = false, freezeWorld = false;
    };

    // The station as one refresh sees it: its published values, each read once.
    struct StationView
    {
        struct Layer
        {
            bool hasClip = false;
            int source = 0;
            int sequenceSteps = 0;
            bool muted = false;
            bool midiMode = false;
            float gain = 0.8f;
        };

        std::array<Layer, LoopStation::numSlots> layers;
        int armedSlot = -1;
        bool capturing = false;
        float captureProgress = 0.0f;
        bool playing = false;
        bool listening = false;
        int takeState = 0;
        juce::int64 takeSeconds = 0;
        bool lastTakeExists = false;
        bool includeEnvironment = false;
        bool partsFrozen = false;   // the live synth or drums are silenced while a loop plays them
        bool sessionTempoSet = false;
        double sessionTempo = 120.0;
        juce::String status;

        static StationView of (const LoopStation&);
    };

    // Builds everything, starts the 50 ms timer and refreshes once.
    explicit LoopPanel (MorvanelProcessor&);
    ~LoopPanel() override;

    // Re-derives every caption, enable and toggle state, the gains and the hint line from the
    // station, and repaints the display whole.
    void refresh();

    // Selects layer n (0..3) here and in the display, leaves the take view, lays the page out
    // again and refreshes. The editor calls it after a pattern was sent to layer n.
    void selectLayer (int n);

    // PLAY: stops listen-back; or, in the take view, plays the last take; or starts or stops the
    // loops together with the sequencer clock; or says there is nothing to play. The editor's
    // space bar and top PLAY call it while this page is shown.
    void togglePlayback();

    // One tick of the timer: services the station, reports a capture that ended, applies a
    // pending session once its commands are applied, re-derives the controls and repaints what
    // changed in the display. The station's status sentence is never cleared here.
    void advance();

    //---- The capture and playback controls (LoopCaptureControls.cpp) ----------------------------
    void recordLoop();         // REC LOOP: arm, withdraw, finish, or start a free capture
    void toggleMidiMode();     // AUDIO / MIDI of the selected layer
    void toggleEnvironment();  // ENV
    void partsLiveClicked();   // PARTS LIVE (after the click toggled it)
    void countInClicked();     // COUNT IN / 1ST NOTE (after the click toggled it)
    void snapClicked();        // SNAP / FREE POS (after the click toggled it)
    void lengthChanged();      // the length box
    void listenStarted();      // the display started listen-back by a seek

    // Whether a loop's MIDI holds a note-on with a velocity above 0 (AUDIO / MIDI needs one).
    static bool holdsNotes (const LoopStation::Clip*);

    // The capture source that REC LOOP takes from the source box: 0 drums, 1 synth, 2 synth and
    // drums with the environment, 3 without it.
    int captureSource() const;

    //---- The layer rows, the tools sheet and NEW (LoopLayerTools.cpp) ----------------------------
    // Menu of the tools sheet, for the selected layer.
    enum Tool
    {
        listenTool = 1, saveSessionTool, loadSessionTool, newSessionTool, undoTool, clearTool, playbackTool,
        environmentTool, loopTakeTool, shareTakeMidiTool, shareLayerMidiTool, muteTool
    };

    void toggleMute (int layer);
    void showTools();
    // What choosing tool id does; other ids do nothing.
    void runTool (int id);

    // NEW asks first, in a one-item menu; choosing it resets every layer. startNewSession is the
    // menu's result: it reports a new session (and stops the clock and the loops) only when the
    // reset was queued; true then.
    void confirmNewSession();
    bool startNewSession();

    // Writes the selected layer's MIDI to the first free "Layer N.mid" in the Exports folder (the
    // tools sheet then offers it through shareFile). Returns the file written; none for an empty
    // layer or a failed write, which says so in the status line and leaves no file behind.
    juce::File exportLayerMidi();

    // Offers a file through the "Export performance" save dialog; exportFileTo is the dialog's
    // result: the file copied there whole, through a temporary file (a failure leaves the target
    // as it was and says so). Nothing for a missing file, a folder, or the file itself.
    void shareFile (const juce::File& file);
    bool exportFileTo (const juce::File& source, const juce::File& target);

    // The session name as a file name: trimmed, the characters a file name can't hold and leading
    // dots removed, at most 64 characters and 128 bytes; "Session" when nothing is left.
    juce::String safeName() const;

    //---- Takes and sessions (LoopTakesAndSessions.cpp) ---------------------------------------------
    // The take button: starts or stops a take, always in the take view.
    void recordTake();

    // TAKES: stops listen-back, or offers the saved takes; listenTo is the sheet's result: the
    // take view shows the take and it plays, loops and the sequencer clock stopped. True when it
    // plays.
    void chooseRecording();
    bool listenTo (const juce::File& take);

    // "Loop the last take": offers the four layers; placeLastTakeIn is the sheet's result: the
    // first bars of the last take (the length choice, Free as 8) replace the layer's loop, which
    // UNDO brings back, and the layer is selected. True when placed.
    void loopLastTake();
    bool placeLastTakeIn (int layer);

    // SAVE: a new session folder of the layers and the patch; the status line says how it went.
    void saveSession();

    // LOAD: offers the saved sessions; loadSession is the sheet's result: the session checked
    // whole, then applied (its layer settings once the audio thread installed its loops), or
    // refused with one sentence and nothing changed. True when applied.
    void chooseSession();
    bool loadSession (const juce::File& folder);

    // The component's overrides.
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void timerCallback() override { advance(); }

    //==============================================================================================
    // Members, in the order the page is built; public so the editor and tests reach them.
    MorvanelProcessor& processor;
    RecordingDisplay display;
    bool takeView = false;   // the display and PLAY act on the last take instead of the loops
    juce::TextButton recLoopButton { "REC LOOP" };
    juce::TextButton midiButton { "AUDIO" };
    juce::TextButton countInButton { "COUNT IN" };
    juce::TextButton snapButton { "SNAP" };
    juce::TextButton partsLiveButton { "PARTS LIVE" };
    std::array<Row, LoopStation::numSlots> rows;
    PhoneComboBox sourceBox { "Record loop: source" };
    PhoneComboBox lengthBox;
    juce::TextButton recTakeButton { "RECORD" };
    juce::TextButton shareButton { "SHARE" };
    juce::TextButton playButton { "PLAY" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton loadButton { "LOAD" };
    juce::TextButton newButton { "NEW" };
    juce::TextButton envButton { "LIVE" };
    juce::TextButton takesButton { "TAKES" };
    juce::TextButton toolsButton { "TOOLS" };
    juce::TextEditor sessionName;
    juce::Label hintLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    PendingSession pendingSession;
    int selectedLayer = 0;
    int lastArmedSlot = -1;

private:
    LoopStation& station() const noexcept { return processor.loopStation; }
    double sequencerTempo() const;
    void stopLoopsForListening();

    // What refresh does but the display's repaint: the captions, enable and toggle states, the
    // gains and the hint line.
    void refreshControls();

    // One atomic inversion of a switch that another thread may also write; the new value.
    static bool invert (std::atomic<bool>&);

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopPanel)
};
