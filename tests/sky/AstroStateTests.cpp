/*
 * Checks the name and symbol lookups of AstroState and the path from a state through toJson to
 * text and back through fromJson. computedSky gives the round-trip test a state filled by
 * Brevarost::computeAll, and keysOf reads back which keys were written and in what order. The
 * remaining tests feed fromJson hand-written text, or a state holding NaN and infinity, to pin
 * three separate outcomes: a missing key, a present null and an out-of-range value. The tests
 * share no state.
 */
#include "sky/AstroState.h"
#include "sky/Brevarost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// NaN compares unequal to itself, so EXPECT_EQ cannot test for it and the tests go through this
// instead.
bool isNan (float x) { return std::isnan (x); }

// Key names of a JSON object in the order the text holds them.
juce::StringArray keysOf (const juce::String& json)
{
    // Stays empty when the text does not parse to an object, so a comparison with expected keys
    // then fails instead of crashing.
    juce::StringArray keys;
    const auto parsed = juce::JSON::parse (json);
    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// A fully computed sky with some live values, some missing, an offset and a NaN quake value.
AstroState computedSky()
{
    AstroState s;
    // The odd 123 ms would expose a time cut to whole seconds, and the fetch time lies 100 s
    // earlier so that swapping the two fields would show.
    s.skyTimeUtcMs = 1717243200123;   // 2024-06-01 12:00:00.123
    s.latitude = -33.8688;
    s.longitude = 151.2093;
    s.locationName = juce::String::fromUTF8 ("Sydney, New South Wales, Austr\xc3\xa1lia");
    s.fetchTimeUtcMs = 1717243100000;
    s.isLiveWeather = true;
    // Fractions such as 412.3f have no exact binary form, which makes the exact float comparison
    // after the round trip a real test of the digits written.
    s.solarWindSpeed = 412.3f;
    s.kp = 3.33f;
    s.xrayFluxLong = 2.5e-7f;
    s.cloudCover = 0.3f;
    s.temperature = -4.75f;
    s.weatherCode = 3;
    s.seismicity = std::nanf ("");
    s.rainHere = 0.125f;
    s.quakeRumble = 0.4f;
    s.quakeRumbleBright = 0.7f;
    // Set before computeAll runs, so the computed longitudes and aspects can take the offset into
    // account.
    s.bodyOffsetDeg[4] = -12.5;
    Brevarost::computeAll (s);
    return s;
}
} // namespace

TEST (AstroState, NameTables)
{
    // Bodies run from 0 to 8 and aspect types from 0 to 4; an index on either side of the range
    // gives "?" instead of reading outside the table.
    EXPECT_STREQ (AstroState::bodyName (0), "Sun");
    EXPECT_STREQ (AstroState::bodyName (8), "Neptune");
    EXPECT_STREQ (AstroState::bodyName (9), "?");
    EXPECT_STREQ (AstroState::bodyName (-1), "?");
    EXPECT_STREQ (AstroState::aspectName (4), "opposite");
    EXPECT_STREQ (AstroState::aspectName (5), "?");
    EXPECT_STREQ (AstroState::aspectName (-2), "?");

    // One code point each: U+2609 Sun, U+263D Moon, U+263F Mercury .. U+2646 Neptune (no U+2641).
    const juce::juce_wchar expected[9] { 0x2609, 0x263D, 0x263F, 0x2640, 0x2642, 0x2643, 0x2644, 0x2645, 0x2646 };
    for (int i = 0; i < 9; ++i)
    {
        // The length counts code points, not UTF-8 bytes, so a three-byte symbol still has length
        // 1. The assertion also protects the glyph[0] access after it.
        const auto glyph = juce::String::fromUTF8 (AstroState::bodySymbol (i));
        ASSERT_EQ (glyph.length(), 1) << i;
        EXPECT_EQ (glyph[0], expected[i]) << i;
    }
}

