// The parameter section beyond its layouts: bindings, value texts, the poll that dims controls
// without effect, the live-modulation arcs, and the frame and ring titles as painted.

#include "tests/common/TestEnvironment.h"
#include "tests/ui/ImageProbe.h"
#include "tests/params/ParamTestHost.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SectionComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using Lf = MorvanelLookAndFeel;

// A section inside a root that carries the theme, as the editor's sections are.
class Section : public ::testing::Test
{
protected:
    // The flag is set before applyInks because applyInks reads the current palette. The root is
    // large enough to hold the sections at the bounds the tests give them.
    void SetUp() override
    {
        Lf::setNight (false);
        lf.applyInks();
        root.setBounds (0, 0, 1300, 960);
    }

    // The section is a local of the test body and is already destroyed here. The root lets go of
    // the theme before the fixture's members are destroyed.
    void TearDown() override
    {
        root.setLookAndFeel (nullptr);
        Lf::setNight (false);
    }

    // Call this after the section's controls have been added: the look-and-feel change reaches
    // only children that exist at that moment.
    void adopt (SectionComponent& section, juce::Rectangle<int> bounds)
    {
        root.addAndMakeVisible (section);
        section.setBounds (bounds);
        root.setLookAndFeel (&lf); // last, so every control hears of it
    }

    // Matches the whole text exactly, and captions are stored in lower case, so look for "cutoff"
    // and not "Cutoff". Returns null when no item has that caption.
    const juce::Label* captionOf (const SectionComponent& section, const juce::String& text) const
    {
        for (const auto& item : section.getItems())
            if (item.label->getText() == text)
                return item.label.get();
        return nullptr;
    }

    // Members are destroyed in reverse order: the root goes first, then the look-and-feel it used,
    // and the parameter tree last.
    ParamTestHost tree;
    Lf lf;
    juce::Component root;
};

// A parameter set from a value in its own units, as a host or a page would.
void setParam (ParamTestHost& t, const char* id, float value)
{
    auto* param = t.apvts.getParameter (id);
    // ASSERT leaves only this helper; the calling test carries on with the parameter unchanged.
    ASSERT_NE (param, nullptr) << id;
    // The host call takes a normalised value from 0 to 1, so a value in the parameter's own units
    // is converted first.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Reads the value in the parameter's own units, not normalised. The ID has to exist, since the
// pointer is used unchecked.
float getParam (ParamTestHost& t, const char* id)
{
    return t.apvts.getRawParameterValue (id)->load();
}

// Conditions as the editor builds them: one atomic load of a parameter's value and a comparison.
std::function<bool()> isOn (ParamTestHost& t, const char* id)
{
    // The lookup by ID happens once, here; each poll then only loads the atomic. The tree must
    // outlive the returned function, which holds a bare pointer into it.
    auto* v = t.apvts.getRawParameterValue (id);
    return [v] { return v->load() > 0.5f; };
}
std::function<bool()> isNonZero (ParamTestHost& t, const char* id)
{
    // The absolute value lets a negative amount count as an effect, while anything within 0.0001
    // of zero counts as none.
    auto* v = t.apvts.getRawParameterValue (id);
    return [v] { return std::abs (v->load()) > 0.0001f; };
}
std::function<bool()> choiceIs (ParamTestHost& t, const char* id, int n)
{
    // A choice parameter holds its index as a float, so it is cut to an int before the comparison.
    auto* v = t.apvts.getRawParameterValue (id);
    return [v, n] { return static_cast<int> (v->load()) == n; };
}
std::function<bool()> allOf (std::function<bool()> a, std::function<bool()> b)
{
    // Both conditions are copied into the result, so it can be nested in another allOf and outlive
    // its arguments. The second is not asked when the first is false.
    return [a, b] { return a() && b(); };
}
} // namespace

