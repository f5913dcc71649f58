// The layouts of the parameter section at the sizes the editor's grid view gives its sections,
// on the real parameter tree, and on the orrery's rings.

#include "tests/params/ParamTestHost.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SectionComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;
using Box = juce::Rectangle<int>;

enum class Add { knob, combo, toggle, fader, button };

struct ItemSpec
{
    Add kind;
    const char* id; // parameter ID, or the button's component ID
    const char* caption;
    float weight = 1.0f;
};

void fill (SectionComponent& section, const std::vector<ItemSpec>& specs)
{
    for (const auto& s : specs)
        switch (s.kind)
        {
            case Add::knob: section.addKnob (s.id, s.caption, {}, s.weight); break;
            case Add::combo: section.addCombo (s.id, s.caption, s.weight); break;
            case Add::toggle: section.addToggle (s.id, s.caption); break;
            case Add::fader: section.addVSlider (s.id, s.caption); break;
            case Add::button: section.addButton (s.caption, [] {}, s.id, s.weight); break;
        }
}

// The editor's sections, items in layout order.
const std::vector<ItemSpec> osc1 { { Add::combo, "osc1_wave", "Wave", 1.7f }, { Add::knob, "osc1_octave", "Octave" },
                                   { Add::knob, "osc1_semi", "Semi" },        { Add::knob, "osc1_fine", "Fine" },
                                   { Add::knob, "osc1_pw", "PW" },            { Add::knob, "osc_noise", "Noise" },
                                   { Add::knob, "osc_sub", "Sub" },           { Add::knob, "osc1_level", "Level" } };
const std::vector<ItemSpec> unison { { Add::knob, "uni_voices", "Voices" }, { Add::knob, "uni_detune", "Detune" },
                                     { Add::knob, "uni_spread", "Spread" } };
const std::vector<ItemSpec> delay { { Add::toggle, "dly_on", "On" },           { Add::combo, "dly_sync", "Sync", 1.7f },
                                    { Add::knob, "dly_time_l", "Time L" },     { Add::knob, "dly_time_r", "Time R" },
                                    { Add::knob, "dly_feedback", "Feedback" }, { Add::knob, "dly_tone", "Tone" },
                                    { Add::knob, "dly_mix", "Mix" },           { Add::knob, "dly_cross", "Cross" },
                                    { Add::knob, "dly_wow", "Wow" } };
const std::vector<ItemSpec> worldMix { { Add::fader, "pulse_depth", "PULSE" }, { Add::fader, "rain_level", "RAIN" },
                                       { Add::fader, "storm_level", "STORM" }, { Add::fader, "quake_level", "QUAKE" },
                                       { Add::fader, "aux_level", "AUX" },     { Add::knob, "aux_tone", "Aux Tone" },
                                       { Add::button, "", "AUX...", 0.8f },    { Add::button, "strike", "STRIKE", 1.35f } };
const std::vector<ItemSpec> drums { { Add::knob, "drum_level", "Level" }, { Add::knob, "drum_tune", "Tune" },
                                    { Add::knob, "drum_decay", "Decay" }, { Add::knob, "drum_tone", "Tone" } };
const std::vector<ItemSpec> constellation { { Add::toggle, "const_on", "On" },
                                            { Add::knob, "const_blend", "Blend", 1.6f },
                                            { Add::knob, "const_intensity", "Intensity", 1.6f },
                                            { Add::toggle, "const_hold", "Hold" } };
const std::vector<ItemSpec> pulse { { Add::knob, "pulse_rate", "Rate Hz", 2.6f },
                                    { Add::combo, "pulse_sync", "Sync to tempo", 1.0f },
                                    { Add::combo, "pulse_target", "What it moves", 1.0f } };

struct LayoutCase
{
    const char* name;
    const std::vector<ItemSpec>* items;
    bool stacked;
    Box bounds;
    std::vector<std::pair<Box, Box>> expected; // control, caption
};