TEST (AstroState, JsonRoundTripKeyOrderAndOmittedKeys)
{
    const auto original = computedSky();
    // Without at least one aspect, the key check on aspects[0] would have nothing to read and the
    // comparison loop at the end would pass without comparing anything.
    ASSERT_FALSE (original.aspects.empty());
    const auto json = original.toJson();

    EXPECT_FALSE (json.containsAnyOf ("\r\n"));
    // StringArray compares element by element, so adding, dropping or moving a key in the writer
    // fails here. The live values that computedSky leaves unset have no key at all.
    const juce::StringArray expectedKeys {
        "skyTimeUtcMs", "latitude", "longitude", "locationName", "fetchTimeUtcMs", "isLiveWeather",
        "solarWindSpeed", "kp", "xrayFluxLong", "cloudCover", "temperature",   // finite live values only
        "weatherCode", "moonPhase",
        "rainHere", "quakeRumble", "quakeRumbleBright",                      // NaN seismicity left out
        "harmonyIndex", "tensionIndex",
        "eclLongDeg", "naturalLongDeg", "bodyOffsetDeg", "eclLatDeg", "altitudeDeg",
        "ascendantDeg", "retrograde", "aspects"
    };
    EXPECT_EQ (keysOf (json), expectedKeys);
    // The first aspect is written out again as text of its own so that keysOf can list its keys.
    EXPECT_EQ (keysOf (juce::JSON::toString (juce::JSON::parse (json)["aspects"][0])), (juce::StringArray { "a", "b", "t", "s" }));

    const auto back = AstroState::fromJson (json);
    EXPECT_EQ (back.skyTimeUtcMs, original.skyTimeUtcMs);
    EXPECT_EQ (back.fetchTimeUtcMs, original.fetchTimeUtcMs);
    EXPECT_DOUBLE_EQ (back.latitude, original.latitude);
    EXPECT_DOUBLE_EQ (back.longitude, original.longitude);
    EXPECT_EQ (back.locationName, original.locationName);
    EXPECT_EQ (back.isLiveWeather, original.isLiveWeather);
    EXPECT_EQ (back.weatherCode, 3);

    // Pointers to members let one loop cover these fields. Each must be finite in the original,
    // because a NaN would fail the equality even if it were restored correctly.
    const float AstroState::*floats[] {
        &AstroState::solarWindSpeed, &AstroState::kp, &AstroState::xrayFluxLong, &AstroState::cloudCover,
        &AstroState::temperature, &AstroState::moonPhase, &AstroState::rainHere, &AstroState::quakeRumble,
        &AstroState::quakeRumbleBright, &AstroState::harmonyIndex, &AstroState::tensionIndex
    };
    for (auto member : floats)
        EXPECT_EQ (back.*member, original.*member);   // floats come back exactly

    // computedSky never sets these nine, so they are NaN, get no key, and must come back as NaN
    // rather than 0.
    for (auto member : { &AstroState::solarWindDensity, &AstroState::bz, &AstroState::bt, &AstroState::sunspotNumber,
                         &AstroState::f107, &AstroState::pressure, &AstroState::precipitation, &AstroState::cape,
                         &AstroState::windSpeed10m })
        EXPECT_TRUE (isNan (back.*member));

    // Unlike the live values above, seismicity has no "not available" state after reading.
    EXPECT_EQ (back.seismicity, 0.0f);   // NaN is not written; a missing key reads as 0

    for (int b = 0; b < 9; ++b)
    {
        // The doubles pass through decimal text and may lose their last bits, hence a tolerance of
        // 1e-12 where the floats are compared exactly.
        EXPECT_NEAR (back.eclLongDeg[b], original.eclLongDeg[b], 1e-12);
        EXPECT_NEAR (back.naturalLongDeg[b], original.naturalLongDeg[b], 1e-12);
        EXPECT_NEAR (back.bodyOffsetDeg[b], original.bodyOffsetDeg[b], 1e-12);
        EXPECT_NEAR (back.eclLatDeg[b], original.eclLatDeg[b], 1e-12);
        EXPECT_NEAR (back.altitudeDeg[b], original.altitudeDeg[b], 1e-12);
        EXPECT_EQ (back.retrograde[b], original.retrograde[b]);
        EXPECT_EQ (back.house[b], 0);   // not written: recomputed by the geometry
    }
    EXPECT_NEAR (back.ascendantDeg, original.ascendantDeg, 1e-12);
    // These three have no key either: the reader leaves them at their starting values, whatever
    // computeAll gave the original.
    EXPECT_EQ (back.tideIndex, 0.5f);
    EXPECT_EQ (back.fieldMicroTesla, 48.0f);
    EXPECT_EQ (back.declinationDeg, 0.0f);

    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ (back.aspects.size(), original.aspects.size());
    for (size_t i = 0; i < back.aspects.size(); ++i)
    {
        EXPECT_EQ (back.aspects[i].a, original.aspects[i].a);
        EXPECT_EQ (back.aspects[i].b, original.aspects[i].b);
        EXPECT_EQ (back.aspects[i].type, original.aspects[i].type);
        EXPECT_EQ (back.aspects[i].strength, original.aspects[i].strength);
    }

    // Writing what was read and reading it again changes nothing more.
    EXPECT_EQ (AstroState::fromJson (back.toJson()).toJson(), back.toJson());
}

