// The widget gallery: a window with one of every control the theme draws, the five faces, the
// symbols, the palette and the helpers on its first page, and parameter sections in every layout
// with the choice sheet and the note picker on its second, for the end-to-end tests
// (screenshots by day and by night, pixel checks, clicks). Built only with the tests.
//
// The window is built like the app's standalone window (the framework's own title bar, a
// resizable border) so that the shell helpers find its canvas the same way. At start it prints
// "canvas-offset <dx> <dy>": where the canvas sits inside the window. The pickers print what they
// report: "chose <id>", "picked <value>" and "dismissed".

#include "app/X11EventWake.h"
#include "tests/params/ParamTestHost.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/PhoneChoiceSheet.h"
#include "ui/theme/PhoneNotePicker.h"
#include "ui/theme/SectionComponent.h"
#include "ui/theme/SymbolText.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using Lf = MorvanelLookAndFeel;

// The pages place their controls at fixed coordinates worked out for this size; the lowest, the
// keyboard, ends at 730 + 76 = 806.
constexpr int canvasWidth = 1000, canvasHeight = 820;

// Page 1: one of every standard control, the faces, the symbols, the palette and the hatch.
class WidgetsPage : public juce::Component
{
public:
    WidgetsPage()
    {
        strike.setComponentID ("strike");
        addAndMakeVisible (strike);

        // The loop below counts to 5 by hand, so a name added or removed here needs the bound
        // changed too.
        const char* pages[] { "SYNTH", "DRUMS", "SEQUENCER", "WORLD", "LOOPS" };
        for (int i = 0; i < 5; ++i)
        {
            auto* tab = tabs.add (new juce::TextButton (pages[i]));
            tab->setComponentID ("tab");
            // A click switches a tab on, and the shared radio group switches its sibling off, so
            // one tab stays lit. The first starts lit.
            tab->setClickingTogglesState (true);
            tab->setRadioGroupId (1);
            tab->setToggleState (i == 0, juce::dontSendNotification);
            addAndMakeVisible (tab);
        }

        // Both ends of the travel and two points between, so that the arc is seen empty, partly
        // filled and full.
        const double values[] { 0.0, 0.35, 0.7, 1.0 };
        for (const double v : values)
        {
            auto* knob = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
            knob->setRange (0.0, 1.0, 0.01);
            knob->setValue (v, juce::dontSendNotification);
            knob->setTooltip ("Cutoff: where the filter closes; the sky pushes it while the lock is off");
            addAndMakeVisible (knob);
        }

        vertical.setSliderStyle (juce::Slider::LinearVertical);
        vertical.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        horizontal.setSliderStyle (juce::Slider::LinearHorizontal);
        horizontal.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        bar.setSliderStyle (juce::Slider::LinearBar);
        withBox.setSliderStyle (juce::Slider::LinearHorizontal);
        withBox.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
        for (auto* s : { &vertical, &horizontal, &bar, &withBox })
        {
            // The range goes first: a slider clamps its value to the range it has at that moment,
            // and 62 must fall inside 0 to 100.
            s->setRange (0.0, 100.0, 0.1);
            s->setValue (62.0, juce::dontSendNotification);
            addAndMakeVisible (s);
        }

        // Item ids count up from 1, because 0 means no selection in a ComboBox. Id 2 is therefore
        // "Cavity".
        shortCombo.addItemList ({ "Plate", "Cavity", "Room" }, 1);
        shortCombo.setSelectedId (2, juce::dontSendNotification);
        // A heading takes no id, so id 1 below is still "Solar Corona".
        longCombo.addSectionHeading ("FACTORY");
        longCombo.addItemList ({ "Solar Corona", "A considerably longer preset name", "Tide" }, 1);
        longCombo.setSelectedId (1, juce::dontSendNotification);
        narrowCombo.addItemList ({ "1", "2", "4", "8" }, 1);
        // This is an id, not the text: the third item is "4".
        narrowCombo.setSelectedId (3, juce::dontSendNotification);
        for (auto* c : { &shortCombo, &longCombo, &narrowCombo })
            addAndMakeVisible (c);

        // The font goes before the text, since a TextEditor applies it to text added afterwards.
        editor.setFont (Lf::body (15.0f));
        editor.setText ("Greenwich");
        addAndMakeVisible (editor);
        label.setText ("A framework label in body ink", juce::dontSendNotification);
        label.setFont (Lf::body (14.0f));
        addAndMakeVisible (label);

        // Toggles come with and without a caption, each kind once on and once off; feedsOff and
        // bareOff keep the default state, off.
        liveOn.setToggleState (true, juce::dontSendNotification);
        bareOn.setToggleState (true, juce::dontSendNotification);
        for (auto* t : { &liveOn, &feedsOff, &bareOn, &bareOff })
            addAndMakeVisible (t);

        // The limits go first because the current range is held inside them. The second call takes
        // a start and a size, so the thumb covers 20 to 50.
        scroll.setRangeLimits (0.0, 100.0);
        scroll.setCurrentRange (20.0, 30.0);
        addAndMakeVisible (scroll);

        // 49 keys, four octaves from C to C. With middle C in octave 4, note 36 is C2 and note 84
        // is C6.
        keyboard.setAvailableRange (36, 84);
        keyboard.setOctaveForMiddleC (4);
        // Holds middle C down from the start, so that the pressed look of a key is on the page
        // without a click.
        keyboardState.noteOn (1, 60, 1.0f);
        addAndMakeVisible (keyboard);

    }

