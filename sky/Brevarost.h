#pragma once

#include <cstdint>

struct AstroState;

// The instrument's own small astronomy: geocentric ecliptic positions of the Sun, the Moon and
// the planets Mercury to Neptune from mean Keplerian elements that drift linearly with time
// (no planetary perturbations, no nutation, aberration or light time; ten periodic terms for the
// Moon's longitude), then the geometry of a place: altitudes, aspects, ascendant, equal houses,
// a tide index and the geomagnetic field. Static functions, no state, never fail.
class Brevarost
{
public:
    // Mean daily motion of each body in degrees per day, body order: converts a longitude
    // difference into a time step in the search for the date a body stands at a longitude.
    static constexpr double meanRate[9] { 0.9856, 13.176, 4.092, 1.602, 0.524, 0.0831, 0.0334, 0.0117, 0.006 };

    // [any thread] The one time scale of all sky computation: days from 1999-12-31 00:00 UT.
    // Whole days follow the proleptic Gregorian calendar (SkyTime), so every moment of the years
    // 1 to 4000 gets the sky of its own date; the fraction is the time of day.
    static double dayNumber (std::int64_t utcMs) noexcept;

    // [any thread] Writes the nine eclLongDeg and eclLatDeg values and moonPhase; nothing else.
    static void computePositions (double d, AstroState& state) noexcept;

    // [any thread, may allocate the aspect list] The whole sky for the state's skyTimeUtcMs,
    // latitude, longitude and bodyOffsetDeg: positions, retrograde flags of the planets, then
    // finalizeGeometry.
    static void computeAll (AstroState& state);

    // [any thread, may allocate the aspect list] Everything that follows from the natural
    // positions: offsets, moon phase, altitudes, aspects and indices, ascendant, houses, tide and
    // geomagnetic field. d must be dayNumber (state.skyTimeUtcMs).
    static void finalizeGeometry (double d, AstroState& state);

    // [any thread, may allocate the aspect list] The aspects between the offset longitudes,
    // strongest first, and the harmony and tension indices.
    static void computeAspects (AstroState& state);

    // [any thread] The point on Earth where the Sun stands in the zenith: latitude in degrees,
    // longitude in degrees east in (-180, 180].
    static void subsolarPoint (std::int64_t utcMs, double& latitude, double& longitude) noexcept;

    // [any thread] Geocentric ecliptic longitude of one body (0..8) at a moment, reduced, without
    // any body offset. An index outside 0..8 gives 0.
    static double bodyLongitudeAt (int body, std::int64_t utcMs);

    // [any thread, no allocation] The date seek: a moment near startUtcMs at which the body's
    // natural longitude is targetDeg. Newton steps on the longitude error with the body's mean
    // rate, then, when those end more than 0.1 deg away (a station, or a planet that would have to
    // run through a loop), a scan of +-500 days narrowed five times around the best moment.
    // found is set when the best moment stands within 1 deg of the target; the best moment is
    // returned either way. Every moment tried lies within the years 1 to 4000. A body outside
    // 0..8 or a target that is not finite finds nothing and returns the start.
    static std::int64_t solveTimeForBodyLongitude (int body, double targetDeg, std::int64_t startUtcMs, bool& found);
};
