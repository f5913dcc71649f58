/*
 * Checks what loading a factory preset does to a MorvanelProcessor: which parameters, sequencer
 * steps, sky settings and undo steps it replaces, and which it leaves alone. Most tests put the
 * processor into a known state, load an entry by its index in the bank, and read the result back
 * from the parameter tree, the processor's atomics and the sky engine. Expected parameter values
 * mostly go through snapped, so an entry's raw number is compared as the parameter would hold it.
 * One test walks the settings tables without loading anything, and the last renders audio from
 * every entry.
 */
#include "tests/common/ParameterSetter.h"
#include "tests/common/AudioMeasure.h"
#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"

#include "feeds/NetFetch.h"
#include "params/FactoryPresets.h"
#include "params/FactoryPresetSettings.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace
{
// Reads the tree's live value in the parameter's own units, not 0..1. The pointer is dereferenced
// unchecked, so the ID must exist in the tree.
float plainValue (MorvanelProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// What a parameter holds after being given a value in its own units.
float snapped (MorvanelProcessor& p, const juce::String& id, float value)
{
    const auto* param = p.apvts.getParameter (id);
    // The trip to 0..1 and back applies the range's limits and step size and picks up the same
    // float rounding as a real write, so an entry's value can be compared with a tight tolerance.
    return param->convertFrom0to1 (param->convertTo0to1 (value));
}

// Finds the first entry whose name has the same text, or -1 when there is none; callers assert the
// result before they rely on it.
int indexOf (const char* name)
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (std::strcmp (bank[i].name, name) == 0)
            return (int) i;
    return -1;
}

// An entry with engineMode 1 is a drum kit. Gives -1 if the bank has none, which must be ruled out
// before the result is cast to size_t.
int firstDrumKit()
{
    const auto& bank = getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].engineMode == 1)
            return (int) i;
    return -1;
}
} // namespace

class FactoryPresetApply : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Set here, before a test body builds its processor, because feeds can already run while
        // the constructor is working. With no service allowed, results do not depend on the
        // network.
        netAllowedMask = 0;
    }
};

TEST_F (FactoryPresetApply, IndicesOutsideTheBankChangeNothing)
{
    MorvanelProcessor p;
    // Leaves one undoable step behind. The text includes the cutoff, so it differs on each pass
    // (1233, then 1312); setting a property to the value it already has would record no step.
    const auto touch = [&p] (float cutoff)
    {
        setParameter (p, "filt_cutoff", cutoff);
        p.undoManager.beginNewTransaction();
        p.apvts.state.setProperty ("seqPattern", "an undoable step " + juce::String (cutoff), &p.undoManager);
    };

    // The two nearest invalid indices: one below the first entry and one past the last, as the
    // bank holds 78 entries (0 to 77).
    for (const int index : { -1, 78 })
    {
        touch (1234.0f + (float) index);
        ASSERT_TRUE (p.undoManager.canUndo());
        p.loadFactorySound (index);
        // The sound-only loader keeps the history; the full loader below clears it even for an
        // index it then ignores. The order matters, since the second call would leave the first
        // nothing to show.
        EXPECT_TRUE (p.undoManager.canUndo());
        p.loadFactoryPreset (index);
        EXPECT_FALSE (p.undoManager.canUndo()) << index;   // the history goes first, whatever the index
        EXPECT_NEAR (plainValue (p, "filt_cutoff"), 1234.0f + (float) index, 0.5f);
        EXPECT_EQ (p.skyFeedMask.load(), 31);
    }
}

