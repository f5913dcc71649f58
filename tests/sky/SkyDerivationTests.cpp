/*
 * Checks the arithmetic that turns a time and place into control values, against numbers worked
 * out by hand or taken from an ephemeris. An AstroState carries the data: Brevarost::computeAll
 * fills in the sky for its time and place, SolarCycle::applyModel writes modelled solar and
 * weather values over it, and AstroMapping::normalize reduces it to an array of values from 0 to
 * 1, which applyFeedMask then edits in place. OrbitSky::build reads the same state separately for
 * phases, brightness and visibility. Order matters in the tests: fields set by hand are written
 * after the calls that would fill them, and copies are taken before a call that overwrites.
 */
#include "sky/AstroMapping.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/OrbitSky.h"
#include "sky/SkyTime.h"
#include "sky/SolarCycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Counts Julian years from 1970.0 rather than calendar dates, so 1970.0 gives 0 and 2019.9 gives
// 49.9 times the constant. The result is rounded to the nearest millisecond, which can put it just
// before or just after the exact instant.
std::int64_t msOfDecimalYear (double year)
{
    return static_cast<std::int64_t> (std::llround ((year - 1970.0) * SkyTime::msPerJulianYear));
}

// Time and place have to be set before computeAll, which works from them. Fields that a test wants
// to fix by hand are changed on the returned state.
AstroState skyAt (std::int64_t ms, double latitude = 51.4779, double longitude = 0.0)
{
    AstroState s;
    s.skyTimeUtcMs = ms;
    s.latitude = latitude;
    s.longitude = longitude;
    Brevarost::computeAll (s);
    return s;
}

using Values = float[AstroMapping::numFeeds];

// The neutral value of every sky value while its group is off, in index order.
constexpr float neutral[AstroMapping::numFeeds] { 0, 0, 0, 0.2f, 0.4f, 0, 0,   // SUN
                                                  0,                            // WX: cloud
                                                  0.5f, 0, 0, 0.35f, 0,         // SKY
                                                  0, 0.5f, 0.5f, 0.5f,          // EARTH
                                                  0, 0, 0,                      // WX: rain, storm, wind
                                                  0, 0.3f };                    // QUAKE
} // namespace

//==============================================================================================
TEST (SolarCycle, CyclePhasesAndSunspotNumbers)
{
    // Sunspot numbers and fluxes worked by hand from each cycle's phase p = (Y - start) / (end -
    // start): 137 sin(90 deg x p / 0.36)^1.5 + 3 up to the maximum at p = 0.36, then
    // 137 cos(90 deg x (p - 0.36) / 0.64)^1.3 + 3; the flux 0.55 x sunspots + 67.
    struct Case
    {
        double year, start, end, sunspots, flux;
    };

    // The row for 2025.5 runs p = 5.6 / 11 = 0.509, then (0.509 - 0.36) / 0.64 = 0.233 of 90 deg,
    // or 21 deg; cos 21 deg to the power 1.3 is 0.915, which gives 125.3 + 3 = 128.33 sunspots and
    // a flux of 0.55 x 128.33 + 67 = 137.58. The start 2096.9 is 2019.9 plus seven cycles of 11
    // years, and 1689.2 is 1755.2 less six.
    const Case cases[] {
        { 2019.9, 2019.9, 2030.9, 3.0, 68.65 },         // a minimum
        { 2023.86, 2019.9, 2030.9, 140.0, 144.0 },      // p = 0.36: the maximum
        { 2025.5, 2019.9, 2030.9, 128.33, 137.58 },     // p = 0.509
        { 2100.0, 2096.9, 2107.9, 128.33, 137.58 },     // p = 0.282; minima continued every 11 years
        { 1700.0, 1689.2, 1700.2, 5.40, 69.97 },        // p = 0.982; ... and backward from 1755.2
        { 1989.0, 1986.8, 1996.4, 108.74, 126.81 },     // p = 0.229 of a table cycle of 9.6 years
        { 1755.2, 1755.2, 1766.5, 3.0, 68.65 },
    };

    for (const auto& c : cases)
    {
        double start = 0.0, end = 0.0;
        SolarCycle::cycleAround (c.year, start, end);
        EXPECT_NEAR (start, c.start, 1e-9) << c.year;
        EXPECT_NEAR (end, c.end, 1e-9) << c.year;

        // Only the time is set, so the sunspot number and flux must follow from the time alone.
        AstroState s;
        s.skyTimeUtcMs = msOfDecimalYear (c.year);
        SolarCycle::applyModel (s);
        EXPECT_NEAR (s.sunspotNumber, c.sunspots, 0.05) << c.year;
        EXPECT_NEAR (s.f107, c.flux, 0.05) << c.year;
    }

    // One second past the minimum is inside the new cycle whichever way the millisecond rounding
    // fell. There p is only about 3e-9, so the flux is still 0.55 x 3 + 67 = 68.65 within the
    // tighter tolerance.
    AstroState minimum;
    minimum.skyTimeUtcMs = msOfDecimalYear (2019.9) + 1000;
    SolarCycle::applyModel (minimum);
    EXPECT_NEAR (minimum.f107, 68.65f, 1e-3);
    // Both branches of the curve are level at p = 0.36, so it makes no difference which of them
    // the rounded time selects: the flux is 0.55 x 140 + 67 = 144.
    AstroState maximum;
    maximum.skyTimeUtcMs = msOfDecimalYear (2019.9 + 0.36 * 11.0);
    SolarCycle::applyModel (maximum);
    EXPECT_NEAR (maximum.f107, 144.0f, 1e-3);
}

