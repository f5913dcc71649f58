#include "tests/common/AllocationCounter.h"

#include "sequencer/OrbitPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infValue = std::numeric_limits<double>::infinity();

enum { sun = 0, moon, mercury, venus, mars, jupiter, saturn };
enum { kick = 0, rim, snare, lowTom, closedHat, highTom, openHat, synth };

// Every body at longitude 0, in house 1, on the horizon (not below it); moon phase and both
// aspect indices 0. All seeds are 0, so jitter(0) = 0.92 exactly.
AstroState risingZeroSky()
{
    AstroState s;
    for (int b = 0; b < AstroState::numBodies; ++b)
        s.house[b] = 1;
    return s;
}

int countHits (const float (&lane)[OrbitPattern::numSteps])
{
    int n = 0;
    for (float v : lane)
        n += v > 0.0f ? 1 : 0;
    return n;
}
} // namespace

// The expected levels are digit / 9 x weight x jitter(step) for seed 0, worked out by hand from
// the hash; jitter(0) = 0.92, jitter(4) = 0.99947, jitter(8) = 1.00079, jitter(11) = 1.00253,
// jitter(12) = 0.93674.
TEST (OrbitPattern, RisingZeroSkyGivesTheWorkedPattern)
{
    const auto p = OrbitPattern::generate (risingZeroSky());

    float expected[8][16] {};
    expected[kick][0] = 0.92f;
    expected[kick][8] = 1.0f;                         // 1.00079 capped
    expected[snare][4] = 0.94950f;                    // 0.95 x jitter(4)
    expected[snare][12] = 0.88990f;                   // 0.95 x jitter(12)
    expected[closedHat][0] = 0.57040f;                // hat figure 0 at weight 0.62
    expected[closedHat][2] = 0.39894f;
    expected[closedHat][4] = 0.4f * 0.61967f;         // under the snare
    expected[closedHat][8] = 0.62049f;
    expected[closedHat][10] = 0.43380f;
    expected[closedHat][12] = 0.4f * 0.58078f;        // under the snare
    expected[closedHat][14] = 0.38716f;
    expected[openHat][6] = 0.5f;                      // Jupiter sector 0 -> step 6, its closed hat gone
    expected[highTom][13] = 0.55f;                    // Mars angular, sector 0
    expected[lowTom][14] = 0.65f;
    expected[lowTom][15] = 0.5f;
    expected[synth][0] = 0.828f;                      // bass figure 0 at weight 0.9
    expected[synth][8] = 7.0f / 9.0f * 0.9f * 1.00079f;
    expected[synth][11] = 0.90227f;

    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            EXPECT_NEAR (p.levels[lane][step], expected[lane][step], 2.0e-5f) << "lane " << lane << " step " << step;

    EXPECT_EQ (p.levels[kick][0], 0.92f);   // exact: seed 0 makes the first jitter exactly 0.92
    EXPECT_EQ (p.levels[rim][3] + p.levels[rim][7] + p.levels[rim][11] + p.levels[rim][13], 0.0f);

    const float notes[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 10, 0, 0, 0, 0 };
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (p.notes[step], notes[step]) << "step " << step;

    for (const auto& lane : p.spare)
        for (float v : lane)
            EXPECT_EQ (v, 0.0f);
}

// The default snapshot has not had its houses computed (house 0): every body plays at the
// middle strength 0.85, and Mars is not angular, so there is no tom fill.
TEST (OrbitPattern, DefaultSnapshotPlaysAtMiddleStrengthWithoutToms)
{
    const auto p = OrbitPattern::generate (AstroState {});

    EXPECT_FLOAT_EQ (p.levels[kick][0], 0.85f * 0.92f);
    EXPECT_NEAR (p.levels[kick][8], 0.85f * 1.00079f, 2.0e-5f);
    EXPECT_FLOAT_EQ (p.levels[openHat][6], 0.425f);
    EXPECT_EQ (countHits (p.levels[lowTom]) + countHits (p.levels[highTom]), 0);
    EXPECT_EQ (p.notes[8], 5.0f);
    EXPECT_EQ (p.notes[11], 10.0f);
}