    // Text typed before a theme switch keeps the colour it was typed in.
    void reinkText() { editor.applyColourToAllText (Lf::palette().ink); }

    // The palette is fetched anew at each paint, so after a theme switch a repaint is enough for
    // the frames, faces and swatches.
    void paint (juce::Graphics& g) override
    {
        const auto& ink = Lf::palette();
        for (const auto& [area, title] : sections())
        {
            Lf::drawDoubleRuleFrame (g, area.toFloat(), 0.0f);
            g.setColour (ink.ink);
            g.setFont (Lf::smallCaps (12.0f));
            g.drawText (title, area.getX() + 10, area.getY() + 6, 300, 16, juce::Justification::centredLeft);
        }

        // Both areas start 10 in and 10 down from the frames of the same name in sections(); if a
        // frame moves, its area here must move with it.
        paintFaces (g, { 24, 592, 470, 120 });
        paintPaletteAndHatch (g, { 516, 592, 460, 120 });
    }

    // The coordinates are set by hand to fall inside the frames that sections() returns. A control
    // moved here does not take its frame along.
    void resized() override
    {
        for (int i = 0; i < tabs.size(); ++i)
            tabs[i]->setBounds (24 + i * 96, 52, 90, 24);

        // The step of 112 leaves 16 between knobs. The fourth spans 364 to 460, inside the "dials"
        // frame, which ends at 494.
        for (int i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (28 + i * 112, 116, 96, 120);
        strike.setBounds (28, 252, 90, 22);

        vertical.setBounds (530, 110, 40, 200);
        horizontal.setBounds (600, 120, 340, 30);
        bar.setBounds (600, 170, 340, 24);
        withBox.setBounds (600, 220, 340, 30);

        shortCombo.setBounds (28, 366, 180, 24);
        longCombo.setBounds (228, 366, 150, 24);
        narrowCombo.setBounds (398, 366, 40, 24);
        editor.setBounds (28, 420, 220, 26);
        label.setBounds (28, 470, 300, 24);

        liveOn.setBounds (530, 366, 200, 24);
        feedsOff.setBounds (530, 400, 200, 24);
        bareOn.setBounds (750, 366, 70, 24);
        bareOff.setBounds (750, 400, 70, 24);
        scroll.setBounds (940, 360, 14, 190);

        // Starts 8 below the lowest frames, which end at 582 + 140 = 722.
        keyboard.setBounds (20, 730, 960, 76);
    }

private:
    // Two columns of 480 with 12 between them: 14 to 494 and 506 to 986, which leaves a margin of
    // 14 on both sides of the canvas. The rows end at 340, 576 and 722, with 6 between them.
    static std::vector<std::pair<juce::Rectangle<int>, juce::String>> sections()
    {
        return { { { 14, 90, 480, 250 }, "dials" },           { { 506, 90, 480, 250 }, "sliders" },
                 { { 14, 346, 480, 230 }, "fields and menus" }, { { 506, 346, 480, 230 }, "switches" },
                 { { 14, 582, 480, 140 }, "faces" },           { { 506, 582, 480, 140 }, "palette and hatch" } };
    }

    static void paintFaces (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto& ink = Lf::palette();
        // Each line begins with the name of its face, so a screenshot shows which font drew it.
        const std::pair<juce::Font, const char*> lines[] {
            { Lf::display (17.0f), "display: The sky plays the instrument" },
            { Lf::displayItalic (17.0f), "displayItalic: attuned to the sky" },
            { Lf::smallCaps (15.0f), "smallCaps: sample now, locks, feeds" },
            { Lf::body (15.0f), "body: Greenwich 51.4779, 0.0000 \xe2\x80\x94 1.0 kHz" },
            { Lf::bodyItalic (15.0f), "bodyItalic: the moon is waxing" },
        };
        g.setColour (ink.ink);
        // With the area at 592 the first line starts at 606, just under the frame's title, which
        // ends at 604. Five lines of 18 bring y to 696, and the symbol row of 22 ends at 718,
        // inside the frame's 722.
        int y = area.getY() + 14;
        for (const auto& [font, text] : lines)
        {
            g.setFont (font);
            // The text holds bytes above 127, so it must go through fromUTF8; the plain String
            // constructor takes ASCII.
            g.drawText (juce::String::fromUTF8 (text), area.getX(), y, area.getWidth(), 18,
                        juce::Justification::centredLeft, true);
            y += 18;
        }
        // The literal is broken before "34" on purpose: a hex escape takes in all the hex digits
        // that follow it, so without the break the two digits would become part of the escape.
        SymbolText::draw (g,
                          juce::String::fromUTF8 ("\xe2\x98\x89 \xe2\x98\xbd \xe2\x98\xbf \xe2\x99\x80 \xe2\x99\x82 "
                                                  "\xe2\x99\x83 \xe2\x99\x84 \xe2\x99\x85 \xe2\x99\x86  "
                                                  "\xe2\x84\x9e  \xe2\x8c\xa5  12\xc2\xb0" "34\xe2\x80\xb2 \xc2\xb7 Mars"),
                          { (float) area.getX(), (float) y, (float) area.getWidth(), 22.0f }, Lf::body (18.0f),
                          juce::Justification::centredLeft);
    }

    static void paintPaletteAndHatch (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto& ink = Lf::palette();
        const std::pair<juce::Colour, const char*> swatches[] {
            { ink.paper, "paper" }, { ink.card, "card" },     { ink.shadow, "shadow" }, { ink.ink, "ink" },
            { ink.inkSoft, "inkSoft" }, { ink.rule, "rule" }, { ink.accent, "accent" }, { ink.gold, "gold" },
            { ink.teal, "teal" },   { ink.tealLight, "tealLight" },
        };
        // The bound must match the number of swatches. At a step of 45 the tenth box runs from 921
        // to 959, inside the area's right edge of 976.
        for (int i = 0; i < 10; ++i)
        {
            const juce::Rectangle<float> box ((float) area.getX() + (float) i * 45.0f, (float) area.getY() + 14.0f, 38.0f, 30.0f);
            g.setColour (swatches[i].first);
            g.fillRect (box);
            // The outline comes after the fill and in ink, so that a swatch in the paper's own
            // colour can still be told from the page.
            g.setColour (ink.ink);
            g.drawRect (box, 0.6f);
            g.setColour (ink.inkSoft);
            g.setFont (Lf::body (10.5f));
            // The name sits 1 below its box and is let out by 4 on both sides: 46 wide against a
            // step of 45, as much as fits before neighbouring names run into each other.
            g.drawText (swatches[i].second, box.translated (0.0f, 31.0f).withHeight (14.0f).expanded (4.0f, 0.0f),
                        juce::Justification::centred, false);
        }

        // Spacing and angle of each sample: two slants in opposite directions, and the two
        // right-angled cases 0 and 90. Four boxes at a step of 114 end at 516 + 342 + 100 = 958.
        const std::tuple<float, float> hatches[] { { 2.2f, 35.0f }, { 3.0f, 0.0f }, { 4.0f, -35.0f }, { 3.0f, 90.0f } };
        float x = (float) area.getX();
        for (const auto& [spacing, angle] : hatches)
        {
            const juce::Rectangle<float> box (x, (float) area.getY() + 66.0f, 100.0f, 44.0f);
            g.setColour (Lf::withAlphaClamped (ink.ink, 0.55f));
            Lf::drawHatch (g, box, spacing, angle, 0.5f);
            Lf::drawDoubleRuleFrame (g, box, 0.0f);
            x += 114.0f;
        }
    }

    // The controls of this page have no callbacks. A click changes their own look and nothing
    // else, so tests can click them freely.
    juce::TextButton strike { "STRIKE" };
    juce::OwnedArray<juce::TextButton> tabs;
    juce::OwnedArray<juce::Slider> knobs;
    juce::Slider vertical, horizontal, bar, withBox;
    juce::ComboBox shortCombo, longCombo, narrowCombo;
    juce::TextEditor editor;
    juce::Label label;
    juce::ToggleButton liveOn { "LIVE" }, feedsOff { "FEEDS" }, bareOn, bareOff;
    juce::ScrollBar scroll { true };
    // Declared before the keyboard, which keeps a reference to it: members are destroyed in
    // reverse order, so the state outlives its user.
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
};

// Page 2: parameter sections on the instrument's own parameter tree (rows, staggered rows, a
// stack, two arcs of one ring with their titles above and below), live arcs and dimmed controls,
// and the buttons that open the choice sheet and the note picker.
class SectionsPage : public juce::Component
{
public:
    // Shared by paint, which draws the ring, and resized, which sets the two arc sections on it,
    // so the two cannot drift apart. The ring spans 650 to 870 across and 490 to 710 down.
    static constexpr float ringRadius = 110.0f;
    static constexpr juce::Point<float> ringCentre { 760.0f, 600.0f };