TEST (SolarCycle, QuietValuesLeaveTheSkyHalfAlone)
{
    // The fields set here hold values that differ from the model's. An overwritten field and a
    // preserved one can then be told apart after applyModel.
    auto s = skyAt (1717243200000);
    s.isLiveWeather = true;
    s.fetchTimeUtcMs = 1717243100000;
    s.seismicity = 0.7f;
    s.rainHere = 0.4f;
    s.weatherCode = 61;
    // Taken after the hand-set fields and before the model runs, so it is the reference for
    // everything that must survive.
    const auto sky = s;

    SolarCycle::applyModel (s);

    // From here to the weather code, the model must replace what the state held, including the
    // live flag and the code 61. The values are plain constants, hence the exact comparisons.
    EXPECT_FALSE (s.isLiveWeather);
    EXPECT_EQ (s.solarWindSpeed, 400.0f);
    EXPECT_EQ (s.solarWindDensity, 5.0f);
    EXPECT_EQ (s.bz, 0.0f);
    EXPECT_EQ (s.bt, 5.0f);
    EXPECT_EQ (s.kp, 2.0f);
    EXPECT_EQ (s.xrayFluxLong, 1e-7f);
    EXPECT_EQ (s.cloudCover, 20.0f);
    EXPECT_EQ (s.temperature, 15.0f);
    EXPECT_EQ (s.pressure, 1013.0f);
    EXPECT_EQ (s.precipitation, 0.0f);
    EXPECT_EQ (s.cape, 300.0f);
    EXPECT_EQ (s.windSpeed10m, 4.0f);
    EXPECT_EQ (s.weatherCode, -1);

    // The fetch time, the quake and local rain values and all the computed positions must come
    // through bit for bit. For the aspects only the count is compared.
    EXPECT_EQ (s.fetchTimeUtcMs, sky.fetchTimeUtcMs);
    EXPECT_EQ (s.seismicity, sky.seismicity);
    EXPECT_EQ (s.rainHere, sky.rainHere);
    EXPECT_EQ (s.ascendantDeg, sky.ascendantDeg);
    EXPECT_EQ (s.aspects.size(), sky.aspects.size());
    for (int b = 0; b < 9; ++b)
    {
        EXPECT_EQ (s.eclLongDeg[b], sky.eclLongDeg[b]);
        EXPECT_EQ (s.house[b], sky.house[b]);
    }
}