TEST_F (FactoryPresetApply, EverySettingOfEveryEntryNamesAParameterAndAValueInItsRange)
{
    // The loaders skip an ID the tree does not hold, so a misspelt ID in their tables would
    // silently leave that parameter alone; a value outside the range would be clamped unseen.
    MorvanelProcessor p;
    // A set, because the same IDs come round for each entry and for both passes of the sound
    // settings; only distinct names count towards the total.
    std::set<juce::String> named;
    for (const auto& e : getFactoryPresets())
    {
        SCOPED_TRACE (e.name);
        // Receives each ID and value the tables hand out. A failed ASSERT_NE returns from this
        // lambda alone, so an unknown ID skips its own range checks while the walk goes on.
        const auto check = [&] (const juce::String& id, float value)
        {
            named.insert (id);
            const auto* parameter = p.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << "unknown parameter ID " << id;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (value)) << id;
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;
        };
        for (const bool interleaved : { false, true })
            FactoryPresetSettings::sound (e, interleaved, check);
        FactoryPresetSettings::effectsDrumsAndSequencer (e, check);
        FactoryPresetSettings::closing (e, check);
    }

    // The whole preset sets 88 parameters: 82 from the entry, 6 fixed.
    EXPECT_EQ (named.size(), 88u);
}

TEST_F (FactoryPresetApply, EveryEntrySetsItsSoundAndTheFixedValuesAndMovesTheSky)
{
    MorvanelProcessor p;
    const auto& bank = getFactoryPresets();
    // Pins the bank's size, on which the first invalid index used in the test of outside indices
    // also depends.
    ASSERT_EQ (bank.size(), 78u);

    // One processor serves the whole bank, so the state is disturbed again on each pass; otherwise
    // a value left by the previous entry could pass for one this load had set.
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& e = bank[i];
        SCOPED_TRACE (e.name);

        // What loading must reset, and what it must leave alone.
        setParameter (p, "master_gain", snapped (p, "master_gain", 0.6f));
        // The first two must survive the load; osc1_semi, dly_sync and astro_live must return to
        // 0, so each starts at something else.
        setParameter (p, "mtx1_src", 2.0f);
        setParameter (p, "seq_scale", 3.0f);
        setParameter (p, "osc1_semi", 5.0f);
        setParameter (p, "dly_sync", 2.0f);
        setParameter (p, "astro_live", 1.0f);
        // The pulse and world levels the bank carries are not applied.
        const struct { const char* id; float value; } kept[] = {
            { "pulse_rate", 3.5f }, { "pulse_depth", 0.45f }, { "pulse_target", 2.0f },
            { "rain_level", 1.7f }, { "quake_level", 0.3f }, { "storm_level", 1.9f },
        };
        for (const auto& k : kept)
            setParameter (p, k.id, k.value);
        // Each starts away from its expected result: the lock mask must go from ten set bits to 0,
        // the feed mask from 7 to 31, and the 30 degree offset back to 0.
        p.setSkyLockMask (0x3ff);
        p.setSkyFeedMask (7);
        p.astroEngine.bodyOffsetDeg[2].store (30.0);
        // Read back rather than assumed to be 0.6, so the check after the load can ask for exact
        // equality.
        const float gain = plainValue (p, "master_gain");

        p.loadFactoryPreset ((int) i);

        EXPECT_EQ (plainValue (p, "master_gain"), gain);
        for (const auto& k : kept)
            EXPECT_NEAR (plainValue (p, k.id), snapped (p, k.id, k.value), 1.0e-6f) << k.id;
        EXPECT_EQ (plainValue (p, "mtx1_src"), 2.0f);
        EXPECT_EQ (plainValue (p, "seq_scale"), 3.0f);
        EXPECT_EQ (plainValue (p, "osc1_semi"), 0.0f);
        EXPECT_EQ (plainValue (p, "osc2_semi"), 0.0f);
        EXPECT_EQ (plainValue (p, "osc1_fine"), 0.0f);
        EXPECT_NEAR (plainValue (p, "rev_predelay"), 0.02f, 1.0e-6f);
        EXPECT_EQ (plainValue (p, "dly_sync"), 0.0f);
        EXPECT_EQ (plainValue (p, "astro_live"), 0.0f);
        EXPECT_FALSE (p.astroEngine.liveFollow.load());
        EXPECT_EQ (p.skyLockMask.load(), 0);
        EXPECT_EQ (p.skyFeedMask.load(), 31);
        // The feed mask is held twice, as an atomic and as a property of the state tree, and the
        // two must agree after a load.
        EXPECT_EQ ((int) p.apvts.state["skyFeedMask"], 31);
        for (auto& offset : p.astroEngine.bodyOffsetDeg)
            EXPECT_EQ (offset.load(), 0.0);

        // A sample of the entry's own fields, chosen where two are easily swapped.
        struct Field { const char* id; float value; };
        // One entry field can feed two parameters: pulseWidth goes to both osc1_pw and osc2_pw.
        // The integer fields are cast because braces do not allow narrowing to float.
        const Field fields[] = {
            { "osc1_wave", (float) e.osc1Wave }, { "osc2_wave", (float) e.osc2Wave },
            { "osc2_fine", e.osc2Fine }, { "osc1_pw", e.pulseWidth }, { "osc2_pw", e.pulseWidth },
            { "osc1_level", e.osc1Level }, { "osc2_level", e.osc2Level },
            { "filt_cutoff", e.cutoff }, { "filt_reso", e.resonance }, { "filt_type", (float) e.filterType },
            { "aenv_release", e.ampRelease }, { "fenv_release", e.filterRelease },
            { "dly_time_l", e.delayTimeL }, { "dly_time_r", e.delayTimeR }, { "rev_mix", e.reverbMix },
            { "engine_mode", (float) e.engineMode }, { "drum_level", e.drumLevel }, { "drum_tune", e.drumTune },
            { "drum_decay", e.drumDecay }, { "drum_tone", e.drumTone }, { "drum_kick_pitch", e.kickPitch },
            { "seq_bpm", e.seqBpm }, { "seq_root", e.seqRoot }, { "astro_influence", e.skyInfluence },
            { "synth_trim", e.synthTrim }, { "orbit_tonic", (float) e.orbitTonic },
            { "orbit_lvl0", e.orbitLevel[0] }, { "orbit_lvl8", e.orbitLevel[8] },
        };
        for (const auto& f : fields)
        {
            const float expected = snapped (p, f.id, f.value);
            // The tolerance grows with values above 1: an expected 5000 allows 0.005, while
            // anything up to 1 allows 0.000001.
            EXPECT_NEAR (plainValue (p, f.id), expected, 1.0e-6f * std::max (1.0f, std::abs (expected))) << f.id;
        }

        // Coordinates are engine values, not parameters, so no range rounds them and they must
        // match exactly.
        EXPECT_EQ (p.astroEngine.latitude.load(), e.latitude);
        EXPECT_EQ (p.astroEngine.longitude.load(), e.longitude);
        const auto sky = p.astroEngine.getDisplayState();
        EXPECT_EQ (sky.locationName, juce::String (e.place));
        // Zero marks an entry that follows the present, so it cannot stand for the 1970 epoch
        // itself. Other values, negative ones included, are fixed moments.
        if (e.skyTimeUtcMs != 0)
        {
            // The sky shows moments from year 1 on.
            EXPECT_EQ (sky.skyTimeUtcMs, std::max<std::int64_t> (e.skyTimeUtcMs, AstroState::earliestUtcMs));
            EXPECT_FALSE (p.astroEngine.atPresent.load());
        }
        else
        {
            EXPECT_TRUE (p.astroEngine.atPresent.load());
        }
    }
}