    SectionsPage()
    {
        auto& tree = host.apvts;
        // Yields a pointer to the parameter's atomic value, or null for an id the tree does not
        // have. The predicates below load through it unchecked, so their ids must exist.
        const auto value = [&tree] (const char* id) { return tree.getRawParameterValue (id); };
        // The predicate it returns holds a copy of the pointer and no reference to this
        // constructor's locals, so it can be called long after the constructor has returned.
        const auto nonZero = [value] (const char* id) { return [v = value (id)] { return std::abs (v->load()) > 0.0001f; }; };

        // The sound sits away from two knobs, as modulation would move it.
        filter.addCombo ("filt_type", "Type");
        // This callback and the next return constants, so the live value stays at 4000 and 2
        // wherever the knobs are turned.
        filter.addKnob ("filt_cutoff", "Cutoff", [] { return 4000.0f; });
        filter.addKnob ("filt_reso", "Reso", [] { return 2.0f; });
        filter.addKnob ("filt_env_amt", "Sweep");
        filter.addKnob ("filt_keytrack", "Keytrk");
        filter.addKnob ("filt_drive", "Drive");
        filter.addKnob ("filt_vel_amt", "Vel");

        // Sustain at full: the decay has nothing to do and is dimmed.
        host.apvts.getParameter ("aenv_sustain")->setValueNotifyingHost (1.0f);
        ampEnv.addKnob ("aenv_attack", "Attack");
        // The last argument says whether the knob is in use: at a sustain of 1.0 it gives false,
        // and at 0.9 it gives true. It reads the parameter at each call, so no listener is needed.
        ampEnv.addKnob ("aenv_decay", "Decay", {}, 1.0f, [v = value ("aenv_sustain")] { return v->load() < 0.999f; });
        ampEnv.addKnob ("aenv_sustain", "Sustain");
        ampEnv.addKnob ("aenv_release", "Release");
        ampEnv.addKnob ("amp_dyn", "Dyn");

        // The caption is the id up to its underscore, in capitals: "pulse_depth" becomes "PULSE".
        for (const auto* id : { "pulse_depth", "rain_level", "storm_level", "quake_level", "aux_level" })
            worldMix.addVSlider (id, juce::String (id).upToFirstOccurrenceOf ("_", false, false).toUpperCase());
        worldMix.addKnob ("aux_tone", "Aux Tone", {}, 1.0f, nonZero ("aux_level"));
        worldMix.addButton ("AUX...", [] {}, {}, 0.8f);
        worldMix.addButton ("STRIKE", [] {}, "strike", 1.35f);

        drift.addKnob ("drift_rate", "Rate");
        drift.addKnob ("drift_pitch", "Pitch");
        drift.addKnob ("drift_cutoff", "Cutoff");
        drift.addCombo ("voice_mode", "Mode");
        // Glide is in use in voice mode 1 alone, while Strum below is in use in any chord mode but
        // 0.
        drift.addKnob ("glide_time", "Glide", {}, 1.0f, [v = value ("voice_mode")] { return (int) v->load() == 1; });
        drift.addKnob ("bend_range", "Bend");
        drift.addCombo ("chord_mode", "Chord");
        drift.addKnob ("chord_strum", "Strum", {}, 1.0f, [v = value ("chord_mode")] { return (int) v->load() != 0; });

        // Off at first: its two knobs are dimmed until the toggle is switched on.
        constellation.setStacked (true);
        constellation.setComponentID ("constellation-controls");
        // One predicate serves both knobs below. The 0.5 parts the two values of a switch, 0 and
        // 1.
        const auto constOn = [v = value ("const_on")] { return v->load() > 0.5f; };
        constellation.addToggle ("const_on", "On");
        constellation.addKnob ("const_blend", "Blend", {}, 1.6f, constOn);
        constellation.addKnob ("const_intensity", "Intensity", {}, 1.6f, constOn);
        constellation.addToggle ("const_hold", "Hold");

        unison.addKnob ("uni_voices", "Voices");
        unison.addKnob ("uni_detune", "Detune");
        unison.addKnob ("uni_spread", "Spread");
        unison.setRadialWeight ({ "uni_detune" }, 1.35f);
        filterEnv.addKnob ("fenv_attack", "Attack");
        filterEnv.addKnob ("fenv_decay", "Decay");
        filterEnv.addKnob ("fenv_sustain", "Sustain");
        filterEnv.addKnob ("fenv_release", "Release");

        for (auto* section : { &filter, &ampEnv, &worldMix, &drift, &constellation, &unison, &filterEnv })
            addAndMakeVisible (section);

        // Six rows and forty: a short list and a long one. showChoices also picks the titles by
        // this count.
        shortList.onClick = [this] { showChoices (6); };
        longList.onClick = [this] { showChoices (40); };
        notePick.onClick = [this]
        {
            PhoneNotePicker::show (*this, 0, 127, [this] (int picked) { report ("picked " + juce::String (picked)); }, 60);
        };
        result.setFont (Lf::bodyItalic (15.0f));
        // Added after the sections, and so in front of them. The two arc sections are given the
        // whole page as their bounds and would otherwise lie over these buttons.
        for (auto* c : std::initializer_list<juce::Component*> { &shortList, &longList, &notePick, &result })
            addAndMakeVisible (c);
    }

