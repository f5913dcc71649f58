// The controls of the sequencer page: where they sit, slots and the chain, steps, PLAY and the
// timer, CLEAR, ORBIT from the current sky, the step menu and the scale snap.

#include "tests/ui/pages/SeqPanelRig.h"

#include "sequencer/OrbitPattern.h"

#include <cmath>

namespace
{
// Lane indices into the store's level, ratchet and probability arrays. The synth is the last of
// the eight lanes, and the one whose step menu offers notes where the kick's offers ratchets.
constexpr int kick = 0, snare = 2, synth = 7;
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

// The items of a menu and its submenus, by item ID: text and tick.
struct MenuItem
{
    juce::String text;
    bool ticked = false;
};

// Flattens a menu into one map by recursing into each submenu, so an item is found by its ID
// wherever it sits. This relies on IDs being unique across the whole menu, as a repeated one would
// overwrite the earlier entry. Entries with ID 0, such as separators, are left out.
void collect (const juce::PopupMenu& menu, std::map<int, MenuItem>& items, juce::StringArray& submenus)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            // A submenu's title is recorded before its contents are walked, so the titles stay in
            // menu order.
            submenus.add (item.text);
            collect (*item.subMenu, items, submenus);
        }
        else if (item.itemID != 0)
            items[item.itemID] = { item.text, item.isTicked };
    }
}
} // namespace

using SeqControls = SeqPanelRig;

TEST_F (SeqControls, ControlsSitInTheirRowsBelowTheGrid)
{
    // The controls fill the bottom 152 px of the page: two button rows at 2 and 40 px, then the
    // knobs at 74 px. Slots A and D pin the row of four, 40 px apart: 150, 190, 230, 270.
    const int y0 = pageHeight - 152;
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "seq-play", { 12, y0 + 2, 72, 28 } },        { "seq-on", { 92, y0 + 2, 46, 28 } },
        { "seq-slot-a", { 150, y0 + 2, 36, 28 } },     { "seq-slot-d", { 270, y0 + 2, 36, 28 } },
        { "seq-chain", { 318, y0 + 2, 64, 28 } },      { "seq-chain-label", { 388, y0, pageWidth - 400, 32 } },
        { "seq-clear", { 12, y0 + 40, 60, 28 } },      { "seq-orbit", { 80, y0 + 40, 66, 28 } },
        { "send-to-loop", { 154, y0 + 40, 92, 28 } },  { "seq-save", { 254, y0 + 40, 84, 28 } },
        { "seq-load", { 346, y0 + 40, 84, 28 } },      { "seq-swing", { 14, y0 + 74, 82, 53 } },
        { "seq-tempo", { 100, y0 + 74, 82, 53 } },     { "seq-root", { 186, y0 + 74, 82, 53 } },
        { "seq-scale", { 278, y0 + 89, 112, 22 } },    { "seq-steps", { 398, y0 + 89, 64, 22 } },
    };
    for (const auto& [id, bounds] : expected)
        EXPECT_EQ (part (id).getBounds(), bounds) << id;

    EXPECT_EQ (page().swingLabel.getText(), "swing");
    // The caption starts where the knobs end, 74 + 53 = 127, and not directly under its box, which
    // ends at 89 + 22 = 111.
    EXPECT_EQ (page().stepsLabel.getBounds(), juce::Rectangle<int> (398, y0 + 127, 64, 13));
    EXPECT_TRUE (page().stepsLabel.isVisible());
    auto& rootKnob = part<juce::Slider> ("seq-root");
    // The octave is the note number divided by 12, less one: 36 / 12 - 1 gives C2, and 61 is one
    // semitone above 60, so C#4.
    EXPECT_EQ (rootKnob.getTextFromValue (36.0), "C2");
    EXPECT_EQ (rootKnob.getTextFromValue (61.0), "C#4");
    // Typed notes may be lower case, sharp or flat, or a bare note number. Bb2 is 12 * 3 + 10 =
    // 46.
    for (auto [typed, note] : { std::pair { "C4", 60.0 }, { "d#3", 51.0 }, { "Bb2", 46.0 }, { "48", 48.0 } })
        EXPECT_EQ (rootKnob.getValueFromText (typed), note) << typed;
    EXPECT_EQ (part<juce::ComboBox> ("seq-scale").getItemText (6), "Chromatic");
}

