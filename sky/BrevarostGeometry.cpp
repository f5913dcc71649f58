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

// How much each body counts in an aspect: the lights 1, the inner planets and Mars 0.7, the
// outer planets 0.4.
constexpr double bodyWeight[9] { 1.0, 1.0, 0.7, 0.7, 0.7, 0.4, 0.4, 0.4, 0.4 };

// Exact angle and orb of each aspect type, in type order; a pair counts only strictly inside.
struct AspectRule
{
    double angle, orb;
};
constexpr AspectRule aspectRules[5] { { 0.0, 8.0 }, { 60.0, 4.0 }, { 90.0, 6.0 }, { 120.0, 6.0 }, { 180.0, 8.0 } };

// Gauss coefficients of degree 1 and 2 (IGRF-13, epoch 2020.0) with their secular variation for
// 2020-2025, in nT: base and rate per year.
struct Gauss
{
    double base, rate;
};
constexpr Gauss g10 { -29404.8, 5.7 }, g11 { -1450.9, 7.4 }, h11 { 4652.5, -25.9 };
constexpr Gauss g20 { -2499.6, -11.0 }, g21 { 2982.0, -7.0 }, h21 { -2991.6, -30.2 };
constexpr Gauss g22 { 1677.0, -2.1 }, h22 { -734.6, -22.4 };

// The place as the geometry reads it: a state built in code may carry anything, so a
// non-finite latitude or longitude falls back to Greenwich's and the latitude is kept on Earth.
inline double safeLatitude (double latitude) noexcept
{
    return std::isfinite (latitude) ? std::clamp (latitude, -90.0, 90.0) : 51.4779;
}

inline double safeLongitude (double longitude) noexcept
{
    return std::isfinite (longitude) ? longitude : 0.0;
}

inline double legendreP2 (double x) noexcept { return (3.0 * x * x - 1.0) * 0.5; }

// Total field and declination of the degree-2 spherical-harmonic model at the Earth's reference
// radius (Schmidt semi-normalised functions, the latitude taken as geocentric).
void geomagneticField (std::int64_t utcMs, double latitude, double longitude, AstroState& state) noexcept
{
    const double T = std::clamp (SkyTime::decimalYear (utcMs) - 2020.0, -100.0, 100.0);
    auto at = [T] (const Gauss& c) { return c.base + c.rate * T; };

    const double theta = latitude < -89.9 ? 179.9 : 90.0 - std::min (latitude, 89.9);
    const double ct = cosDeg (theta), st = sinDeg (theta);
    const double c1 = cosDeg (longitude), s1 = sinDeg (longitude);
    const double c2 = cosDeg (2.0 * longitude), s2 = sinDeg (2.0 * longitude);
    const double sqrt3 = std::sqrt (3.0);

    const double P10 = ct, P11 = st;
    const double P20 = (3.0 * ct * ct - 1.0) * 0.5, P21 = sqrt3 * st * ct, P22 = 0.5 * sqrt3 * st * st;
    const double dP10 = -st, dP11 = ct;
    const double dP20 = -3.0 * ct * st, dP21 = sqrt3 * (ct * ct - st * st), dP22 = sqrt3 * st * ct;

    const double G10 = at (g10), G11 = at (g11), H11 = at (h11);
    const double G20 = at (g20), G21 = at (g21), H21 = at (h21), G22 = at (g22), H22 = at (h22);

    // The m-th order terms g cos(m phi) + h sin(m phi) and g sin(m phi) - h cos(m phi).
    const double a10 = G10, a11 = G11 * c1 + H11 * s1, a20 = G20, a21 = G21 * c1 + H21 * s1, a22 = G22 * c2 + H22 * s2;
    const double b11 = G11 * s1 - H11 * c1, b21 = G21 * s1 - H21 * c1, b22 = G22 * s2 - H22 * c2;

    const double X = a10 * dP10 + a11 * dP11 + a20 * dP20 + a21 * dP21 + a22 * dP22;
    const double Y = (b11 * P11 + b21 * P21 + 2.0 * b22 * P22) / std::max (st, 1e-6);
    const double Z = 2.0 * (a10 * P10 + a11 * P11) + 3.0 * (a20 * P20 + a21 * P21 + a22 * P22);

    state.fieldMicroTesla = static_cast<float> (std::sqrt (X * X + Y * Y + Z * Z) * 0.001);
    state.declinationDeg = static_cast<float> (std::atan2 (Y, X) * radToDeg);
}
} // namespace

//==============================================================================================
void Brevarost::computeAll (AstroState& state)
{
    const double d = dayNumber (state.skyTimeUtcMs);
    computePositions (d, state);
    std::copy (std::begin (state.eclLongDeg), std::end (state.eclLongDeg), std::begin (state.naturalLongDeg));

    // Retrograde: has the natural longitude decreased over the last twelve hours?
    AstroState earlier;
    computePositions (d - 0.5, earlier);

    for (int body = 2; body < AstroState::numBodies; ++body)
        state.retrograde[body] = AngleMath::signedDifference (state.naturalLongDeg[body], earlier.eclLongDeg[body]) < 0.0;

    finalizeGeometry (d, state);
}