// Content of every case: 10 in from the sides, 8 + 14 from the top (top = 22), W = w - 20,
// H = h - 30.
const LayoutCase layoutCases[] {
    // OSC 1, 359 x 260: W 339, H 230, n 8. J = min ((230 - 72) / 2, 132, (678 - 48 + 6) / 9) = 70
    // and 70 >= min (198, 339 / 8 - 4) + 8 = 46, so the knobs stagger: pitch (339 - 70) / 7 = 38,
    // caption width min (76, 142) - 6 = 70, rows at 22 + (230 - 140 - 72) / 2 = 31 and
    // 31 + 70 + 39 = 140, combo height J / 3 kept at its least, 28.
    { "OSC 1", &osc1, false, { 8, 104, 359, 260 },
      { { { 10, 60, 70, 28 }, { 10, 120, 70, 14 } },   { { 48, 140, 70, 86 }, { 48, 229, 70, 14 } },
        { { 86, 31, 70, 86 }, { 86, 120, 70, 14 } },   { { 124, 140, 70, 86 }, { 124, 229, 70, 14 } },
        { { 162, 31, 70, 86 }, { 162, 120, 70, 14 } }, { { 200, 140, 70, 86 }, { 200, 229, 70, 14 } },
        { { 238, 31, 70, 86 }, { 238, 120, 70, 14 } }, { { 276, 140, 70, 86 }, { 276, 229, 70, 14 } } } },
    // UNISON, 201 x 260: J = 79 (the height's bound), pitch 51, caption width 96; the first
    // caption is held at the left edge (10), the last at W + 10 - 96 = 95.
    { "UNISON", &unison, false, { 525, 364, 201, 260 },
      { { { 10, 22, 79, 95 }, { 10, 120, 96, 14 } },
        { { 61, 140, 79, 95 }, { 52, 238, 96, 14 } },
        { { 112, 22, 79, 95 }, { 95, 120, 96, 14 } } } },
    // DELAY, 718 x 403: J = 132 (the cap), pitch (698 - 132) / 8 = 70, caption width 134; the
    // toggle is 38 high and round (38 x 2.3) = 87 wide, the combo 42 high.
    { "DELAY", &delay, false, { 8, 74, 718, 403 },
      { { { 33, 95, 87, 38 }, { 10, 191, 134, 14 } },    { { 79, 264, 134, 42 }, { 79, 362, 134, 14 } },
        { { 150, 40, 132, 148 }, { 149, 191, 134, 14 } }, { { 220, 211, 132, 148 }, { 219, 362, 134, 14 } },
        { { 290, 40, 132, 148 }, { 289, 191, 134, 14 } }, { { 360, 211, 132, 148 }, { 359, 362, 134, 14 } },
        { { 430, 40, 132, 148 }, { 429, 191, 134, 14 } }, { { 500, 211, 132, 148 }, { 499, 362, 134, 14 } },
        { { 570, 40, 132, 148 }, { 569, 191, 134, 14 } } } },
    // WORLD MIX, 476 x 454: faders never stagger. One row of weights 5 x 0.9, 1, 0.8, 1.35
    // (7.65) over W = 456: the first column 456 x 0.9 / 7.65 = 53.6 -> 53, and so on with what
    // remains; faders fill the cell's height less a 14-high caption, the knob's block is
    // min (ch - 32, cw) + 34 high, a button's 44, centred in ch = 420.
    { "WORLD MIX", &worldMix, false, { 250, 74, 476, 454 },
      { { { 12, 24, 49, 406 }, { 12, 430, 49, 14 } },   { { 65, 24, 49, 406 }, { 65, 430, 49, 14 } },
        { { 118, 24, 49, 406 }, { 118, 430, 49, 14 } }, { { 171, 24, 50, 406 }, { 171, 430, 50, 14 } },
        { { 225, 24, 50, 406 }, { 225, 430, 50, 14 } }, { { 279, 189, 56, 76 }, { 279, 265, 56, 14 } },
        { { 339, 212, 44, 30 }, { 339, 242, 44, 14 } }, { { 387, 212, 77, 30 }, { 387, 242, 77, 14 } } } },
    // DRUMS, 718 x 190: J = min ((160 - 72) / 2, ...) = 44 < min (128, 698 / 4 - 4) + 8, so one row
    // of four 174/175-wide columns; the knob block min (156 - 32, 170) + 34 = 156 high fills ch.
    { "DRUMS", &drums, false, { 8, 104, 718, 190 },
      { { { 12, 24, 170, 142 }, { 12, 166, 170, 14 } },
        { { 186, 24, 170, 142 }, { 186, 166, 170, 14 } },
        { { 360, 24, 171, 142 }, { 360, 166, 171, 14 } },
        { { 535, 24, 171, 142 }, { 535, 166, 171, 14 } } } },
    // CONSTELLATION, stacked, 120 x 262: H = 232 split by 0.6, 1.6, 1.6, 0.6 (4.4): rows of
    // 31, 84 and 85; the last row takes what the float sum leaves it (31 of the 32 left).
    // Each row: 3 above, the control, a 14-high caption, 3 below; knobs are square plus a 16-high
    // value box, buttons at most 34 high.
    { "CONSTELLATION", &constellation, true, { 606, 624, 120, 262 },
      { { { 14, 25, 92, 11 }, { 14, 36, 92, 14 } },
        { { 36, 56, 48, 64 }, { 14, 120, 92, 14 } },
        { { 35, 140, 49, 65 }, { 14, 205, 92, 14 } },
        { { 14, 225, 92, 11 }, { 14, 236, 92, 14 } } } },
    // PULSE, stacked, 236 x 454: H = 424 split by 2.6, 1, 1: rows of 239, 92 and 93.
    { "PULSE", &pulse, true, { 8, 74, 236, 454 },
      { { { 16, 25, 203, 219 }, { 14, 244, 208, 14 } },
        { { 14, 283, 208, 34 }, { 14, 336, 208, 14 } },
        { { 14, 375, 208, 34 }, { 14, 429, 208, 14 } } } },
};

