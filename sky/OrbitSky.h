#pragma once

struct AstroState;

// What the "Orbit" oscillator takes from the current sky: where each body stands on its orbit,
// how bright it shines against its usual brightness (from its apparent visual magnitude), how
// high it stands, and the ascendant. Static functions over constant tables; the sky-to-sound
// adapter hands the result to the oscillator.
class OrbitSky
{
public:
    // Per body (body order) and for the whole sky; plain data.
    struct Bodies
    {
        float phase[9] {};                                   // 0..1 from perihelion, body offset included
        float brightness[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };   // 0.25*matters .. 4*matters
        float visibility[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };   // 0 (6 deg below) .. 1 (24 deg above)
        float ascendantAngle = 0.0f;                         // minus the ascendant, radians
    };

    // Magnitudes and distances for display, in body order.
    struct Detail
    {
        double magnitude[9] {};    // apparent visual magnitude
        double distanceAU[9] {};   // from the Earth, AU (the Sun: the Earth-Sun distance)
    };

    // The usual apparent magnitude of each body and how much each body counts, in body order.
    static constexpr double usual[9] { -26.7, -10.0, 0.0, -4.2, 0.5, -2.2, 0.7, 5.7, 7.9 };
    static constexpr float matters[9] { 1.0f, 0.9f, 0.5f, 0.8f, 0.6f, 0.7f, 0.6f, 0.35f, 0.3f };

    // [message thread or sky thread, no allocation] Reads skyTimeUtcMs, the Sun's and the Moon's
    // naturalLongDeg, bodyOffsetDeg, altitudeDeg and ascendantDeg; fills detail when not null.
    static Bodies build (const AstroState& state, Detail* detail = nullptr);

    // [any thread] The Moon's magnitude for a phase angle (degrees, 0 full), its distance and the
    // Earth-Sun distance (AU): 4e-9 c^4 + 0.026 c + 5 log10(distance * sunDistance) + 0.23.
    static double moonMagnitude (double phaseAngleDeg, double distanceAU, double sunDistanceAU) noexcept;

    // [any thread] The brightness weight of a body (0..8) at a magnitude: the square root of its
    // flux against its usual brightness, held within 0.25..4, times how much it counts.
    static float brightnessWeight (int body, double magnitude) noexcept;
};
