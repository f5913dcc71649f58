// The sequencer page's grid gestures: a click toggles a cell in the store and in the pattern text,
// drags paint, erase and shape levels, pitches and ratchets, lane names mute and solo, and every
// edit is one step the undo manager takes back.

#include "tests/ui/pages/SeqPanelRig.h"

namespace
{
constexpr int kick = 0, snare = 2, closedHat = 4, synth = 7;
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
} // namespace

using SeqGrid = SeqPanelRig;

TEST_F (SeqGrid, AClickTogglesACellInTheStoreAndThePatternTextAndCtrlZTakesItBack)
{
    p().undoManager.beginNewTransaction();
    clickCell (snare, 5);
    EXPECT_FLOAT_EQ (level (0, snare, 5), 0.85f);
    EXPECT_FLOAT_EQ (storedPattern()->level[0][snare][5], 0.85f) << "the pattern text did not follow the click";

    p().undoManager.beginNewTransaction();
    clickCell (snare, 5);
    EXPECT_EQ (level (0, snare, 5), 0.0f);
    EXPECT_EQ (storedPattern()->level[0][snare][5], 0.0f);

    // Ctrl-Z: the clear, then the set, each one step.
    ASSERT_TRUE (p().undoManager.undo());
    EXPECT_FLOAT_EQ (level (0, snare, 5), 0.85f);
    ASSERT_TRUE (p().undoManager.undo());
    EXPECT_EQ (level (0, snare, 5), 0.0f);
    EXPECT_TRUE (p().undoManager.redo());
    EXPECT_FLOAT_EQ (level (0, snare, 5), 0.85f);
}

TEST_F (SeqGrid, EditsLandInTheEditSlotOnTheCellUnderThePointer)
{
    p().seqSlot = 2;
    p().seqLength[2] = 8;
    const auto grid = page().gridGeometry();
    ASSERT_EQ (grid.steps, 8);

    // The top row is SYNTH, the bottom row KICK; the last column is step 7.
    clickCell (synth, 0);
    clickCell (kick, 7);
    EXPECT_FLOAT_EQ (level (2, synth, 0), 0.85f);
    EXPECT_FLOAT_EQ (level (2, kick, 7), 0.85f);
    EXPECT_EQ (level (0, synth, 0), 0.0f);

    // Near the grid's right and bottom edges, still inside it.
    const auto area = grid.area();
    press ({ area.getRight() - 0.5f, area.getBottom() - 0.5f });
    EXPECT_EQ (level (2, kick, 7), 0.0f);

    // Outside the grid nothing changes (below it lie the controls).
    const auto before = p().seqPatternToString();
    press ({ area.getCentreX(), area.getBottom() + 2.0f });
    press ({ area.getRight() + 3.0f, area.getCentreY() });
    EXPECT_EQ (p().seqPatternToString(), before);
    EXPECT_LT (area.getBottom(), (float) part ("seq-play").getY()) << "a control lies over the grid";
}

TEST_F (SeqGrid, ADragPaintsOrErasesEveryCellItCrosses)
{
    press (cellCentre (closedHat, 0));
    for (int step = 1; step <= 5; ++step)
        dragTo (cellCentre (closedHat, step));
    release();
    for (int step = 0; step <= 5; ++step)
        EXPECT_FLOAT_EQ (level (0, closedHat, step), 0.85f) << "step " << step;
    EXPECT_EQ (level (0, closedHat, 6), 0.0f);

    // A drag that begins on a set cell erases.
    press (cellCentre (closedHat, 2));
    dragTo (cellCentre (closedHat, 3));
    dragTo (cellCentre (closedHat, 4));
    release();
    EXPECT_FLOAT_EQ (level (0, closedHat, 1), 0.85f);
    for (int step = 2; step <= 4; ++step)
        EXPECT_EQ (level (0, closedHat, step), 0.0f) << "step " << step;
    EXPECT_FLOAT_EQ (level (0, closedHat, 5), 0.85f);

    // A drag that began on a lane name or outside the grid edits nothing.
    const auto before = p().seqPatternToString();
    press ({ 20.0f, cellCentre (closedHat, 0).y }, {});
    p().seqMuteMask = 0;
    dragTo (cellCentre (closedHat, 6));
    press ({ 300.0f, 14.0f });
    dragTo (cellCentre (closedHat, 7));
    EXPECT_EQ (p().seqPatternToString(), before);
}

