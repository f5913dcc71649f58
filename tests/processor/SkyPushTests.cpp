// The sky pushes on the ten sound destinations: each formula at influence 1 and 2, held back by
// its lock bit and by influence 0; switched-off feed groups; the cavity character and the pulse
// depth, which follow the sky whatever the influence.

#include "tests/processor/ModulationRig.h"

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using F = AstroMapping::Feed;

// The fields one destination moves, read from the processor after a block.
struct Reading
{
    const char* field;
    float value;
};

// The values the processor produced for the destination's fields, and what its formula says
// for sky values v, influence k and the patch's own values.
struct Destination
{
    const char* name;
    int lockBit;
    std::function<std::vector<Reading> (const MorvanelProcessor&, const MorvanelProcessor::DisplaySnapshot&)> read;
    std::function<std::vector<float> (const ModulationTest::Sky& v, float k)> expected;
};

// The default patch's values of the pushed fields (the parameter defaults).
constexpr float cutoff = 1100.0f, resonance = 0.9f, envAmount = 0.35f, driftPitch = 6.0f, driftCutoff = 0.3f;
constexpr float osc2Fine = 6.0f, osc2Level = 0.5f, pw = 0.5f;
constexpr float delayMix = 0.22f, delayFeedback = 0.35f, delayTimeL = 0.35f, delayTimeR = 0.5f;
constexpr float reverbSize = 0.5f, reverbMix = 0.2f;
constexpr float kickPunch = 0.6f, wobble = 0.25f, drumDrive = 0.35f, crush = 0.0f, snareSnap = 0.65f;
constexpr float kickPitch = 44.0f, hatTone = 6500.0f;

std::vector<Destination> destinations()
{
    using Snap = MorvanelProcessor::DisplaySnapshot;
    using P = const MorvanelProcessor&;
    using V = const ModulationTest::Sky&;
    return {
        { "cut", 0, [] (P, const Snap& s) { return std::vector<Reading> { { "cutoff", s.synth.cutoff } }; },
          [] (V v, float k) { return std::vector<float> { cutoff * std::exp2 (k * (2.8f * (v[F::sunAlt] - 0.35f) + 1.8f * v[F::solarWind] - 0.7f * v[F::cloud])) }; } },
        { "res", 1, [] (P, const Snap& s) { return std::vector<Reading> { { "resonance", s.synth.resonance } }; },
          [] (V v, float k) { return std::vector<float> { resonance + k * (2.0f * v[F::f107] + 2.5f * v[F::tension]) }; } },
        { "env", 2, [] (P, const Snap& s) { return std::vector<Reading> { { "envAmount", s.synth.envAmount } }; },
          [] (V v, float k) { return std::vector<float> { envAmount + 0.4f * k * v[F::bzSouth] }; } },
        { "drf", 3,
          [] (P, const Snap& s) { return std::vector<Reading> { { "driftPitch", s.synth.driftPitch }, { "driftCutoff", s.synth.driftCutoff } }; },
          [] (V v, float k)
          {
              const float m = (1.0f + k * (1.2f * v[F::tension] + 2.5f * v[F::kp] - 0.5f)) * (1.0f + 0.6f * k * (0.5f - v[F::magField]));
              return std::vector<float> { driftPitch * m, driftCutoff * m + 0.5f * k * v[F::seismic] };
          } },
        { "det", 4, [] (P, const Snap& s) { return std::vector<Reading> { { "osc2 fine", s.synth.osc2.fine } }; },
          [] (V v, float k) { return std::vector<float> { osc2Fine + 32.0f * k * v[F::tension] }; } },
        { "bln", 5, [] (P, const Snap& s) { return std::vector<Reading> { { "osc2 level", s.synth.osc2.level } }; },
          [] (V v, float k) { return std::vector<float> { osc2Level + 0.3f * k * v[F::harmony] }; } },
        { "pw", 6, [] (P, const Snap& s) { return std::vector<Reading> { { "osc1 pw", s.synth.osc1.pw }, { "osc2 pw", s.synth.osc2.pw } }; },
          [] (V v, float k)
          {
              const float shifted = pw + 0.36f * k * (v[F::moonPhase] - 0.5f);
              return std::vector<float> { shifted, shifted };
          } },
        { "dly", 7,
          [] (P, const Snap& s)
          {
              return std::vector<Reading> { { "delayMix", s.fx.delayMix }, { "delayFeedback", s.fx.delayFeedback },
                                            { "delayTimeL", s.fx.delayTimeL }, { "delayTimeR", s.fx.delayTimeR } };
          },
          [] (V v, float k)
          {
              const float t = 1.0f + 0.3f * k * (v[F::tide] - 0.5f);
              const float spread = 0.15f * (2.0f * v[F::moonPhase] - 1.0f) + 0.2f * (v[F::magDecl] - 0.5f);
              return std::vector<float> { delayMix + 0.15f * k * v[F::density], delayFeedback + 0.35f * k * v[F::xray],
                                          delayTimeL * t * (1.0f + k * spread), delayTimeR * t * (1.0f - k * spread) };
          } },
        { "rev", 8,
          [] (P, const Snap& s) { return std::vector<Reading> { { "reverbSize", s.fx.reverbSize }, { "reverbMix", s.fx.reverbMix } }; },
          [] (V v, float k)
          {
              return std::vector<float> { reverbSize + 0.35f * k * v[F::harmony], reverbMix + k * (0.2f * v[F::moonAlt] + 0.25f * v[F::cloud]) };
          } },
        { "drm", 9,
          [] (P p, const Snap&)
          {
              const auto& kit = p.liveKit;
              return std::vector<Reading> { { "kickPunch", kit.kickPunch }, { "wobble", kit.wobble }, { "drive", kit.drive },
                                            { "crush", kit.crush }, { "snareSnap", kit.snareSnap },
                                            { "kickPitch", kit.kickPitch }, { "hatTone", kit.hatTone } };
          },
          [] (V v, float k)
          {
              const float k2 = std::min (k, 1.0f);   // the drum push stops at influence 1
              return std::vector<float> { kickPunch + 0.3f * k2 * v[F::tension],
                                          wobble + 0.35f * k2 * (1.0f - 2.0f * std::abs (v[F::moonPhase] - 0.5f)),
                                          drumDrive + 0.3f * k2 * v[F::solarWind], crush + 0.35f * k2 * v[F::kp],
                                          snareSnap + 0.25f * k2 * v[F::tension],
                                          kickPitch * std::exp2 (-5.0f * k2 * v[F::seismic] / 12.0f),
                                          hatTone * std::exp2 (0.8f * k2 * (v[F::sunAlt] - 0.5f)) };
          } },
    };
}