//==============================================================================================
TEST (SectionKnobText, ShowsThousandsWholeNumbersAndTwoDecimals)
{
    // The format is picked by the magnitude before rounding: from 1000 a "k" with two decimals,
    // from 100 a whole number, below that two decimals. Hence 999.6 reads "1000" and not "1.00k",
    // and 99.999 reads "100.00". Halves round away from zero, so -150.5 gives "-151".
    const std::pair<double, const char*> cases[] {
        { 1500.0, "1.50k" }, { -1500.0, "-1.50k" }, { -2500.0, "-2.50k" }, { 100.0, "100" },   { 440.4, "440" },
        { 99.999, "100.00" }, { 999.6, "1000" },    { 0.5, "0.50" },       { 0.0, "0.00" },     { 20000.0, "20.00k" },
        { 150.5, "151" },    { -150.5, "-151" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (SectionComponent::knobText (value), text) << value;

    // NaN and infinity share this one text in place of a number.
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x94");
    EXPECT_EQ (SectionComponent::knobText (std::nan ("")), dash);
    EXPECT_EQ (SectionComponent::knobText (INFINITY), dash);
}

TEST_F (Section, ControlsAreBoundToTheirParametersAndCarryTheirIds)
{
    SectionComponent section (tree.apvts, "MIXED");
    auto& knob = section.addKnob ("filt_cutoff", "Cutoff");
    auto& combo = section.addCombo ("rev_mode", "Mode");
    // A float parameter has no list of choices, so this combo must come out empty rather than
    // fail.
    auto& floatCombo = section.addCombo ("filt_reso", "Not a choice");
    auto& toggle = section.addToggle ("dly_on", "On");
    auto& fader = section.addVSlider ("rain_level", "RAIN");
    // A button has no parameter to take an ID from, so its component ID is passed in.
    auto& strike = section.addButton ("STRIKE", [] {}, "strike", 1.35f);
    auto& stray = section.addKnob ("no_such_parameter", "Stray");
    adopt (section, { 0, 0, 700, 260 });

    EXPECT_EQ (knob.getComponentID(), "filt_cutoff");
    EXPECT_EQ (toggle.getComponentID(), "dly_on");
    EXPECT_EQ (fader.getComponentID(), "rain_level");
    EXPECT_EQ (strike.getComponentID(), "strike");
    // A combo gets no component ID, unlike the knob, toggle and fader, so it cannot be found by
    // one.
    EXPECT_TRUE (combo.getComponentID().isEmpty());

    // The knob took the parameter's range and value and shows the section's value text.
    EXPECT_DOUBLE_EQ (knob.getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 20000.0);
    // Proves two things at once: the knob starts at the parameter's default of about 1100, and it
    // formats through knobText.
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "1.10k");
    EXPECT_EQ (fader.getTextFromValue (fader.getValue()), "1.00");
    // The synchronous notification makes the binding write the parameter before the next line
    // reads it.
    knob.setValue (5000.0, juce::sendNotificationSync);
    // The value travels through the normalised range and back, so a small rounding error is
    // allowed.
    EXPECT_NEAR (getParam (tree, "filt_cutoff"), 5000.0f, 1.0f);
    setParam (tree, "rev_mode", 1.0f);
    // Combo item IDs start at 1 because 0 means no selection, so choice index 1 is item ID 2.
    // getItemText below takes an index from 0, where 1 is again the second item.
    EXPECT_EQ (combo.getSelectedId(), 2);
    EXPECT_EQ (combo.getNumItems(), 2);
    EXPECT_EQ (combo.getItemText (1), "Cavity");
    EXPECT_EQ (floatCombo.getNumItems(), 0);
    EXPECT_TRUE (toggle.getToggleState()); // dly_on defaults to on

    // An unknown ID leaves a working, unbound knob.
    stray.setValue (0.3);
    EXPECT_DOUBLE_EQ (stray.getValue(), 0.3);

    // Captions are lower-cased; a button has none. Combo boxes take 1.3 of the ring.
    EXPECT_NE (captionOf (section, "cutoff"), nullptr);
    EXPECT_NE (captionOf (section, "not a choice"), nullptr);
    // Items keep the order in which they were added, so index 5 is the button, 1 the first combo,
    // 3 the toggle and 4 the fader.
    EXPECT_TRUE (section.getItems()[5].label->getText().isEmpty());
    EXPECT_FLOAT_EQ (section.getItems()[1].arcWeight, 1.3f);
    EXPECT_FLOAT_EQ (section.getItems()[3].weight, 0.6f);
    EXPECT_FLOAT_EQ (section.getItems()[4].weight, 0.9f);
    // No control here has a condition or a live value, so the section does not start its timer.
    EXPECT_FALSE (section.isTimerRunning()); // nothing to poll
}

//==============================================================================================
// The DELAY section with the editor's conditions: "Mix" needs the delay on; the other knobs
// also need some mix; the times need the free (unsynced) mode.
TEST_F (Section, TheDimmedControlsFollowTheirConditionsOnEveryPoll)
{
    SectionComponent section (tree.apvts, "DELAY");
    const auto delayActive = allOf (isOn (tree, "dly_on"), isNonZero (tree, "dly_mix"));
    // Builds on delayActive, so the two times dim for every reason the other knobs do, and also
    // when the delay is synced.
    const auto timeFree = allOf (delayActive, choiceIs (tree, "dly_sync", 0));
    section.addToggle ("dly_on", "On");
    section.addCombo ("dly_sync", "Sync");
    // The third argument would be a source of live values and is left empty; the last one is the
    // condition that the poll asks.
    section.addKnob ("dly_time_l", "Time L", {}, 1.0f, timeFree);
    section.addKnob ("dly_time_r", "Time R", {}, 1.0f, timeFree);
    section.addKnob ("dly_feedback", "Feedback", {}, 1.0f, delayActive);
    section.addKnob ("dly_tone", "Tone", {}, 1.0f, delayActive);
    section.addKnob ("dly_mix", "Mix", {}, 1.0f, isOn (tree, "dly_on"));
    section.addKnob ("dly_cross", "Cross", {}, 1.0f, delayActive);
    section.addKnob ("dly_wow", "Wow", {}, 1.0f, delayActive);
    adopt (section, { 8, 74, 718, 403 });
    EXPECT_TRUE (section.isTimerRunning());
    // In milliseconds, so about twelve polls a second.
    EXPECT_EQ (section.getTimerInterval(), 83);

    // Runs one poll by hand, without waiting for the timer, and returns the captions of the
    // controls it finds dimmed.
    const auto dimmedNow = [&]
    {
        section.advance();
        std::set<juce::String> dimmed;
        for (const auto& item : section.getItems())
        {
            // A control and its caption have to fade together.
            EXPECT_FLOAT_EQ (item.control->getAlpha(), item.label->getAlpha());
            EXPECT_TRUE (item.control->isEnabled()); // dimmed, never disabled
            // Any limit between the two expected alphas, 0.38 and 1, would separate them.
            if (item.control->getAlpha() < 0.5f)
            {
                // A component keeps its alpha as a byte, so 0.38 reads back as 97/255, about
                // 0.3804.
                EXPECT_NEAR (item.control->getAlpha(), 0.38f, 0.003f);
                dimmed.insert (item.label->getText());
            }
        }
        return dimmed;
    };

    struct Step
    {
        float on, mix, sync;
        std::set<juce::String> dimmed;
    };
    // The rows run in order on one section, so controls must come back as well as dim. "mix" is
    // listed only where the delay is off, since its own amount does not dim it. In the fourth row
    // mix is back at 0.22, but the delay is still off and the set stays the same.
    const Step steps[] {
        { 1.0f, 0.22f, 0.0f, {} }, // the defaults: everything has an effect
        { 1.0f, 0.0f, 0.0f, { "time l", "time r", "feedback", "tone", "cross", "wow" } },
        { 0.0f, 0.0f, 0.0f, { "time l", "time r", "feedback", "tone", "mix", "cross", "wow" } },
        { 0.0f, 0.22f, 0.0f, { "time l", "time r", "feedback", "tone", "mix", "cross", "wow" } },
        { 1.0f, 0.22f, 4.0f, { "time l", "time r" } }, // synced to 1/8
        { 1.0f, 0.22f, 0.0f, {} },
    };
    for (const auto& step : steps)
    {
        setParam (tree, "dly_on", step.on);
        setParam (tree, "dly_mix", step.mix);
        setParam (tree, "dly_sync", step.sync);
        EXPECT_EQ (dimmedNow(), step.dimmed) << "on " << step.on << ", mix " << step.mix << ", sync " << step.sync;
    }
}

TEST_F (Section, TheFirstPollAppliesEveryAnswerAndLaterPollsOnlyChanges)
{
    SectionComponent section (tree.apvts, "AMP ENV");
    // The condition never changes its answer, so any later change of alpha could come only from
    // the poll applying it again.
    auto& decay = section.addKnob ("aenv_decay", "Decay", {}, 1.0f, [] { return true; });
    adopt (section, { 0, 0, 245, 260 });

    // The alpha is spoilt by hand to reveal whether the next poll writes it.
    decay.setAlpha (0.5f);
    section.advance();
    EXPECT_FLOAT_EQ (decay.getAlpha(), 1.0f); // the first answer is applied even when true

    decay.setAlpha (0.5f);
    section.advance();
    EXPECT_NEAR (decay.getAlpha(), 0.5f, 0.003f); // the same answer again changes nothing
}

TEST_F (Section, TheTimerPollsOnItsOwn)
{
    SectionComponent section (tree.apvts, "UNISON");
    auto* voices = tree.apvts.getRawParameterValue ("uni_voices");
    // The limit of 1.5 lies between one voice and two, so detune counts as having no effect with a
    // single voice.
    auto& detune = section.addKnob ("uni_detune", "Detune", {}, 1.0f, [voices] { return voices->load() > 1.5f; });
    adopt (section, { 525, 364, 201, 260 });

    setParam (tree, "uni_voices", 1.0f);
    // advance is not called in this test: only the section's own timer, served by the message
    // loop, can dim the knob. The 5000 ms leaves ample room for a poll due every 83 ms.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return detune.getAlpha() < 0.5f; }, 5000));
    setParam (tree, "uni_voices", 2.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return detune.getAlpha() > 0.99f; }, 5000));
}

