// The editor's fourteen parameter sections: their items, that every control moves its parameter,
// which controls are dimmed and when, the live values, and WORLD MIX's AUX... and STRIKE.

#include "tests/ui/editor/EditorFixture.h"

#include "processor/ProcessLog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <set>

namespace
{
// Checks the editor's parameter sections against one table of expected items, then drives the same
// controls and parameters to see how they answer each other. Each test builds a new editor through
// the fixture, and the table's member pointers pick the section out of whichever editor that is.
// Dimming is read from a control's alpha after its section has been advanced, so a parameter
// change has to be followed by an advance before it is judged. The later tests work through the
// processor: they run one audio block, press the strike button or load files, then read the
// snapshot, the request slots or the status line.
enum class Kind { knob, combo, toggle, slider, button };

// One expected item of a section. An item is matched to the real one by its position in the list,
// not by its caption, so the order of the entries is itself part of what is tested.
struct ItemSpec
{
    Kind kind;
    const char* caption;
    const char* id;      // the parameter, or nothing for a button
    float weight;
    bool live;           // draws where the sound really is
};

struct SectionSpec
{
    // A pointer to member rather than a reference, because the table outlives any one editor: each
    // test applies it to its own editor, as in e.*spec.member.
    SectionComponent MorvanelEditor::*member;
    const char* title;
    std::vector<ItemSpec> items;
};

constexpr auto K = Kind::knob, C = Kind::combo, T = Kind::toggle, S = Kind::slider, B = Kind::button;

// Built once, on the first call, and shared by the tests that walk the sections. Adding, removing
// or reordering a control in a section needs the same change here, as the item count, the order,
// the layout weight and the presence of a live value are all compared with these rows.
const std::vector<SectionSpec>& sectionSpecs()
{
    static const std::vector<SectionSpec> specs {
        { &MorvanelEditor::osc1Section, "OSC 1",
          { { C, "Wave", "osc1_wave", 1.7f, false }, { K, "Octave", "osc1_octave", 1, false },
            { K, "Semi", "osc1_semi", 1, false }, { K, "Fine", "osc1_fine", 1, false }, { K, "PW", "osc1_pw", 1, true },
            { K, "Noise", "osc_noise", 1, false }, { K, "Sub", "osc_sub", 1, false }, { K, "Level", "osc1_level", 1, false } } },
        { &MorvanelEditor::osc2Section, "OSC 2",
          { { C, "Wave", "osc2_wave", 1.7f, false }, { K, "Octave", "osc2_octave", 1, false },
            { K, "Semi", "osc2_semi", 1, false }, { K, "Fine", "osc2_fine", 1, true }, { K, "PW", "osc2_pw", 1, true },
            { K, "Ring", "osc_ring", 1, false }, { K, "Level", "osc2_level", 1, true } } },
        { &MorvanelEditor::filterSection, "FILTER",
          { { C, "Type", "filt_type", 1.7f, false }, { K, "Cutoff", "filt_cutoff", 1, true },
            { K, "Reso", "filt_reso", 1, true }, { K, "Sweep", "filt_env_amt", 1, true },
            { K, "Keytrk", "filt_keytrack", 1, false }, { K, "Drive", "filt_drive", 1, false },
            { K, "Vel", "filt_vel_amt", 1, false } } },
        { &MorvanelEditor::ampEnvSection, "AMP ENV",
          { { K, "Attack", "aenv_attack", 1, false }, { K, "Decay", "aenv_decay", 1, false },
            { K, "Sustain", "aenv_sustain", 1, false }, { K, "Release", "aenv_release", 1, false },
            { K, "Dyn", "amp_dyn", 1, false } } },
        { &MorvanelEditor::unisonSection, "UNISON",
          { { K, "Voices", "uni_voices", 1, false }, { K, "Detune", "uni_detune", 1, false },
            { K, "Spread", "uni_spread", 1, false } } },
        { &MorvanelEditor::filterEnvSection, "FILTER ENV",
          { { K, "Attack", "fenv_attack", 1, false }, { K, "Decay", "fenv_decay", 1, false },
            { K, "Sustain", "fenv_sustain", 1, false }, { K, "Release", "fenv_release", 1, false },
            { K, "Pitch", "pitch_env_amt", 1, false } } },
        { &MorvanelEditor::driftVoiceSection, "DRIFT / VOICE",
          { { K, "Rate", "drift_rate", 1, false }, { K, "Pitch", "drift_pitch", 1, true },
            { K, "Cutoff", "drift_cutoff", 1, true }, { C, "Mode", "voice_mode", 1.7f, false },
            { K, "Glide", "glide_time", 1, false }, { K, "Bend", "bend_range", 1, false },
            { C, "Chord", "chord_mode", 1.7f, false }, { K, "Strum", "chord_strum", 1, false } } },
        { &MorvanelEditor::constellationSection, "CONSTELLATION",
          { { T, "On", "const_on", 0.6f, false }, { K, "Blend", "const_blend", 1.6f, false },
            { K, "Intensity", "const_intensity", 1.6f, false }, { T, "Hold", "const_hold", 0.6f, false } } },
        { &MorvanelEditor::pulseSection, "PULSE",
          { { K, "Rate Hz", "pulse_rate", 2.6f, false }, { C, "Sync to tempo", "pulse_sync", 1.0f, false },
            { C, "What it moves", "pulse_target", 1.0f, false } } },
        { &MorvanelEditor::worldMixSection, "WORLD MIX",
          { { S, "PULSE", "pulse_depth", 0.9f, false }, { S, "RAIN", "rain_level", 0.9f, false },
            { S, "STORM", "storm_level", 0.9f, false }, { S, "QUAKE", "quake_level", 0.9f, false },
            { S, "AUX", "aux_level", 0.9f, false }, { K, "Aux Tone", "aux_tone", 1, false },
            { B, "AUX...", "", 0.8f, false }, { B, "STRIKE", "", 1.35f, false } } },
        { &MorvanelEditor::delaySection, "DELAY",
          { { T, "On", "dly_on", 0.6f, false }, { C, "Sync", "dly_sync", 1.7f, false },
            { K, "Time L", "dly_time_l", 1, true }, { K, "Time R", "dly_time_r", 1, true },
            { K, "Feedback", "dly_feedback", 1, true }, { K, "Tone", "dly_tone", 1, false },
            { K, "Mix", "dly_mix", 1, true }, { K, "Cross", "dly_cross", 1, false }, { K, "Wow", "dly_wow", 1, false } } },
        { &MorvanelEditor::drumsSection, "DRUMS",
          { { K, "Level", "drum_level", 1, false }, { K, "Tune", "drum_tune", 1, false },
            { K, "Decay", "drum_decay", 1, false }, { K, "Tone", "drum_tone", 1, false } } },
        { &MorvanelEditor::reverbMasterSection, "REVERB / MASTER",
          { { T, "On", "rev_on", 0.6f, false }, { C, "Mode", "rev_mode", 1.7f, false },
            { K, "Size", "rev_size", 1, true }, { K, "Predly", "rev_predelay", 1, false },
            { K, "Tone", "rev_tone", 1, false }, { K, "Mix", "rev_mix", 1, true }, { K, "Trim", "synth_trim", 1, false },
            { K, "Master", "master_gain", 1, false }, { T, "Ceil", "ceiling_on", 0.6f, false } } },
        { &MorvanelEditor::orbitSection, "ORBIT",
          { { C, "Tonic", "orbit_tonic", 2.1f, false }, { K, "Frame", "orbit_frame", 1, false },
            { K, "Law", "orbit_law", 1, false }, { K, "Soften", "orbit_soften", 1, false },
            { K, "Eccentric", "orbit_ecc", 1, false }, { T, "Fold", "orbit_fold", 0.6f, false },
            { K, "Sky", "orbit_sky", 1, false }, { K, "Width", "orbit_width", 1, false } } },
    };
    return specs;
}

// "OSC 1/pw" for the item with that caption (lower-cased as shown).
using Dimmed = std::set<std::string>;

// Adds two helpers to the editor fixture: one gathers what is dimmed over all the sections in the
// table, the other finds a single item by its caption. Both need build() to have been called
// first, since they work on an existing editor and its sections.
class EditorSections : public EditorTest
{
protected:
    // The controls dimmed after one poll of every section, as "title/caption".
    Dimmed dimmedControls()
    {
        Dimmed dimmed;
        for (const auto& spec : sectionSpecs())
        {
            auto& section = (*editor).*spec.member;
            // The section is advanced before its alphas are read, so that the result reflects the
            // parameters as they stand now and not as they were at an earlier poll.
            section.advance();
            for (const auto& item : section.getItems())
            {
                // Anything short of full opacity counts as dimmed. The small margin below 1 keeps
                // rounding in the stored alpha from being taken for dimming, and the test does not
                // depend on the exact dimmed level.
                const bool dim = item.control->getAlpha() < 0.99f;
                EXPECT_EQ (dim, item.label->getAlpha() < 0.99f) << "the caption dims with its control";
                if (dim)
                    dimmed.insert (juce::String (spec.title + juce::String ("/") + item.label->getText()).toStdString());
            }
        }
        return dimmed;
    }