TEST_F (FactoryPresetApply, LiveAndDatedEntriesMoveTheSkyAsTheySay)
{
    MorvanelProcessor p;
    const int corona = indexOf ("Solar Corona");
    const int carrington = indexOf ("Carrington Event");
    ASSERT_EQ (corona, 0);
    ASSERT_EQ (carrington, 12);

    p.loadFactoryPreset (carrington);
    // Negative because it lies before 1970: 3481790400000 / 86400000 is 40298.5 days, hence noon
    // UTC.
    EXPECT_EQ (p.astroEngine.getDisplayState().skyTimeUtcMs, -3481790400000);
    EXPECT_FALSE (p.astroEngine.resampleRequested.load());

    // Loaded after the dated entry on purpose: the sky has left the present by now, so the load
    // itself must bring it back.
    p.loadFactoryPreset (corona);
    EXPECT_EQ (p.astroEngine.latitude.load(), 51.4779);
    EXPECT_EQ (p.astroEngine.longitude.load(), 0.0);
    EXPECT_EQ (p.astroEngine.getDisplayState().locationName, "Greenwich, GB");
    EXPECT_TRUE (p.astroEngine.atPresent.load());
}

TEST_F (FactoryPresetApply, Entry25WritesItsPatternIntoSlotA)
{
    MorvanelProcessor p;
    // The numbers below are worked out from this entry's pattern text, so a reordered bank should
    // stop the test here.
    ASSERT_STREQ (getFactoryPresets()[25].name, "Geogaddi Broadcast");
    p.loadFactoryPreset (25);

    EXPECT_EQ (p.seqSlot.load(), 0);
    // Levels are indexed by slot, lane and step, and a digit d becomes d / 9. So 9 gives 1.0, and
    // 8 gives 0.8889, kept as 0.89, which is 0.0011 off and within the tolerance.
    EXPECT_NEAR (p.seqLevel[0][0][0].load(), 1.0f, 0.005f);
    EXPECT_NEAR (p.seqLevel[0][0][9].load(), 8.0f / 9.0f, 0.005f);   // the text keeps two decimals
    EXPECT_NEAR (p.seqLevel[0][7][0].load(), 7.0f / 9.0f, 0.005f);
    EXPECT_NEAR (p.seqLevel[0][7][6].load(), 6.0f / 9.0f, 0.005f);
    EXPECT_NEAR (p.seqLevel[0][7][12].load(), 7.0f / 9.0f, 0.005f);
    // Notes have a slot and a step but no lane: one value serves the whole step.
    EXPECT_EQ (p.seqNote[0][6].load(), 3.0f);
    EXPECT_EQ (p.seqNote[0][12].load(), 7.0f);
    EXPECT_EQ (p.seqNote[0][0].load(), 0.0f);

    // Every hit of the text, and nothing beyond it or in the other slots.
    int hits = 0;
    for (int slot = 0; slot < 4; ++slot)
        for (int lane = 0; lane < 8; ++lane)
            for (int step = 0; step < 32; ++step)
                if (p.seqLevel[slot][lane][step].load() > 0.0f)
                {
                    EXPECT_EQ (slot, 0);
                    EXPECT_LT (step, 16);
                    ++hits;
                }
    // Counts the hits again straight from the text: rows are split at "/", and only digits 1 to 9
    // within the first 8 rows and 16 columns count. Matching totals show that no hit was lost or
    // added.
    int digits = 0;
    const juce::StringArray rows = juce::StringArray::fromTokens (getFactoryPresets()[25].pattern, "/", "");
    for (int row = 0; row < juce::jmin (8, rows.size()); ++row)
        for (auto c : rows[row].substring (0, 16))
            digits += (c >= '1' && c <= '9') ? 1 : 0;
    EXPECT_EQ (hits, digits);

    // Loading an entry without a pattern empties the store (through the sequencer's clear).
    ASSERT_TRUE (p.apvts.state["seqPattern"].toString().startsWith ("v3#"));
    p.loadFactoryPreset (0);
    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 32; ++step)
            EXPECT_EQ (p.seqLevel[0][lane][step].load(), 0.0f);
}

