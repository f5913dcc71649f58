// The kit page: eleven knobs bound to the drum parameters both ways (typing included), their
// captions and tooltips, the close button, the layout under the group headings, and the
// headings' side rules.

#include "tests/common/TestEnvironment.h"
#include "tests/params/ParamTestHost.h"
#include "tests/ui/pages/PageRig.h"

#include "ui/pages/DrumPanel.h"
#include "ui/pages/PageParts.h"

#include <gtest/gtest.h>

namespace
{
class Kit : public ::testing::Test
{
protected:
    void SetUp() override { stage.show (panel, { 8, 300, 718, 586 }); }

    float raw (const char* id) const { return tree.apvts.getRawParameterValue (id)->load(); }

    ParamTestHost tree;
    DrumPanel panel { tree.apvts };
    PageRig::Stage stage;
};

// The slider's value box (the framework makes it a label child of the slider).
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

TEST_F (Kit, EveryKnobIsBoundCaptionedAndExplained)
{
    // The knobs in their order on the page, written out here: a wrong ID or text in the panel's
    // own table would otherwise pass.
    const struct { const char* caption; const char* id; const char* tooltip; } expected[] {
        { "pitch", "drum_kick_pitch", "Kick fundamental frequency" },
        { "punch", "drum_kick_punch", "Kick pitch-drop depth and speed - low = soft thud, high = punchy 808 knock" },
        { "click", "drum_kick_click", "Kick attack click level" },
        { "body", "drum_snare_body", "Snare shell pitch" },
        { "snap", "drum_snare_snap", "Snare balance: body tone vs. wire noise" },
        { "tone", "drum_hat_tone", "Hi-hat brightness (noise highpass)" },
        { "drive", "drum_drive", "Bus saturation - tape warmth into grit" },
        { "crush", "drum_crush", "Lo-fi: sample-rate and bit reduction on the drum bus" },
        { "wobble", "drum_wobble", "Per-hit random detune and level, like a worn tape machine" },
        { "width", "drum_width", "How far apart the pieces sit across the stereo field" },
        { "fx", "drum_send", "How much of the kit goes through the delay and the reverb" },
    };
    ASSERT_EQ (DrumPanel::numKnobs, (int) std::size (expected));
    for (int k = 0; k < DrumPanel::numKnobs; ++k)
    {
        const char* id = expected[k].id;
        auto& knob = panel.knobs[k];
        auto* param = tree.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;

        EXPECT_EQ (knob.getComponentID(), id);
        EXPECT_EQ (panel.findChildWithID (id), &knob);
        EXPECT_EQ (knob.getTooltip(), expected[k].tooltip) << id;
        EXPECT_EQ (panel.labels[k].getText(), expected[k].caption);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        // Both ways: the knob moves the parameter, the parameter (automation, presets) the knob.
        const auto range = param->getNormalisableRange();
        const float target = range.convertFrom0to1 (0.75f);
        knob.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (raw (id), target, 1e-4f * (range.end - range.start)) << id;
        param->setValueNotifyingHost (0.25f);
        EXPECT_NEAR (knob.getValue(), range.convertFrom0to1 (0.25f), 1e-4f * (range.end - range.start)) << id;
    }
    // The value box is editable: typed text sets the parameter, and it shows the window's text.
    auto* box = valueBoxOf (panel.knobs[0]);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isEditableOnDoubleClick() || box->isEditableOnSingleClick());
    box->setText ("60", juce::sendNotificationSync);
    EXPECT_NEAR (raw ("drum_kick_pitch"), 60.0f, 0.01f);
    EXPECT_EQ (box->getText(), "60.00");

    panel.setVisible (true);
    panel.closeButton.triggerClick();
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (Kit, KnobsSitUnderTheirGroups)
{
    // 718 x 586: the content is 694 wide; six columns of 115 above, five of 138 below; knob rows
    // 132 high centred under their headings.
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (panel.knobs[k].getBounds(), juce::Rectangle<int> (16 + 115 * k, 113, 107, 132)) << k;
        EXPECT_EQ (panel.labels[k].getBounds(), juce::Rectangle<int> (16 + 115 * k, 246, 107, 14)) << k;
    }
    for (int k = 6; k < 11; ++k)
    {
        EXPECT_EQ (panel.knobs[k].getBounds(), juce::Rectangle<int> (16 + 138 * (k - 6), 382, 130, 132)) << k;
        EXPECT_EQ (panel.labels[k].getBounds(), juce::Rectangle<int> (16 + 138 * (k - 6), 515, 130, 14)) << k;
    }
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (692, 5, 20, 18));

    // Too narrow for anything: zero-width knobs, no failure.
    panel.setSize (20, 586);
    for (auto& knob : panel.knobs)
        EXPECT_EQ (knob.getWidth(), 0);
    EXPECT_GT (stage.shoot (panel).getWidth(), 0);
}

TEST (GroupHeading, HasSideRulesOnlyWhereThereIsRoom)
{
    PageRig::Stage stage;
    const auto& ink = MorvanelLookAndFeel::palette();
    const auto draw = [] (int width)
    {
        return ImageProbe::paint (300, 20, [width] (juce::Graphics& g)
        {
            g.fillAll (MorvanelLookAndFeel::palette().paper);
            PageParts::drawGroupHeading (g, "Bus Character", { 0, 0, width, 12 });
        });
    };

    // The text is in accent, lower case, centred; the rules run from 6 px in at y 7.
    const auto wide = draw (300);
    EXPECT_GT (ImageProbe::countNear (wide, { 100, 0, 100, 12 }, ink.accent, 60), 10);
    EXPECT_GT (ImageProbe::countAway (wide, { 6, 6, 20, 3 }, ink.paper, 10), 10);
    EXPECT_EQ (ImageProbe::countAway (wide, { 0, 6, 5, 3 }, ink.paper, 10), 0);

    const float tw = MorvanelLookAndFeel::smallCaps (11.5f).withExtraKerningFactor (0.1f).getStringWidthFloat ("bus character");
    const int narrow = (int) std::floor (tw + 40.0f);   // not wider than the text plus 40
    const auto tight = draw (narrow);
    EXPECT_EQ (ImageProbe::countAway (tight, { 6, 6, 12, 3 }, ink.paper, 10), 0);
}
