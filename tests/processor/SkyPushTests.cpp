// The sky pushes on the ten sound destinations: worked amounts at influence 1 and 2, the cut-off
// push heard in the voice's filter and in the output, each held back by its lock bit and by
// influence 0; switched-off feed groups; the cavity character and the pulse depth, which follow
// the sky whatever the influence.

#include "tests/common/AudioMeasure.h"
#include "tests/processor/ModulationRig.h"

#include <map>
#include <string>
#include <vector>

namespace
{
using F = AstroMapping::Feed;
using Values = std::map<std::string, float>;

// Every value that the ten destinations push, by name, as the block left it.
Values pushedValues (const MorvanelProcessor& p, const MorvanelProcessor::DisplaySnapshot& s)
{
    const auto& kit = p.liveKit.getParams();
    return {
        { "cutoff", s.synth.cutoff }, { "resonance", s.synth.resonance }, { "envAmount", s.synth.envAmount },
        { "driftPitch", s.synth.driftPitch }, { "driftCutoff", s.synth.driftCutoff },
        { "osc2 fine", s.synth.osc2.fine }, { "osc2 level", s.synth.osc2.level },
        { "osc1 pw", s.synth.osc1.pw }, { "osc2 pw", s.synth.osc2.pw },
        { "delayMix", s.fx.delayMix }, { "delayFeedback", s.fx.delayFeedback },
        { "delayTimeL", s.fx.delayTimeL }, { "delayTimeR", s.fx.delayTimeR },
        { "reverbSize", s.fx.reverbSize }, { "reverbMix", s.fx.reverbMix },
        { "kickPunch", kit.kickPunch }, { "wobble", kit.wobble }, { "drive", kit.drive }, { "crush", kit.crush },
        { "snareSnap", kit.snareSnap }, { "kickPitch", kit.kickPitch }, { "hatTone", kit.hatTone },
    };
}

// The default patch's own values of those fields (the parameter defaults).
const Values patch {
    { "cutoff", 1100.0f }, { "resonance", 0.9f }, { "envAmount", 0.35f }, { "driftPitch", 6.0f },
    { "driftCutoff", 0.3f }, { "osc2 fine", 6.0f }, { "osc2 level", 0.5f }, { "osc1 pw", 0.5f },
    { "osc2 pw", 0.5f }, { "delayMix", 0.22f }, { "delayFeedback", 0.35f }, { "delayTimeL", 0.35f },
    { "delayTimeR", 0.5f }, { "reverbSize", 0.5f }, { "reverbMix", 0.2f }, { "kickPunch", 0.6f },
    { "wobble", 0.25f }, { "drive", 0.35f }, { "crush", 0.0f }, { "snareSnap", 0.65f },
    { "kickPitch", 44.0f }, { "hatTone", 6500.0f },
};

// A sky under which no push moves the synth or the effects: every term of every push is 0 (sun
// altitude 0.35, Kp 0.2 with no tension, the field and declination at their middles, the moon
// half lit, the tide at 0.5). Only the drum wobble rises with the half-lit moon.
ModulationTest::Sky quietSky()
{
    ModulationTest::Sky v {};
    v[F::sunAlt] = 0.35f;
    v[F::kp] = 0.2f;
    v[F::magField] = 0.5f;
    v[F::magDecl] = 0.5f;
    v[F::moonPhase] = 0.5f;
    v[F::tide] = 0.5f;
    return v;
}

void expectValues (const Values& got, const Values& want, const std::string& where)
{
    for (const auto& [name, value] : want)
    {
        const auto found = got.find (name);
        ASSERT_NE (found, got.end()) << name;
        EXPECT_NEAR (found->second, value, 1.0e-4f * std::max (1.0f, std::abs (value))) << where << ": " << name;
    }
}

Values only (const Values& all, const Values& names)
{
    Values picked;
    for (const auto& entry : names)
        picked[entry.first] = all.at (entry.first);
    return picked;
}

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}
} // namespace

class SkyPush : public ModulationTest
{
protected:
    Values played (const Sky& sky)
    {
        playSky (sky);
        return pushedValues (*p, snapshot());
    }
};