TEST_F (SeqControls, SlotButtonsChooseTheEditSlotAndShiftClicksBuildTheChain)
{
    auto& a = part<juce::Button> ("seq-slot-a");
    auto& b = part<juce::Button> ("seq-slot-b");
    auto& c = part<juce::Button> ("seq-slot-c");
    auto& chainLabel = part<juce::Label> ("seq-chain-label");
    EXPECT_TRUE (a.getToggleState());
    EXPECT_EQ (chainLabel.getText(), "(no chain)");

    // Slot B gets a length of its own before it is chosen, so the 24 in the steps box can only
    // have come from the switch to B.
    p().seqLength[1] = 24;
    click (b);
    EXPECT_EQ (p().seqSlot.load(), 1);
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (a.getToggleState());
    EXPECT_EQ (part<juce::ComboBox> ("seq-steps").getSelectedId(), 24);
    EXPECT_EQ (storedPattern()->editSlot, 1);

    // A appears twice to show that the chain takes repeats in click order. The last click is on C,
    // so a shift-click that also selected would leave slot 2 and not 1.
    for (auto* button : { &a, &b, &a, &c })
        click (*button, shift);
    EXPECT_EQ (chainLabel.getText(), "A B A C");
    EXPECT_EQ (p().seqSlot.load(), 1) << "a shift-click changed the edit slot";
    EXPECT_EQ (p().seqChainOn.load(), 0) << "a shift-click switched the chain on";

    // Four entries and six more clicks would make ten. The chain stops at eight and drops the last
    // two.
    for (int i = 0; i < 6; ++i)
        click (c, shift);
    EXPECT_EQ (p().seqChainLength.load(), 8);
    EXPECT_EQ (chainLabel.getText(), "A B A C C C C C");

    click (part<juce::Button> ("seq-chain"));
    EXPECT_EQ (p().seqChainOn.load(), 1);
    EXPECT_EQ (storedPattern()->chainOn, 1);
}

