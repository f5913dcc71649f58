// The standard controls as the theme draws them, rendered into images.

#include "tests/ui/ImageProbe.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SymbolText.h"

#include <gtest/gtest.h>

namespace
{
using Lf = MorvanelLookAndFeel;
using ImageProbe::near;

// Controls live in a root that carries the look-and-feel, as the editor's children do.
class ControlDrawing : public ::testing::Test
{
protected:
    // Day ink is chosen before applyInks runs, because the day/night switch is static and outlives
    // a fixture; without the reset a test would start in whatever mode was left behind.
    void SetUp() override
    {
        Lf::setNight (false);
        lf.applyInks();
        root.setLookAndFeel (&lf);
        root.setBounds (0, 0, 400, 300);
    }

    void TearDown() override
    {
        // The controls a test placed are locals of its body, so they are already gone here and
        // root is the last component still pointing at lf.
        root.setLookAndFeel (nullptr);
        // Puts the static switch back for whichever test runs next, since
        // NightInkReachesControlsOnTheNextPaint leaves it on.
        Lf::setNight (false);
    }

    // Root keeps a plain pointer to the control, which stays owned by the test and leaves its
    // parent when it is destroyed. The reference comes back so that a call can be wrapped directly
    // in ImageProbe::render. Placing the same control again is allowed and simply gives it a new
    // size.
    template <typename C>
    C& place (C& control, int width, int height)
    {
        root.addAndMakeVisible (control);
        control.setBounds (0, 0, width, height);
        control.sendLookAndFeelChange(); // as setting the look-and-feel on the editor does
        return control;
    }

    // Stays the day palette even after a test switches to night, so night expectations have to
    // name Lf::night() themselves.
    const Lf::Palette& ink() const { return Lf::day(); }

    // Declared before root and therefore destroyed after it: the component must not outlive the
    // look-and-feel it refers to.
    Lf lf;
    juce::Component root;
};
} // namespace

TEST_F (ControlDrawing, ATabIsAnUnderlinedWordOnlyWhileChosen)
{
    juce::TextButton tab ("SYNTH");
    tab.setComponentID ("tab");
    place (tab, 60, 20);

    const auto off = ImageProbe::render (tab);
    EXPECT_EQ (ImageProbe::countNear (off, off.getBounds(), ink().accent, 30, 0.1f), 0);
    EXPECT_EQ (ImageProbe::coverage (off, { 0, 17, 60, 3 }), 0.0f); // no plate, no frame
    // The unchosen word is drawn in the rule colour; the next check makes sure that no pixel of it
    // is in full ink.
    EXPECT_GT (ImageProbe::countNear (off, off.getBounds(), ink().rule, 6), 5);
    EXPECT_EQ (ImageProbe::countNear (off, off.getBounds(), ink().ink, 6), 0);

    // The same button is toggled and rendered again, so the two images can differ by nothing but
    // the toggle state.
    tab.setToggleState (true, juce::dontSendNotification);
    const auto on = ImageProbe::render (tab);
    // The underline (2, 18.4, 56, 1.6): a full last row and a 0.6 row above it.
    EXPECT_EQ (ImageProbe::countNear (on, { 2, 19, 56, 1 }, ink().accent, 2, 0.99f), 56);
    EXPECT_NEAR (ImageProbe::alphaAt (on, 3, 18), 0.6f, 0.03f);
    // The underline covers columns 2 to 57 (2 + 56 = 58), so columns 1 and 58 are the first clear
    // ones on either side.
    EXPECT_EQ (ImageProbe::alphaAt (on, 1, 19), 0.0f);
    EXPECT_EQ (ImageProbe::alphaAt (on, 58, 19), 0.0f);
    // Rows 0 to 17 hold the word without the underline: once chosen it trades the rule colour for
    // ink.
    EXPECT_GT (ImageProbe::countNear (on, { 0, 0, 60, 18 }, ink().ink, 6), 5);
    EXPECT_EQ (ImageProbe::countNear (on, { 0, 0, 60, 18 }, ink().rule, 6), 0);
}