TEST_F (SeqGrid, AVerticalDragShapesTheLevelWithinItsRange)
{
    const auto box = page().gridGeometry().cellBox (SeqGridGeometry::rowOfLane (snare), 3);
    const juce::Point<float> low { box.getCentreX(), box.getBottom() - 1.0f };
    const juce::Point<float> high { box.getCentreX(), box.getY() + 1.0f };

    // 90 px upwards raise it by 1: 9 px give 0.95, further up stops at 1.
    press (low);
    dragTo (low.translated (0.0f, -9.0f));
    EXPECT_NEAR (level (0, snare, 3), 0.95f, 0.0051f);
    dragTo (high);
    EXPECT_FLOAT_EQ (level (0, snare, 3), 1.0f);

    // From 0.85 downwards it stops at 0.05, never at an empty cell.
    clickCell (snare, 3);   // clears it
    press (high);
    dragTo ({ high.x, box.getBottom() - 1.0f });
    EXPECT_FLOAT_EQ (level (0, snare, 3), 0.05f);

    // A drag on a cell that was just cleared does nothing.
    const juce::Point<float> mid = box.getCentre();
    p().seqLevel[0][snare][3] = 0.6f;
    press (mid);
    EXPECT_EQ (level (0, snare, 3), 0.0f);
    dragTo (mid.translated (0.0f, -20.0f));
    EXPECT_EQ (level (0, snare, 3), 0.0f) << "an erasing press let its drag raise the level";
}

TEST_F (SeqGrid, APitchDragMovesBySevenPixelsASemitoneAndSnapsToTheScale)
{
    const auto box = page().gridGeometry().cellBox (SeqGridGeometry::rowOfLane (synth), 0);
    const juce::Point<float> bottom { box.getCentreX(), box.getBottom() - 1.0f };
    auto& scale = part<juce::ComboBox> ("seq-scale");

    // Chromatic: every semitone is reached.
    scale.setSelectedItemIndex (6, juce::sendNotificationSync);
    press (bottom);
    for (int k = 0; k <= 10; ++k)
    {
        dragTo (bottom.translated (0.0f, -7.0f * (float) k));
        EXPECT_FLOAT_EQ (p().seqNote[0][0].load(), (float) k);
    }

    // Minor pentatonic: 1, 2, 4, 6, 8, 9 and 11 go to 0, 3, 3, 5, 7, 10 and 10.
    scale.setSelectedItemIndex (0, juce::sendNotificationSync);
    const std::pair<int, int> snaps[] = { { 1, 0 }, { 2, 3 }, { 4, 3 }, { 6, 5 }, { 8, 7 }, { 9, 10 }, { 11, 10 } };
    press (bottom.translated (box.getWidth() + 3.0f, 0.0f));
    for (auto [k, snapped] : snaps)
    {
        dragTo (bottom.translated (box.getWidth() + 3.0f, -7.0f * (float) k));
        EXPECT_FLOAT_EQ (p().seqNote[0][1].load(), (float) snapped) << "k " << k;
    }

    // From 20 upwards it stops at 24; from 3 downwards at 0.
    p().seqNote[0][2] = 20.0f;
    p().seqLevel[0][synth][2] = 0.0f;
    scale.setSelectedItemIndex (6, juce::sendNotificationSync);
    const juce::Point<float> cellBottom { bottom.x + 2.0f * page().gridGeometry().stepWidth, bottom.y };
    press (cellBottom);
    dragTo (cellBottom.translated (0.0f, -70.0f));
    EXPECT_FLOAT_EQ (p().seqNote[0][2].load(), 24.0f);

    // With Alt the SYNTH drag sets the level instead.
    p().seqNote[0][3] = 3.0f;
    const juce::Point<float> top { bottom.x + 3.0f * page().gridGeometry().stepWidth, box.getY() + 1.0f };
    press (top);
    dragTo (top.translated (0.0f, 40.0f), alt);
    EXPECT_FLOAT_EQ (p().seqNote[0][3].load(), 3.0f);
    EXPECT_NEAR (level (0, synth, 3), 0.85f - 40.0f / 90.0f, 0.0051f);
    dragTo (top.translated (0.0f, 40.0f));
    EXPECT_FLOAT_EQ (p().seqNote[0][3].load(), 0.0f);
}