TEST_F (SeqControls, AShorterLengthHidesStepsAndKeepsThem)
{
    // Step 14 lies inside 16 steps but outside 12, so the shorter length hides it.
    p().seqLevel[0][kick][14] = 0.5f;
    auto& steps = part<juce::ComboBox> ("seq-steps");
    EXPECT_EQ (steps.getSelectedId(), 16);

    // The item ID is the step count itself. The synchronous notification runs the box's handler
    // before the checks below.
    steps.setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (p().seqLength[0].load(), 12);
    EXPECT_EQ (page().gridGeometry().steps, 12);
    EXPECT_EQ (storedPattern()->length[0], 12);

    steps.setSelectedId (16, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (level (0, kick, 14), 0.5f);
}

TEST_F (SeqControls, PlayRunsTheClockAndTheLoopsAndTheTimerFollowsTheClock)
{
    auto& play = part<juce::Button> ("seq-play");
    click (play);
    EXPECT_TRUE (p().seqClockRunning.load());
    EXPECT_EQ (play.getButtonText(), "STOP");
    EXPECT_FALSE (p().loopStation.playing.load()) << "PLAY started loops where none exist";
    click (play);
    EXPECT_FALSE (p().seqClockRunning.load());
    EXPECT_EQ (play.getButtonText(), "PLAY");

    // With loops recorded, the loops start and stop with the clock.
    p().loopStation.sessionTempoSet = true;
    click (play);
    EXPECT_TRUE (p().loopStation.playing.load());
    click (play);
    EXPECT_FALSE (p().loopStation.playing.load());

    // The clock changed elsewhere: the next tick shows it.
    p().seqClockRunning = true;
    // The flag was written straight to the processor, so no button handler ran. Calling the tick
    // by hand shows the change without waiting for the timer.
    page().advance();
    EXPECT_TRUE (play.getToggleState());
    EXPECT_EQ (play.getButtonText(), "STOP");

    // TO LOOP waits while a capture is armed or a take runs.
    auto& toLoop = part<juce::Button> ("send-to-loop");
    EXPECT_TRUE (toLoop.isEnabled());
    p().loopStation.takeState = 1;
    page().advance();
    EXPECT_FALSE (toLoop.isEnabled());
    // The take is ended before a slot is armed, so each condition is seen to disable the button by
    // itself. An armed slot of -1 means none.
    p().loopStation.takeState = 0;
    p().loopStation.armedSlot = 2;
    page().advance();
    EXPECT_FALSE (toLoop.isEnabled());
    p().loopStation.armedSlot = -1;
    page().advance();
    EXPECT_TRUE (toLoop.isEnabled());
}

// CLEAR runs first and leaves slot B empty. The ORBIT part depends on that: any level found
// afterwards was generated, and undoing must lead back to all zeros.
TEST_F (SeqControls, ClearAndOrbitReplaceOnlyTheEditSlot)
{
    // Something in every slot, a chain, masks and lengths that must survive.
    for (int s = 0; s < 4; ++s)
        p().seqLevel[s][snare][1] = 0.5f;
    p().seqSlot = 1;
    // Eight steps are fewer than the 16 ORBIT writes, which shows that it fills the hidden steps
    // and leaves the length alone.
    p().seqLength[1] = 8;
    p().seqChainLength = 2;
    p().seqChain[1] = 3;
    p().seqMuteMask = 5;
    p().seqRatchet[1][kick][3] = 3;
    p().seqProb[1][kick][3] = 50;
    const auto untouched = [this] {
        for (int s : { 0, 2, 3 })
            EXPECT_FLOAT_EQ (level (s, snare, 1), 0.5f) << "slot " << s;
        EXPECT_EQ (p().seqLength[1].load(), 8);
        EXPECT_EQ (p().seqChainLength.load(), 2);
        EXPECT_EQ (p().seqChain[1].load(), 3);
        EXPECT_EQ (p().seqMuteMask.load(), 5);
    };

    click (part<juce::Button> ("seq-clear"));
    EXPECT_EQ (level (1, snare, 1), 0.0f);
    // A cleared step holds ratchet 0 but probability 100, not zero for both.
    EXPECT_EQ (p().seqRatchet[1][kick][3].load(), 0);
    EXPECT_EQ (p().seqProb[1][kick][3].load(), 100);
    untouched();

    // ORBIT: the current sky's pattern, all 16 steps, into the 8-step slot B. The sky engine
    // may publish a new state meanwhile: take the pattern of the state it showed throughout.
    p().loopStation.freezeDrums = true;
    // Both freezes are switched on beforehand so that the checks after the loop prove ORBIT
    // released them.
    p().loopStation.freezeSynth = true;
    OrbitPattern expected;
    bool steady = false;
    for (int attempt = 0; attempt < 3 && ! steady; ++attempt)
    {
        const auto before = p().astroEngine.getDisplayState();
        // Each attempt gets its own transaction, so the undo at the end of the loop removes that
        // one ORBIT and nothing before it.
        p().undoManager.beginNewTransaction();
        click (part<juce::Button> ("seq-orbit"));
        const auto after = p().astroEngine.getDisplayState();
        // Equal states before and after the click mean that ORBIT worked from the state the
        // expected pattern is generated from. Otherwise the attempt is undone and repeated, three
        // tries at most.
        steady = before.toJson() == after.toJson();
        expected = OrbitPattern::generate (after);
        if (! steady)
            p().undoManager.undo();   // one ORBIT step stays for the undo check below
    }
    ASSERT_TRUE (steady);
    EXPECT_FALSE (p().loopStation.freezeDrums.load());
    EXPECT_FALSE (p().loopStation.freezeSynth.load());

    int hits = 0;
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 32; ++step)
        {
            // Levels under 0.01 count as rests, those above 1 are capped, and the rest are rounded
            // to hundredths: 0.347 becomes floor (34.7 + 0.5) / 100 = 0.35. Steps 16 to 31 must
            // stay empty.
            const float want = step < 16 && expected.levels[lane][step] >= 0.01f
                                   ? std::floor (std::min (1.0f, expected.levels[lane][step]) * 100.0f + 0.5f) / 100.0f
                                   : 0.0f;
            EXPECT_NEAR (level (1, lane, step), want, 1.0e-6f) << "lane " << lane << " step " << step;
            hits += want > 0.0f ? 1 : 0;
        }
    // A pitch is taken over only where the synth lane has a hit; rests hold note 0.
    for (int step = 0; step < 16; ++step)
        EXPECT_FLOAT_EQ (p().seqNote[1][step].load(), expected.levels[synth][step] >= 0.01f ? expected.notes[step] : 0.0f);
    // Without this, a sky giving no hits would pass the comparison above with nothing but zeros.
    EXPECT_GT (hits, 8) << "the sky gave an almost empty pattern";
    EXPECT_EQ (storedPattern()->level[1][kick][0], level (1, kick, 0));
    untouched();

    // One Ctrl-Z takes the whole generated pattern back.
    ASSERT_TRUE (p().undoManager.undo());
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (level (1, lane, step), 0.0f);
}