TEST (AstroState, ReaderToleranceRules)
{
    // None of these texts is a JSON object, so no field is read and a state with the defaults
    // comes back, including weatherCode -1.
    for (const char* text : { "", "[]", "not json", "42" })
    {
        const auto s = AstroState::fromJson (text);
        EXPECT_EQ (s.skyTimeUtcMs, 0) << text;
        EXPECT_EQ (s.latitude, 51.4779) << text;
        EXPECT_EQ (s.longitude, 0.0) << text;
        EXPECT_EQ (s.locationName, "Greenwich") << text;
        EXPECT_EQ (s.weatherCode, -1) << text;
        EXPECT_EQ (s.quakeRumbleBright, 0.3f) << text;
        EXPECT_TRUE (s.aspects.empty()) << text;
    }

    {
        // An empty object does count as readable. The difference shows in weatherCode, which
        // becomes 0 here but stays -1 for unreadable text; a missing latitude still keeps its
        // default.
        const auto s = AstroState::fromJson ("{}");
        EXPECT_EQ (s.weatherCode, 0);   // read unconditionally
        EXPECT_EQ (s.latitude, 51.4779);
        EXPECT_EQ (s.quakeRumbleBright, 0.3f);
        EXPECT_TRUE (isNan (s.kp));
    }

    // A sky time that is missing or 0 falls back to the fetch time. The third case shows that
    // digits inside a string are accepted as a time.
    EXPECT_EQ (AstroState::fromJson (R"({"fetchTimeUtcMs": 1700000000000})").skyTimeUtcMs, 1700000000000);
    EXPECT_EQ (AstroState::fromJson (R"({"skyTimeUtcMs": 0, "fetchTimeUtcMs": 1700000000000})").skyTimeUtcMs, 1700000000000);
    EXPECT_EQ (AstroState::fromJson (R"({"skyTimeUtcMs": "1700000000001"})").skyTimeUtcMs, 1700000000001);

    {
        // A null is not the same as a missing key: latitude turns into 0 instead of 51.4779 and
        // the name into empty text. For live values such as bz, null still means NaN.
        const auto s = AstroState::fromJson (R"({"latitude": null, "locationName": null, "kp": 3, "bz": null, "cape": "250"})");
        EXPECT_EQ (s.latitude, 0.0);   // a present null converts to 0
        EXPECT_EQ (s.longitude, 0.0);
        EXPECT_EQ (s.locationName, "");
        EXPECT_EQ (s.kp, 3.0f);
        EXPECT_TRUE (isNan (s.bz));
        EXPECT_EQ (s.cape, 250.0f);
        EXPECT_TRUE (isNan (s.windSpeed10m));
    }

    {
        // Twelve entries are cut to the nine bodies, and four entries leave the other bodies at 0:
        // body 3 has altitude 40, body 4 has 0.
        const auto s = AstroState::fromJson (R"({"eclLongDeg": [1,2,3,4,5,6,7,8,9,10,11,12], "altitudeDeg": [10,20,30,40]})");
        for (int b = 0; b < 9; ++b)
        {
            EXPECT_EQ (s.eclLongDeg[b], b + 1.0);
            EXPECT_EQ (s.naturalLongDeg[b], b + 1.0);   // older text without natural longitudes
            EXPECT_EQ (s.altitudeDeg[b], b < 4 ? 10.0 * (b + 1) : 0.0);
        }
    }

    {
        // Natural longitudes that are all 0 are treated like missing ones and replaced by
        // eclLongDeg, so body 1 gets 6 and not 0.
        const auto s = AstroState::fromJson (R"({"eclLongDeg": [5,6], "naturalLongDeg": [0,0,0,0,0,0,0,0,0]})");
        EXPECT_EQ (s.naturalLongDeg[1], 6.0);
    }

    {
        // The elements that are not objects are skipped and leave no gap, so the fourth element
        // becomes aspects[1].
        const auto s = AstroState::fromJson (R"({"aspects": [{"a": 7, "b": 2, "t": 3, "s": 0.5}, "square", 4, {"b": 5}]})");
        ASSERT_EQ (s.aspects.size(), 2u);
        EXPECT_EQ (s.aspects[0].a, 7);   // taken as it stands, not reordered
        EXPECT_EQ (s.aspects[0].b, 2);
        EXPECT_EQ (s.aspects[0].type, 3);
        EXPECT_EQ (s.aspects[0].strength, 0.5f);
        EXPECT_EQ (s.aspects[1].a, 0);   // missing keys read as 0: a conjunction of Sun and Jupiter
        EXPECT_EQ (s.aspects[1].b, 5);
    }
}