void Brevarost::finalizeGeometry (double d, AstroState& state)
{
    // The user's offsets (a non-finite offset counts as none).
    for (int body = 0; body < AstroState::numBodies; ++body)
    {
        const double offset = std::isfinite (state.bodyOffsetDeg[body]) ? state.bodyOffsetDeg[body] : 0.0;
        state.eclLongDeg[body] = reduceDegrees (state.naturalLongDeg[body] + offset);
    }

    // Moon phase from the bent longitudes.
    state.moonPhase = AngleMath::turnFraction (state.eclLongDeg[1] - state.eclLongDeg[0]);

    // Local sidereal angle: the Sun's mean longitude plus 12 h, the hours of the day and the
    //    place's longitude.
    const double phi = safeLatitude (state.latitude);
    const double lon = safeLongitude (state.longitude);
    const auto sun = sunElements (d);
    const double ut = (d - std::floor (d)) * 24.0;
    const double lst = reduceDegrees (reduceDegrees (sun.M + sun.w) + 180.0 + ut * 15.0 + lon);
    const double obliquity = 23.4393 - 3.563e-7 * d;
    const double cosE = cosDeg (obliquity), sinE = sinDeg (obliquity);
    const double cosPhi = cosDeg (phi), sinPhi = sinDeg (phi);

    // Altitudes: ecliptic to equatorial, then the hour angle at the place.
    for (int body = 0; body < AstroState::numBodies; ++body)
    {
        const double lambda = state.eclLongDeg[body];
        const double beta = std::isfinite (state.eclLatDeg[body]) ? state.eclLatDeg[body] : 0.0;
        const double sinL = sinDeg (lambda), cosL = cosDeg (lambda);
        const double sinB = sinDeg (beta), cosB = cosDeg (beta);

        const double ra = std::atan2 (cosE * sinL * cosB - sinE * sinB, cosL * cosB) * radToDeg;
        const double decl = std::asin (std::clamp (cosE * sinB + sinE * sinL * cosB, -1.0, 1.0)) * radToDeg;
        const double hourAngle = lst - ra;
        const double sinAlt = cosDeg (hourAngle) * cosDeg (decl) * cosPhi + sinDeg (decl) * sinPhi;
        state.altitudeDeg[body] = std::asin (std::clamp (sinAlt, -1.0, 1.0)) * radToDeg;
    }

    // Aspects, harmony and tension.
    computeAspects (state);

    // Ascendant: the ecliptic's rising point at the local sidereal angle.
    state.ascendantDeg = reduceDegrees (std::atan2 (cosDeg (lst), -(sinDeg (lst) * cosE + sinE * std::tan (phi * degToRad))) * radToDeg);

    // Equal houses of 30 degrees from the ascendant.
    for (int body = 0; body < AstroState::numBodies; ++body)
    {
        const int h = static_cast<int> (std::floor (reduceDegrees (state.eclLongDeg[body] - state.ascendantDeg) / 30.0)) + 1;
        state.house[body] = std::clamp (h, 1, 12);
    }

    // Tide: the degree-2 tidal potential of the Moon plus 0.46 of the Sun's, mapped so that
    //     both on the horizon give 0 and both at the zenith (or nadir) give 1.
    const double moonTerm = legendreP2 (sinDeg (state.altitudeDeg[1]));
    const double sunTerm = legendreP2 (sinDeg (state.altitudeDeg[0]));
    state.tideIndex = static_cast<float> (std::clamp ((moonTerm + 0.46 * sunTerm + 0.73) / 2.19, 0.0, 1.0));

    // Geomagnetic field.
    geomagneticField (state.skyTimeUtcMs, phi, lon, state);
}

void Brevarost::computeAspects (AstroState& state)
{
    state.aspects.clear();
    state.aspects.reserve (36);
    double harmonySum = 0.0, tensionSum = 0.0;

    for (int a = 0; a < AstroState::numBodies - 1; ++a)
    {
        for (int b = a + 1; b < AstroState::numBodies; ++b)
        {
            double sep = reduceDegrees (state.eclLongDeg[a] - state.eclLongDeg[b]);
            if (sep > 180.0)
                sep = 360.0 - sep;

            int type = -1;
            double deviation = 0.0;

            for (int t = 0; t < AstroState::numAspectTypes; ++t)
            {
                deviation = std::abs (sep - aspectRules[t].angle);
                if (deviation < aspectRules[t].orb)
                {
                    type = t;
                    break;
                }
            }

            if (type < 0)
                continue;

            const auto strength = static_cast<float> ((1.0 - deviation / aspectRules[type].orb)
                                                      * std::sqrt (bodyWeight[a] * bodyWeight[b]));
            state.aspects.push_back ({ a, b, type, strength });

            if (type == 1 || type == 3)
                harmonySum += strength;
            else if (type == 2 || type == 4)
                tensionSum += strength;
        }
    }

    // Strongest first; equal strengths in pair order, so the list is the same on every run.
    std::sort (state.aspects.begin(), state.aspects.end(), [] (const AstroState::Aspect& x, const AstroState::Aspect& y)
    {
        if (x.strength != y.strength)
            return x.strength > y.strength;
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });

    state.harmonyIndex = static_cast<float> (std::tanh (0.7 * harmonySum));
    state.tensionIndex = static_cast<float> (std::tanh (0.7 * tensionSum));
}