    // Takes the caption in any case, because the labels show it in lower case: "Cutoff" finds
    // "cutoff". The first match wins. With no match the test is marked as failed but goes on, and
    // the section's first item is returned so that the caller still has a valid reference; this
    // needs a section with at least one item.
    const SectionComponent::Item& item (SectionComponent& section, const juce::String& caption)
    {
        for (const auto& i : section.getItems())
            if (i.label->getText() == caption.toLowerCase())
                return i;
        ADD_FAILURE() << "no item " << caption;
        return section.getItems().front();
    }
};
} // namespace

// Walks the table and each section side by side, index by index. The traces name the section and
// the caption, so a failure deep in the loops says which control it belongs to.
TEST_F (EditorSections, EachSectionHoldsItsItemsInLayoutOrder)
{
    auto& e = build();
    for (const auto& spec : sectionSpecs())
    {
        auto& section = e.*spec.member;
        SCOPED_TRACE (spec.title);
        EXPECT_EQ (section.getSectionTitle(), spec.title);
        // An assertion, not an expectation: the loop below indexes the section's items by the
        // table's length, and a shorter section would be read past its end.
        ASSERT_EQ (section.getItems().size(), spec.items.size());
        for (size_t i = 0; i < spec.items.size(); ++i)
        {
            const auto& want = spec.items[i];
            const auto& got = section.getItems()[i];
            SCOPED_TRACE (want.caption);
            EXPECT_FLOAT_EQ (got.weight, want.weight);
            // The live value is a callable, and converting it to bool asks only whether one was
            // given. What it returns is left to the test that runs audio.
            EXPECT_EQ ((bool) got.liveValue, want.live);
            auto* control = got.control.get();
            switch (want.kind)
            {
                case Kind::knob:
                    EXPECT_NE (got.knob, nullptr);
                    break;
                case Kind::combo:
                    EXPECT_NE (dynamic_cast<juce::ComboBox*> (control), nullptr);
                    break;
                case Kind::toggle:
                    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (control), nullptr);
                    break;
                case Kind::slider:
                    // A fader is a juce::Slider too, so the cast alone could not tell it from a
                    // knob. The item's knob pointer makes the difference: it is set for a knob and
                    // null for a fader.
                    EXPECT_TRUE (got.knob == nullptr && dynamic_cast<juce::Slider*> (control) != nullptr);
                    break;
                case Kind::button:
                    EXPECT_EQ (dynamic_cast<juce::TextButton*> (control)->getButtonText(), want.caption);
                    break;
            }
            // A button carries its caption as its own text, in the case given by the table, so its
            // label has to stay empty; the other kinds show the caption in the label, in lower
            // case.
            if (want.kind == Kind::button)
                EXPECT_TRUE (got.label->getText().isEmpty());
            else
                EXPECT_EQ (got.label->getText(), juce::String (want.caption).toLowerCase());
            // Knobs, faders and toggles carry their parameter's id as their component id. Combos
            // are left out of this check, and a button has no parameter to be named after.
            if (want.kind != Kind::combo && want.kind != Kind::button)
            {
                EXPECT_EQ (control->getComponentID(), want.id);
            }
        }
    }

    EXPECT_EQ (e.constellationSection.getComponentID(), "constellation-controls");
    EXPECT_EQ (e.orbitSection.getComponentID(), "orbit-controls");
    EXPECT_TRUE (e.constellationSection.isStacked());
    EXPECT_TRUE (e.pulseSection.isStacked());
    EXPECT_EQ (e.worldMixSection.getItems().back().control->getComponentID(), "strike");
}