TEST (AstroState, HandEditedSnapshotIsMadeSafe)
{
    // Values beyond a double are given as text ("1e400"): as a bare number, one makes the whole
    // snapshot unreadable (OutsideText::parseJson), which gives the defaults.
    const char* text = R"({
        "skyTimeUtcMs": 9000000000000000000, "fetchTimeUtcMs": "-1e400",
        "latitude": "nan", "longitude": "1e400", "locationName": 12,
        "solarWindSpeed": "nan", "solarWindDensity": "1e400", "bz": -1e300, "kp": 99, "cape": "inf",
        "weatherCode": 1e30, "moonPhase": "nan", "seismicity": "1e400", "rainHere": -5, "quakeRumbleBright": "nan",
        "harmonyIndex": "1e400", "tensionIndex": "nan",
        "eclLongDeg": ["nan", "1e400", "-1e400", 725, -30, 1e300, 0, 0, 0],
        "bodyOffsetDeg": ["1e400", 9e18, -400, "x", 0, 0, 0, 0, 0],
        "eclLatDeg": ["1e400", 400, -400, 0, 0, 0, 0, 0, 0],
        "altitudeDeg": ["nan", 1000, 0, 0, 0, 0, 0, 0, 0],
        "ascendantDeg": "1e400",
        "aspects": [{"a": 99, "b": 2, "t": 1, "s": 1}, {"a": 0, "b": 99, "t": 1, "s": 1}, {"a": 0, "b": 1, "t": 99, "s": 1},
                    {"a": -1, "b": 1, "t": 0, "s": 1}, {"a": 3, "b": 3, "t": 0, "s": 1},
                    {"a": "1e400", "b": 1, "t": 0, "s": 1}, {"a": 0, "b": 1, "t": 4, "s": "nan"}, {"a": 2, "b": 8, "t": 2, "s": 2.5}]
    })";

    // Not const, because computeAll works on this same state further down.
    auto s = AstroState::fromJson (text);

    // 9e18 still fits a signed 64-bit integer, so this limit comes from the calendar range and not
    // from the number type.
    EXPECT_EQ (s.skyTimeUtcMs, AstroState::latestUtcMs);   // year 4000 at most
    // For a coordinate, text that is not a finite number brings back the default, whereas a null
    // gave 0 in the test above.
    EXPECT_EQ (s.latitude, 51.4779);
    EXPECT_EQ (s.longitude, 0.0);
    EXPECT_EQ (s.locationName, "12");
    EXPECT_TRUE (isNan (s.solarWindSpeed));   // live values: not a number means "not available"
    EXPECT_TRUE (isNan (s.solarWindDensity));
    EXPECT_TRUE (isNan (s.cape));
    // A finite live value outside its range is clamped, not dropped: -1e300 becomes -1000 and a kp
    // of 99 becomes 9. Only non-finite ones turn into NaN.
    EXPECT_EQ (s.bz, -1000.0f);
    EXPECT_EQ (s.kp, 9.0f);
    EXPECT_EQ (s.moonPhase, 0.0f);
    EXPECT_EQ (s.seismicity, 0.0f);
    EXPECT_EQ (s.rainHere, 0.0f);
    EXPECT_EQ (s.quakeRumbleBright, 0.3f);
    EXPECT_EQ (s.harmonyIndex, 0.0f);
    // Longitudes wrap into 0..360: 725 - 720 = 5 and -30 + 360 = 330.
    EXPECT_EQ (s.eclLongDeg[3], 5.0);
    EXPECT_EQ (s.eclLongDeg[4], 330.0);
    // Offsets wrap but keep their sign, so -400 becomes -40 and not 320.
    EXPECT_EQ (s.bodyOffsetDeg[2], -40.0);
    // Latitudes and altitudes are clamped instead of wrapped: 400 gives 90, where wrapping would
    // give 40.
    EXPECT_EQ (s.eclLatDeg[1], 90.0);
    EXPECT_EQ (s.altitudeDeg[1], 90.0);

    // Covers the entries given as "nan", "1e400" or 1e300 too. A NaN fails each of these
    // comparisons, so no separate finite check is needed.
    for (int b = 0; b < 9; ++b)
    {
        EXPECT_TRUE (s.eclLongDeg[b] >= 0.0 && s.eclLongDeg[b] < 360.0) << b;
        EXPECT_TRUE (s.naturalLongDeg[b] >= 0.0 && s.naturalLongDeg[b] < 360.0) << b;
        EXPECT_TRUE (std::abs (s.bodyOffsetDeg[b]) < 360.0) << b;
        EXPECT_TRUE (std::abs (s.eclLatDeg[b]) <= 90.0 && std::abs (s.altitudeDeg[b]) <= 90.0) << b;
    }
    EXPECT_TRUE (s.ascendantDeg >= 0.0 && s.ascendantDeg < 360.0);

    // Only the aspects whose bodies and type exist survive (an index that is not a number reads
    // as 0, like a missing one); strengths stay within 0..1.
    ASSERT_EQ (s.aspects.size(), 3u);
    // Of the eight entries, the first four fail on an index outside its table and the fifth
    // because it joins body 3 to itself. The sixth survives with a read as 0, the seventh with
    // strength 0, and the eighth with 2.5 cut to 1.
    EXPECT_EQ (s.aspects[0].a, 0);
    EXPECT_EQ (s.aspects[0].b, 1);
    EXPECT_EQ (s.aspects[1].type, 4);
    EXPECT_EQ (s.aspects[1].strength, 0.0f);
    EXPECT_EQ (s.aspects[2].a, 2);
    EXPECT_EQ (s.aspects[2].strength, 1.0f);

    // The loaded state computes and writes back as valid, finite JSON.
    Brevarost::computeAll (s);
    for (int b = 0; b < 9; ++b)
        EXPECT_TRUE (std::isfinite (s.altitudeDeg[b]) && std::isfinite (s.eclLongDeg[b]));
    // The aspect count is compared with s as it stands after computeAll, not with the three that
    // were loaded.
    const auto rewritten = AstroState::fromJson (s.toJson());
    EXPECT_EQ (rewritten.skyTimeUtcMs, AstroState::latestUtcMs);
    EXPECT_EQ (rewritten.aspects.size(), s.aspects.size());

    // The other end of the calendar, and a time given as a huge double.
    EXPECT_EQ (AstroState::fromJson (R"({"skyTimeUtcMs": -9.2e18})").skyTimeUtcMs, AstroState::earliestUtcMs);
    // 1e300 is far beyond 64 bits, and converting such a double to an integer is undefined in C++,
    // so the limit has to apply while the value is still a double.
    EXPECT_EQ (AstroState::fromJson (R"({"skyTimeUtcMs": 1e300})").skyTimeUtcMs, AstroState::latestUtcMs);
}

TEST (AstroState, WriterNeverEmitsTextNoReaderAccepts)
{
    // Skips computeAll so that the non-finite values reach the writer exactly as set here: a
    // coordinate, a plain float, an array entry and an aspect strength.
    AstroState s;
    s.latitude = std::nan ("");
    s.moonPhase = std::numeric_limits<float>::infinity();
    s.eclLatDeg[2] = std::nan ("");
    s.aspects.push_back ({ 0, 1, 4, std::nanf ("") });

    const auto json = s.toJson();
    // JSON has no notation for NaN or infinity, so a single one printed as a number would make the
    // whole text unreadable. The text is shown on failure.
    ASSERT_NE (juce::JSON::parse (json).getDynamicObject(), nullptr) << json;
    const auto back = AstroState::fromJson (json);
    EXPECT_EQ (back.latitude, 51.4779);
    // The aspect itself survives; a NaN strength does not remove it.
    EXPECT_EQ (back.aspects.size(), 1u);
}