    void paint (juce::Graphics& g) override
    {
        // The ring the two arc sections sit on, dashed as the orrery draws it.
        juce::Path ring, dashed;
        // addEllipse takes the top left corner and the size: 650, 490 and 220 by 220.
        ring.addEllipse (ringCentre.x - ringRadius, ringCentre.y - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius);
        const float dashes[] { 3.0f, 3.0f };
        // Dashes and gaps of 3 each; the 2 is the length of the array. The result is the outline
        // of the dashes as a shape, which is why it is filled below and not stroked.
        juce::PathStrokeType (0.6f).createDashedStroke (dashed, ring, dashes, 2);
        g.setColour (Lf::palette().ink);
        g.fillPath (dashed);
    }

    void resized() override
    {
        // The top row spans 56 to 316 and the second starts at 322. Across, the sections also
        // stand 6 apart, from 14 to 986.
        filter.setBounds (14, 56, 272, 260);
        ampEnv.setBounds (292, 56, 245, 260);
        worldMix.setBounds (543, 56, 443, 260);
        drift.setBounds (14, 322, 357, 262);
        constellation.setBounds (377, 322, 120, 262);

        // With the whole page as bounds, a section's own coordinates equal the page's, so
        // ringCentre can be passed as it is and agrees with the ring drawn in paint.
        for (auto* section : { &unison, &filterEnv })
            section->setBounds (getLocalBounds());
        // The two calls differ in one number: -70 and 110 lie 180 apart, which puts the sections
        // opposite each other on the ring.
        unison.setRadial (true, ringCentre, ringRadius, -70.0f, 140.0f, false);
        filterEnv.setRadial (true, ringCentre, ringRadius, 110.0f, 140.0f, false);

        shortList.setBounds (30, 610, 130, 26);
        longList.setBounds (170, 610, 130, 26);
        notePick.setBounds (310, 610, 130, 26);
        result.setBounds (30, 650, 460, 24);
    }

private:
    // Ids run from 1 to count, and they are what the callback reports. Row 5 alone gets false as
    // its third field, so both lists contain one row that differs from the rest. A count of 6
    // gives "Layer 1" to "Layer 6"; a count of 40 gives "Recording 1" onwards.
    void showChoices (int count)
    {
        std::vector<PhoneChoiceSheet::Choice> choices;
        for (int i = 1; i <= count; ++i)
            choices.push_back ({ i, count > 6 ? "Recording " + juce::String (i) : "Layer " + juce::String (i), i != 5 });
        PhoneChoiceSheet::show (*this, count > 6 ? "Recordings" : "Loop layers", std::move (choices), 2,
                                [this] (int id) { report ("chose " + juce::String (id)); },
                                [this] { report ("dismissed"); });
    }

