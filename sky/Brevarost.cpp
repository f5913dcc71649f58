#include "sky/Brevarost.h"

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "sky/BrevarostInternal.h"
#include "sky/SkyTime.h"

#include <algorithm>
#include <cmath>

using AngleMath::degToRad;
using AngleMath::radToDeg;
using AngleMath::cosDeg;
using AngleMath::reduceDegrees;
using AngleMath::sinDeg;

namespace
{
// Mean elements of Mercury to Neptune: base and daily rate of N, i, w, a, e, M.
struct ElementRates
{
    double N0, N1, i0, i1, w0, w1, a0, a1, e0, e1, M0, M1;
};

constexpr ElementRates planetTable[7] {
    { 48.3313, 3.24587e-5, 7.0047, 5e-8, 29.1241, 1.01444e-5, 0.387098, 0.0, 0.205635, 5.59e-10, 168.6562, 4.0923344368 },
    { 76.6799, 2.4659e-5, 3.3946, 2.75e-8, 54.891, 1.38374e-5, 0.72333, 0.0, 0.006773, -1.302e-9, 48.0052, 1.6021302244 },
    { 49.5574, 2.11081e-5, 1.8497, -1.78e-8, 286.5016, 2.92961e-5, 1.523688, 0.0, 0.093405, 2.516e-9, 18.6021, 0.5240207766 },
    { 100.4542, 2.76854e-5, 1.303, -1.557e-7, 273.8777, 1.64505e-5, 5.20256, 0.0, 0.048498, 4.469e-9, 19.895, 0.0830853001 },
    { 113.6634, 2.3898e-5, 2.4886, -1.081e-7, 339.3939, 2.97661e-5, 9.55475, 0.0, 0.055546, -9.499e-9, 316.967, 0.0334442282 },
    { 74.0005, 1.3978e-5, 0.7733, 1.9e-8, 96.6612, 3.0565e-5, 19.18171, -1.55e-8, 0.047318, 7.45e-9, 142.5905, 0.011725806 },
    { 131.7806, 3.0173e-5, 1.77, -2.55e-7, 272.8461, -6.027e-6, 30.05826, 3.313e-8, 0.008606, 2.15e-9, 260.2471, 0.005995147 },
};
} // namespace

//==============================================================================================
double solveKepler (double M, double e) noexcept
{
    const double eDeg = e * radToDeg;
    double E = M + eDeg * sinDeg (M) * (1.0 + e * cosDeg (M));

    for (int step = 0; step < 10; ++step)
    {
        const double delta = (E - eDeg * sinDeg (E) - M) / (1.0 - e * cosDeg (E));
        E -= delta;

        if (std::abs (delta) < 1e-4)
            break;
    }

    return E;
}

OrbitalElements planetElements (int k, double d) noexcept
{
    const auto& t = planetTable[(k >= 0 && k <= 5) ? k : 6];

    OrbitalElements el;
    el.N = reduceDegrees (t.N0 + t.N1 * d);
    el.i = t.i0 + t.i1 * d;
    el.w = reduceDegrees (t.w0 + t.w1 * d);
    el.a = t.a0 + t.a1 * d;
    el.e = t.e0 + t.e1 * d;
    el.M = reduceDegrees (t.M0 + t.M1 * d);
    return el;
}

OrbitalElements sunElements (double d) noexcept
{
    OrbitalElements el;
    el.N = 0.0;
    el.i = 0.0;
    el.w = 282.9404 + 4.70935e-5 * d;
    el.a = 1.0;
    el.e = 0.016709 - 1.151e-9 * d;
    el.M = reduceDegrees (356.047 + 0.9856002585 * d);
    return el;
}

OrbitalElements moonElements (double d) noexcept
{
    OrbitalElements el;
    el.N = reduceDegrees (125.1228 - 0.0529538083 * d);
    el.i = 5.1454;
    el.w = reduceDegrees (318.0634 + 0.1643573223 * d);
    el.a = 60.2666;
    el.e = 0.0549;
    el.M = reduceDegrees (115.3654 + 13.0649929509 * d);
    return el;
}

SunPosition sunPosition (double d) noexcept
{
    const auto el = sunElements (d);
    const double E = solveKepler (el.M, el.e);
    const double x = cosDeg (E) - el.e;
    const double y = sinDeg (E) * std::sqrt (1.0 - el.e * el.e);

    SunPosition sun;
    sun.M = el.M;
    sun.w = el.w;
    sun.e = el.e;
    sun.longitude = reduceDegrees (std::atan2 (y, x) * radToDeg + el.w);
    sun.distance = std::sqrt (x * x + y * y);
    sun.x = sun.distance * cosDeg (sun.longitude);
    sun.y = sun.distance * sinDeg (sun.longitude);
    return sun;
}

OrbitPoint orbitPoint (const OrbitalElements& el, double cosI, double sinI) noexcept
{
    const double E = solveKepler (el.M, el.e);
    const double x = el.a * (cosDeg (E) - el.e);
    const double y = el.a * std::sqrt (1.0 - el.e * el.e) * sinDeg (E);
    const double v = std::atan2 (y, x) * radToDeg;
    const double r = std::sqrt (x * x + y * y);

    const double u = v + el.w;
    const double cosN = cosDeg (el.N), sinN = sinDeg (el.N);
    const double cosU = cosDeg (u), sinU = sinDeg (u);

    OrbitPoint p;
    p.x = r * (cosN * cosU - sinN * sinU * cosI);
    p.y = r * (sinN * cosU + cosN * sinU * cosI);
    p.z = r * sinU * sinI;
    return p;
}