TEST_F (SkyPush, EachDestinationPushesItsWorkedAmountAndItsLockHoldsIt)
{
    // Each row moves a quiet sky's inputs of one destination and gives that destination's values
    // at influence 1 and 2, worked by hand from its push.
    struct Row
    {
        const char* name;
        int lockBit;
        void (*change) (Sky&);
        Values atOne, atTwo;
    };
    const Row rows[] {
        // 1.8 x solar wind 5/9 = one octave per unit of influence: 1100 x 2, 1100 x 4.
        { "cut", 0, [] (Sky& v) { v[F::solarWind] = 5.0f / 9.0f; },
          { { "cutoff", 2200.0f } }, { { "cutoff", 4400.0f } } },
        // 0.9 + k (2 x 0.25 + 2.5 x 0.2).
        { "res", 1, [] (Sky& v) { v[F::f107] = 0.25f; v[F::tension] = 0.2f; },
          { { "resonance", 1.9f } }, { { "resonance", 2.9f } } },
        // 0.35 + 0.4 k x 0.5.
        { "env", 2, [] (Sky& v) { v[F::bzSouth] = 0.5f; },
          { { "envAmount", 0.55f } }, { { "envAmount", 0.75f } } },
        // Kp 0.6: m = 1 + k (2.5 x 0.6 - 0.5) = 1 + k; drift cut-off also + 0.5 k x seismic 0.4.
        { "drf", 3, [] (Sky& v) { v[F::kp] = 0.6f; v[F::seismic] = 0.4f; },
          { { "driftPitch", 12.0f }, { "driftCutoff", 0.8f } }, { { "driftPitch", 18.0f }, { "driftCutoff", 1.3f } } },
        // 6 + 32 k x 0.25.
        { "det", 4, [] (Sky& v) { v[F::tension] = 0.25f; },
          { { "osc2 fine", 14.0f } }, { { "osc2 fine", 22.0f } } },
        // 0.5 + 0.3 k x 0.5.
        { "bln", 5, [] (Sky& v) { v[F::harmony] = 0.5f; },
          { { "osc2 level", 0.65f } }, { { "osc2 level", 0.8f } } },
        // A full moon: 0.5 + 0.36 k x 0.5 on both oscillators.
        { "pw", 6, [] (Sky& v) { v[F::moonPhase] = 1.0f; },
          { { "osc1 pw", 0.68f }, { "osc2 pw", 0.68f } }, { { "osc1 pw", 0.86f }, { "osc2 pw", 0.86f } } },
        // Mix 0.22 + 0.15 k x 0.4, feedback 0.35 + 0.35 k x 0.2; the high tide stretches both
        // times by 1 + 0.15 k and the declination spreads them by 1 +- 0.1 k.
        { "dly", 7, [] (Sky& v) { v[F::density] = 0.4f; v[F::xray] = 0.2f; v[F::tide] = 1.0f; v[F::magDecl] = 1.0f; },
          { { "delayMix", 0.28f }, { "delayFeedback", 0.42f }, { "delayTimeL", 0.35f * 1.15f * 1.1f }, { "delayTimeR", 0.5f * 1.15f * 0.9f } },
          { { "delayMix", 0.34f }, { "delayFeedback", 0.49f }, { "delayTimeL", 0.35f * 1.3f * 1.2f }, { "delayTimeR", 0.5f * 1.3f * 0.8f } } },
        // Size 0.5 + 0.35 k x 0.4; mix 0.2 + k (0.2 x 0.5 + 0.25 x 0.4).
        { "rev", 8, [] (Sky& v) { v[F::harmony] = 0.4f; v[F::moonAlt] = 0.5f; v[F::cloud] = 0.4f; },
          { { "reverbSize", 0.64f }, { "reverbMix", 0.4f } }, { { "reverbSize", 0.78f }, { "reverbMix", 0.6f } } },
        // The drum push stops at influence 1: the same values at 2. The kick drops 3 semitones
        // (5 x seismic 0.6), the hats rise 0.4 octave (0.8 x (1 - 0.5)).
        { "drm", 9, [] (Sky& v) { v[F::tension] = 0.5f; v[F::solarWind] = 0.5f; v[F::kp] = 0.4f; v[F::seismic] = 0.6f; v[F::sunAlt] = 1.0f; },
          { { "kickPunch", 0.75f }, { "wobble", 0.6f }, { "drive", 0.5f }, { "crush", 0.14f }, { "snareSnap", 0.775f },
            { "kickPitch", 36.99944f }, { "hatTone", 8576.801f } },
          { { "kickPunch", 0.75f }, { "wobble", 0.6f }, { "drive", 0.5f }, { "crush", 0.14f }, { "snareSnap", 0.775f },
            { "kickPitch", 36.99944f }, { "hatTone", 8576.801f } } },
    };

    for (const auto& row : rows)
    {
        auto sky = quietSky();
        row.change (sky);
        for (const float k : { 1.0f, 2.0f })
        {
            const auto& worked = k == 1.0f ? row.atOne : row.atTwo;
            const auto where = std::string (row.name) + " at influence " + std::to_string (k);
            set ("astro_influence", k);

            p->setSkyLockMask (0);
            expectValues (played (sky), worked, where);

            // Locking every other destination changes nothing; its own lock keeps the patch's.
            p->setSkyLockMask (AstroMapping::allDestinationsMask & ~(1 << row.lockBit));
            expectValues (played (sky), worked, where + " with the others locked");
            p->setSkyLockMask (1 << row.lockBit);
            expectValues (played (sky), only (patch, worked), where + " locked");
        }
        p->setSkyLockMask (0);
    }
}