TEST_F (ControlDrawing, TheStrikeButtonDrawsABoltAndMovesItsTextRight)
{
    // At height 20: S = 12.8, b = 6.656, the bolt spans x = 9 .. 15.656 and the text area
    // starts at x = 20 with the width 76 - 18.
    juce::TextButton strike ("STRIKE"), plain ("STRIKE");
    // The component ID is what asks for the bolt. Both buttons have the same text and size, so
    // plain serves as the control picture.
    strike.setComponentID ("strike");
    place (strike, 80, 20);
    const auto bolt = ImageProbe::render (strike);
    place (plain, 80, 20);
    const auto noBolt = ImageProbe::render (plain);

    const auto paper = ink().paper;
    // The span 9 .. 15.656 rounded out to whole pixels: columns 9 to 15, seven wide.
    const juce::Rectangle<int> boltBox (9, 4, 7, 12);
    EXPECT_GT (ImageProbe::countAway (bolt, boltBox, paper, 40), 15);
    EXPECT_LT (ImageProbe::closestTo (bolt, boltBox, ink().ink), 10);
    EXPECT_EQ (ImageProbe::countAway (noBolt, boltBox, paper, 0), 0);
    // Columns 4 to 8 and 16 to 18 border the bolt on both sides and must be bare paper, which
    // shows that the bolt does not spill and that the text has not started yet.
    EXPECT_EQ (ImageProbe::countAway (bolt, { 4, 4, 5, 12 }, paper, 0), 0);
    EXPECT_EQ (ImageProbe::countAway (bolt, { 16, 4, 3, 12 }, paper, 0), 0);

    // The text is centred in what is left; its width comes from the loaded face.
    const auto font = lf.getTextButtonFont (strike, 20);
    // The width is measured in lower case because that is how the button draws its text. A word 30
    // wide, for example, would start at 20 + (58 - 30) / 2 = 34.
    const float expectedLeft = 20.0f + (58.0f - font.getStringWidthFloat ("strike")) / 2.0f;
    int firstLetterColumn = -1;
    // Scans from just right of the bolt and stops at the first column with text. If there is none
    // the result stays -1 and the comparison below fails.
    for (int x = 17; x < 76 && firstLetterColumn < 0; ++x)
        if (ImageProbe::countAway (bolt, { x, 4, 1, 12 }, paper, 40) > 0)
            firstLetterColumn = x;
    // Two pixels of tolerance, since a whole column is compared with a fractional position and a
    // glyph need not begin exactly at its origin.
    EXPECT_NEAR (firstLetterColumn, expectedLeft, 2.0f);
}

// Two pairs that differ in case alone: the three-letter pair must give identical images, the
// one-letter pair must not, so a single character keeps its case.
TEST_F (ControlDrawing, ButtonTextIsLowerCasedUnlessItIsOneCharacter)
{
    juce::TextButton a ("DAY"), b ("day"), c ("A"), d ("a");
    const auto draw = [&] (juce::TextButton& button) { return ImageProbe::render (place (button, 60, 22)); };
    EXPECT_EQ (ImageProbe::differingPixels (draw (a), draw (b), 0), 0);
    EXPECT_GT (ImageProbe::differingPixels (draw (c), draw (d), 0), 5);
}

// One button is rendered before and after it is disabled. The text is judged by its closest
// approach to ink, the plate by sample pixels that must match exactly.
TEST_F (ControlDrawing, ADisabledButtonFadesItsTextButNotItsPlate)
{
    juce::TextButton button ("NIGHT");
    place (button, 70, 22);
    const auto enabled = ImageProbe::render (button);
    button.setEnabled (false);
    const auto disabled = ImageProbe::render (button);

    // Disabled text is ink at 0x73 over paper: none of it comes close to full ink.
    const juce::Rectangle<int> textBand (8, 5, 54, 12);
    EXPECT_LT (ImageProbe::closestTo (enabled, textBand, ink().ink), 40);
    // 0x73 is 115 of 255, about 0.45, so even a fully covered pixel keeps some 55 % of the
    // distance from ink to paper. The limits 40 and 70 leave a gap between the two states.
    EXPECT_GT (ImageProbe::closestTo (disabled, textBand, ink().ink), 70);
    EXPECT_GT (ImageProbe::differingPixels (enabled, disabled), 5);
    // The left edge, the top edge and two spots inside the plate, all outside the text band.
    for (const auto& p : { juce::Point<int> (0, 11), juce::Point<int> (35, 0), juce::Point<int> (2, 11), juce::Point<int> (4, 11) })
        EXPECT_EQ (enabled.getPixelAt (p.x, p.y), disabled.getPixelAt (p.x, p.y)) << p.toString();
}