    void report (const juce::String& text)
    {
        // endl flushes. Into a pipe, standard output is otherwise held back in a buffer, and a
        // test waiting for the line would not see it in time.
        std::cout << text << std::endl;
        result.setText (text, juce::dontSendNotification);
    }

    // Must stay the first member: the sections below are built on its parameter tree and have to
    // be destroyed before it.
    ParamTestHost host;
    SectionComponent filter { host.apvts, "FILTER" }, ampEnv { host.apvts, "AMP ENV" },
        worldMix { host.apvts, "WORLD MIX" }, drift { host.apvts, "DRIFT / VOICE" },
        constellation { host.apvts, "CONSTELLATION" }, unison { host.apvts, "UNISON" },
        filterEnv { host.apvts, "FILTER ENV" };
    juce::TextButton shortList { "CHOICES" }, longList { "LONG LIST" }, notePick { "NOTE" };
    juce::Label result { {}, "nothing chosen yet" };
};

// The canvas: the plate, the top bar with the page and theme switches, and the two pages.
class GalleryCanvas : public juce::Component
{
public:
    GalleryCanvas()
    {
        // Reads the theme's shared flag rather than a copy kept here, so the button flips whatever
        // is in force.
        themeButton.onClick = [this] { setNight (! Lf::isNight()); };
        themeButton.setComponentID ("theme-switch");
        pageButton.onClick = [this] { showPage (! sections.isVisible()); };
        notice.setComponentID ("notice");
        // One button lit and one disabled, so the top bar shows those states beside the plain
        // ones.
        play.setToggleState (true, juce::dontSendNotification);
        load.setEnabled (false);
        addAndMakeVisible (widgets);
        // Added without being made visible: the gallery opens on the first page, which matches the
        // button's first caption, "PAGE 2".
        addChildComponent (sections);
        // After the pages, and so in front of them. Both pages cover the whole canvas and would
        // otherwise take the clicks meant for the bar.
        for (auto* b : { &themeButton, &pageButton, &notice, &play, &save, &load })
            addAndMakeVisible (b);

        // Calls resized, which lays out the children. The window takes its own size from this one,
        // so it has to be set before the canvas is handed over.
        setSize (canvasWidth, canvasHeight);
        // Last, as the editor does: the change notice reaches every control built above, and
        // controls take their framework colours (value boxes, text fields) from it.
        setLookAndFeel (&lookAndFeel);
        // The editor's text was put in while its page was being built, before this look and feel
        // was attached, so it is coloured again.
        widgets.reinkText();
    }