TEST_F (SkyPush, InfluenceZeroAndTheFullLockLeaveThePatchAlone)
{
    const auto sky = testSky();

    set ("astro_influence", 0.0f);
    expectValues (played (sky), patch, "influence 0");

    set ("astro_influence", 2.0f);
    p->setSkyLockMask (AstroMapping::allDestinationsMask);
    expectValues (played (sky), patch, "every destination locked");

    // The same sky moves every field once nothing holds it.
    p->setSkyLockMask (0);
    const auto pushed = played (sky);
    for (const auto& [name, value] : patch)
        EXPECT_NE (pushed.at (name), value) << name;
}

TEST_F (SkyPush, TheCutoffPushReachesTheSoundingVoice)
{
    // A filter at 1000 Hz with nothing else moving it; solar wind 5/9 raises it an octave for
    // each unit of influence.
    plainFilter (1000.0f);
    auto sky = quietSky();
    sky[F::solarWind] = 5.0f / 9.0f;

    struct Case { float influence; int locks; float hz; };
    const Case cases[] { { 0.0f, 0, 1000.0f }, { 1.0f, 0, 2000.0f }, { 2.0f, 0, 4000.0f }, { 2.0f, 1, 1000.0f } };
    for (const auto& c : cases)
    {
        set ("astro_influence", c.influence);
        p->setSkyLockMask (c.locks);
        playSky (sky);
        host->renderBlock (noteOn (57));
        host->renderBlock();
        EXPECT_NEAR (voiceCutoffHz(), c.hz, 0.01f * c.hz) << "influence " << c.influence << " locks " << c.locks;
        host->renderBlock ([] { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::allNotesOff (1), 0); return m; }());
        for (int i = 0; i < 200; ++i)
            host->renderBlock();
    }
}

TEST_F (SkyPush, TheCutoffPushIsHeardInTheOutput)
{
    // A plain saw at 110 Hz, dry, through the 1100 Hz filter: the sky's cut-off push (to 2200
    // and 4400 Hz) brings up its harmonics between 6 and 8 kHz, about threefold for each octave;
    // a locked push leaves the sound as it is without the sky.
    set ("osc1_wave", 0.0f);
    set ("osc2_level", 0.0f);
    set ("uni_voices", 1.0f);
    set ("drift_pitch", 0.0f);
    set ("drift_cutoff", 0.0f);
    set ("pulse_depth", 0.0f);
    set ("dly_on", 0.0f);
    set ("rev_on", 0.0f);
    auto sky = quietSky();
    sky[F::solarWind] = 5.0f / 9.0f;

    const auto upperHarmonics = [this, &sky] (float influence, int locks)
    {
        set ("astro_influence", influence);
        p->setSkyLockMask (locks);
        playSky (sky);
        const auto out = host->render (36000, noteOn (45));
        double sum = 0.0;
        for (int h = 55; h <= 72; ++h)
            sum += AudioMeasure::dftMagnitude (out.getReadPointer (0, 12000), 24000, 48000.0, 110.0 * h);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        host->render (96000, off);
        return sum;
    };

    const double without = upperHarmonics (0.0f, 0);
    const double once = upperHarmonics (1.0f, 0);
    const double twice = upperHarmonics (2.0f, 0);
    const double locked = upperHarmonics (2.0f, 1);

    ASSERT_GT (without, 0.0);
    EXPECT_GT (once, 2.0 * without);
    EXPECT_GT (twice, 2.0 * once);
    EXPECT_NEAR (locked / without, 1.0, 0.05);
}

TEST_F (SkyPush, PushesClampAtTheirRanges)
{
    // Influence 2 with the sun high and a strong wind: the cut-off would rise by 2^(2 x 3.62).
    auto sky = testSky();
    sky[F::sunAlt] = 1.0f;
    sky[F::solarWind] = 1.0f;
    sky[F::cloud] = 0.0f;
    set ("astro_influence", 2.0f);
    playSky (sky);
    EXPECT_FLOAT_EQ (snapshot().synth.cutoff, 20000.0f);

    // The sun at 0.35 with no wind and no cloud leaves it where it was.
    sky[F::sunAlt] = 0.35f;
    sky[F::solarWind] = 0.0f;
    playSky (sky);
    EXPECT_NEAR (snapshot().synth.cutoff, patch.at ("cutoff"), 0.01f);
}

