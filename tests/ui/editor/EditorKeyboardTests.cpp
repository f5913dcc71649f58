// The computer keyboard: z and x move the seventeen keys by octaves within 1 to 7 and move the
// bracket and its label, space and Ctrl-space toggle the transport, Ctrl-Z and Ctrl-Shift-Z undo
// and redo, Escape stops a running tour, and every key is consumed.

#include "tests/ui/editor/EditorFixture.h"

namespace
{
const juce::KeyPress lowerZ ('z', 0, 'z'), lowerX ('x', 0, 'x');

juce::String labelAt (const char* noteName)
{
    return "keys " + juce::String (noteName) + juce::String::fromUTF8 (" \xc2\xb7 Z/X");
}
} // namespace

TEST_F (EditorTest, ZAndXMoveTheKeysByOctavesWithinOneToSeven)
{
    auto& e = build();
    const int startX = e.octaveStrip.getX();
    EXPECT_EQ (e.octaveLabel.getText(), labelAt ("C3"));

    EXPECT_TRUE (e.keyPressed (lowerX));
    EXPECT_EQ (e.keyOctave, 5);
    EXPECT_EQ (e.octaveLabel.getText(), labelAt ("C4"));
    // One octave is seven white keys of the 49 across the keyboard.
    EXPECT_NEAR (e.octaveStrip.getX() - startX, 7.0 * e.keyboard.getWidth() / 49.0, 1.5);
    EXPECT_EQ (e.octaveLabel.getX(), e.octaveStrip.getX() + 4);

    for (int i = 0; i < 5; ++i)
        e.keyPressed (lowerX);
    EXPECT_EQ (e.keyOctave, 7);
    EXPECT_EQ (e.octaveLabel.getText(), labelAt ("C6"));

    for (int i = 0; i < 9; ++i)
        e.keyPressed (lowerZ);
    EXPECT_EQ (e.keyOctave, 1);
    EXPECT_EQ (e.octaveLabel.getText(), labelAt ("C0"));
    // Note 12 lies below the keyboard's lowest key: the bracket starts left of the keyboard, but
    // its label stays on the keyboard's left edge, and at octave 7 within its right edge.
    EXPECT_LT (e.octaveStrip.getX(), e.keyboard.getX());
    EXPECT_EQ (e.octaveLabel.getX(), e.keyboard.getX());
    for (const int octave : { 1, 7 })
    {
        while (e.keyOctave < octave)
            e.keyPressed (lowerX);
        EXPECT_TRUE (e.keyboard.getBounds().contains (e.octaveLabel.getBounds())) << octave;
    }
    while (e.keyOctave > 1)
        e.keyPressed (lowerZ);

    // Upper case reaches the on-screen keyboard instead.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::shiftModifier, 'Z')));
    EXPECT_EQ (e.keyOctave, 1);
}

TEST_F (EditorTest, SpaceTogglesTheTransportAndCtrlZUndoesAndRedoes)
{
    auto& e = build();
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_TRUE (processor->seqClockRunning.load());
    EXPECT_EQ (e.playButton.getButtonText(), "STOP");
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (processor->seqClockRunning.load());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (processor->seqClockRunning.load());
    processor->seqClockRunning = false;

    // An undoable change of the state: Ctrl-Z takes it back, Ctrl-Shift-Z brings it again.
    processor->undoManager.beginNewTransaction();
    state().setProperty ("probe", 1, &processor->undoManager);
    processor->undoManager.beginNewTransaction();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (state().hasProperty ("probe"));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (state().hasProperty ("probe"));
    EXPECT_EQ (e.keyOctave, 4) << "Ctrl-Z is no octave move";
}

TEST_F (EditorTest, EscapeStopsARunningTourAndEveryKeyIsConsumed)
{
    auto& e = build();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    e.tour->start();
    // With a modifier, Escape is no stop.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (e.tour->isRunning);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.tour->isRunning);

    for (const auto& key : { juce::KeyPress ('q', 0, 'q'), juce::KeyPress (juce::KeyPress::F5Key), juce::KeyPress ('a', 0, 'a') })
        EXPECT_TRUE (e.keyPressed (key));
}

TEST_F (EditorTest, AHeldKeyWhoseKeyUpWasSwallowedIsReleasedAtTheNextTick)
{
    auto& e = build();
    // The window believes "a" and "k" held, but neither key is down any more.
    e.keysDown.setBit (0);
    e.keysDown.setBit (12);
    e.timerCallback();
    EXPECT_TRUE (e.keysDown.isZero());
}