TEST_F (SeqControls, TheStepMenuShowsAndSetsNotesTiesRatchetsAndProbabilities)
{
    // Root C2: the SYNTH notes run C2 ... C4.
    p().seqNote[0][3] = 5.0f;
    // The note is stored as semitones above the root, so 5 is the sixth entry of the Note submenu,
    // F2 here.
    p().seqLevel[0][synth][3] = 0.7f;
    p().seqTie[0][3] = 1;
    p().seqProb[0][synth][3] = 75;
    std::map<int, MenuItem> items;
    juce::StringArray submenus;
    collect (page().stepMenu (synth, 3), items, submenus);
    EXPECT_EQ (submenus, juce::StringArray ({ "Note", "Probability" }));
    EXPECT_EQ (items[SeqPanel::restItem].text, "Rest");
    EXPECT_EQ (items[SeqPanel::firstNoteItem].text, "C2");
    // Item IDs carry their value as an offset: semitones 0 to 24 for notes, hits for ratchets,
    // percent for probabilities.
    EXPECT_EQ (items[SeqPanel::firstNoteItem + 24].text, "C4");
    EXPECT_TRUE (items[SeqPanel::firstNoteItem + 5].ticked);
    EXPECT_FALSE (items[SeqPanel::firstNoteItem + 4].ticked);
    EXPECT_EQ (items[SeqPanel::tieItem].text, "Tie into next step");
    EXPECT_TRUE (items[SeqPanel::tieItem].ticked);
    EXPECT_TRUE (items[SeqPanel::firstProbabilityItem + 75].ticked);
    EXPECT_EQ (items[SeqPanel::firstProbabilityItem + 25].text, "25%");
    // Counting does not insert, whereas indexing the map would create the very entry being ruled
    // out.
    EXPECT_EQ (items.count (SeqPanel::firstProbabilityItem), 0u) << "a probability of 0 is offered";

    // A drum step after CLEAR: no ratchet ticked.
    items.clear();
    // Collecting only adds, so both containers are emptied before the next menu is read.
    submenus.clear();
    collect (page().stepMenu (kick, 0), items, submenus);
    EXPECT_EQ (submenus, juce::StringArray ({ "Ratchet", "Probability" }));
    EXPECT_EQ (items[SeqPanel::firstRatchetItem + 1].text, "1 (off)");
    EXPECT_EQ (items[SeqPanel::firstRatchetItem + 3].text, "3 hits");
    // The stored ratchet is 0, which matches none of the items 1 to 4, not even the one that reads
    // as off.
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE (items[SeqPanel::firstRatchetItem + n].ticked);
    EXPECT_TRUE (items[SeqPanel::firstProbabilityItem + 100].ticked);

    // A note on an empty SYNTH step sets it too; Rest empties it and keeps the pitch.
    page().applyStepMenuItem (0, synth, 8, SeqPanel::firstNoteItem + 12);
    EXPECT_FLOAT_EQ (p().seqNote[0][8].load(), 12.0f);
    // The level is the 0.85 that a click on an empty grid cell also gives.
    EXPECT_FLOAT_EQ (level (0, synth, 8), 0.85f);
    page().applyStepMenuItem (0, synth, 8, SeqPanel::restItem);
    EXPECT_EQ (level (0, synth, 8), 0.0f);
    EXPECT_FLOAT_EQ (p().seqNote[0][8].load(), 12.0f);

    page().applyStepMenuItem (0, synth, 8, SeqPanel::tieItem);
    EXPECT_EQ (p().seqTie[0][8].load(), 1);
    page().applyStepMenuItem (0, kick, 2, SeqPanel::firstRatchetItem + 3);
    EXPECT_EQ (p().seqRatchet[0][kick][2].load(), 3);
    page().applyStepMenuItem (0, kick, 2, SeqPanel::firstProbabilityItem + 50);
    EXPECT_EQ (p().seqProb[0][kick][2].load(), 50);
    EXPECT_EQ (storedPattern()->prob[0][kick][2], 50);

    // The edit slot moved on while the menu was open: the note goes nowhere, the tie goes to
    // the slot now edited.
    p().seqSlot = 2;
    // The first argument is the slot the menu was opened on, 0, while slot 2 is now edited. Both
    // are checked, so the note is neither written to the old slot nor redirected to the new one.
    page().applyStepMenuItem (0, synth, 9, SeqPanel::firstNoteItem + 7);
    EXPECT_EQ (p().seqNote[0][9].load(), 0.0f);
    EXPECT_EQ (p().seqNote[2][9].load(), 0.0f);
    page().applyStepMenuItem (0, synth, 9, SeqPanel::tieItem);
    EXPECT_EQ (p().seqTie[2][9].load(), 1);
    EXPECT_EQ (p().seqTie[0][9].load(), 0);
}

