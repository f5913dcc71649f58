// The sequencer page: construction, layout, the timer and the actions of the transport, slot,
// chain, CLEAR and ORBIT controls. The grid is drawn and edited in SeqGrid.cpp, the step menu
// is SeqStepMenu.cpp, pattern files SeqPatternFiles.cpp and TO LOOP SeqToLoop.cpp.

#include "ui/pages/SeqPanel.h"

#include "common/SaturatingParse.h"
#include "sequencer/OrbitPattern.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/OnScreen.h"

namespace
{
using Lf = MorvanelLookAndFeel;

// About 30 polls a second, which bounds how late the playhead and the PLAY button follow the
// processor.
constexpr int tickMs = 33;

// Rotary knob with an editable value box below, bound to a parameter.
void attachKnob (juce::AudioProcessorValueTreeState& state, PhoneSlider& knob, const juce::String& paramId,
                 std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 52, 14);
    // The attachment gives the knob the parameter's range and value and installs text functions of
    // its own, so a caller that wants different ones has to set them after this call.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramId, knob);
}

// A note as the root knob shows it ("C2", "F#3"; middle C is C4), read back when typed; a plain
// number is a MIDI note. [message thread]
double noteFromText (const juce::String& typed)
{
    const auto text = typed.trim();
    static constexpr int pitchClasses[] = { 9, 11, 0, 2, 4, 5, 7 };   // A ... G
    const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);
    // Without a note letter the text is read as a number. Empty text also ends here, since its
    // first character is 0, and gives 0.
    if (letter < 'A' || letter > 'G')
        return text.getDoubleValue();
    // "F#3" takes 5 for F, adds 1 for the sharp and 4 times 12 for the octave, which gives 54;
    // "C2" gives 36.
    int note = pitchClasses[letter - 'A'];
    int i = 1;
    // Only a small b is a flat, while the note letter may have either case: "bb2" is B flat, 46.
    // The index moves past the sign so that the octave is read from what follows.
    if (text[i] == '#' || text[i] == 'b')
        note += text[i++] == '#' ? 1 : -1;
    return (SaturatingParse::parseInt (text.substring (i).toStdString()) + 1) * 12.0 + note;
}

// A box of its nominal size centred on the width taken from the left of the row (all that is
// left when less).
juce::Rectangle<int> take (juce::Rectangle<int>& row, int width, int boxWidth, int boxHeight)
{
    // The width is removed from the caller's row, so the order of the calls is the order of the
    // boxes from left to right.
    return row.removeFromLeft (std::min (width, row.getWidth())).withSizeKeepingCentre (boxWidth, boxHeight);
}
} // namespace