// Goes both ways for each control: the control is moved and the parameter read, then the parameter
// is put back. One editor serves the whole walk, so restoring each value keeps the changes from
// piling up and affecting the controls tested later.
TEST_F (EditorSections, EveryControlMovesItsParameter)
{
    auto& e = build();
    for (const auto& spec : sectionSpecs())
    {
        auto& section = e.*spec.member;
        for (size_t i = 0; i < spec.items.size(); ++i)
        {
            const auto& want = spec.items[i];
            if (want.kind == Kind::button)
                continue;
            SCOPED_TRACE (juce::String (spec.title) + " " + want.caption);
            auto* control = section.getItems()[i].control.get();
            auto* parameter = processor->apvts.getParameter (want.id);
            // Stops the test on an id that the processor does not know, before that id is used to
            // read and set values below.
            ASSERT_NE (parameter, nullptr);
            const float before = param (want.id);

            if (auto* slider = dynamic_cast<juce::Slider*> (control))
            {
                // A quarter of the way along, or three quarters when the value sits low.
                const double proportion = slider->valueToProportionOfLength (slider->getValue()) < 0.5 ? 0.75 : 0.25;
                // The notification is synchronous so that the parameter has already been written
                // when the next line reads it. The position is given as a proportion of the
                // travel, which lets the same code serve skewed and linear ranges.
                slider->setValue (slider->proportionOfLengthToValue (proportion), juce::sendNotificationSync);
                // The tolerance is a thousandth of the control's range, so it scales with the
                // parameter: on a range of 0 to 1.5 it is 0.0015. The slider's value is read again
                // after the move, so a control that snaps to steps is compared at the step it
                // landed on.
                EXPECT_NEAR (param (want.id), slider->getValue(), 1.0e-3 * (slider->getMaximum() - slider->getMinimum()));
            }
            else if (auto* combo = dynamic_cast<juce::ComboBox*> (control))
            {
                // Picks an item that differs from the selected one: the last when the first is
                // selected, otherwise the first. With a single item both would be index 0 and
                // nothing would move, which is why more than one is required before the selection
                // is made.
                const int target = combo->getSelectedItemIndex() == 0 ? combo->getNumItems() - 1 : 0;
                ASSERT_GT (combo->getNumItems(), 1);
                combo->setSelectedItemIndex (target, juce::sendNotificationSync);
                EXPECT_EQ ((int) param (want.id), target);
            }
            else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (control))
            {
                toggle->setToggleState (! toggle->getToggleState(), juce::sendNotificationSync);
                EXPECT_EQ (param (want.id) > 0.5f, toggle->getToggleState());
            }
            // Guards against a move that changed nothing: the checks above compare control and
            // parameter with each other, and would also pass if both had stayed where they were.
            EXPECT_NE (param (want.id), before);

            // And back: the control follows its parameter.
            setParam (want.id, before);
            // Delivers whatever the parameter change has posted to the message queue, so that the
            // control has caught up before it is read.
            pumpPostedMessages();
            if (auto* slider = dynamic_cast<juce::Slider*> (control))
            {
                EXPECT_NEAR (slider->getValue(), before, 1.0e-3 * (slider->getMaximum() - slider->getMinimum()));
            }
        }
    }
}

