#pragma once

#include <cmath>

// Angle helpers shared by every sky computation. Degrees unless a name says otherwise.
namespace AngleMath
{
inline constexpr double pi = 3.141592653589793;
inline constexpr double degToRad = 0.017453292519943295;   // pi / 180
inline constexpr double radToDeg = 57.29577951308232;      // 180 / pi

// [any thread] Trigonometry of angles in degrees.
inline double sinDeg (double x) noexcept { return std::sin (x * degToRad); }
inline double cosDeg (double x) noexcept { return std::cos (x * degToRad); }

// [any thread] Reduces an angle into [0, 360): x - floor(x / 360) * 360. Floating-point rounding
// can land exactly on 360 (a tiny negative input) or just below 0; both fold back into range, so
// 360 is never returned. Beyond a billion degrees the product loses every digit of the result,
// so the exact remainder is taken there instead. A non-finite angle has no direction: 0.
inline double reduceDegrees (double x) noexcept
{
    if (! std::isfinite (x))
        return 0.0;

    double r = std::abs (x) < 1.0e9 ? x - std::floor (x / 360.0) * 360.0 : std::fmod (x, 360.0);

    if (r < 0.0)
        r += 360.0;

    if (r >= 360.0)
        r = 0.0;

    return r;
}

// [any thread] The fraction of a full turn, 0 <= result < 1, as a float. A double just below a
// whole turn can round up to 1.0f; that is the same direction as 0 and folds to it.
inline float turnFraction (double degrees) noexcept
{
    const auto f = static_cast<float> (reduceDegrees (degrees) / 360.0);
    return f >= 1.0f ? 0.0f : f;
}

// [any thread] Signed difference a - b folded into [-180, 180).
inline double signedDifference (double a, double b) noexcept
{
    return reduceDegrees (a - b + 180.0) - 180.0;
}
} // namespace AngleMath