//==============================================================================================
namespace
{
// Where a live arc's dot sits for a knob laid out with its value box below: the dial is the
// knob's bounds less the 16-high box, inset by 1.
juce::Point<int> dotAt (const juce::Slider& knob, double proportion)
{
    // The bounds are relative to the section, the same coordinates as the image rendered from it.
    const auto b = knob.getBounds().toFloat();
    const float ww = b.getWidth() - 2.0f, hh = b.getHeight() - 16.0f - 2.0f;
    const juce::Point<float> c (b.getX() + 1.0f + ww / 2.0f, b.getY() + 1.0f + hh / 2.0f);
    const float r = std::min (ww, hh) / 2.0f - 1.0f;
    const float pi = juce::MathConstants<float>::pi;
    // The angle runs clockwise from the top: 225 degrees (lower left) at proportion 0, 360
    // (straight up) at 0.5 and 495, that is 135 (lower right), at 1.
    const float a = 1.25f * pi + 1.5f * pi * static_cast<float> (proportion);
    // Sine gives x and minus cosine gives y, because the angle starts at the top and y grows
    // downwards. The dot sits one pixel outside the radius r.
    return { juce::roundToInt (c.x + (r + 1.0f) * std::sin (a)), juce::roundToInt (c.y - (r + 1.0f) * std::cos (a)) };
}
} // namespace