//==============================================================================================
TEST (AstroMapping, NamesLabelsAndGroups)
{
    const char* labels[] { "Solar Wind", "Density", "Bz South", "Kp", "Sunspots", "F10.7", "X-ray", "Cloud",
                           "Moon Phase", "Harmony", "Tension", "Sun Alt", "Moon Alt", "Seismic", "Tide",
                           "Mag Field", "Mag Decl", "Rain", "Storm", "Wind", "Rumble", "Rumble Hi" };
    // Indices into the group names below. A group need not be a contiguous range of feeds: WX,
    // group 2, holds cloud at index 7 and rain, storm and wind at 17 to 19.
    const int groups[] { 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 2, 4, 4 };

    // The loop reads numFeeds entries from each table, so a new feed needs an entry in labels,
    // groups and neutral, at the same index.
    for (int i = 0; i < AstroMapping::numFeeds; ++i)
    {
        EXPECT_STREQ (AstroMapping::feedLabel (i), labels[i]);
        EXPECT_EQ (AstroMapping::groupOf (i), groups[i]);
        EXPECT_EQ (AstroMapping::neutralValue (i), neutral[i]);
    }
    // One past the last feed: an index out of range yields a placeholder, not a null pointer.
    EXPECT_STREQ (AstroMapping::feedLabel (22), "?");

    const char* groupNames[] { "SUN", "SKY", "WX", "EARTH", "QUAKE" };
    for (int g = 0; g < 5; ++g)
        EXPECT_STREQ (AstroMapping::feedName (g), groupNames[g]);
    EXPECT_STREQ (AstroMapping::feedName (5), "?");
    EXPECT_STREQ (AstroMapping::feedName (-1), "?");

    const char* dests[] { "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm" };
    for (int d = 0; d < 10; ++d)
        EXPECT_STREQ (AstroMapping::destName (d), dests[d]);

    // One bit per group, by group index: SUN is 1 << 0 and QUAKE is 1 << 4. Five groups fill 31,
    // and ten destinations fill 2^10 - 1 = 1023.
    EXPECT_EQ (AstroMapping::maskOf (AstroMapping::sun), 1);
    EXPECT_EQ (AstroMapping::maskOf (AstroMapping::quake), 16);
    EXPECT_EQ (AstroMapping::allFeedGroupsMask, 31);
    EXPECT_EQ (AstroMapping::allDestinationsMask, 1023);
}