TEST (OrbitPattern, BodiesBelowTheHorizonPlaySofter)
{
    auto sky = risingZeroSky();
    sky.altitudeDeg[sun] = -3.0;
    auto p = OrbitPattern::generate (sky);
    EXPECT_FLOAT_EQ (p.levels[kick][0], 0.55f * 0.92f);
    EXPECT_NEAR (p.levels[kick][8], 0.55f * 1.00079f, 2.0e-5f);   // no longer capped

    // Cadent houses are softest, succedent ones in between.
    sky = risingZeroSky();
    sky.house[sun] = 6;
    EXPECT_FLOAT_EQ (OrbitPattern::generate (sky).levels[kick][0], 0.72f * 0.92f);
    sky.house[sun] = 11;
    EXPECT_FLOAT_EQ (OrbitPattern::generate (sky).levels[kick][0], 0.85f * 0.92f);
}

TEST (OrbitPattern, MoonPhaseAddsGhostSnares)
{
    struct Case { double moonLongitude; float phase; int ghostStep; float ghost; bool lastStepLifted; };
    const Case cases[] = {
        { 45.7, 0.5f, 10, 0.32f, true },     // full moon, odd whole degree
        { 44.2, 0.5f, 7, 0.32f, true },      // even whole degree
        { -45.7, 0.5f, 10, 0.32f, true },    // truncates to -45, odd
        { 45.7, 0.3f, 10, 0.28f, false },    // fullness 0.6: a ghost, no lift at step 15
        { 45.7, 0.2f, -1, 0.0f, false },     // fullness 0.4: nothing
    };

    for (const auto& c : cases)
    {
        auto sky = risingZeroSky();
        sky.eclLongDeg[moon] = c.moonLongitude;
        sky.moonPhase = c.phase;
        const auto p = OrbitPattern::generate (sky);
        SCOPED_TRACE (c.moonLongitude);

        // Snare figure 0 of the Moon's first sector hits steps 4 and 12 only.
        for (int step : { 7, 10 })
            EXPECT_NEAR (p.levels[snare][step], step == c.ghostStep ? c.ghost : 0.0f, 1.0e-6f);
        EXPECT_EQ (p.levels[snare][15], c.lastStepLifted ? 0.2f : 0.0f);
        EXPECT_EQ (countHits (p.levels[snare]), 2 + (c.ghostStep >= 0 ? 1 : 0) + (c.lastStepLifted ? 1 : 0));
    }
}

// Jitter depends on the step, not the figure, and the snare ducking scales both runs alike, so
// a retrograde run divided by a direct run gives the reversed figure's digits over the figure's.
TEST (OrbitPattern, RetrogradeMercuryPlaysItsHatFigureBackwards)
{
    auto sky = risingZeroSky();
    sky.eclLongDeg[mercury] = 80.0;                 // sector 1 of 5: "9363936393639363"
    const auto direct = OrbitPattern::generate (sky);
    sky.retrograde[mercury] = true;
    const auto backwards = OrbitPattern::generate (sky);

    const char* figure = "9363936393639363";
    for (int step = 0; step < 16; ++step)
    {
        if (step == 6)                              // Jupiter's open hat clears the closed hat
        {
            EXPECT_EQ (backwards.levels[closedHat][step], 0.0f);
            continue;
        }
        const float ratio = static_cast<float> (figure[15 - step] - '0') / static_cast<float> (figure[step] - '0');
        EXPECT_NEAR (backwards.levels[closedHat][step], direct.levels[closedHat][step] * ratio, 1.0e-6f) << step;
    }
}

TEST (OrbitPattern, HarmonyAboveThresholdAddsARimShotPlacedByVenus)
{
    auto sky = risingZeroSky();
    sky.eclLongDeg[venus] = 100.0;                  // sector 1 of 4 -> rim step 7
    sky.harmonyIndex = 0.35f;
    EXPECT_EQ (countHits (OrbitPattern::generate (sky).levels[rim]), 0);

    sky.harmonyIndex = 0.36f;
    const auto p = OrbitPattern::generate (sky);
    EXPECT_EQ (countHits (p.levels[rim]), 1);
    EXPECT_NEAR (p.levels[rim][7], 0.44f, 1.0e-6f);
}