//==============================================================================================
double Brevarost::dayNumber (std::int64_t utcMs) noexcept
{
    // Whole days are counted in the proleptic Gregorian calendar, the one the instrument's dates
    // use. The classic 367*y rule gives the same count from 1900-03-01 to 2100-02-28 only (it
    // makes every fourth year a leap year) and puts a moment of the years 1 or 4000 fifteen days
    // away from its date.
    constexpr std::int64_t epochDay = 10956;   // 1999-12-31, in days since 1970-01-01
    const auto split = SkyTime::splitDays (utcMs);
    const std::int64_t whole = split.days - epochDay;

    return static_cast<double> (whole) + static_cast<double> (split.msOfDay) / 3600000.0 / 24.0;
}

namespace
{
struct EclipticPlace
{
    double longitude = 0.0, latitude = 0.0;
};

// The Moon: the Keplerian ellipse, then ten periodic terms of the longitude (evection,
// variation, yearly equation and smaller terms) from the mean anomalies and the elongation.
// The longitude is returned unreduced, so that the phase can be taken from the same sum.
EclipticPlace moonPlace (double d, const SunPosition& sun) noexcept
{
    const auto moon = moonElements (d);
    const auto mp = orbitPoint (moon, moonCosI, moonSinI);
    const double lambda0 = reduceDegrees (std::atan2 (mp.y, mp.x) * radToDeg);
    const double beta = std::atan2 (mp.z, std::sqrt (mp.x * mp.x + mp.y * mp.y)) * radToDeg;

    const double Lm = reduceDegrees (moon.M + moon.w + moon.N);
    const double Ls = reduceDegrees (sun.M + sun.w);
    const double D = reduceDegrees (Lm - Ls);
    const double Mm = moon.M;
    const double Ms = sun.M;

    const double correction = -1.274 * sinDeg (Mm - 2.0 * D)
                              + 0.658 * sinDeg (2.0 * D)
                              - 0.186 * sinDeg (Ms)
                              - 0.059 * sinDeg (2.0 * Mm - 2.0 * D)
                              - 0.057 * sinDeg (Mm - 2.0 * D + Ms)
                              + 0.053 * sinDeg (Mm + 2.0 * D)
                              + 0.046 * sinDeg (2.0 * D - Ms)
                              + 0.041 * sinDeg (Mm - Ms)
                              - 0.035 * sinDeg (D)
                              - 0.031 * sinDeg (Mm + Ms);

    return { lambda0 + correction, beta };
}

// Planet k (0 Mercury .. 6 Neptune): its heliocentric ellipse moved to the Earth by adding the
// Sun's geocentric place.
EclipticPlace planetPlace (int k, double d, const SunPosition& sun) noexcept
{
    const auto el = planetElements (k, d);
    const auto p = orbitPoint (el, cosDeg (el.i), sinDeg (el.i));
    const double xg = p.x + sun.x;
    const double yg = p.y + sun.y;

    return { reduceDegrees (std::atan2 (yg, xg) * radToDeg),
             std::atan2 (p.z, std::sqrt (xg * xg + yg * yg)) * radToDeg };
}
} // namespace

void Brevarost::computePositions (double d, AstroState& state) noexcept
{
    // The Sun: its true longitude and its place seen from the Earth, which turns the planets'
    // heliocentric positions into geocentric ones.
    const auto sun = sunPosition (d);
    state.eclLongDeg[0] = sun.longitude;
    state.eclLatDeg[0] = 0.0;

    const auto moon = moonPlace (d, sun);
    state.eclLongDeg[1] = reduceDegrees (moon.longitude);
    state.eclLatDeg[1] = moon.latitude;
    state.moonPhase = AngleMath::turnFraction (moon.longitude - sun.longitude);

    for (int k = 0; k < 7; ++k)
    {
        const auto planet = planetPlace (k, d, sun);
        state.eclLongDeg[k + 2] = planet.longitude;
        state.eclLatDeg[k + 2] = planet.latitude;
    }
}

void Brevarost::subsolarPoint (std::int64_t utcMs, double& latitude, double& longitude) noexcept
{
    const double d = dayNumber (utcMs);
    const auto sun = sunPosition (d);
    const double lambda = sun.longitude;
    const double obliquity = 23.4393 - 3.563e-7 * d;

    const double ra = reduceDegrees (std::atan2 (cosDeg (obliquity) * sinDeg (lambda), cosDeg (lambda)) * radToDeg);
    const double sinDecl = std::clamp (sinDeg (obliquity) * sinDeg (lambda), -1.0, 1.0);
    latitude = std::asin (sinDecl) * radToDeg;

    // Greenwich sidereal angle from the Sun's mean longitude plus 12 h and the hours of the day.
    const double ut = (d - std::floor (d)) * 24.0;
    const double theta = reduceDegrees (ut * 15.0 + reduceDegrees (sun.M + sun.w) + 180.0);

    double lon = reduceDegrees (ra - theta);
    if (lon > 180.0)
        lon -= 360.0;
    longitude = lon;
}

double Brevarost::bodyLongitudeAt (int body, std::int64_t utcMs)
{
    if (body < 0 || body >= AstroState::numBodies)
        return 0.0;

    // Only the one body (and the Sun every geocentric place needs): the date seek calls this
    // hundreds of times per mouse event.
    const double d = dayNumber (utcMs);
    const auto sun = sunPosition (d);
    if (body == 0)
        return sun.longitude;
    if (body == 1)
        return reduceDegrees (moonPlace (d, sun).longitude);
    return planetPlace (body - 2, d, sun).longitude;
}