// Three buttons of one size: a plain one, one with the ID "notice" and one toggled on. Fill and
// edge are read at fixed pixels, the text colour from the closest pixel in a band around the
// words.
TEST_F (ControlDrawing, PlatesFollowTheirStateAndTheNoticeKey)
{
    juce::TextButton normal ("PLAY"), notice ("UPDATE"), toggled ("PLAY");
    notice.setComponentID ("notice");
    toggled.setToggleState (true, juce::dontSendNotification);
    notice.setToggleState (false, juce::dontSendNotification);

    const auto n = ImageProbe::render (place (normal, 60, 22));
    const auto u = ImageProbe::render (place (notice, 60, 22));
    const auto t = ImageProbe::render (place (toggled, 60, 22));

    // The outer rule covers 0.9 of the first column over the plate's fill.
    EXPECT_TRUE (near (n.getPixelAt (0, 11), ink().ink.interpolatedWith (ink().paper, 0.1f), 3));
    EXPECT_TRUE (near (u.getPixelAt (0, 11), ink().accent.interpolatedWith (ink().paper, 0.1f), 3));
    // Row 3 lies above the text, so the fill can be compared with zero tolerance.
    EXPECT_TRUE (near (n.getPixelAt (30, 3), ink().paper, 0));
    EXPECT_TRUE (near (t.getPixelAt (30, 3), ink().ink, 0)); // pressed plates are ink
    // Notice text has to come near accent and stay clear of ink; either check alone would let a
    // mixture of the two through.
    EXPECT_LT (ImageProbe::closestTo (u, { 8, 5, 44, 12 }, ink().accent), 30);
    EXPECT_GT (ImageProbe::closestTo (u, { 8, 5, 44, 12 }, ink().ink), 60);
    EXPECT_LT (ImageProbe::closestTo (n, { 8, 5, 44, 12 }, ink().ink), 40);
    EXPECT_LT (ImageProbe::closestTo (t, { 8, 5, 44, 12 }, ink().paper), 30);
}

TEST_F (ControlDrawing, TogglePillsHugTheLeftEdgeWithTextAndCentreWithout)
{
    // 20 high: H' = 18, s = 16, r = 8, t = 32.8.
    juce::ToggleButton labelled ("LIVE"), bare;
    place (labelled, 200, 20);
    const auto withText = ImageProbe::render (labelled);
    // The pill runs from 1 to 1 + 32.8 = 33.8, which makes column 33 the last one inked.
    EXPECT_EQ (ImageProbe::inkedColumns (withText, { 0, 0, 39, 20 }, 0.5f), std::make_pair (1, 33));
    // The label starts at floor(1 + 32.8 + 7) = 40.
    EXPECT_EQ (ImageProbe::coverage (withText, { 35, 0, 5, 20 }), 0.0f);
    // Together with the empty columns 35 to 39 above, this pins the start of the label from both
    // sides.
    EXPECT_GT (ImageProbe::coverage (withText, { 40, 0, 40, 20 }), 0.01f);

    place (bare, 100, 20);
    // Without text the pill is centred: 33 empty columns on the left (0 to 32) and 33 on the right
    // (67 to 99).
    EXPECT_EQ (ImageProbe::inkedColumns (ImageProbe::render (bare), { 0, 0, 100, 20 }, 0.5f), std::make_pair (33, 66));

    // On: accent (at 0xcc over paper) up to the knob, the knob on the right.
    const auto accentOverPaper = ink().paper.overlaidWith (ink().accent.withAlpha ((juce::uint8) 0xcc));
    // Has to be rendered before the toggle below, as both images come from the same button.
    const auto off = ImageProbe::render (labelled);
    labelled.setToggleState (true, juce::dontSendNotification);
    const auto on = ImageProbe::render (labelled);
    EXPECT_TRUE (near (on.getPixelAt (12, 10), accentOverPaper, 3));
    EXPECT_TRUE (near (off.getPixelAt (20, 10), ink().paper, 0));
    // The spot that shows accent when on must be well away from it when off, so the match above is
    // due to the toggle state.
    EXPECT_FALSE (near (off.getPixelAt (12, 10), accentOverPaper, 20));
}

