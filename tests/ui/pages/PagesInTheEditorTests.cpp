// The pages inside the editor: the editor holds the real pages with the IDs and buttons it
// relies on, their captions take the ink the theme switch sets, and the drum pads swapped out for
// the keyboard release what they held.

#include "tests/ui/editor/EditorFixture.h"

#include <gtest/gtest.h>

using Lf = MorvanelLookAndFeel;

TEST_F (EditorTest, ThePagesAreInTheEditorWithWhatItUses)
{
    auto& e = build();
    EXPECT_EQ (e.orbitPanel.getComponentID(), "orbit-panel");
    EXPECT_NE (e.orbitPanel.findChildWithID ("orbit-engage"), nullptr);
    EXPECT_FALSE (e.rainPanel.closeButton.isVisible());
    EXPECT_FALSE (e.drumPanel.closeButton.isVisible());
    EXPECT_EQ (e.drumPanel.findChildWithID ("drum_kick_pitch"), &e.drumPanel.knobs[0]);

    // A fresh window opens at night: every caption in the night's soft ink, by day in the day's.
    const auto captionsIn = [&e] (juce::Colour ink)
    {
        return e.drumPanel.labels[10].findColour (juce::Label::textColourId) == ink
               && e.rainPanel.labels[0].findColour (juce::Label::textColourId) == ink
               && e.rainPanel.noiseLabel.findColour (juce::Label::textColourId) == ink
               && e.matrixPanel.captions[4].findColour (juce::Label::textColourId) == ink;
    };
    ASSERT_TRUE (Lf::isNight());
    EXPECT_TRUE (captionsIn (Lf::night().inkSoft));
    e.applyTheme (false);
    EXPECT_TRUE (captionsIn (Lf::day().inkSoft));
}

TEST_F (EditorTest, PadsSwappedForTheKeyboardReleaseTheirKeys)
{
    setParam ("engine_mode", 1.0f);
    state().setProperty ("orreryView", false, nullptr);   // the grid, where the pads sit under the pages
    auto& e = build();
    e.showPlayingSurface();
    ASSERT_TRUE (e.drumPads.isVisible());
    ASSERT_FALSE (e.keyboard.isVisible());

    e.drumPads.press (0, { 260.0f, 10.0f });   // the snare, held
    ASSERT_TRUE (processor->keyboardState.isNoteOn (10, 38));

    setParam ("engine_mode", 0.0f);
    e.showPlayingSurface();
    EXPECT_TRUE (e.keyboard.isVisible());
    EXPECT_FALSE (e.drumPads.isVisible());
    EXPECT_FALSE (processor->keyboardState.isNoteOn (10, 38));
}