SeqPanel::SeqPanel (MorvanelProcessor& p) : processor (p)
{
    setComponentID ("seq-panel");
    setOpaque (true);   // paper over the whole page: the plate beneath it is not painted
    auto& state = processor.apvts;

    onButton.setComponentID ("seq-on");
    onButton.setClickingTogglesState (true);
    onButton.setTooltip ("Enable the sequencer (it only sounds while PLAY or the host transport runs)");
    // This switch is a host parameter and follows it through the attachment. PLAY, the slots, the
    // chain and the step count live in the processor's own store, so advance and syncControls have
    // to bring those controls up to date.
    onAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "seq_on", onButton);
    addAndMakeVisible (onButton);

    playButton.setComponentID ("seq-play");
    // The button flips itself before onClick runs, so togglePlay reads the wanted state from it.
    playButton.setClickingTogglesState (true);
    playButton.setTooltip ("Run / stop the internal clock (a rolling DAW transport also drives the pattern)");
    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible (playButton);

    swingKnob.setComponentID ("seq-swing");
    tempoKnob.setComponentID ("seq-tempo");
    rootKnob.setComponentID ("seq-root");
    attachKnob (state, swingKnob, "seq_swing", swingAttachment);
    // Set after attachKnob, which would replace it. updateText is needed because changing the
    // function does not refresh the text already shown.
    swingKnob.textFromValueFunction = [] (double value) { return juce::String (value, 2); };
    swingKnob.updateText();
    attachKnob (state, tempoKnob, "seq_bpm", tempoAttachment);
    attachKnob (state, rootKnob, "seq_root", rootAttachment);
    for (auto* knob : { &swingKnob, &tempoKnob, &rootKnob })
        addAndMakeVisible (*knob);

    // The SYNTH lane's note names follow the root.
    rootKnob.onValueChange = [this] { repaint(); };
    // Has to stay the inverse of noteFromText: 54 is shown as F#3, and typing F#3 gives 54 again.
    // Otherwise confirming the text unchanged would move the root.
    rootKnob.textFromValueFunction = [] (double value) {
        return juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, (int) value), true, true, 4);
    };
    rootKnob.valueFromTextFunction = noteFromText;
    rootKnob.updateText();
    tempoKnob.setTooltip ("Internal tempo - used when no host clock is rolling");
    rootKnob.setTooltip ("MIDI note the SYNTH lane plays");

    scaleBox.setComponentID ("seq-scale");
    // Item IDs start at 1 because a ComboBox uses 0 for no selection.
    if (auto* scale = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("seq_scale")))
        scaleBox.addItemList (scale->choices, 1);
    // Made after the items are added, since the attachment selects the item for the current value
    // at once and would find none in an empty box.
    scaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "seq_scale", scaleBox);
    scaleBox.setTooltip ("Scale the SYNTH lane's pitches snap to while drawing");
    addAndMakeVisible (scaleBox);

    stepsBox.setComponentID ("seq-steps");
    // Each item's ID is the step count itself, so syncControls and stepsChanged pass lengths and
    // IDs across without a table.
    for (int steps : { 8, 12, 16, 24, 32 })
        stepsBox.addItem (juce::String (steps), steps);
    stepsBox.setTooltip ("Steps in this pattern slot");
    stepsBox.onChange = [this] { stepsChanged(); };
    addAndMakeVisible (stepsBox);

    for (int i = 0; i < 4; ++i)
    {
        auto& button = slotButtons[(size_t) i];
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        button.setButtonText (letter);
        button.setComponentID ("seq-slot-" + letter.toLowerCase());
        button.setTooltip ("Edit pattern " + letter + " (shift-click: append to chain)");
        button.onClick = [this, i] { slotClicked (i); };
        addAndMakeVisible (button);
    }

    chainButton.setComponentID ("seq-chain");
    chainButton.setClickingTogglesState (true);
    chainButton.setTooltip ("Play the chained slots in order (shift-click slot buttons to build; click the chain text to clear)");
    chainButton.onClick = [this] { chainClicked(); };
    addAndMakeVisible (chainButton);

    // Clicks on the chain text reach mouseDown with the label as the event component.
    chainLabel.setComponentID ("seq-chain-label");
    chainLabel.setFont (Lf::body (12.5f));
    chainLabel.setJustificationType (juce::Justification::centredLeft);
    chainLabel.setTooltip ("The chain. Click to clear.");
    chainLabel.setInterceptsMouseClicks (true, false);
    // Without the listener the label would keep its clicks to itself. The destructor removes it
    // again.
    chainLabel.addMouseListener (this, false);
    addAndMakeVisible (chainLabel);

    clearButton.setComponentID ("seq-clear");
    clearButton.setTooltip ("Clear the pattern slot being edited");
    clearButton.onClick = [this] { clearSlot(); };
    orbitButton.setComponentID ("seq-orbit");
    orbitButton.setTooltip ("Generate a pattern from the CURRENT sky - planets are clocks, longitude places their "
                            "pulses, retrograde reverses, houses set levels, aspects accent. Replaces this slot; "
                            "edit freely after.");
    orbitButton.onClick = [this] { generateFromSky(); };
    savePatternButton.setComponentID ("seq-save");
    savePatternButton.setTooltip ("Save all slots + chain (+ swing/tempo/root/scale) as a .vlqbeat file");
    savePatternButton.onClick = [this] { chooseFileToSave(); };
    loadPatternButton.setComponentID ("seq-load");
    loadPatternButton.setTooltip ("Load a .vlqbeat pattern file");
    loadPatternButton.onClick = [this] { chooseFileToLoad(); };
    toLoopButton.setComponentID ("send-to-loop");
    toLoopButton.setTooltip ("Send this pattern to an empty loop layer: exact length, session tempo, audio and MIDI.");
    toLoopButton.onClick = [this] { openLayerSheet(); };
    for (auto* button : { &clearButton, &orbitButton, &toLoopButton, &savePatternButton, &loadPatternButton })
        addAndMakeVisible (*button);

    // The page's status line: the last pattern-file outcome, until the next one replaces it.
    statusLabel.setComponentID ("seq-status");
    statusLabel.setFont (Lf::bodyItalic (13.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    // Lets clicks pass to the page, where they hit neither the grid nor the lane names and so do
    // nothing.
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    applyInks();
    // Shows the stored slot, length and chain before the first paint. The timer starts last, so
    // advance meets a finished page.
    syncControls();
    startTimer (tickMs);
}

SeqPanel::~SeqPanel()
{
    stopTimer();
    chainLabel.removeMouseListener (this);
}

//==================================================================================================

int SeqPanel::editSlot() const noexcept
{
    // Limited here because the result indexes the four slots' arrays in painting, in the gestures
    // and in the control actions.
    return juce::jlimit (0, 3, processor.seqSlot.load());
}

int SeqPanel::editLength() const noexcept
{
    // At least one step, so the grid always has a column to draw and to divide its width by.
    return juce::jlimit (1, 32, processor.seqLength[editSlot()].load());
}

void SeqPanel::persist()
{
    processor.persistSeqState();
}

int SeqPanel::rootNote() const
{
    // Read from the knob, which its attachment keeps equal to the parameter, so the note names and
    // the knob's text show the same root.
    return (int) rootKnob.getValue();
}

SeqGridGeometry SeqPanel::gridGeometry() const
{
    // Built anew for each call from the current size and length, so painting and the mouse cannot
    // work from an outdated grid after a resize, a slot change or a new step count.
    return { getWidth(), getHeight(), editLength() };
}

void SeqPanel::syncControls()
{
    // All controls are set here without notifications. With them, setting the step box would run
    // stepsChanged, which writes the length back and persists it as if the user had edited it.
    const int slot = editSlot();
    for (int i = 0; i < 4; ++i)
        slotButtons[(size_t) i].setToggleState (slot == i, juce::dontSendNotification);
    // A length outside the offered counts, such as 10, leaves the box without a selection while
    // the grid still shows 10 steps.
    stepsBox.setSelectedId (processor.seqLength[slot].load(), juce::dontSendNotification);
    chainButton.setToggleState (processor.seqChainOn.load() != 0, juce::dontSendNotification);

    // Limited before the loop because it bounds the index into the chain, which holds eight
    // entries. Stored slots 0, 2, 1 read "A C B".
    const int length = juce::jlimit (0, 8, processor.seqChainLength.load());
    juce::StringArray letters;
    for (int i = 0; i < length; ++i)
        letters.add (juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 3, processor.seqChain[i].load()))));
    chainLabel.setText (length == 0 ? juce::String ("(no chain)") : letters.joinIntoString (" "), juce::dontSendNotification);
}