// The sets are compared for equality, so a control that dims without being listed fails the test
// just as a listed one that stays lit does.
TEST_F (EditorSections, AtTheDefaultsExactlyTheSilentControlsAreDimmed)
{
    build();
    // Each of these comes alight in a case of the next test: the PWs with both waves at 2, the aux
    // tone with the aux level at 0.0002, and the glide, strum, blend and intensity in the case
    // that sets mono, a chord and the constellation on.
    const Dimmed expected { "OSC 1/pw", "OSC 2/pw", "DRIFT / VOICE/glide", "DRIFT / VOICE/strum",
                            "CONSTELLATION/blend", "CONSTELLATION/intensity", "WORLD MIX/aux tone" };
    EXPECT_EQ (dimmedControls(), expected);
}

TEST_F (EditorSections, ControlsDimWhileTheyHaveNoAudibleEffect)
{
    build();
    // Measured here rather than written out again, so each case below states only its difference
    // from the defaults.
    const Dimmed atDefaults = dimmedControls();

    // One group of settings with its expected difference from the default set. A control that is
    // already dimmed at the defaults needs no mention in a case that would dim it too: silencing
    // oscillator 1 lists octave, semi and fine, but not its PW.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        Dimmed dimmedToo;     // beyond the default set
        Dimmed litNow;        // of the default set
    };
    // Many cases come in pairs that stand on both sides of a limit: a sustain of 0.999 dims the
    // decay and 0.998 does not; one unison voice dims detune and spread, two do not. A mix at zero
    // leaves the mix knob itself lit, since turning it up brings the effect back, while switching
    // the effect off dims the mix as well. A filter sweep of -0.5 counts as an effect, so it is
    // not enough to test for values above zero.
    const std::vector<Case> cases {
        { "sustain held", { { "aenv_sustain", 0.999f }, { "fenv_sustain", 0.999f } }, { "AMP ENV/decay", "FILTER ENV/decay" }, {} },
        { "sustain just below", { { "aenv_sustain", 0.998f }, { "fenv_sustain", 0.998f } }, {}, {} },
        { "one unison voice", { { "uni_voices", 1.0f } }, { "UNISON/detune", "UNISON/spread" }, {} },
        { "two unison voices", { { "uni_voices", 2.0f } }, {}, {} },
        { "no filter envelope", { { "filt_env_amt", 0.0f }, { "pitch_env_amt", 0.0f } },
          { "FILTER ENV/attack", "FILTER ENV/decay", "FILTER ENV/sustain", "FILTER ENV/release" }, {} },
        { "pitch envelope only", { { "filt_env_amt", 0.0f }, { "pitch_env_amt", 3.0f } }, {}, {} },
        { "negative sweep counts", { { "filt_env_amt", -0.5f }, { "pitch_env_amt", 0.0f } }, {}, {} },
        // 0.0001 itself comes back from the parameter's 0..1.5 range as 0.00010000000475.
        { "aux below the zero threshold", { { "aux_level", 0.00009f } }, {}, {} },
        { "aux just above", { { "aux_level", 0.0002f } }, {}, { "WORLD MIX/aux tone" } },
        { "delay mix zero", { { "dly_mix", 0.0f } },
          { "DELAY/time l", "DELAY/time r", "DELAY/feedback", "DELAY/tone", "DELAY/cross", "DELAY/wow" }, {} },
        { "delay off", { { "dly_on", 0.0f } },
          { "DELAY/time l", "DELAY/time r", "DELAY/feedback", "DELAY/tone", "DELAY/mix", "DELAY/cross", "DELAY/wow" }, {} },
        { "delay synced", { { "dly_sync", 4.0f } }, { "DELAY/time l", "DELAY/time r" }, {} },
        { "reverb mix zero", { { "rev_mix", 0.0f } }, { "REVERB / MASTER/size", "REVERB / MASTER/predly", "REVERB / MASTER/tone" }, {} },
        { "reverb off", { { "rev_on", 0.0f } },
          { "REVERB / MASTER/size", "REVERB / MASTER/predly", "REVERB / MASTER/tone", "REVERB / MASTER/mix" }, {} },
        { "oscillator 1 silent", { { "osc1_level", 0.0f } }, { "OSC 1/octave", "OSC 1/semi", "OSC 1/fine", "OSC 2/ring" }, {} },
        { "pulse waves", { { "osc1_wave", 2.0f }, { "osc2_wave", 2.0f } }, {}, { "OSC 1/pw", "OSC 2/pw" } },
        { "no pulse depth", { { "pulse_depth", 0.0f } }, { "PULSE/rate hz" }, {} },
        { "pulse synced", { { "pulse_sync", 2.0f } }, { "PULSE/rate hz" }, {} },
        { "no drift", { { "drift_pitch", 0.0f }, { "drift_cutoff", 0.0f } }, { "DRIFT / VOICE/rate" }, {} },
        { "mono with a chord and the constellation",
          { { "voice_mode", 1.0f }, { "chord_mode", 2.0f }, { "const_on", 1.0f } }, {},
          { "DRIFT / VOICE/glide", "DRIFT / VOICE/strum", "CONSTELLATION/blend", "CONSTELLATION/intensity" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<const char*, float>> saved;
        for (const auto& [id, value] : c.settings)
        {
            // The old value has to be taken before the new one is set, as it is what the end of
            // the case puts back.
            saved.emplace_back (id, param (id));
            setParam (id, value);
        }

        // The expected set starts from the defaults, gains what the case dims and loses what it
        // lights. For "aux just above" nothing is added and the aux tone is taken out, so the
        // seven defaults become six.
        Dimmed expected = atDefaults;
        expected.insert (c.dimmedToo.begin(), c.dimmedToo.end());
        for (const auto& lit : c.litNow)
            expected.erase (lit);
        EXPECT_EQ (dimmedControls(), expected);

        for (const auto& [id, value] : saved)
            setParam (id, value);
    }
    // Polls once more after the last case has been undone. A value that was not restored, or a
    // control that stayed dimmed or lit when its reason had gone, shows up here.
    EXPECT_EQ (dimmedControls(), atDefaults);
}

TEST_F (EditorSections, LiveValuesShowWhereTheSoundIsOnceAudioRuns)
{
    auto& e = build();
    // The items are looked up once and kept, and their live values are asked again after the
    // block. The same callables must therefore go from knowing nothing to reporting the new state
    // without the editor being rebuilt.
    auto& cutoff = item (e.filterSection, "Cutoff");
    auto& mix = item (e.reverbMasterSection, "Mix");
    // NaN stands for "not known", which keeps it apart from zero, a value that a parameter may
    // really have.
    EXPECT_TRUE (std::isnan (cutoff.liveValue())) << "nothing is known before the first block";

    setParam ("filt_cutoff", 2500.0f);
    setParam ("rev_mix", 0.4f);
    // The parameters are set first and the processor prepared after them, so both the preparation
    // and the single block of 512 samples run with the new values.
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    MorvanelProcessor::DisplaySnapshot snapshot;
    // An assertion because the read can report failure, and the snapshot would then hold nothing
    // worth comparing with.
    ASSERT_TRUE (processor->readDisplaySnapshot (snapshot));
    // Compared with the snapshot and not with the 2500 set above: the live value tells where the
    // sound is, which need not be where the knob stands.
    EXPECT_FLOAT_EQ (cutoff.liveValue(), snapshot.synth.cutoff);
    // Agreement alone would also hold if both sides were zero; this shows that a real cutoff came
    // through.
    EXPECT_GT (cutoff.liveValue(), 20.0f);
    EXPECT_FLOAT_EQ (mix.liveValue(), snapshot.fx.reverbMix);
    // These three reach into both oscillators and the effects, so a live value wired to the wrong
    // field of the snapshot is likely to show as a difference.
    EXPECT_FLOAT_EQ (item (e.osc1Section, "PW").liveValue(), snapshot.synth.osc1.pw);
    EXPECT_FLOAT_EQ (item (e.osc2Section, "Fine").liveValue(), snapshot.synth.osc2.fine);
    EXPECT_FLOAT_EQ (item (e.delaySection, "Time R").liveValue(), snapshot.fx.delayTimeR);
}

TEST_F (EditorSections, StrikeFillsTheFreeSlotsAndAlwaysSaysHowFar)
{
    auto& e = build();
    // The strike button is found by its place as the last item of WORLD MIX; the layout test holds
    // it there by checking that item's component id.
    auto& strike = *dynamic_cast<juce::Button*> (e.worldMixSection.getItems().back().control.get());

    // No audio runs, so nothing takes the requests: four fill the four slots, a fifth finds none.
    for (int press = 1; press <= 5; ++press)
    {
        // triggerClick only posts the click, so the messages have to be pumped before the button's
        // action has run and its effect can be counted.
        strike.triggerClick();
        pumpPostedMessages();
        int pending = 0;
        for (auto& slot : processor->strikeRequests)
            pending += slot.pending.load() ? 1 : 0;
        // The count rises by one with each press until the slots are full: three presses leave 3
        // pending, and the fifth still leaves 4.
        EXPECT_EQ (pending, std::min (press, 4));

        // Read after each press, including the fifth: the line has to name a distance even when no
        // slot was free to take the request.
        const auto text = e.astroPanel.statusLabel.getText();
        EXPECT_TRUE (text.startsWith ("lightning ") && text.endsWith (" km off - the crack, then the roll")) << text;
        // Cuts out the number between the two fixed phrases: "lightning 2.4 km off" gives "2.4",
        // which has the single decimal that the next check asks for.
        const auto km = text.fromFirstOccurrenceOf ("lightning ", false, false).upToFirstOccurrenceOf (" km", false, false);
        EXPECT_EQ (km.fromFirstOccurrenceOf (".", false, false).length(), 1) << text;
        EXPECT_GE (km.getDoubleValue(), 0.8);
        // The upper limit is included here but excluded for the slots below, because the text is
        // rounded to one decimal: a distance of 3.37 is below 3.4 yet reads as "3.4".
        EXPECT_LE (km.getDoubleValue(), 3.4);
    }

    // All four slots were filled by the presses and nothing has emptied them, so each one holds
    // the values of a real request.
    for (auto& slot : processor->strikeRequests)
    {
        EXPECT_GE (slot.distanceKm.load(), 0.8f);
        EXPECT_LT (slot.distanceKm.load(), 3.4f);
        EXPECT_GE (slot.strength.load(), 0.85f);
        EXPECT_LT (slot.strength.load(), 1.0f);
        const float azimuth = slot.azimuthDeg.load();
        // The azimuth is a whole number of degrees from 0 to 359, though it is stored as a float.
        EXPECT_EQ (azimuth, std::floor (azimuth));
        EXPECT_GE (azimuth, 0.0f);
        EXPECT_LT (azimuth, 360.0f);
    }
}

// The steps build on each other: the texture loaded first is what must survive the failed load,
// and the failure's sentence is what must survive the calls that change nothing.
TEST_F (EditorSections, AnAuxTextureSaysWhetherItLoaded)
{
    auto& e = build();
    auto& status = e.astroPanel.statusLabel;

    // A sound file that loads.
    const auto wav = home.getChildFile ("whale song.wav");
    {
        juce::AudioBuffer<float> audio (2, 4096);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.3f * std::sin (0.05f * (float) i));
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (wav);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created, and on failure it would not have
        // taken it. The release therefore comes after the check; without it, the stream would be
        // deleted twice.
        stream.release();
        // The writer goes out of scope at the end of this block, which completes and closes the
        // file before it is loaded below.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    e.loadAuxTextureFrom (wav);
    EXPECT_EQ (status.getText(), "aux texture: whale song (raise the AUX fader to hear it)");

    // A file that is no audio: its own sentence, never the success text, and the texture stays.
    const auto text = home.getChildFile ("notes.wav");
    // The name ends in .wav while the contents are plain text, so the extension alone cannot make
    // the load succeed.
    ASSERT_TRUE (text.replaceWithText ("not a sound"));
    e.loadAuxTextureFrom (text);
    EXPECT_TRUE (status.getText().startsWith ("Aux texture: notes.wav")) << status.getText();
    // The name still belongs to the first file, which shows that a failed load does not replace
    // the texture already in place.
    EXPECT_EQ (processor->auxTextureName, "whale song");

    // Cancelled, or nothing there: no change.
    e.loadAuxTextureFrom (juce::File());
    e.loadAuxTextureFrom (home.getChildFile ("gone.wav"));
    // This is a folder that does exist, so being present on disk is not enough to count as a file
    // to load.
    e.loadAuxTextureFrom (home);
    EXPECT_TRUE (status.getText().startsWith ("Aux texture: notes.wav"));
}

TEST_F (EditorSections, TheStartUpNoticeOpensTheSkyStatusLine)
{
    // The notice is set before build() because the editor picks it up while it is being made. It
    // is cleared straight afterwards, so that neither the second editor below nor a later test in
    // the same process shows it.
    ProcessLog::setStartUpNotice ("The settings file was damaged and kept aside.");
    build();
    ProcessLog::setStartUpNotice ({});
    EXPECT_EQ (editor->astroPanel.statusLabel.getText(), "The settings file was damaged and kept aside.");
    // Removes the first editor but keeps the processor, so the next build() makes a new window
    // over the same processor, whose aux texture status has been set in between.
    editor.reset();

    // Without a notice: why a restored aux texture did not load.
    processor->auxTextureStatus = "Aux texture: x.wav is not a regular file.";
    build();
    EXPECT_EQ (editor->astroPanel.statusLabel.getText(), "Aux texture: x.wav is not a regular file.");
}