TEST_F (ControlDrawing, TheComboArrowZoneGrowsWithTheBoxBetweenLimits)
{
    // The expected widths equal the height less 2, held between 20 and 38: 24 gives 22, 30 gives
    // 28, while 20 would give 18 and is raised to 20, and 50 would give 48 and is cut to 38.
    const std::pair<int, int> zones[] { { 10, 20 }, { 20, 20 }, { 24, 22 }, { 30, 28 }, { 50, 38 }, { 80, 38 } };
    for (const auto& [height, width] : zones)
        EXPECT_EQ (Lf::comboArrowZoneWidth (height), width) << height;

    // A 120 x 30 box: the zone starts at x = 120 - 28 + 2.6 = 94.6, its separator in column 94.
    juce::ComboBox box;
    place (box, 120, 30);
    const auto image = ImageProbe::render (box);
    // Left of the zone the box is plain paper to the last pixel, because this box has no entry
    // whose text could show.
    EXPECT_EQ (ImageProbe::countNear (image, { 4, 4, 89, 22 }, ink().paper, 0, 0.99f), 89 * 22);
    // The zone is compared with a fully transparent image of the same size. At least 475 of its
    // 484 pixels must differ, so the zone is filled and not just an arrow on nothing.
    EXPECT_GT (ImageProbe::differingPixels (image.getClippedImage ({ 95, 4, 22, 22 }),
                                            juce::Image (juce::Image::ARGB, 22, 22, true)),
               22 * 22 - 10);
    const auto separator = image.getPixelAt (94, 15);
    // Starting at 94.6, the separator leaves the first 0.4 of column 94 to the paper, hence the
    // blend.
    EXPECT_TRUE (near (separator, ink().rule.interpolatedWith (ink().paper, 0.4f), 4)) << separator.toString();
}

TEST_F (ControlDrawing, TheComboFontShrinksUntilTheWidestEntryFits)
{
    juce::ComboBox box;
    // The heading is wider than the entries, so if it were measured the shrunken height expected
    // further down would come out smaller.
    box.addSectionHeading ("A SECTION HEADING FAR WIDER THAN ANY ENTRY OF THIS LIST");
    box.addItem ("Short", 1);
    box.addSeparator();
    box.addItem ("A considerably longer entry of the list", 2);

    // Places the box anew for each size and asks the look-and-feel for the font directly. Entries
    // added between calls count in the next one.
    const auto heightFor = [&] (int width, int height) {
        place (box, width, height);
        return lf.getComboBoxFont (box).getHeight();
    };

    EXPECT_FLOAT_EQ (heightFor (1000, 40), 16.0f);  // 0.52 x 40 = 20.8, cut to 16
    EXPECT_FLOAT_EQ (heightFor (1000, 15), 11.0f);  // 7.8, raised to 11
    // The zone is 22 wide at this height, so the room would be 34 - 22 - 12 = 0 and scaling to it
    // would leave no font at all.
    EXPECT_FLOAT_EQ (heightFor (22 + 12, 24), 12.48f); // narrower than the zone + 13: never shrinks

    // 150 x 24: the font starts at 12.48 and the room beside the zone is 150 - 22 - 12 = 116.
    const auto start = Lf::body (12.48f);
    const float widest = start.getStringWidthFloat ("A considerably longer entry of the list");
    // Guards the next check: if the entry already fitted, nothing would shrink and the ratio would
    // prove nothing.
    ASSERT_GT (widest, 116.0f);
    // The height scales with room over text width. If the entry measured 145, for example, it
    // would be 12.48 x 116 / 145 = 9.98.
    EXPECT_NEAR (heightFor (150, 24), 12.48f * 116.0f / widest, 1.0e-3f);

    box.addItem ("An entry so very long that its font would fall below the smallest readable height", 3);
    EXPECT_FLOAT_EQ (heightFor (150, 24), 8.5f);

    // The text label sits left of the zone in the chosen font.
    place (box, 150, 24);
    // Fetched after place, because a combo box builds a new label when its look-and-feel changes
    // and an earlier pointer would dangle.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 1, 150 - 22 - 10, 22));
    EXPECT_EQ (label->getFont(), lf.getComboBoxFont (box));
}