TEST (OrbitPattern, TensionFillsTomsByMarsAndAccentsTheLastHats)
{
    struct Case { double marsLongitude; float lowTom[4]; float highTom[4]; };   // steps 12 to 15
    const Case cases[] = {
        { 10.0, { 0, 0, 0.65f, 0.5f }, { 0, 0.55f, 0, 0 } },
        { 150.0, { 0, 0, 0, 0.7f }, { 0, 0, 0.6f, 0 } },
        { 300.0, { 0.5f, 0, 0, 0.6f }, { 0, 0.5f, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto sky = risingZeroSky();
        sky.house[mars] = 2;                        // not angular: only the tension fills
        sky.eclLongDeg[mars] = c.marsLongitude;
        sky.tensionIndex = 0.6f;
        const auto p = OrbitPattern::generate (sky);
        SCOPED_TRACE (c.marsLongitude);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (p.levels[lowTom][12 + i], c.lowTom[i]);
            EXPECT_EQ (p.levels[highTom][12 + i], c.highTom[i]);
        }
        EXPECT_EQ (p.levels[closedHat][14], 0.55f);   // the figure's 0.387 is raised
        EXPECT_EQ (p.levels[closedHat][15], 0.7f);
    }

    auto calm = risingZeroSky();
    calm.house[mars] = 2;
    calm.tensionIndex = 0.5f;
    const auto p = OrbitPattern::generate (calm);
    EXPECT_EQ (countHits (p.levels[lowTom]) + countHits (p.levels[highTom]), 0);
    EXPECT_EQ (p.levels[closedHat][15], 0.0f);
}

TEST (OrbitPattern, SaturnSetsTheBassFigureAndWalksThePentatonicFromItsSign)
{
    struct Case { double saturnLongitude; int hitSteps[3]; float notes[3]; };
    const Case cases[] = {
        { 0.0, { 0, 8, 11 }, { 0, 5, 10 } },        // Aries, figure 0
        { 359.5, { 0, 8, -1 }, { 12, 3, 0 } },      // Pisces (sign 11), figure 4
        { 100.0, { 0, 4, 10 }, { 7, 12, 3 } },      // Cancer (sign 3), figure 1 "9000700000900070"
        { -10.0, { 0, 8, 11 }, { 12, 3, 7 } },      // figure 0, but the sign counts back to 11
    };

    for (const auto& c : cases)
    {
        auto sky = risingZeroSky();
        sky.eclLongDeg[saturn] = c.saturnLongitude;
        const auto p = OrbitPattern::generate (sky);
        SCOPED_TRACE (c.saturnLongitude);

        for (int k = 0; k < 3 && c.hitSteps[k] >= 0; ++k)
        {
            EXPECT_GE (p.levels[synth][c.hitSteps[k]], 0.05f);
            EXPECT_EQ (p.notes[c.hitSteps[k]], c.notes[k]);
        }
    }

    auto sky = risingZeroSky();
    sky.eclLongDeg[saturn] = 100.0;
    const auto p = OrbitPattern::generate (sky);
    EXPECT_EQ (countHits (p.levels[synth]), 4);     // the fourth hit, step 14, comes back to sign 3
    EXPECT_EQ (p.notes[14], 7.0f);
}

// A negative longitude picks the first figure but still seeds the jitter: the kick differs from
// the one at longitude 0 (jitter of seed -10 x 374761393 at steps 0 and 8: 0.93736, 0.94464).
TEST (OrbitPattern, NegativeLongitudeSelectsTheFirstFigureButKeepsItsSeed)
{
    auto sky = risingZeroSky();
    sky.eclLongDeg[sun] = -10.0;
    const auto p = OrbitPattern::generate (sky);
    EXPECT_EQ (countHits (p.levels[kick]), 2);
    EXPECT_NEAR (p.levels[kick][0], 0.93736f, 2.0e-5f);
    EXPECT_NEAR (p.levels[kick][8], 0.94464f, 2.0e-5f);
}

namespace
{
AstroState randomSky (std::mt19937& rng)
{
    std::uniform_real_distribution<double> longitude (0.0, 360.0), altitude (-90.0, 90.0), unit (0.0, 1.0);
    std::uniform_int_distribution<int> house (1, 12);
    AstroState s;
    for (int b = 0; b < AstroState::numBodies; ++b)
    {
        s.eclLongDeg[b] = longitude (rng);
        s.altitudeDeg[b] = altitude (rng);
        s.house[b] = house (rng);
        s.retrograde[b] = unit (rng) < 0.3;
    }
    s.moonPhase = static_cast<float> (unit (rng));
    s.harmonyIndex = static_cast<float> (unit (rng));
    s.tensionIndex = static_cast<float> (unit (rng));
    return s;
}

void expectWellFormed (const OrbitPattern& p)
{
    for (const auto& lane : p.levels)
        for (float v : lane)
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << v;
    for (const auto& lane : p.spare)
        for (float v : lane)
            ASSERT_EQ (v, 0.0f);
    for (int step = 0; step < 16; ++step)
    {
        const float n = p.notes[step];
        ASSERT_TRUE (n == 0 || n == 3 || n == 5 || n == 7 || n == 10 || n == 12) << n;
        if (p.levels[7][step] == 0.0f)
        {
            ASSERT_EQ (n, 0.0f);
        }
    }
}
} // namespace

TEST (OrbitPattern, SameSnapshotGivesBitIdenticalPatternWithoutAllocating)
{
    std::mt19937 rng (20240611);
    for (int i = 0; i < 200; ++i)
    {
        const auto sky = randomSky (rng);
        OrbitPattern first, second;
        {
            AllocationCounter::Scope allocations;
            first = OrbitPattern::generate (sky);
            second = OrbitPattern::generate (sky);
            ASSERT_EQ (allocations.count(), 0);
        }
        ASSERT_EQ (std::memcmp (&first, &second, sizeof (OrbitPattern)), 0);
        expectWellFormed (first);
    }

    const auto a = OrbitPattern::generate (randomSky (rng));
    const auto b = OrbitPattern::generate (randomSky (rng));
    EXPECT_NE (std::memcmp (&a, &b, sizeof (OrbitPattern)), 0);
}

// Values a corrupt or unchecked snapshot could carry: every table index stays in range and every
// level finite within 0 to 1. Run under the sanitizers to see an out-of-range read or an
// undefined float-to-int conversion.
TEST (OrbitPattern, ExtremeSnapshotValuesStayInRange)
{
    const double longitudes[] = { nanValue, infValue, -infValue, 1.0e300, -1.0e300, 4.0e9, -4.0e9, 359.9999, 360.0, -0.5, 720.25 };
    const int houses[] = { 0, 13, -5, 1 << 30, std::numeric_limits<int>::min() };
    const double altitudes[] = { nanValue, -infValue, infValue };
    const float indices[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -2.0f, 0.5f };

    for (double lon : longitudes)
        for (int house : houses)
            for (float index : indices)
            {
                AstroState sky;
                for (int b = 0; b < AstroState::numBodies; ++b)
                {
                    sky.eclLongDeg[b] = lon;
                    sky.house[b] = house;
                    sky.altitudeDeg[b] = altitudes[static_cast<size_t> (b) % 3];
                    sky.retrograde[b] = true;
                }
                sky.moonPhase = index;
                sky.harmonyIndex = index;
                sky.tensionIndex = index;
                SCOPED_TRACE (testing::Message() << "longitude " << lon << " house " << house << " index " << index);
                expectWellFormed (OrbitPattern::generate (sky));
            }

    // A harmony index far outside 0 to 1 would ask for a rim shot louder than full.
    auto sky = risingZeroSky();
    sky.harmonyIndex = 1.0e30f;
    EXPECT_EQ (OrbitPattern::generate (sky).levels[rim][3], 1.0f);
}