TEST (AstroMapping, MappingCases)
{
    Values v {};

    // Every live value missing: the quiet-sky substitutes, worked from a quiet sky through each
    // value's mapping: wind (400 - 250) / 550, density 5 / 20, Bz 0, Kp 2 / 9, 120 sunspots / 250,
    // flux (150 - 65) / 185, X-ray (log10 1e-7 + 8) / 4, cloud 30 / 100; CAPE 300 / 2200, wind
    // 4 m/s / 18.
    AstroState quiet;
    AstroMapping::normalize (quiet, v);
    // These substitutes belong to normalize and are not all equal to what applyModel writes: cloud
    // is 30 here and 20 there.
    const float expected[] { 0.27272728f, 0.25f, 0.0f, 0.22222222f, 0.48f, 0.45945945f, 0.25f, 0.3f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (v[i], expected[i]) << i;
    EXPECT_FLOAT_EQ (v[AstroMapping::storm], 0.13636364f);
    EXPECT_FLOAT_EQ (v[AstroMapping::wind], 0.22222222f);
    EXPECT_FLOAT_EQ (v[AstroMapping::rain], 0.0f);

    struct Case
    {
        const char* what;
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own change to the state.
        void (*set) (AstroState&);
        int feed;
        float value;
    };

    // Inputs beyond a mapping's range are held at its ends: wind 200 gives -50 / 550 and becomes
    // 0, X-ray 1e-3 gives (-3 + 8) / 4 = 1.25 and becomes 1, CAPE 4400 gives 2 and becomes 1. An
    // X-ray flux of 0 has no finite logarithm and must still give 0, not the 0.25 of a missing
    // value. Only a negative Bz counts.
    const Case cases[] {
        { "wind 800", [] (AstroState& s) { s.solarWindSpeed = 800; }, AstroMapping::solarWind, 1.0f },
        { "wind 200", [] (AstroState& s) { s.solarWindSpeed = 200; }, AstroMapping::solarWind, 0.0f },
        { "Bz -10", [] (AstroState& s) { s.bz = -10; }, AstroMapping::bzSouth, 0.5f },
        { "Bz +10", [] (AstroState& s) { s.bz = 10; }, AstroMapping::bzSouth, 0.0f },
        { "X-ray 0", [] (AstroState& s) { s.xrayFluxLong = 0; }, AstroMapping::xray, 0.0f },
        { "X-ray 1e-9", [] (AstroState& s) { s.xrayFluxLong = 1e-9f; }, AstroMapping::xray, 0.0f },
        { "X-ray 1e-6", [] (AstroState& s) { s.xrayFluxLong = 1e-6f; }, AstroMapping::xray, 0.5f },
        { "X-ray 1e-3", [] (AstroState& s) { s.xrayFluxLong = 1e-3f; }, AstroMapping::xray, 1.0f },
        { "rain 0.2 + 3 mm", [] (AstroState& s) { s.rainHere = 0.2f; s.precipitation = 3; }, AstroMapping::rain, 0.5f },
        { "rain 0.2 + NaN", [] (AstroState& s) { s.rainHere = 0.2f; }, AstroMapping::rain, 0.2f },
        { "Sun -45", [] (AstroState& s) { s.altitudeDeg[0] = -45; }, AstroMapping::sunAlt, 0.0f },
        { "Sun 7.5", [] (AstroState& s) { s.altitudeDeg[0] = 7.5; }, AstroMapping::sunAlt, 0.5f },
        { "Moon 45", [] (AstroState& s) { s.altitudeDeg[1] = 45; }, AstroMapping::moonAlt, 1.0f },
        { "field 65", [] (AstroState& s) { s.fieldMicroTesla = 65; }, AstroMapping::magField, 1.0f },
        { "decl -25", [] (AstroState& s) { s.declinationDeg = -25; }, AstroMapping::magDecl, 0.0f },
        { "Kp 9", [] (AstroState& s) { s.kp = 9; }, AstroMapping::kp, 1.0f },
        { "CAPE 4400", [] (AstroState& s) { s.cape = 4400; }, AstroMapping::storm, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh state for each row keeps one row's change out of the next; all other live values
        // stay missing.
        AstroState s;
        c.set (s);
        AstroMapping::normalize (s, v);
        EXPECT_NEAR (v[c.feed], c.value, 1e-6f) << c.what;
    }
}

TEST (AstroMapping, NothingThatIsNotANumberLeavesNormalize)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Infinities are tested beside NaN because clamping alone would turn +inf into 1, whereas the
    // checks below want the neutral value for it.
    for (float bad : { nan, inf, -inf })
    {
        AstroState s;
        // The list needs members of a single type, here float. The altitudes are an array of
        // doubles and get their own loop.
        for (auto member : { &AstroState::solarWindSpeed, &AstroState::solarWindDensity, &AstroState::bz, &AstroState::bt,
                             &AstroState::kp, &AstroState::sunspotNumber, &AstroState::f107, &AstroState::xrayFluxLong,
                             &AstroState::cloudCover, &AstroState::temperature, &AstroState::pressure,
                             &AstroState::precipitation, &AstroState::cape, &AstroState::windSpeed10m,
                             &AstroState::moonPhase, &AstroState::seismicity, &AstroState::rainHere,
                             &AstroState::quakeRumble, &AstroState::quakeRumbleBright, &AstroState::tideIndex,
                             &AstroState::fieldMicroTesla, &AstroState::declinationDeg, &AstroState::harmonyIndex,
                             &AstroState::tensionIndex })
            s.*member = bad;
        for (auto& altitude : s.altitudeDeg)
            altitude = static_cast<double> (bad);

        // Left uninitialised, so normalize has to write every element itself.
        Values v;
        AstroMapping::normalize (s, v);
        for (int i = 0; i < AstroMapping::numFeeds; ++i)
        {
            ASSERT_TRUE (std::isfinite (v[i])) << AstroMapping::feedLabel (i);
            EXPECT_GE (v[i], 0.0f);
            EXPECT_LE (v[i], 1.0f);
        }
        // Inputs without a quiet-sky substitute take their group's neutral value.
        for (int i : { 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21 })
            EXPECT_EQ (v[i], neutral[i]) << AstroMapping::feedLabel (i);
        EXPECT_EQ (v[AstroMapping::rain], 0.0f);
    }
}

TEST (AstroMapping, EachFeedGroupOffGivesItsNeutralValues)
{
    auto s = skyAt (1717243200000);
    SolarCycle::applyModel (s);
    // Moves feeds away from their neutral values so that masking them shows: the X-ray flux maps
    // to (-4.52 + 8) / 4 = 0.87 against a neutral 0.
    s.xrayFluxLong = 3e-5f;
    s.seismicity = 0.9f;
    s.quakeRumble = 0.8f;
    s.precipitation = 2.0f;

    Values live;
    AstroMapping::normalize (s, live);

    for (int group = 0; group < AstroMapping::numFeedGroups; ++group)
    {
        Values v;
        std::copy (std::begin (live), std::end (live), std::begin (v));
        // Clears a single bit. For group 2 the mask is 31 - 4 = 27, and only cloud, rain, storm
        // and wind may change. The mask is applied in place, which is why each pass starts from a
        // new copy of live.
        AstroMapping::applyFeedMask (v, AstroMapping::allFeedGroupsMask & ~(1 << group));

        for (int i = 0; i < AstroMapping::numFeeds; ++i)
            EXPECT_EQ (v[i], AstroMapping::groupOf (i) == group ? neutral[i] : live[i])
                << AstroMapping::feedName (group) << " " << AstroMapping::feedLabel (i);
    }

    Values v;
    std::copy (std::begin (live), std::end (live), std::begin (v));
    AstroMapping::applyFeedMask (v, 0);
    for (int i = 0; i < AstroMapping::numFeeds; ++i)
        EXPECT_EQ (v[i], neutral[i]);

    std::copy (std::begin (live), std::end (live), std::begin (v));
    AstroMapping::applyFeedMask (v, 31 | 64 | 1024);   // bits above 4 are ignored
    for (int i = 0; i < AstroMapping::numFeeds; ++i)
        EXPECT_EQ (v[i], live[i]);
}

//==============================================================================================
TEST (OrbitSky, MoonMagnitudesAndBrightness)
{
    // The Moon at its mean distance (60.2666 Earth radii of 4.2635e-5 AU) with the Earth 1 AU
    // from the Sun. Magnitudes worked by hand from the lunar phase law
    // 0.23 + 5 log10 (r R) + 0.026 c + 4e-9 c^4 (c the phase angle in degrees); brightness
    // 0.9 x 10^(-0.2 (m + 10)) (the Moon's weight and usual magnitude), the factor held to 0.25 .. 4.
    const double meanDistance = 60.2666 * 4.2635e-5;

    struct Case
    {
        double phaseAngle, magnitude;
        float brightness;
    };

    // At full Moon the distance is 0.00257 AU, so 5 log10 of it is -12.951 and the magnitude
    // -12.721; the brightness is 0.9 x 10^0.544 = 3.15. At 90 deg the phase terms add 2.34 +
    // 0.262. At 180 deg the factor would be 0.059, below the lower limit.
    const Case cases[] {
        { 0.0, -12.721, 3.1506f },    // full
        { 90.0, -10.118, 0.9504f },   // quarter
        { 180.0, -3.842, 0.225f },    // new: held at 0.25 * 0.9
    };

    for (const auto& c : cases)
    {
        const double m = OrbitSky::moonMagnitude (c.phaseAngle, meanDistance, 1.0);
        EXPECT_NEAR (m, c.magnitude, 1e-3) << c.phaseAngle;
        EXPECT_NEAR (OrbitSky::brightnessWeight (1, m), c.brightness, 1e-4f) << c.phaseAngle;
    }

    EXPECT_EQ (OrbitSky::brightnessWeight (0, -26.7), 1.0f);
    // Far brighter than the usual magnitude of body 5, so the factor stops at its upper limit of 4
    // before the weight 0.7 is applied.
    EXPECT_FLOAT_EQ (OrbitSky::brightnessWeight (5, -30.0), 4.0f * 0.7f);
}

TEST (OrbitSky, BuildFromASky)
{
    auto s = skyAt (1717243200000, 40.0, -74.0);
    // Fixed altitudes replace the computed ones, so the visibilities expected below do not depend
    // on time or place: hidden at -6 deg, half at 9 deg, full at 30 deg.
    s.altitudeDeg[2] = -6.0;
    s.altitudeDeg[3] = 9.0;
    s.altitudeDeg[4] = 30.0;

    OrbitSky::Detail detail;
    const auto sky = OrbitSky::build (s, &detail);
    // Built without the optional detail, to show that asking for it changes neither phases nor
    // brightness.
    const auto plain = OrbitSky::build (s);

    EXPECT_EQ (sky.brightness[0], 1.0f);
    EXPECT_EQ (sky.visibility[2], 0.0f);
    EXPECT_FLOAT_EQ (sky.visibility[3], 0.5f);
    EXPECT_EQ (sky.visibility[4], 1.0f);
    // The angle is in radians and runs opposite to the ascendant: 90 deg becomes -pi / 2.
    EXPECT_FLOAT_EQ (sky.ascendantAngle, static_cast<float> (-s.ascendantDeg * 3.141592653589793 / 180.0));

    for (int b = 0; b < 9; ++b)
    {
        EXPECT_EQ (sky.phase[b], plain.phase[b]);
        EXPECT_EQ (sky.brightness[b], plain.brightness[b]);
        EXPECT_GE (sky.phase[b], 0.0f);
        EXPECT_LT (sky.phase[b], 1.0f);
        // The limits on the factor scale with each body's weight, so a weight of 0.7 allows 0.175
        // to 2.8. The 1e-6 leaves room for float rounding.
        EXPECT_GE (sky.brightness[b], 0.25f * OrbitSky::matters[b] - 1e-6f);
        EXPECT_LE (sky.brightness[b], 4.0f * OrbitSky::matters[b] + 1e-6f);
    }

    // Distances and magnitudes of a real sky, 2024-06-01 12:00 UTC. PyEphem 4.1.4 (Debian
    // python3-ephem) gives: Sun 1.0141 AU, Moon 0.0025 AU, Jupiter 6.02 AU; magnitudes Venus -3.8,
    // Jupiter -1.85, Saturn 1.16, Neptune 7.91. The tolerances allow for the mean elements.
    EXPECT_NEAR (detail.distanceAU[0], 1.014, 0.002);
    EXPECT_NEAR (detail.distanceAU[1], 0.0026, 0.0002);
    // Roughly the whole range of Jupiter's distance from the Earth, so this catches a wrong unit
    // or centre rather than a small error.
    EXPECT_GT (detail.distanceAU[5], 4.0);
    EXPECT_LT (detail.distanceAU[5], 6.5);
    EXPECT_NEAR (detail.magnitude[3], -3.9, 0.3);   // Venus near superior conjunction
    EXPECT_NEAR (detail.magnitude[5], -1.9, 0.3);   // Jupiter behind the Sun
    EXPECT_NEAR (detail.magnitude[6], 1.1, 0.3);
    EXPECT_NEAR (detail.magnitude[8], 7.9, 0.2);

    // An offset of 90 deg on Jupiter moves its phase a quarter turn (within [0, 1)).
    s.bodyOffsetDeg[5] = 90.0;
    // Only the offset differs from the first build, so any change in the result comes from it.
    const auto bent = OrbitSky::build (s);
    // The wrap matters when the phase is 0.75 or more: 0.9 + 0.25 comes back as 0.15.
    EXPECT_NEAR (std::fmod (sky.phase[5] + 0.25f, 1.0f), bent.phase[5], 1e-6f);
    EXPECT_EQ (bent.brightness[5], sky.brightness[5]);   // magnitudes come from the natural sky
}