TEST_F (ControlDrawing, SliderValueBoxesAreUnderlinedNumbers)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    place (slider, 200, 24);
    // The slider also rebuilds its value box on a look-and-feel change, so the pointer is taken
    // only after place.
    auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getComponentID(), "valuebox");
    EXPECT_EQ (box->getFont(), Lf::body (12.5f));
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), ink().ink);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);

    // 60 x 16: text in (0, 0, 60, 14) at 12.5, the underline 0.7 wide about y = 15.
    juce::Label value;
    // A bare label with this ID gets the value-box drawing, which allows a fixed 60 x 16 size
    // without a slider around it.
    value.setComponentID ("valuebox");
    value.setText ("0.50", juce::dontSendNotification);
    place (value, 60, 16);
    const auto image = ImageProbe::render (value);

    // Half the underline's length: the text width plus 10, held between 30 and 58. Text 24 wide
    // gives 34 and u = 17, a line from x = 13 to 47.
    const float u = std::min (std::max (Lf::body (12.5f).getStringWidthFloat ("0.50") + 10.0f, 30.0f), 58.0f) / 2.0f;
    // The line covers y = 14.65 to 15.35, which is 0.35 in each of two rows, so their alphas are
    // added to get the full 0.7.
    const auto underline = [&] (int x) { return ImageProbe::alphaAt (image, x, 14) + ImageProbe::alphaAt (image, x, 15); };
    // Ceil and floor pick the outermost columns the line covers completely. With u = 17.3 it runs
    // from 12.7 to 47.3: columns 13 and 46 are full, columns 11 and 49 empty.
    EXPECT_NEAR (underline ((int) std::ceil (30.0f - u)), 0.7f, 0.05f);
    EXPECT_NEAR (underline ((int) std::floor (30.0f + u) - 1), 0.7f, 0.05f);
    EXPECT_EQ (underline ((int) std::floor (30.0f - u) - 1), 0.0f);
    EXPECT_EQ (underline ((int) std::ceil (30.0f + u) + 1), 0.0f);
    EXPECT_TRUE (near (image.getPixelAt (30, 15), ink().inkSoft, 2));
    EXPECT_GT (ImageProbe::countNear (image, { 0, 0, 60, 14 }, ink().ink, 6), 5);
}

TEST_F (ControlDrawing, LabelsWithSymbolsDrawThemInTheSymbolFaceLineByLine)
{
    // Two lines, top-left: each line as the symbol helper draws it, one font height apart.
    const auto font = Lf::body (12.5f);
    // The text holds characters beyond ASCII, so it has to go through fromUTF8; the plain
    // constructor used for the second line expects ASCII.
    const auto first = juce::String::fromUTF8 ("ASC 12.0\xc2\xb0   \xe2\x84\x9e Mercury");
    const juce::String second ("Sun trine Moon  (0.50)");
    juce::Label label;
    label.setFont (font);
    label.setJustificationType (juce::Justification::topLeft);
    label.setColour (juce::Label::textColourId, ink().ink);
    label.setText (first + "\n" + second, juce::dontSendNotification);
    place (label, 240, 40);
    const auto drawn = ImageProbe::render (label);

    // The border is read from the label, so the expected picture starts at the same offset as the
    // drawn one.
    const auto border = label.getBorderSize();
    const auto expected = ImageProbe::paint (240, 40, [&] (juce::Graphics& g)
    {
        g.setColour (ink().ink);
        const auto x = static_cast<float> (border.getLeft()), y = static_cast<float> (border.getTop());
        const auto width = 240.0f - static_cast<float> (border.getLeftAndRight());
        // Each box is exactly one font height tall, so centring vertically inside it adds no
        // offset and the lines stack as in the label.
        SymbolText::draw (g, first, { x, y, width, font.getHeight() }, font, juce::Justification::centredLeft);
        SymbolText::draw (g, second, { x, y + font.getHeight(), width, font.getHeight() }, font,
                          juce::Justification::centredLeft);
    });

    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
            if (drawn.getPixelAt (x, y) != expected.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);
    // Two blank images would also match pixel for pixel; this makes sure there really is text.
    EXPECT_GT (ImageProbe::countNear (drawn, { 0, 0, 240, 40 }, ink().ink, 40), 100);
}