void SeqPanel::showMessage (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void SeqPanel::advance()
{
    const bool running = processor.seqClockRunning.load();
    // The clock can also be changed from outside this page. Comparing first leaves the button
    // untouched while nothing has changed.
    if (playButton.getToggleState() != running)
    {
        playButton.setToggleState (running, juce::dontSendNotification);
        playButton.setButtonText (running ? "STOP" : "PLAY");
    }

    auto& station = processor.loopStation;
    // Set before the visibility test, so the button is already right when the page is shown again.
    toLoopButton.setEnabled (station.armedSlot.load() < 0 && station.takeState.load() == 0);

    // Each value is read once per tick, so the comparison, the repainted column and the recorded
    // position belong to the same step even while the audio moves on.
    const int playStep = processor.seqPlayStep.load();
    const int playSlot = processor.seqPlaySlot.load();
    const int skyGeneration = processor.skyPatternGeneration.load();
    if (! OnScreen::canBeSeen (*this))
    {
        // Nothing is repainted, but the playhead is taken: the page is painted whole when it
        // shows again, and that first paint draws it where it is.
        lastPlayStep = playStep;
        lastPlaySlot = playSlot;
        lastSkyGeneration = skyGeneration;
        return;
    }

    // These cases can change more than two columns: another playing slot can bring the playhead
    // into the edited pattern or take it out, a new sky generation can change the cells, and on
    // the first tick no position has been recorded yet.
    if (playSlot != lastPlaySlot || skyGeneration != lastSkyGeneration || lastPlayStep == notTaken)
    {
        lastPlayStep = playStep;
        lastPlaySlot = playSlot;
        lastSkyGeneration = skyGeneration;
        repaint();
    }
    else if (playStep != lastPlayStep)
    {
        // The old column is marked before lastPlayStep is replaced. repaint only marks an area;
        // the painting comes later and uses the new value, so the old column is drawn without the
        // playhead and the new one with it.
        repaint (stepColumn (lastPlayStep));
        repaint (stepColumn (playStep));
        lastPlayStep = playStep;
    }
}

juce::Rectangle<int> SeqPanel::stepColumn (int step) const
{
    const auto grid = gridGeometry();
    // The playing slot may be longer than the edited one, so step 20 can arrive while 16 are
    // shown. That gives an empty area, as does a negative step.
    if (step < 0 || step >= grid.steps)
        return {};
    // The column's cells with the playhead's frame, and a pixel around for its anti-aliasing.
    return juce::Rectangle<float> (SeqGridGeometry::left + (float) step * grid.stepWidth, SeqGridGeometry::top,
                                   grid.stepWidth, grid.height)
        .expanded (1.0f)
        .getSmallestIntegerContainer();
}

//==================================================================================================
// Layout

void SeqPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The same 152 px as SeqGridGeometry::controlStrip. The two have to change together, or the
    // controls would run into the grid.
    const int y0 = H - 152;
    auto area = getLocalBounds().reduced (12);
    auto controls = area.removeFromBottom (std::min (140, area.getHeight()));
    // On a page of normal height the top is already here: 12 px of margin and 140 px of rows. On a
    // very short page less was available, and this restores the full strip so that the rows keep
    // their heights. Those add up to 32 + 6 + 32 + 4 + 66 = 140.
    controls.setTop (y0);

    auto row1 = controls.removeFromTop (32);
    playButton.setBounds (take (row1, 72, 72, 28));
    row1.removeFromLeft (8);
    onButton.setBounds (take (row1, 46, 46, 28));
    row1.removeFromLeft (12);
    for (auto& button : slotButtons)
    {
        button.setBounds (take (row1, 36, 36, 28));
        row1.removeFromLeft (4);
    }
    row1.removeFromLeft (8);
    chainButton.setBounds (take (row1, 64, 64, 28));
    row1.removeFromLeft (6);
    // The controls before it use 376 px from x = 12, so the label starts at 388 and a width of W -
    // 400 ends it at the right margin of 12 px. A change of a width or gap in this row has to be
    // carried into the 400.
    chainLabel.setBounds (row1.withWidth (std::max (0, W - 400)));

    controls.removeFromTop (6);
    auto row2 = controls.removeFromTop (32);
    int gap = 0;
    for (auto [button, width] : { std::pair { &clearButton, 60 }, { &orbitButton, 66 }, { &toLoopButton, 92 },
                                  { &savePatternButton, 84 }, { &loadPatternButton, 84 } })
    {
        // The gap is 0 for the first button and 8 from then on, so the row starts flush with the
        // margin and has no gap to undo at its end.
        row2.removeFromLeft (std::min (gap, row2.getWidth()));
        button->setBounds (take (row2, width, width, 28));
        gap = 8;
    }
    row2.removeFromLeft (std::min (8, row2.getWidth()));
    statusLabel.setBounds (row2.withSizeKeepingCentre (row2.getWidth(), 28));

    controls.removeFromTop (4);
    auto row3 = controls.removeFromTop (66);
    // Works on row3 by reference, so each call uses up width. Once the row is exhausted, further
    // columns are empty.
    auto column = [&row3] (int width) { return row3.removeFromLeft (std::min (width, row3.getWidth())); };
    for (auto [knob, label] : { std::pair { &swingKnob, &swingLabel }, { &tempoKnob, &tempoLabel }, { &rootKnob, &rootLabel } })
    {
        // A knob of 53 px and a caption of 13 px fill the row's 66 px.
        auto c = column (86).reduced (2, 0);
        knob->setBounds (c.removeFromTop (53));
        label->setBounds (c.removeFromTop (13));
    }
    for (auto [box, label, width] : { std::tuple { &scaleBox, &scaleLabel, 112 }, { &stepsBox, &stepsLabel, 64 } })
    {
        // Called for its effect alone: the 8 px it removes are the space before the box.
        column (8);
        auto c = column (width);
        // The 22 px box is centred in the height a knob takes, which puts its caption on the same
        // line as the knobs' captions.
        box->setBounds (c.removeFromTop (53).withSizeKeepingCentre (c.getWidth(), 22));
        label->setBounds (c.removeFromTop (13));
    }

    // The captions are set up again on every layout.
    for (auto [label, text] : { std::pair { &swingLabel, "Swing" }, { &tempoLabel, "Tempo" }, { &rootLabel, "Root" },
                                { &scaleLabel, "Scale" }, { &stepsLabel, "Steps" } })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setText (juce::String (text).toLowerCase(), juce::dontSendNotification);
        label->setFont (Lf::smallCaps (11.5f).withExtraKerningFactor (0.06f));
        label->setColour (juce::Label::textColourId, Lf::palette().inkSoft);
        // The captions join the page here and not in the constructor. Adding one that is already a
        // child leaves it where it is, so repeated layouts do no harm.
        addAndMakeVisible (*label);
    }
}