TEST_F (SeqGrid, CtrlTiesSynthStepsAndDragsRatchetsBetweenOneAndFour)
{
    // A tie toggles whether or not the step is set; nothing else moves.
    clickCell (synth, 4, ctrl);
    EXPECT_EQ (p().seqTie[0][4].load(), 1);
    EXPECT_EQ (level (0, synth, 4), 0.0f);
    clickCell (synth, 4, ctrl);
    EXPECT_EQ (p().seqTie[0][4].load(), 0);

    // Ctrl on a drum cell: the press alone changes nothing; 24 px upwards add a hit.
    const auto box = page().gridGeometry().cellBox (SeqGridGeometry::rowOfLane (kick), 6);
    const juce::Point<float> low { box.getCentreX(), box.getBottom() - 1.0f };
    const auto before = p().seqPatternToString();
    press (low, ctrl);
    EXPECT_EQ (p().seqPatternToString(), before);
    const std::pair<float, int> drags[] = { { -23.0f, 1 }, { -24.0f, 2 }, { -48.0f, 3 }, { -72.0f, 4 }, { -73.0f, 4 } };
    for (auto [dy, hits] : drags)
    {
        dragTo (low.translated (0.0f, dy), ctrl);
        EXPECT_EQ (p().seqRatchet[0][kick][6].load(), hits) << "dy " << dy;
    }
    // Off the cell nothing happens; back on it, downwards ends at 1.
    dragTo (cellCentre (kick, 7), ctrl);
    EXPECT_EQ (level (0, kick, 7), 0.0f);
    press ({ low.x, box.getY() + 1.0f }, ctrl);
    dragTo ({ low.x, box.getBottom() - 1.0f }, ctrl);
    EXPECT_EQ (p().seqRatchet[0][kick][6].load(), 1);
}

TEST_F (SeqGrid, LaneNamesMuteAndShiftSolo)
{
    const float x = 20.0f;
    press ({ x, cellCentre (snare, 0).y });
    EXPECT_EQ (p().seqMuteMask.load(), 1 << snare);
    press ({ x, cellCentre (synth, 0).y }, shift);
    EXPECT_EQ (p().seqSoloMask.load(), 1 << synth);
    press ({ x, cellCentre (snare, 0).y });
    EXPECT_EQ (p().seqMuteMask.load(), 0);
    EXPECT_EQ (storedPattern()->soloMask, 1 << synth);

    // A drag from a lane name paints nothing.
    dragTo (cellCentre (snare, 2));
    EXPECT_EQ (level (0, snare, 2), 0.0f);
}

TEST_F (SeqGrid, AClickOnTheChainTextClearsTheChain)
{
    p().seqChainOn = 1;
    p().seqChainLength = 3;
    page().syncControls();
    auto& label = part<juce::Label> ("seq-chain-label");
    EXPECT_EQ (label.getText(), "A A A");

    page().mouseDown (mouseAt ({ 5.0f, 5.0f }, { 5.0f, 5.0f }, {}, &label));
    EXPECT_EQ (p().seqChainLength.load(), 0);
    EXPECT_EQ (p().seqChainOn.load(), 0);
    EXPECT_EQ (label.getText(), "(no chain)");
    EXPECT_FALSE (part<juce::Button> ("seq-chain").getToggleState());
    EXPECT_EQ (storedPattern()->chainLength, 0);
}