    // The look and feel is a member and dies before the Component base does, so the base must let
    // go of it first.
    ~GalleryCanvas() override { setLookAndFeel (nullptr); }

    void setNight (bool night)
    {
        // As the editor's theme switch: the flag, the framework inks, then a change notice.
        Lf::setNight (night);
        lookAndFeel.applyInks();
        sendLookAndFeelChange();
        widgets.reinkText();
        // The caption names the theme the next click brings: after a switch to night it reads
        // "DAY".
        themeButton.setButtonText (night ? "DAY" : "NIGHT");
        repaint();
    }

    // Keeps exactly one page visible and puts the other one's number on the button. From the first
    // page, a click finds sections hidden, passes true, and the caption becomes "PAGE 1".
    void showPage (bool second)
    {
        widgets.setVisible (! second);
        sections.setVisible (second);
        pageButton.setButtonText (second ? "PAGE 1" : "PAGE 2");
    }

    void paint (juce::Graphics& g) override
    {
        const auto& ink = Lf::palette();
        // Painted from the back forwards: the paper covers the whole canvas, so the grain, the
        // frame and the lettering have to follow it.
        g.fillAll (ink.paper);
        Lf::drawPaperGrain (g, getLocalBounds(), 3);
        Lf::drawDoubleRuleFrame (g, getLocalBounds().toFloat().reduced (6.0f), 0.0f);

        g.setColour (ink.ink);
        g.setFont (Lf::display (25.0f).withExtraKerningFactor (0.2f));
        g.drawText ("VELQUORIN", 52, 8, 300, 32, juce::Justification::centredLeft, true);
        g.setColour (ink.ink);
        // A height ending in .5 is the middle of a pixel row: 0.9 thick around 42.5 covers 42.05
        // to 42.95 and stays in one row, so the rule is not smeared over two. The thinner rule
        // below it does the same at 45.5.
        g.drawLine (14.0f, 42.5f, (float) canvasWidth - 14.0f, 42.5f, 0.9f);
        g.setColour (ink.rule);
        g.drawLine (14.0f, 45.5f, (float) canvasWidth - 14.0f, 45.5f, 0.5f);
    }