class SectionLayout : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void SetUp() override { Lf::setNight (false); }
    ParamTestHost tree;
};

std::string caseName (const ::testing::TestParamInfo<LayoutCase>& info)
{
    return juce::String (info.param.name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
}
} // namespace

TEST_P (SectionLayout, PlacesEveryItemOfTheEditorsSection)
{
    const auto& c = GetParam();
    SectionComponent section (tree.apvts, c.name);
    fill (section, *c.items);
    section.setStacked (c.stacked);
    section.setBounds (c.bounds);

    const auto& items = section.getItems();
    ASSERT_EQ (items.size(), c.expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].control->getBounds(), c.expected[i].first) << c.name << " item " << i << " control";
        EXPECT_EQ (items[i].label->getBounds(), c.expected[i].second) << c.name << " item " << i << " caption";
    }
}

INSTANTIATE_TEST_SUITE_P (GridView, SectionLayout, ::testing::ValuesIn (layoutCases), caseName);

TEST (SectionLayoutRules, TwoKnobsAndAComboStayInOneRowAndAnEmptySectionLaysOutNothing)
{
    ParamTestHost tree;
    SectionComponent section (tree.apvts, "TWO");
    fill (section, { { Add::combo, "filt_type", "Type", 1.7f }, { Add::knob, "filt_cutoff", "Cutoff" },
                     { Add::knob, "filt_reso", "Reso" } });
    section.setBounds (0, 0, 272, 260);
    // One row: side by side, centred on the same height (staggered rows would lie 79 apart).
    const auto& items = section.getItems();
    EXPECT_GE (items[2].control->getX(), items[1].control->getRight());
    EXPECT_LE (std::abs (items[1].control->getBounds().getCentreY() - items[2].control->getBounds().getCentreY()), 1);
    EXPECT_EQ (items[0].control->getX(), 12);

    SectionComponent empty (tree.apvts, "EMPTY");
    empty.setBounds (0, 0, 200, 100);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
}

//==============================================================================================
namespace
{
// The inner ring of the orrery view: centre (650, 466), radius 252, u = 360 / 22.35 degrees per
// unit of arc weight, OSC 1 starting at -90 + 38 + 0.55 u and spanning 8.65 u.
struct RingFixture : ::testing::Test
{
    void SetUp() override { Lf::setNight (false); }

    ParamTestHost tree;
    const float u = 360.0f / 22.35f;
};
} // namespace