TEST_F (ControlDrawing, SmallRotariesAndUnsupportedLinearStylesDrawNothing)
{
    juce::Slider slider;
    place (slider, 100, 100);
    // Calls the drawing method directly, so size and position are free of the slider's own layout
    // and value. The position is a proportion between the end angles -2.4 and 2.4.
    const auto rotary = [&] (int size, float position) {
        return ImageProbe::paint (size, size, [&] (juce::Graphics& g) {
            lf.drawRotarySlider (g, 0, 0, size, size, position, -2.4f, 2.4f, slider);
        });
    };
    EXPECT_EQ (ImageProbe::coverage (rotary (19, 0.5f), { 0, 0, 19, 19 }), 0.0f);
    EXPECT_GT (ImageProbe::coverage (rotary (22, 0.5f), { 0, 0, 22, 22 }), 0.1f);

    // The value arc: none at position 0, around the whole scale at 1.
    const auto accentAt = [&] (float position) {
        const auto image = rotary (80, position);
        return ImageProbe::countNear (image, image.getBounds(), ink().accent, 20);
    };
    EXPECT_EQ (accentAt (0.0f), 0);
    EXPECT_GT (accentAt (1.0f), 150);
    // Half the travel should give about half the arc; 1.7 instead of 2 leaves room for antialiased
    // pixels and the ends of the arc.
    EXPECT_GT (accentAt (1.0f), 1.7 * accentAt (0.5f));

    // The style is passed as an argument, so the slider itself need not be switched to it. For
    // these styles the method must leave the image fully transparent.
    for (const auto style : { juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueVertical,
                              juce::Slider::LinearBarVertical, juce::Slider::Rotary, juce::Slider::IncDecButtons })
    {
        const auto image = ImageProbe::paint (100, 40, [&] (juce::Graphics& g) {
            lf.drawLinearSlider (g, 0, 0, 100, 40, 50.0f, 4.0f, 96.0f, style, slider);
        });
        EXPECT_EQ (ImageProbe::coverage (image, image.getBounds()), 0.0f) << (int) style;
    }
}

TEST_F (ControlDrawing, LinearSlidersFillInAccentUpToADiamondThumb)
{
    juce::Slider slider;
    place (slider, 100, 100);
    // The three floats are pixel positions along the track: the thumb at 70, the ends at 4 and
    // 116.
    const auto horizontal = ImageProbe::paint (120, 30, [&] (juce::Graphics& g) {
        lf.drawLinearSlider (g, 0, 0, 120, 30, 70.0f, 4.0f, 116.0f, juce::Slider::LinearHorizontal, slider);
    });
    EXPECT_TRUE (near (horizontal.getPixelAt (40, 15), ink().accent, 2));   // the fill, 2 wide about y = 15
    EXPECT_TRUE (near (horizontal.getPixelAt (70, 15), ink().paper, 0));    // the diamond's inside
    EXPECT_FALSE (near (horizontal.getPixelAt (90, 15), ink().accent, 40)); // the bare track
    EXPECT_EQ (ImageProbe::alphaAt (horizontal, 100, 10), 0.0f);

    const auto vertical = ImageProbe::paint (30, 120, [&] (juce::Graphics& g) {
        lf.drawLinearSlider (g, 0, 0, 30, 120, 40.0f, 6.0f, 114.0f, juce::Slider::LinearVertical, slider);
    });
    // The vertical fill rises from the lower end at 114 to the thumb at 40, so y = 80 is filled
    // and y = 20, above the thumb, is bare track.
    EXPECT_TRUE (near (vertical.getPixelAt (15, 80), ink().accent, 2));
    EXPECT_TRUE (near (vertical.getPixelAt (15, 40), ink().paper, 0));
    EXPECT_FALSE (near (vertical.getPixelAt (15, 20), ink().accent, 40));
    // The long ticks of the scale at 0, 5 and 10 reach 14 px right of the track.
    EXPECT_GT (ImageProbe::alphaAt (vertical, 28, 6), 0.2f);
    // Integer division gives row 6 + 10 + 1 = 17, next to the tick for 1 at y = 16.8. That tick is
    // shorter than those at 0, 5 and 10 and does not reach column 27.
    EXPECT_EQ (ImageProbe::alphaAt (vertical, 27, 6 + 108 / 10 + 1), 0.0f);
}