TEST_F (Section, ALiveArcShowsWhereTheSoundIsWhenItIsAwayFromTheKnob)
{
    // Declared before the section, whose knob holds a reference to it, so that it is destroyed
    // later. It starts at the cutoff's default, where no arc is due.
    float live = 1100.0f;
    SectionComponent section (tree.apvts, "FILTER");
    auto& cutoff = section.addKnob ("filt_cutoff", "Cutoff", [&live] { return live; });
    section.addKnob ("filt_reso", "Reso");
    section.addKnob ("filt_env_amt", "Sweep");
    adopt (section, { 0, 0, 272, 260 });
    EXPECT_TRUE (section.isTimerRunning());

    const auto teal = Lf::day().teal;
    // The margin also catches teal drawn just outside the knob's bounds.
    const auto knobArea = cutoff.getBounds().expanded (6);
    // The arc shows the live value as the last poll took it.
    const auto tealPixels = [&]
    {
        // Polls before rendering; otherwise the image would show the live value from the previous
        // step.
        section.advance();
        const auto image = ImageProbe::render (section);
        return std::make_pair (image, ImageProbe::countNear (image, knobArea, teal, 12));
    };

    EXPECT_EQ (tealPixels().second, 0) << "live value at the knob's own value";

    // The offset is added to the position along the travel and then turned back into a value: 0.8
    // % of the travel, just inside the limit, wherever the knob stands.
    live = static_cast<float> (cutoff.proportionOfLengthToValue (cutoff.valueToProportionOfLength (1100.0) + 0.008));
    EXPECT_EQ (tealPixels().second, 0) << "within 1 % of the travel";

    live = 8000.0f;
    auto [image, count] = tealPixels();
    EXPECT_GT (count, 60);
    // The amount of teal shows that an arc exists; this point shows that it ends at the right
    // value.
    const auto dot = dotAt (cutoff, cutoff.valueToProportionOfLength (8000.0));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (dot.x, dot.y), teal, 12)) << dot.toString();

    live = 1.0e6f; // beyond the range: drawn to its end
    // Only the image is renewed here; count keeps its value from the step at 8000.
    image = tealPixels().first;
    const auto end = dotAt (cutoff, 1.0);
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (end.x, end.y), teal, 12)) << end.toString();

    // NaN must remove the arc, not leave the one from the last poll standing.
    live = std::nanf ("");
    EXPECT_EQ (tealPixels().second, 0) << "nothing known";
}