    void resized() override
    {
        // Both pages fill the canvas, so their coordinates are canvas coordinates. They leave the
        // top to the bar: its buttons end at 35, the rules lie at 42.5 and 45.5, and the pages'
        // first controls start at 52 and 56.
        widgets.setBounds (getLocalBounds());
        sections.setBounds (getLocalBounds());
        themeButton.setBounds (652, 13, 50, 22);
        pageButton.setBounds (450, 13, 90, 22);
        notice.setBounds (236, 13, 84, 22);
        play.setBounds (550, 13, 50, 22);
        save.setBounds (760, 13, 92, 22);
        load.setBounds (860, 13, 92, 22);
    }

private:
    // Declared before the pages and buttons that draw with it, so it is destroyed after them.
    Lf lookAndFeel;
    WidgetsPage widgets;
    SectionsPage sections;
    juce::TextButton themeButton { "NIGHT" }, pageButton { "PAGE 2" }, notice { "UPDATE 1.1" }, play { "PLAY" },
        save { "SAVE PATCH" }, load { "LOAD PATCH" };
    // Being a child of the canvas, it draws the tips inside the window and in the canvas's look. A
    // tip appears after the pointer has rested for 500 ms.
    juce::TooltipWindow tooltips { this, 500 };
};

class GalleryWindow : public juce::DocumentWindow
{
public:
    GalleryWindow()
        : DocumentWindow ("Velquorin widget gallery", juce::Colours::darkgrey,
                          DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        // The window owns the canvas and deletes it; true makes the window fit itself to the
        // canvas's size, now and when that size changes.
        setContentOwned (new GalleryCanvas(), true);
        // Resizable by its border, without a corner grip. The border adds to the offset printed
        // below.
        setResizable (true, false);
        setTopLeftPosition (40, 40);
        setVisible (true);

        // Read after the title bar and the border are settled, since both count towards it. A test
        // adds these two numbers to a canvas coordinate to get the place in the window. The flush
        // lets it read them while the app runs.
        const auto border = getContentComponentBorder();
        std::cout << "canvas-offset " << border.getLeft() << " " << border.getTop() << std::endl;
    }

    // Asks the application to quit and leaves the window alone; it is destroyed in shutdown, once
    // the message loop has ended.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

private:
    X11EventWake eventWake; // as the app's window has: a click never waits for the next event
};

class GalleryApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Velquorin widget gallery"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    // With false, a second start would hand over to the running gallery and exit, so two tests
    // could not each have their own.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override { window = std::make_unique<GalleryWindow>(); }
    // The window must go here, while the framework is still up, and not with the application
    // object.
    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<GalleryWindow> window;
};
} // namespace

// Defines the program's main, which creates a GalleryApp and runs its message loop.
START_JUCE_APPLICATION (GalleryApp)