void SeqPanel::lookAndFeelChanged()
{
    // A theme switch reaches every page here: the labels hold colours of their own.
    applyInks();
    repaint();
}

void SeqPanel::applyInks()
{
    const auto& ink = Lf::palette();
    chainLabel.setColour (juce::Label::textColourId, ink.teal);
    statusLabel.setColour (juce::Label::textColourId, ink.inkSoft);
    for (auto* label : { &swingLabel, &tempoLabel, &rootLabel, &scaleLabel, &stepsLabel })
        label->setColour (juce::Label::textColourId, ink.inkSoft);
}

//==================================================================================================
// Control actions

void SeqPanel::togglePlay()
{
    const bool running = playButton.getToggleState();
    processor.seqClockRunning.store (running);
    // With loops recorded, their playback starts and stops with the sequencer.
    if (processor.loopStation.sessionTempoSet.load())
        processor.loopStation.playing.exchange (running);
    // The text must be set here: the button and the clock already agree by now, so advance finds
    // no difference and would leave the old text standing.
    playButton.setButtonText (running ? "STOP" : "PLAY");
}

void SeqPanel::stepsChanged()
{
    // ID 0 means that no item is selected, which is no length to store.
    if (const int id = stepsBox.getSelectedId(); id > 0)
    {
        // Steps beyond a shorter length keep their contents.
        processor.seqLength[editSlot()].store (juce::jlimit (1, 32, id));
        persist();
    }
    repaint();
}