TEST_F (ControlDrawing, TextEditorsAreUnderlinedFieldsWithoutSides)
{
    juce::TextEditor editor;
    place (editor, 100, 24);
    const auto image = ImageProbe::render (editor);
    // The bottom line covers 0.8 of its row in ink and the top line half of its row in the rule
    // colour; the side columns at mid-height are untouched paper.
    EXPECT_TRUE (near (image.getPixelAt (50, 23), ink().ink.interpolatedWith (ink().paper, 0.2f), 3));
    EXPECT_TRUE (near (image.getPixelAt (50, 0), ink().rule.interpolatedWith (ink().paper, 0.5f), 3));
    EXPECT_TRUE (near (image.getPixelAt (0, 12), ink().paper, 0));
    EXPECT_TRUE (near (image.getPixelAt (99, 12), ink().paper, 0));
}

TEST_F (ControlDrawing, TooltipsOpenAwayFromThePointerAndStayInsideTheParent)
{
    const juce::String tip ("Influence: how strongly the sky pushes the sound, from none at the left to "
                            "twice the usual pull at the right; locks hold single destinations back");
    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (tip, Lf::bodyItalic (13.0f), ink().inkSoft);
    juce::TextLayout layout;
    // The test lays the text out itself to learn the box size, so alignment, wrapping, font and
    // the 360 limit have to agree with what the tooltip uses.
    layout.createLayoutWithBalancedLineLengths (text, 360.0f);
    // The padding is 22 across and 14 down, and the cast drops the fraction: a layout 340.6 wide
    // gives 362. The widest box is therefore 360 + 22 = 382.
    const int tw = (int) (layout.getWidth() + 22.0f), th = (int) (layout.getHeight() + 14.0f);
    ASSERT_LE (tw, 382);
    ASSERT_GT (th, 30); // wrapped onto two lines at least

    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    // Each axis is decided by itself against the parent's centre. Pointer (990, 20) is right of it
    // but above it, so the box goes 12 to the left and 6 below.
    const struct
    {
        juce::Point<int> pointer;
        juce::Rectangle<int> box;
    } cases[] {
        { { 900, 700 }, { 900 - tw - 12, 700 - th - 6, tw, th } }, // bottom right: above and to the left
        { { 100, 100 }, { 124, 106, tw, th } },                    // top left: 24 right, 6 below
        { { 500, 400 }, { 524, 406, tw, th } },                    // the centre counts as top left
        { { 990, 20 }, { 990 - tw - 12, 26, tw, th } },
        { { 10, 795 }, { 34, 795 - th - 6, tw, th } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lf.getTooltipBounds (tip, c.pointer, parent), c.box) << c.pointer.toString();

    // A parent smaller than the box: pinned to its corner and cut to its size.
    const juce::Rectangle<int> small (100, 100, 200, 20);
    EXPECT_EQ (lf.getTooltipBounds (tip, { 150, 105 }, small), juce::Rectangle<int> (100, 100, std::min (tw, 200), 20));
}

TEST_F (ControlDrawing, NightInkReachesControlsOnTheNextPaint)
{
    juce::TextButton button ("DAY");
    place (button, 60, 22);
    EXPECT_TRUE (near (ImageProbe::render (button).getPixelAt (30, 4), Lf::day().paper, 0));
    // Nothing but the static switch changes: no applyInks and no look-and-feel message follow, so
    // the second image is right only if painting looks the palette up afresh.
    Lf::setNight (true);
    EXPECT_TRUE (near (ImageProbe::render (button).getPixelAt (30, 4), Lf::night().paper, 0));
}