void expectNear (const std::vector<Reading>& got, const std::vector<float>& want, const std::string& where)
{
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR (got[i].value, want[i], 1.0e-4f * std::max (1.0f, std::abs (want[i]))) << where << " " << got[i].field;
}
} // namespace

class SkyPush : public ModulationTest {};

TEST_F (SkyPush, EachDestinationFollowsItsFormulaAndItsLock)
{
    const auto sky = testSky();
    for (const auto& d : destinations())
    {
        for (const float k : { 1.0f, 2.0f })
        {
            set ("astro_influence", k);
            p->setSkyLockMask (0);
            playSky (sky);
            expectNear (d.read (*p, snapshot()), d.expected (sky, k), std::string (d.name) + " at influence " + std::to_string (k));

            // Its own lock holds it at the patch's value; locking every other one changes nothing.
            p->setSkyLockMask (1 << d.lockBit);
            playSky (sky);
            expectNear (d.read (*p, snapshot()), d.expected (sky, 0.0f), std::string (d.name) + " locked");

            p->setSkyLockMask (AstroMapping::allDestinationsMask & ~(1 << d.lockBit));
            playSky (sky);
            expectNear (d.read (*p, snapshot()), d.expected (sky, k), std::string (d.name) + " with the others locked");
        }

        set ("astro_influence", 0.0f);
        p->setSkyLockMask (0);
        playSky (sky);
        expectNear (d.read (*p, snapshot()), d.expected (sky, 0.0f), std::string (d.name) + " at influence 0");
    }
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
    EXPECT_NEAR (snapshot().synth.cutoff, cutoff, 0.01f);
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
        std::vector<float> all { shown.synth.pulseDepth, shown.synth.helioDrive, shown.synth.unisonDetune,
                                 shown.synth.unisonSpread };
        for (const auto& d : destinations())
            for (const auto& r : d.read (*p, shown))
                all.push_back (r.value);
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
    const auto sky = testSky();
    const float pulseDepth = raw ("pulse_depth");
    const float expectedPulse = pulseDepth * (0.35f + 0.65f * std::min (1.0f, 1.2f * sky[F::seismic] + 1.4f * std::abs (sky[F::tide] - 0.5f)));

    struct Case { float influence; int lockMask; int feedMask; float darkness, deadness, spread; };
    const float a = sky[F::sunAlt] - 0.5f;
    const float b = std::max (0.6f * sky[F::kp], sky[F::xray]) - 0.2f;
    const Case cases[] = {
        { 0.0f, 0, 31, 0.5f, 0.2f, 0.0f },                                  // k1 = 0
        { 2.0f, AstroMapping::allDestinationsMask, 31, 0.5f, 0.2f, 0.0f },   // the reverb's lock
        { 1.0f, 0, 31, 0.5f + a, 0.2f + b, 1.0f - 2.0f * std::abs (a) },
        { 2.0f, 0, 31, 0.5f + a, 0.2f + b, 1.0f - 2.0f * std::abs (a) },      // k1 stops at 1
        { 0.5f, 0, 31, 0.5f + 0.5f * a, 0.2f + 0.5f * b, 0.5f * (1.0f - 2.0f * std::abs (a)) },
        { 1.0f, 0, 31 & ~2, 0.5f, 0.2f + b, 1.0f },                          // SKY off: a = 0
        { 1.0f, 0, 31 & ~1, 0.5f + a, 0.2f, 1.0f - 2.0f * std::abs (a) },    // SUN off: b = 0
    };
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
            EXPECT_NEAR (shown.synth.pulseDepth, expectedPulse, 1.0e-6f) << where;
        }
    }
}
