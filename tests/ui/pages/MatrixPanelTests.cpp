// The modulation-matrix page: its exact layout arithmetic at the editor's size and at the sizes
// where its rules switch, every row and knob bound to its parameters, and a route set on the page
// audibly moving its destination.

#include "tests/common/AudioMeasure.h"
#include "tests/params/ParamTestHost.h"
#include "tests/processor/ModulationRig.h"
#include "tests/ui/pages/PageRig.h"

#include "params/ParamIDs.h"
#include "ui/pages/MatrixPanel.h"

#include <gtest/gtest.h>

using Box = juce::Rectangle<int>;

namespace
{
class Matrix : public ::testing::Test
{
protected:
    void SetUp() override { stage.show (panel, { 8, 74, 718, 812 }); }

    float raw (const juce::String& id) const { return tree.apvts.getRawParameterValue (id)->load(); }

    ParamTestHost tree;
    MatrixPanel panel { tree.apvts };
    PageRig::Stage stage;
};
} // namespace

TEST_F (Matrix, LayoutAtTheEditorsSize)
{
    // Inner 694 x 788: title band 24, group band 183, header 16, rows of 64 with insets of 8,
    // boxes 187 wide.
    EXPECT_EQ (panel.headerArea, Box (12, 36, 694, 16));
    for (int n = 0; n < MatrixPanel::numRows; ++n)
    {
        const int y = 52 + 64 * n + 8;
        const auto& row = panel.rows[n];
        EXPECT_EQ (row.source.getBounds(), Box (12, y, 187, 48)) << n;
        EXPECT_EQ (row.depth.getBounds(), Box (209, y + 7, 300, 34)) << n;
        EXPECT_EQ (row.destination.getBounds(), Box (519, y, 187, 48)) << n;
    }

    // The groups: 167 high below a 16 px gap; the LFOs take two fifths (277 px).
    EXPECT_EQ (panel.lfoArea, Box (12, 633, 277, 167));
    EXPECT_EQ (panel.mpeArea, Box (289, 633, 417, 167));
    EXPECT_EQ (panel.knobs[0].getBounds(), Box (14, 633, 65, 154));      // a tenth of 694
    EXPECT_EQ (panel.captions[0].getBounds(), Box (14, 787, 65, 13));
    EXPECT_EQ (panel.syncBoxes[0].getBounds(), Box (83, 705, 65, 22));   // quarters of 277: 69
    EXPECT_EQ (panel.knobs[1].getBounds(), Box (152, 633, 65, 154));
    EXPECT_EQ (panel.syncBoxes[1].getBounds(), Box (221, 705, 65, 22));
    for (int k = 2; k < MatrixPanel::numKnobs; ++k)
    {
        EXPECT_EQ (panel.knobs[k].getBounds(), Box (291 + 139 * (k - 2), 633, 135, 154)) << k;
        EXPECT_EQ (panel.captions[k].getBounds(), Box (291 + 139 * (k - 2), 787, 135, 13)) << k;
    }
}

TEST_F (Matrix, LayoutRulesSwitchWhereTheyShould)
{
    // Box width: 27 % of the inner width (at most 260) from a page 647 wide, else 168.
    const struct { int width, box; } widths[] { { 646, 168 }, { 700, 182 }, { 1200, 260 }, { 400, 168 } };
    for (const auto& w : widths)
    {
        panel.setSize (w.width, 812);
        EXPECT_EQ (panel.rows[0].source.getWidth(), std::min (w.box, w.width - 24)) << w.width;
    }
    panel.setSize (647, 812);
    EXPECT_EQ (panel.rows[0].destination.getWidth(), 27 * 623 / 100);

    // Heights: under 384 px inside the margins the groups get 92 px; else 24 % (at most 190).
    const struct { int height, group; } heights[] { { 400, 92 }, { 450, 96 }, { 1200, 190 } };
    for (const auto& h : heights)
    {
        panel.setSize (718, h.height);
        const int rest = h.height - 48;
        EXPECT_EQ (panel.lfoArea.getBottom(), 12 + 24 + rest) << h.height;
        EXPECT_EQ (panel.lfoArea.getHeight(), h.group - 16) << h.height;
    }

    // A rows block under 240 px: rows of 30 with insets of 4; the rows past the block's end get
    // no height and no rule.
    panel.setSize (718, 300);   // rows block 144 px: four rows of 30, one of 24, three of 0
    const int heights30[] { 22, 22, 22, 22, 16, 0, 0, 0 };
    for (int n = 0; n < MatrixPanel::numRows; ++n)
        EXPECT_EQ (panel.rows[n].source.getHeight(), heights30[n]) << n;
    EXPECT_EQ (panel.rows[1].source.getY(), 52 + 30 + 4);

    const auto shot = stage.shoot (panel);
    const auto& ink = MorvanelLookAndFeel::palette();
    const auto ruleRow = [&] (int n) { return panel.rows[n].destination.getBottom() + 3; };
    // Looked for right of the group headings' rules (which end 6 px in from 706).
    EXPECT_GT (ImageProbe::countAway (shot, { 12, ruleRow (4), 694, 2 }, ink.paper, 8), 50);
    EXPECT_GT (ImageProbe::countAway (shot, { 701, ruleRow (4), 4, 2 }, ink.paper, 8), 0);
    EXPECT_EQ (ImageProbe::countAway (shot, { 701, ruleRow (6), 4, 2 }, ink.paper, 8), 0);

    panel.setSize (0, 0);   // nothing to lay out: every size clamps at 0
    EXPECT_EQ (panel.rows[7].depth.getWidth(), 0);
}

