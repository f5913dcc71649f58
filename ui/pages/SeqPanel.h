#pragma once

#include "processor/PluginProcessor.h"
#include "ui/pages/SeqGridGeometry.h"
#include "ui/theme/PhoneComboBox.h"
#include "ui/theme/PhoneSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The SEQUENCER page: the editor of the processor's step-sequencer store, four pattern slots A to
// D of eight lanes (KICK ... O HAT, then SYNTH, whose steps carry a pitch) and up to 32 steps.
//
// The grid shows the edit slot, lanes as rows (SYNTH on top) and steps as columns, with the
// playhead, levels, ratchets, probabilities, pitches and ties. Clicks and drags on it edit the
// store: a click toggles a cell, a drag paints or erases the cells it crosses, a vertical drag
// sets a drum level or a SYNTH pitch (Alt: its level), Ctrl-click ties a SYNTH step or, dragged,
// sets a drum step's ratchets, a right-click opens the step menu; a click on a lane name mutes it
// (Shift: solos it). Below the grid sit the transport and slot controls, the pattern buttons and
// the knobs and boxes bound to the sequencer parameters.
//
// The page keeps no copy of the pattern: every paint and gesture reads the store afresh, and every
// edit writes single values into it and then calls persistSeqState, which makes the change one
// undoable step of the state property "seqPattern". Pattern files and TO LOOP each keep what a
// dialog's or sheet's result does in a function of its own (savePatternTo, loadPatternFrom,
// sendToLoop), so they run without a dialog too.
//
// Component IDs: "seq-panel", and for its parts "seq-play", "seq-on", "seq-clear", "seq-orbit",
// "seq-chain", "seq-save", "seq-load", "send-to-loop", "seq-slot-a" ... "seq-slot-d",
// "seq-chain-label", "seq-status", "seq-swing", "seq-tempo", "seq-root", "seq-scale", "seq-steps".
//
// Everything here runs on the message thread.
class SeqPanel : public juce::Component,
                 public juce::SettableTooltipClient,
                 public juce::Timer
{
public:
    // [message thread]
    explicit SeqPanel (MorvanelProcessor&);
    ~SeqPanel() override;

    // Called with the 0-based loop layer after TO LOOP armed a render of the pattern into it.
    std::function<void (int)> onSentToLoop;

    // Copies the store's edit slot, its length and the chain into the slot buttons, the Steps
    // box, CHAIN and the chain label, without notifications. [message thread]
    void syncControls();

    // One timer tick: PLAY follows the clock, TO LOOP is enabled while the looper is free, and
    // the page repaints the playhead's old and new columns when it moved within the slot shown,
    // the whole page when the playing slot or the sky pattern changed, and nothing otherwise;
    // while the page cannot be seen it only takes the playhead, so the paint that shows it again
    // draws it where it is. The 33 ms timer calls it. [message thread]
    void advance();

    // The nearest semitone to k in 0..24 whose pitch class (above the root) is in the scale of
    // `seq_scale` index scaleIndex (clamped to 0..6); the lower one wins a tie; k itself when
    // none lies within 12 semitones. [any thread]
    static int snapToScale (int k, int scaleIndex) noexcept;

    //---- The step menu (SeqStepMenu.cpp) ---------------------------------------------------------
    // Menu item IDs: Rest, the tie, 25 notes, 4 ratchet counts and 4 probabilities.
    enum StepMenuItem
    {
        restItem = 1,
        tieItem = 2,
        firstNoteItem = 100,        // + semitone 0..24
        firstRatchetItem = 200,     // + hits 1..4
        firstProbabilityItem = 300  // + percent
    };

    // The step menu of a cell of the edit slot as the store stands now (ticks included).
    // [message thread]
    juce::PopupMenu stepMenu (int lane, int step);

    // The "Note" submenu of a SYNTH step: "Rest" and the 25 notes above the root. [message thread]
    juce::PopupMenu noteMenu (int step);

    // What choosing a step-menu item does, for a cell of slot `slot` (the edit slot when the
    // menu opened). Rest and notes act only while that slot is still the edit slot; the tie,
    // ratchets and probabilities act on the edit slot of the moment. [message thread]
    void applyStepMenuItem (int slot, int lane, int step, int itemId);

    //---- Pattern files (SeqPatternFiles.cpp) -----------------------------------------------------
    // Writes every slot, the chain, the masks and the four sequencer parameters to the file
    // (through a temporary file moved into place). Reports the outcome in the status line;
    // true when the file was written. [message thread]
    bool savePatternTo (const juce::File&);

    // What SAVE PTN does with the name chosen in its dialog: savePatternTo the file with
    // ".vlqbeat" added when the name ends in no pattern extension, after asking whether to
    // replace that file when it exists. [message thread]
    void savePatternChosen (const juce::File& chosen);

    // Reads a pattern file into the store (not an undoable step) and its swing, tempo, root and
    // scale into the parameters (each clamped into its parameter's range), and switches ON on. A
    // file that is not a regular file of at most 16 MiB, is not a pattern, or holds a member that
    // cannot be read (cells that are not text, a number that is not one) is refused in one
    // sentence in the status line and changes nothing. True when it was loaded. [message thread]
    bool loadPatternFrom (const juce::File&);

    //---- TO LOOP (SeqToLoop.cpp) -------------------------------------------------------------------
    // Renders the edit slot's pattern into the empty loop layer 0..3: arms a bar-synced capture as
    // long as the pattern, starts the sequencer and says so in the looper's status line, then calls
    // onSentToLoop. A busy looper, an occupied layer or an empty pattern is refused with one
    // sentence in the looper's status line; false then, and nothing else has changed.
    // [message thread]
    bool sendToLoop (int layer);

    // The page's status line and its message of the moment, which holds for about 4 s.
    // [message thread]
    void showMessage (const juce::String& text);
    juce::String statusText() const { return statusLabel.getText(); }

    // The grid as it is laid out now. [message thread]
    SeqGridGeometry gridGeometry() const;

    // The area of one step's column of the grid; empty for a step the grid does not show.
    juce::Rectangle<int> stepColumn (int step) const;

    // The component's overrides. [message thread]
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void timerCallback() override { advance(); }

private:
    // Control actions (SeqPanel.cpp).
    void togglePlay();
    void stepsChanged();
    void slotClicked (int index);
    void chainClicked();
    void clearSlot();
    void generateFromSky();
    void applyInks();

    // Grid drawing and gestures (SeqGrid.cpp).
    void paintGrid (juce::Graphics&, const SeqGridGeometry&);
    void paintLane (juce::Graphics&, const SeqGridGeometry&, int row, bool anySolo);
    void paintTies (juce::Graphics&, const SeqGridGeometry&);
    void pressCell (const juce::MouseEvent&, SeqGridGeometry::Cell);
    void dragOnCell (const juce::MouseEvent&, SeqGridGeometry::Cell);

    // Dialogs and the layer sheet.
    void chooseFileToSave();
    void chooseFileToLoad();
    void openLayerSheet();
    void showLoopAlert();

    // The store of the edit slot, and the one way edits end. [message thread]
    int editSlot() const noexcept;
    int editLength() const noexcept;
    void persist();
    int rootNote() const;

public:
    // Members in the order the page is built; public so the editor and tests reach the controls.
    MorvanelProcessor& processor;
    juce::TextButton toLoopButton { "TO LOOP" };
    juce::TextButton playButton { "PLAY" };
    juce::TextButton onButton { "ON" };
    juce::TextButton clearButton { "CLEAR" };
    juce::TextButton orbitButton { "ORBIT" };
    juce::TextButton chainButton { "CHAIN" };
    juce::TextButton savePatternButton { "SAVE PTN" };
    juce::TextButton loadPatternButton { "LOAD PTN" };
    std::array<juce::TextButton, 4> slotButtons;
    juce::Label chainLabel;
    juce::Label statusLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    PhoneSlider swingKnob, tempoKnob, rootKnob;
    PhoneComboBox scaleBox, stepsBox;
    juce::Label swingLabel, tempoLabel, rootLabel, scaleLabel, stepsLabel;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> swingAttachment, tempoAttachment,
        rootAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> scaleAttachment;

    // The gesture under way; these survive from one gesture to the next.
    int dragLane = -1;
    int dragStep = -1;
    // The playhead as the last tick took it, which the grid draws (so the columns a tick repaints
    // are where it is drawn); the store's own until the first tick.
    static constexpr int notTaken = -1000;
    int lastPlayStep = notTaken;
    int lastPlaySlot = notTaken;
    int lastSkyGeneration = -1;
    bool paintOn = true;
    bool ratchetDrag = false;
    float dragLevel = 0.85f;
    float dragNote = 0.0f;
    int dragRatchet = 1;


    JUCE_DECLARE_WEAK_REFERENCEABLE (SeqPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPanel)
};