TEST_F (SkyPush, SwitchedOffGroupsHoldTheirNeutralValues)
{
    set ("astro_influence", 2.0f);
    // The quake group pushes no destination of its own; two matrix rows let it be heard.
    route (0, 4 + F::rumble, 9, 0.5f);     // Rumble -> Uni Detune
    route (1, 4 + F::rumbleHi, 10, 0.5f);  // Rumble Hi -> Uni Spread

    // Every value the sky moves (the cavity and the orbit, which also look at the mask itself,
    // are covered elsewhere).
    const auto everything = [this]
    {
        const auto shown = snapshot();
        auto all = pushedValues (*p, shown);
        all["pulseDepth"] = shown.synth.pulseDepth;
        all["helioDrive"] = shown.synth.helioDrive;
        all["unisonDetune"] = shown.synth.unisonDetune;
        all["unisonSpread"] = shown.synth.unisonSpread;
        return all;
    };

    for (int group = 0; group < AstroMapping::numFeedGroups; ++group)
    {
        // Two skies that differ only in this group's values, and the sky with the group neutral.
        auto first = testSky(), second = testSky(), neutral = testSky();
        for (int i = 0; i < AstroMapping::numFeeds; ++i)
        {
            if (AstroMapping::groupOf (i) != group)
                continue;
            first[(size_t) i] = 0.9f;
            second[(size_t) i] = 0.05f;
            neutral[(size_t) i] = AstroMapping::neutralValue (i);
        }
        const auto name = AstroMapping::feedName (group);

        p->setSkyFeedMask (AstroMapping::allFeedGroupsMask);
        playSky (neutral);
        const auto withNeutral = everything();
        playSky (first);
        EXPECT_NE (everything(), withNeutral) << name << " pushes while on";

        p->setSkyFeedMask (AstroMapping::allFeedGroupsMask & ~(1 << group));
        playSky (first);
        EXPECT_EQ (everything(), withNeutral) << name;
        playSky (second);
        EXPECT_EQ (everything(), withNeutral) << name;
    }
}

TEST_F (SkyPush, CavityCharacterAndPulseDepthFollowTheSkyWhateverTheInfluence)
{
    // Sun altitude 0.7 and Kp 0.5 (0.6 x Kp = 0.3 above the X-ray's 0.25): the sky's darkness
    // term a = 0.7 - 0.5 = 0.2 and its deadness term b = 0.3 - 0.2 = 0.1; the cavity takes them
    // scaled by the influence up to 1 (k1), spread 1 - 2|a| = 0.6.
    auto sky = testSky();
    sky[F::sunAlt] = 0.7f;
    sky[F::kp] = 0.5f;
    sky[F::xray] = 0.25f;

    struct Case { float influence; int lockMask; int feedMask; float darkness, deadness, spread; };
    const Case cases[] = {
        { 0.0f, 0, 31, 0.5f, 0.2f, 0.0f },                                  // k1 = 0
        { 2.0f, AstroMapping::allDestinationsMask, 31, 0.5f, 0.2f, 0.0f },   // the reverb's lock
        { 1.0f, 0, 31, 0.7f, 0.3f, 0.6f },
        { 2.0f, 0, 31, 0.7f, 0.3f, 0.6f },                                  // k1 stops at 1
        { 0.5f, 0, 31, 0.6f, 0.25f, 0.3f },
        { 1.0f, 0, 31 & ~2, 0.5f, 0.3f, 1.0f },                             // SKY off: a = 0
        { 1.0f, 0, 31 & ~1, 0.7f, 0.2f, 0.6f },                             // SUN off: b = 0
    };

    // Pulse depth 0.25 x (0.35 + 0.65 x (1.2 x seismic 0.2 + 1.4 x |tide 0.65 - 0.5|)) = 0.160625
    // at any influence and lock; with seismic 1 the factor reaches its top, 1, and the depth 0.25.
    for (const auto& c : cases)
    {
        set ("astro_influence", c.influence);
        p->setSkyLockMask (c.lockMask);
        p->setSkyFeedMask (c.feedMask);
        playSky (sky);
        const auto shown = snapshot();
        const auto where = "influence " + std::to_string (c.influence) + " locks " + std::to_string (c.lockMask)
                           + " feeds " + std::to_string (c.feedMask);
        EXPECT_NEAR (shown.fx.cavityDarkness, c.darkness, 1.0e-5f) << where;
        EXPECT_NEAR (shown.fx.cavityDeadness, c.deadness, 1.0e-5f) << where;
        EXPECT_NEAR (shown.fx.cavitySpread, c.spread, 1.0e-5f) << where;
        if (c.feedMask == 31)
        {
            EXPECT_NEAR (shown.synth.pulseDepth, 0.160625f, 1.0e-6f) << where;
        }
    }

    sky[F::seismic] = 1.0f;
    p->setSkyFeedMask (31);
    playSky (sky);
    EXPECT_NEAR (snapshot().synth.pulseDepth, 0.25f, 1.0e-6f);
}
