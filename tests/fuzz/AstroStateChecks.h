/*
 * Provides one function that fuzz programs can call on a parsed AstroState to test its invariants.
 * It goes from single values to the per-body arrays and the aspects, and ends with a round trip
 * through JSON. Each rule is passed to FuzzSupport::check with a text that names what was broken.
 */
#pragma once

#include "sky/AstroState.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

// What every AstroState read from outside text must satisfy: finite numbers in their ranges, a
// place on Earth, a moment within the years 1 to 4000, aspects that index the tables, and a
// JSON form that reads back to the same JSON form.
inline void checkAstroState (const AstroState& s)
{
    using FuzzSupport::check;
    // Both ends are included. NaN and infinity fail at isfinite.
    const auto inRange = [] (double x, double lo, double hi) { return std::isfinite (x) && x >= lo && x <= hi; };
    // NaN marks a live value that is missing and is allowed; infinity is not.
    const auto liveOk = [&] (float x, double lo, double hi) { return std::isnan (x) || inRange (x, lo, hi); };

    check (inRange (s.latitude, -90.0, 90.0), "latitude off the Earth");
    check (inRange (s.longitude, -180.0, 180.0), "longitude off the Earth");
    check (s.skyTimeUtcMs >= AstroState::earliestUtcMs && s.skyTimeUtcMs <= AstroState::latestUtcMs, "sky time outside the years 1 to 4000");
    check (s.fetchTimeUtcMs >= AstroState::earliestUtcMs && s.fetchTimeUtcMs <= AstroState::latestUtcMs, "fetch time outside the years 1 to 4000");

    for (const float x : { s.solarWindSpeed, s.solarWindDensity, s.bz, s.bt, s.kp, s.sunspotNumber, s.f107,
                           s.xrayFluxLong, s.cloudCover, s.temperature, s.pressure, s.precipitation, s.cape,
                           s.windSpeed10m })
        check (liveOk (x, -1000.0, 20000.0), "a live value that is neither NaN nor a plausible number");

    // inRange accepts 1, so the second test is needed to exclude it.
    check (inRange (s.moonPhase, 0.0, 1.0) && s.moonPhase < 1.0f, "moon phase outside [0, 1)");
    for (const float x : { s.seismicity, s.rainHere, s.quakeRumble, s.quakeRumbleBright, s.harmonyIndex, s.tensionIndex })
        check (inRange (x, 0.0, 1.0), "a fraction outside 0..1");

    for (int i = 0; i < AstroState::numBodies; ++i)
    {
        // 360 is the same direction as 0, so only 0 is allowed and each direction has one number.
        check (inRange (s.eclLongDeg[i], 0.0, 360.0) && s.eclLongDeg[i] < 360.0, "ecliptic longitude outside [0, 360)");
        check (inRange (s.naturalLongDeg[i], 0.0, 360.0) && s.naturalLongDeg[i] < 360.0, "natural longitude outside [0, 360)");
        // An offset is a signed difference, so negative angles and both ends are valid.
        check (inRange (s.bodyOffsetDeg[i], -360.0, 360.0), "body offset not a finite angle");
        check (inRange (s.eclLatDeg[i], -90.0, 90.0), "ecliptic latitude outside -90..90");
        check (inRange (s.altitudeDeg[i], -90.0, 90.0), "altitude outside -90..90");
    }
    check (inRange (s.ascendantDeg, 0.0, 360.0) && s.ascendantDeg < 360.0, "ascendant outside [0, 360)");

    for (const auto& a : s.aspects)
    {
        // Both numbers index the body tables, and a body cannot form an aspect with itself.
        check (a.a >= 0 && a.a < AstroState::numBodies && a.b >= 0 && a.b < AstroState::numBodies && a.a != a.b,
               "an aspect whose bodies are not in the table");
        check (a.type >= 0 && a.type < AstroState::numAspectTypes, "an aspect whose type is not in the table");
        check (inRange (a.strength, 0.0, 1.0), "an aspect strength outside 0..1");
        // A name that starts with '?' stands for a type without an entry.
        check (AstroState::aspectName (a.type)[0] != '?', "an aspect without a name");
    }

    // Written and read again, a state read from outside text is written the same.
    const auto json = s.toJson();
    // Comparing texts avoids comparing fields, where a NaN reading would differ from itself.
    // Rounding in the first writing is accepted as long as the second gives the same text.
    check (AstroState::fromJson (json).toJson() == json, "the JSON form does not read back to itself");
}