TEST (SeqScaleSnap, NearestScaleToneWithTheLowerOneWinningATie)
{
    // Minor pentatonic: 1, 2, 4, 6, 8, 9 and 11 go to 0, 3, 3, 5, 7, 10 and 10.
    const std::pair<int, int> minorPent[] = { { 0, 0 }, { 1, 0 }, { 2, 3 }, { 4, 3 }, { 6, 5 }, { 8, 7 },
                                              { 9, 10 }, { 11, 10 }, { 13, 12 }, { 23, 22 }, { 24, 24 } };
    // Both values are semitones above the root, not note numbers. 4 lies one away from both 3 and
    // 5 and goes down to 3, while 9 is nearer to 10 than to 7. 13 and 23 show the scale repeating
    // in the second octave.
    for (auto [k, snapped] : minorPent)
        EXPECT_EQ (SeqPanel::snapToScale (k, 0), snapped) << "k " << k;
    // Chromatic holds every semitone, so the whole two-octave range passes through unchanged.
    for (int k = 0; k <= 24; ++k)
        EXPECT_EQ (SeqPanel::snapToScale (k, 6), k);
    EXPECT_EQ (SeqPanel::snapToScale (6, 3), 5);     // Major: F below F# wins
    EXPECT_EQ (SeqPanel::snapToScale (1, 5), 1);     // Phrygian holds the minor second
    EXPECT_EQ (SeqPanel::snapToScale (6, 99), 6);    // the index is clamped (to Chromatic)
    EXPECT_EQ (SeqPanel::snapToScale (-40, 0), -40); // nothing within 12: unchanged
}