//==============================================================================================
TEST_F (Section, TheFrameBreaksItsTopRuleForTheLowerCasedTitle)
{
    SectionComponent section (tree.apvts, "OSC 1");
    adopt (section, { 0, 0, 240, 120 });
    const auto image = ImageProbe::render (section);
    const auto& ink = Lf::day();

    // The band behind the title: 14 + ceil (width of "osc 1") + 14 wide.
    const auto font = Lf::smallCaps (13.0f).withExtraKerningFactor (0.14f);
    // Computed from the same font and kerning as the title, so the sample points follow the width
    // of the installed typeface.
    const int bandEnd = 14 + static_cast<int> (std::ceil (font.getStringWidthFloat ("osc 1"))) + 14;
    // Keeps the sample just after the band inside the section's width of 240 and clear of its
    // right edge.
    ASSERT_LT (bandEnd + 4, 240);
    // Row 8 is the height of the top rule. Paper is matched within 4, but ink within 40 below,
    // since a thin rule may be softened by anti-aliasing.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (bandEnd - 2, 8), ink.paper, 4)) << "rule broken under the band";
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (bandEnd + 2, 8), ink.ink, 40)) << "rule again after the band";
    // Counts pixels clearly different from the paper within the band, which can only be the
    // letters.
    EXPECT_GT (ImageProbe::countAway (image, { 14, 0, bandEnd - 14, 17 }, ink.paper, 60), 20) << "the title";
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (2, 60), ink.ink, 40)) << "the frame's left rule";
    // With no controls added, the inside of the frame has to stay fully transparent.
    EXPECT_EQ (ImageProbe::coverage (image, { 20, 30, 200, 60 }), 0.0f) << "no background of its own";
}

