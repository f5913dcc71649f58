#include "sky/OrbitSky.h"

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "sky/Brevarost.h"
#include "sky/BrevarostInternal.h"

#include <algorithm>
#include <cmath>

using AngleMath::reduceDegrees;

namespace
{
// Visual magnitude laws of the planets (Mercury .. Neptune): H + 5 log10(r R) + phase terms,
// with the phase angle FV in degrees.
struct MagnitudeLaw
{
    double base, linear, cubic, sixth;
};

constexpr MagnitudeLaw planetLaws[7] {
    { -0.36, 0.027, 0.0, 2.2e-13 },
    { -4.34, 0.013, 4.2e-7, 0.0 },
    { -1.51, 0.016, 0.0, 0.0 },
    { -9.25, 0.014, 0.0, 0.0 },
    { -9.0, 0.044, 0.0, 0.0 },
    { -7.15, 0.001, 0.0, 0.0 },
    { -6.9, 0.001, 0.0, 0.0 },
};

constexpr double earthRadiusAU = 4.2635e-5;
constexpr double moonPerihelionLongitude = 83.18620300292969;   // 83.1862 as the orbit table's float

double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }
} // namespace

double OrbitSky::moonMagnitude (double phaseAngleDeg, double distanceAU, double sunDistanceAU) noexcept
{
    const double c = phaseAngleDeg;
    return 4e-9 * c * c * c * c + 0.026 * c + 5.0 * std::log10 (distanceAU * sunDistanceAU) + 0.23;
}

float OrbitSky::brightnessWeight (int body, double magnitude) noexcept
{
    if (static_cast<unsigned> (body) >= AstroState::numBodies)
        return 1.0f;

    const auto q = static_cast<float> (std::pow (10.0, -0.2 * (magnitude - usual[body])));
    return std::clamp (std::isfinite (q) ? q : 4.0f, 0.25f, 4.0f) * matters[body];
}

OrbitSky::Bodies OrbitSky::build (const AstroState& state, Detail* detail)
{
    constexpr int numBodies = AstroState::numBodies;
    const double d = Brevarost::dayNumber (state.skyTimeUtcMs);

    double sourcePhase[numBodies] {};
    double magnitude[numBodies] {};
    double distance[numBodies] {};

    // The Sun: phase from its mean anomaly, always at its usual brightness.
    const auto sun = sunPosition (d);
    sourcePhase[0] = sun.M;
    magnitude[0] = -26.7;
    distance[0] = sun.distance;

    // The Moon: phase from its mean longitude less the perihelion longitude of the orbit table;
    // brightness from the elongation of the natural longitudes and its distance.
    const auto moon = moonElements (d);
    sourcePhase[1] = reduceDegrees (moon.N + moon.w + moon.M - moonPerihelionLongitude);
    const double moonE = solveKepler (moon.M, moon.e);
    distance[1] = (1.0 - moon.e * AngleMath::cosDeg (moonE)) * moon.a * earthRadiusAU;
    const double elongation = std::abs (AngleMath::signedDifference (finiteOrZero (state.naturalLongDeg[1]),
                                                                     finiteOrZero (state.naturalLongDeg[0])));
    magnitude[1] = moonMagnitude (180.0 - elongation, distance[1], sun.distance);

    // The planets: phase from the mean anomaly; magnitude from the distances to the Sun and the
    // Earth and the phase angle between them.
    for (int k = 0; k < 7; ++k)
    {
        const auto el = planetElements (k, d);
        const auto p = orbitPoint (el, AngleMath::cosDeg (el.i), AngleMath::sinDeg (el.i));
        const double r = std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z);
        const double xg = p.x + sun.x, yg = p.y + sun.y;
        const double R = std::sqrt (xg * xg + yg * yg + p.z * p.z);
        const double cosFV = std::clamp ((r * r + R * R - sun.distance * sun.distance) / (2.0 * r * R), -1.0, 1.0);
        const double fv = std::acos (cosFV) * AngleMath::radToDeg;
        const auto& law = planetLaws[k];

        sourcePhase[k + 2] = el.M;
        magnitude[k + 2] = law.base + 5.0 * std::log10 (r * R) + law.linear * fv + law.cubic * fv * fv * fv
                           + law.sixth * std::pow (fv, 6.0);
        distance[k + 2] = R;
    }

    Bodies sky;

    for (int i = 0; i < numBodies; ++i)
    {
        sky.phase[i] = AngleMath::turnFraction (sourcePhase[i] + finiteOrZero (state.bodyOffsetDeg[i]));
        sky.brightness[i] = brightnessWeight (i, magnitude[i]);
        sky.visibility[i] = static_cast<float> (std::clamp ((finiteOrZero (state.altitudeDeg[i]) + 6.0) / 30.0, 0.0, 1.0));

        if (detail != nullptr)
        {
            detail->magnitude[i] = magnitude[i];
            detail->distanceAU[i] = distance[i];
        }
    }

    sky.ascendantAngle = static_cast<float> (-finiteOrZero (state.ascendantDeg) * AngleMath::degToRad);
    return sky;
}