void SeqPanel::slotClicked (int index)
{
    if (juce::ModifierKeys::getCurrentModifiers().isShiftDown())
    {
        // Append to the chain; a full chain of eight stays as it is.
        if (const int length = processor.seqChainLength.load(); length >= 0 && length <= 7)
        {
            // The entry is written before the length grows, so a reader that goes by the length
            // does not meet a position that is still to be filled.
            processor.seqChain[length].exchange (index);
            processor.seqChainLength.exchange (length + 1);
            persist();
        }
    }
    else
    {
        // A plain click changes which slot is edited and leaves the chain alone.
        processor.seqSlot.exchange (juce::jlimit (0, 3, index));
        persist();
    }
    // The slot buttons do not toggle themselves, so this call moves the highlight. It also loads
    // the new slot's length into the step box and updates the chain text.
    syncControls();
    repaint();
}

void SeqPanel::chainClicked()
{
    // Only the switch changes. The chained slots are kept, so the same chain plays when it is
    // switched on again; clicking the chain text is what empties it.
    processor.seqChainOn.exchange (chainButton.getToggleState() ? 1 : 0);
    persist();
}

void SeqPanel::clearSlot()
{
    processor.clearSeqPattern();
    repaint();
}

void SeqPanel::generateFromSky()
{
    // The live synth and drums sound again (a finished loop may have silenced them).
    processor.loopStation.freezeSynth.exchange (false);
    processor.loopStation.freezeDrums.exchange (false);

    const auto pattern = OrbitPattern::generate (processor.astroEngine.getDisplayState());
    // The pattern is held in a local value before the slot is emptied. Clearing first matters
    // because the loop below skips quiet cells, where old hits would otherwise remain.
    processor.clearSeqPattern();

    // Sixteen steps whatever the slot's length; the other slots, the chain and masks stay. The
    // store is persisted once the slot is filled: one more undoable step after the clear.
    const int slot = editSlot();
    for (int lane = 0; lane < OrbitPattern::numLanes; ++lane)
        for (int step = 0; step < OrbitPattern::numSteps; ++step)
        {
            const float level = pattern.levels[lane][step];
            // Written as a negated comparison so that a level that is not a number is skipped too;
            // a plain test for less than 0.01 would let it through to the store.
            if (! (level >= 0.01f))
                continue;
            processor.seqLevel[slot][lane][step].store (juce::jmin (1.0f, level));
            // Only the synth lane has pitches. They are limited to the same 0 to 24 range as a
            // pitch drag.
            if (lane == OrbitPattern::synth)
                processor.seqNote[slot][step].store (juce::jlimit (0.0f, 24.0f, pattern.notes[step]));
        }
    persist();
    syncControls();
    repaint();
}