TEST_F (RingFixture, OscillatorOneSitsOnTheInnerRingWithItsFeaturedLevelKnob)
{
    SectionComponent section (tree.apvts, "OSC 1");
    fill (section, osc1);
    section.setRadialWeight ({ "osc1_level" }, 1.35f);
    section.setBounds (0, 0, 1300, 960);
    section.setRadial (true, { 650.0f, 466.0f }, 252.0f, -52.0f + 0.55f * u, 8.65f * u, true);

    // Anchors: theta = start + span x (F + w / 2) / 8.65 with the running weight F; the anchor is
    // (650 + 252 sin theta, 466 - 252 cos theta) to the nearest pixel.
    const juce::Point<int> anchors[] { { 514, 254 }, { 588, 222 }, { 659, 214 }, { 728, 226 },
                                       { 792, 258 }, { 844, 305 }, { 881, 365 }, { 901, 445 } };
    const auto& items = section.getItems();
    EXPECT_EQ (items[0].control->getBounds(), Box (514 - 42, 254 - 24, 84, 24));
    EXPECT_EQ (items[0].label->getBounds(), Box (514 - 42, 254 + 4, 84, 14));

    for (size_t i = 1; i < items.size(); ++i)
    {
        const auto a = anchors[i];
        const int s = i == 7 ? 34 : 25; // round (1.35 x 25), 1.0 x 25
        EXPECT_EQ (items[i].control->getBounds(), Box (a.x - s, a.y - s, 2 * s, 2 * s)) << "knob " << i;

        const auto& label = *items[i].label;
        const int L = std::max ((int) std::ceil (label.getFont().getStringWidthFloat (label.getText()) / 2.0f), 10) + 2;
        EXPECT_EQ (label.getBounds(), Box (a.x - L, a.y + s, 2 * L, 14)) << "caption " << i;
    }
    EXPECT_EQ (items[7].control->getWidth(), 68);
    EXPECT_EQ (items[3].control->getWidth(), 50);
}

TEST_F (RingFixture, OneItemSitsInTheMiddleOfItsSpanAndFadersAndButtonsHaveTheirBoxes)
{
    SectionComponent one (tree.apvts, "ONE");
    one.addKnob ("drum_level", "Level");
    one.setBounds (0, 0, 600, 600);
    one.setRadial (true, { 300.0f, 300.0f }, 100.0f, 60.0f, 60.0f, false); // middle at 90 degrees: (400, 300)
    EXPECT_EQ (one.getItems()[0].control->getBounds(), Box (375, 275, 50, 50));

    SectionComponent mixed (tree.apvts, "MIXED");
    mixed.addVSlider ("rain_level", "Rain");
    mixed.addToggle ("dly_on", "On");
    mixed.addButton ("STRIKE", [] {}, "strike");
    mixed.setBounds (0, 0, 600, 600);
    // Three items of weight 1 over 0 ... 180 degrees: anchors at 30, 90 and 150 degrees.
    mixed.setRadial (true, { 300.0f, 300.0f }, 100.0f, 0.0f, 180.0f, false);
    const auto& items = mixed.getItems();
    EXPECT_EQ (items[0].control->getBounds(), Box (350 - 22, 213 - 70, 44, 126));
    EXPECT_EQ (items[0].label->getBounds(), Box (350 - 30, 213 + 58, 60, 14));
    EXPECT_EQ (items[1].control->getBounds(), Box (400 - 30, 300 - 24, 60, 24));
    EXPECT_EQ (items[2].control->getBounds(), Box (350 - 30, 387 - 24, 60, 24));
    EXPECT_EQ (items[2].label->getBounds(), Box (350 - 30, 387 + 4, 60, 14));
}

TEST_F (RingFixture, SwitchingTheRingOnAndOffChangesValueBoxesCaptionsAndClicks)
{
    SectionComponent section (tree.apvts, "FILTER");
    fill (section, { { Add::combo, "filt_type", "Type", 1.7f }, { Add::knob, "filt_cutoff", "Cutoff" } });
    section.setBounds (8, 364, 272, 260);
    auto& knob = *section.getItems()[1].knob;
    auto& caption = *section.getItems()[1].label;
    const auto gridBounds = knob.getBounds();

    section.setRadial (true, { 650.0f, 466.0f }, 346.0f, -80.0f, 100.0f, false);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 12.5f);
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), Lf::day().ink);
    bool selfClicks = true, childClicks = false;
    section.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
    EXPECT_FALSE (section.isOpaque());

    section.setRadial (false, {}, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.isTextBoxEditable());
    EXPECT_EQ (knob.getTextBoxWidth(), 58);
    EXPECT_EQ (knob.getTextBoxHeight(), 16);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 11.5f);
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), Lf::day().inkSoft);
    section.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_TRUE (selfClicks);
    EXPECT_EQ (knob.getBounds(), gridBounds);
}