TEST_F (FactoryPresetApply, ALoadLeavesNoUndoStepAndLaterEditsUndoOneByOne)
{
    // The tree takes parameter values into its undo history only when it flushes them (its own
    // timer, or copyState): a load whose writes were flushed after it would leave a half-undo.
    MorvanelProcessor p;
    const auto& e = getFactoryPresets()[25];   // a sound and a pattern
    // Gives the load something to clear: a parameter write that may still be waiting to be
    // flushed, and a recorded property edit.
    setParameter (p, "filt_cutoff", 300.0f);
    p.undoManager.beginNewTransaction();
    p.apvts.state.setProperty ("seqPattern", "an earlier edit", &p.undoManager);

    p.loadFactoryPreset (25);
    // Forces the flush now. Any parameter write the load had left pending would enter the history
    // here and make canUndo true.
    p.apvts.copyState();
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_NEAR (plainValue (p, "filt_cutoff"), snapped (p, "filt_cutoff", e.cutoff), 1.0e-3f);

    // The player's own change after it is one step, and undoing it returns to the preset.
    p.undoManager.beginNewTransaction();
    setParameter (p, "filt_cutoff", 5000.0f);
    // Without this flush the cutoff change would not yet be in the history, and undo would have
    // nothing to take back.
    p.apvts.copyState();
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_NEAR (plainValue (p, "filt_cutoff"), snapped (p, "filt_cutoff", e.cutoff), 1.0e-3f);
    // A single undo uses up the history, so the edit made before the load can no longer be
    // reached.
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST_F (FactoryPresetApply, SoundOnlyLeavesDrumsSequencerAndSkyAlone)
{
    MorvanelProcessor p;
    // A drum kit is chosen because its engineMode is 1: the engine_mode of 0 expected below then
    // shows that the entry's mode was not carried over.
    const int kit = firstDrumKit();
    ASSERT_GE (kit, 0);
    const auto& e = getFactoryPresets()[(size_t) kit];

    setParameter (p, "drum_level", 0.33f);
    setParameter (p, "dly_mix", 0.61f);
    p.seqLevel[1][2][3].store (0.5f);
    p.setSkyFeedMask (3);
    p.astroEngine.setLocation (12.0, 34.0, "Elsewhere", false);
    setParameter (p, "osc2_semi", 4.0f);
    p.undoManager.beginNewTransaction();
    p.apvts.state.setProperty ("someUndoableEdit", 1, &p.undoManager);

    p.loadFactorySound (kit);

    EXPECT_EQ (plainValue (p, "engine_mode"), 0.0f);
    EXPECT_NEAR (plainValue (p, "drum_level"), 0.33f, 1.0e-4f);
    EXPECT_NEAR (plainValue (p, "dly_mix"), 0.61f, 1.0e-4f);
    EXPECT_EQ (p.seqLevel[1][2][3].load(), 0.5f);
    EXPECT_EQ (p.skyFeedMask.load(), 3);
    EXPECT_EQ (p.astroEngine.latitude.load(), 12.0);
    // Unlike a full load, loading only the sound keeps earlier undo steps.
    EXPECT_TRUE (p.undoManager.canUndo());

    // The sound part also writes fixed values: the 4 semitones set above return to 0, while the
    // settings after it come from the entry.
    EXPECT_EQ (plainValue (p, "osc2_semi"), 0.0f);
    EXPECT_NEAR (plainValue (p, "filt_cutoff"), snapped (p, "filt_cutoff", e.cutoff), 1.0e-3f);
    EXPECT_NEAR (plainValue (p, "osc2_pw"), snapped (p, "osc2_pw", e.pulseWidth), 1.0e-4f);
    EXPECT_NEAR (plainValue (p, "orbit_law"), snapped (p, "orbit_law", e.orbitLaw), 1.0e-4f);
}

TEST_F (FactoryPresetApply, EveryEntrySoundsAndStaysUnderTheCeiling)
{
    // The host is kept for the whole bank, so each later entry is loaded into a processor that has
    // already been rendering.
    ProcessorHost host (48000.0, 512);
    auto& p = host.as<MorvanelProcessor>();
    const auto& bank = getFactoryPresets();
    const int second = (int) host.sampleRate();

    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (bank[i].name);
        p.loadFactoryPreset ((int) i);

        juce::MidiBuffer midi;
        static constexpr int kitNotes[] = { 36, 38, 42 };
        static constexpr int chord[] = { 48, 55 };
        if (bank[i].engineMode == 1)
            for (const int note : kitNotes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        else
            for (const int note : chord)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        // Notes are released at sample 48000 of the 96000 rendered, so the second half holds what
        // sounds on after the release.
        midi.addEvent (juce::MidiMessage::allNotesOff (1), second);
        const auto out = host.render (2 * second, midi);

        EXPECT_TRUE (AudioMeasure::allFinite (out));
        // Loudness is measured with a length of one second, the time the notes are held; 0.001 is
        // about -60 dB relative to full scale. The peak check below takes the whole render,
        // release included.
        EXPECT_GT (AudioMeasure::rms (out, 0, 0, second), 1.0e-3);
        EXPECT_LE (AudioMeasure::peakAll (out), 1.0f);
    }
}