TEST_F (Section, TheRingTitleReadsUprightOnBothHalves)
{
    SectionComponent section (tree.apvts, "FILTER ENV");
    for (const char* id : { "fenv_attack", "fenv_decay", "fenv_sustain" })
        section.addKnob (id, id);
    adopt (section, { 0, 0, 800, 800 });
    const juce::Point<float> centre (400.0f, 400.0f);

    struct Case
    {
        // In degrees clockwise from the top, where the arc begins; each case sweeps 90 from there.
        // lower is the expected half and is not passed to the section.
        float start;
        bool inner, lower;
    };
    // The arcs are centred on 0 (top), 180 (bottom), -180 (bottom again, written as a negative
    // angle) and 90 (the right-hand side).
    for (const auto& c : { Case { -45.0f, false, false }, Case { 135.0f, false, true }, Case { -225.0f, true, true },
                           Case { 45.0f, true, false } })
    {
        section.setRadial (true, centre, 200.0f, c.start, 90.0f, c.inner);
        const auto glyphs = section.ringTitleGlyphs();
        ASSERT_EQ (glyphs.size(), 9u) << "filter env, the space left out";
        // On a ring of radius 200 the title circle lies 50 further in or 54 further out.
        const float R = c.inner ? 150.0f : 254.0f;

        juce::String text;
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            const auto& g = glyphs[i];
            text += juce::String::charToString (g.character);
            EXPECT_NEAR (g.position.getDistanceFrom (centre), R, 0.01f);
            // Each glyph turns with its place on the circle, and half a turn more on the lower
            // half, where its top then faces the centre.
            const float turn = std::remainder (g.rotationDeg - (c.lower ? 180.0f : 0.0f), 360.0f);
            // The arguments are x first and then the upward distance, which gives the angle
            // clockwise from the top, as the start angles are measured.
            const float along = juce::radiansToDegrees (std::atan2 (g.position.x - centre.x, centre.y - g.position.y));
            // remainder folds the difference into -180 to 180, so angles a whole turn apart count
            // as equal.
            EXPECT_NEAR (std::remainder (turn - along, 360.0f), 0.0f, 0.01f);
            // The case starting at 45 is left out: its arc passes the rightmost point of the
            // circle, where x stops growing and turns back.
            if (i > 0 && (c.lower || c.start == -45.0f))
            {
                EXPECT_GT (g.position.x, glyphs[i - 1].position.x) << "left to right, top or bottom";
            }
            if (c.lower)
            {
                EXPECT_GT (g.position.y, centre.y);
            }
        }
        // The glyphs come in reading order on both halves, so on the lower half they are placed
        // against the clockwise direction.
        EXPECT_EQ (text, "filterenv");
    }

    // A title circle of radius 0 or less holds no title, and paints nothing.
    section.setRadial (true, centre, 50.0f, 0.0f, 90.0f, true);
    // The inner title circle is 50 - 50 = 0 here, exactly the limit.
    EXPECT_TRUE (section.ringTitleGlyphs().empty());
    juce::Image image (juce::Image::ARGB, 800, 800, true);
    juce::Graphics g (image);
    // paint is called directly, so the three knobs are not drawn and any coverage would be the
    // section's own.
    section.paint (g);
    EXPECT_EQ (ImageProbe::coverage (image, image.getBounds()), 0.0f);
}

TEST_F (Section, TheRingTitleIsPaintedInAccentOnItsArc)
{
    SectionComponent section (tree.apvts, "UNISON");
    section.addKnob ("uni_detune", "Detune");
    adopt (section, { 0, 0, 800, 800 });
    // 150 plus half of 60 is 180, the bottom. The title circle is 200 + 54 = 254, which puts the
    // title's middle at y = 400 + 254 = 654.
    section.setRadial (true, { 400.0f, 400.0f }, 200.0f, 150.0f, 60.0f, false); // centred at the bottom

    juce::Image image (juce::Image::ARGB, 800, 800, true);
    juce::Graphics g (image);
    // Draws the section without its children, so accent used by the knob cannot be counted as
    // title.
    section.paint (g);
    const auto& ink = Lf::day();
    // The title sits around (400, 654); the rule runs on both sides of it.
    EXPECT_GT (ImageProbe::countNear (image, { 360, 640, 80, 28 }, ink.accent, 40, 0.3f), 30);
    // No accent may appear above the title's part of the ring, as it would if the title were
    // placed on the wrong side.
    EXPECT_EQ (ImageProbe::countNear (image, { 0, 0, 800, 600 }, ink.accent, 40, 0.3f), 0);
    // Covers the arc to the left of the title: at 200 degrees and radius 254, for example, a point
    // lies near (313, 639).
    EXPECT_GT (ImageProbe::countNear (image, { 250, 560, 120, 100 }, ink.ink, 60, 0.2f), 10);
}

TEST_F (Section, AThemeSwitchReinksTheCaptions)
{
    SectionComponent section (tree.apvts, "DRUMS");
    section.addKnob ("drum_level", "Level");
    adopt (section, { 8, 104, 718, 190 });
    const auto& caption = *section.getItems()[0].label;
    // The theme's own colour for label text is ink, so inkSoft has to be set on the caption itself
    // and does not follow the table by itself.
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), Lf::day().inkSoft);

    // The order matters: applyInks reads the flag, and the change message then makes the
    // components take up the new colours.
    Lf::setNight (true);
    lf.applyInks();
    root.sendLookAndFeelChange();
    // Passes only if the section sets its captions' colour again when the look-and-feel changes.
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), Lf::night().inkSoft);
}
