#pragma once

// The orbital building blocks behind Brevarost, shared with the other code that needs an orbit
// (the orbit sky data, the chart wheel). Not part of the sky model's public face.
//
// Elements are mean Keplerian elements referred to the ecliptic and equinox of date, drifting
// linearly with the day number d (days from 1999-12-31 00:00 UT, see Brevarost::dayNumber).
// Angles in degrees.

#include <cstdint>

struct OrbitalElements
{
    double N = 0.0;   // longitude of the ascending node (reduced)
    double i = 0.0;   // inclination
    double w = 0.0;   // argument of perihelion (reduced, except the Sun's, see sunElements)
    double a = 1.0;   // semi-major axis: AU, the Moon's in Earth radii
    double e = 0.0;   // eccentricity
    double M = 0.0;   // mean anomaly (reduced)
};

// [any thread] Kepler's equation M = E - e sin E in degrees: a second-order first guess, then up
// to ten Newton steps, stopping after the step that moved E by less than 1e-4 degrees.
double solveKepler (double M, double e) noexcept;

// [any thread] Elements of planet k (0 Mercury .. 6 Neptune, stored at body index k + 2) for day
// number d; any other k gives Neptune's.
OrbitalElements planetElements (int k, double d) noexcept;

// [any thread] The Sun's apparent orbit around the Earth (a = 1; N and i are 0). w is returned
// unreduced (282.94 deg plus a slow drift), as the sidereal-time formulas expect.
OrbitalElements sunElements (double d) noexcept;

// [any thread] The Moon's elements (a in Earth radii, i = 5.1454 deg).
OrbitalElements moonElements (double d) noexcept;

// The Moon's inclination as its two constants, and a * sqrt(1 - e^2) for its orbit.
inline constexpr double moonCosI = 0.995970314711613;
inline constexpr double moonSinI = 0.08968351137890643;
inline constexpr double moonSemiMinor = 60.175709394486006;

// The Sun seen from the Earth for day number d.
struct SunPosition
{
    double M = 0.0;           // mean anomaly (reduced)
    double w = 0.0;           // argument of perihelion (unreduced)
    double e = 0.0;           // eccentricity
    double longitude = 0.0;   // true ecliptic longitude, reduced
    double distance = 1.0;    // Earth-Sun distance, AU
    double x = 0.0, y = 0.0;  // geocentric rectangular ecliptic coordinates, AU
};

// [any thread]
SunPosition sunPosition (double d) noexcept;

// Rectangular ecliptic coordinates of a body on its orbit around its centre.
struct OrbitPoint
{
    double x = 0.0, y = 0.0, z = 0.0;
};

// [any thread] The body's position for its elements: Kepler's equation, true anomaly and radius,
// then the rotation by node, argument of perihelion and inclination (given as cos and sin).
OrbitPoint orbitPoint (const OrbitalElements& el, double cosI, double sinI) noexcept;