TEST_F (Matrix, EveryRowAndKnobIsBoundToItsParameters)
{
    for (int n = 0; n < MatrixPanel::numRows; ++n)
    {
        // Row n binds mtx<n + 1>_src, _depth and _dest, written out rather than formed by the
        // code's own ID helper.
        auto& row = panel.rows[n];
        const auto prefix = "mtx" + juce::String (n + 1) + "_";
        const auto src = prefix + "src", dest = prefix + "dest", depth = prefix + "depth";

        ASSERT_EQ (row.source.getNumItems(), 27);
        ASSERT_EQ (row.destination.getNumItems(), 27);
        EXPECT_EQ (row.source.getItemText (0), "Off");
        EXPECT_EQ (row.source.getItemText (26), "Wheel");
        EXPECT_EQ (row.destination.getItemText (4), "Pitch");
        EXPECT_EQ (row.destination.getItemText (26), "Aux Level");

        // The widgets move the parameters: item ID - 1 is the choice.
        row.source.setSelectedId (n + 2, juce::sendNotificationSync);
        row.destination.setSelectedId (27 - n, juce::sendNotificationSync);
        row.depth.setValue (-0.5 + 0.125 * n, juce::sendNotificationSync);
        EXPECT_EQ ((int) raw (src), n + 1) << n;
        EXPECT_EQ ((int) raw (dest), 26 - n) << n;
        EXPECT_FLOAT_EQ (raw (depth), -0.5f + 0.125f * (float) n) << n;

        // And the parameters move the widgets (undo, presets, automation).
        ASSERT_TRUE (Params::setPlainValue (tree.apvts, src, 25.0f));
        ASSERT_TRUE (Params::setPlainValue (tree.apvts, depth, 0.75f));
        ASSERT_TRUE (Params::setPlainValue (tree.apvts, dest, 3.0f));
        EXPECT_EQ (row.source.getSelectedId(), 26);
        EXPECT_EQ (row.destination.getSelectedId(), 4);
        EXPECT_DOUBLE_EQ (row.depth.getValue(), 0.75);
        EXPECT_EQ (row.depth.getTextFromValue (0.75), "0.75");
    }

    // The knobs written out here: a wrong ID or text in the panel's own table would otherwise pass.
    const struct { const char* caption; const char* id; const char* tooltip; } knobs[] {
        { "lfo 1 hz", "lfo1_rate", "LFO 1: sine (block-rate; musical up to ~10 Hz)" },
        { "lfo 2 hz", "lfo2_rate", "LFO 2: sample-and-hold (stepped random)" },
        { "press>amp", "mpe_press_amp", "MPE: per-note pressure leans into loudness" },
        { "press>cut", "mpe_press_cut", "MPE: per-note pressure opens the filter (octaves)" },
        { "timb>cut", "mpe_timb_cut", "MPE: per-note timbre (slide/CC74) tilts the filter, centred" },
    };
    ASSERT_EQ (MatrixPanel::numKnobs, (int) std::size (knobs));
    for (int k = 0; k < MatrixPanel::numKnobs; ++k)
    {
        const char* id = knobs[k].id;
        panel.knobs[k].setValue (0.3, juce::sendNotificationSync);
        EXPECT_NEAR (raw (id), 0.3f, 1e-4f) << id;
        EXPECT_EQ (panel.captions[k].getText(), knobs[k].caption);
        EXPECT_EQ (panel.knobs[k].getTooltip(), knobs[k].tooltip) << id;
    }
    for (int s = 0; s < 2; ++s)
    {
        auto& box = panel.syncBoxes[s];
        ASSERT_EQ (box.getNumItems(), 8);
        EXPECT_EQ (box.getItemText (1), "1/16");
        EXPECT_EQ (box.getTooltip(), "Sync this LFO to the host clock (Free = the rate knob)");
        box.setSelectedId (5, juce::sendNotificationSync);
        EXPECT_EQ ((int) raw (s == 0 ? "lfo1_sync" : "lfo2_sync"), 4);
    }
}

// A route set on the page, heard: the mod wheel through row 8 at depth 1 to Pitch raises a held
// sine by an octave.
class MatrixRoute : public ModulationTest
{
};

TEST_F (MatrixRoute, ARouteSetOnThePageMovesItsDestinationAudibly)
{
    plainFilter (20000.0f);
    set (ParamIDs::oscID (0, "wave"), 1.0f);   // Sine
    set (ParamIDs::oscID (1, "level"), 0.0f);
    set ("uni_voices", 1.0f);

    MatrixPanel panel (p->apvts);
    auto& row = panel.rows[7];
    const auto pitchOf = [this]
    {
        host->render (9600);   // the route and the note settle
        const auto out = host->render (9600);
        return AudioMeasure::dominantFrequency (out.getReadPointer (0), out.getNumSamples(), 48000.0, 100.0, 1000.0);
    };

    host->queue (juce::MidiMessage::controllerEvent (1, 1, 127));
    host->queue (juce::MidiMessage::noteOn (1, 57, 0.9f));   // A3, 220 Hz
    EXPECT_NEAR (pitchOf(), 220.0, 3.0);

    row.source.setSelectedId (27, juce::sendNotificationSync);        // Wheel
    row.destination.setSelectedId (5, juce::sendNotificationSync);    // Pitch
    row.depth.setValue (1.0, juce::sendNotificationSync);
    EXPECT_NEAR (pitchOf(), 440.0, 6.0);

    row.depth.setValue (-0.5, juce::sendNotificationSync);           // half an octave down
    EXPECT_NEAR (pitchOf(), 220.0 / std::sqrt (2.0), 3.0);
}
