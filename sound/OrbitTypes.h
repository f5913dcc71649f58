#pragma once

// What the "Orbit" oscillator takes from the current sky: per body (body order) where it stands
// on its orbit, how bright and how high it is, plus the ascendant. Built from a sky state by the
// sky-to-sound adapter on the message thread and read by the voices; plain data, no dependencies.
namespace Orbit
{
struct Sky
{
    float phase[9] {};                                       // 0..1 from perihelion, body offset included
    float brightness[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };       // 0.25*matters .. 4*matters
    float visibility[9] { 1, 1, 1, 1, 1, 1, 1, 1, 1 };       // 0 (6 deg below) .. 1 (24 deg above)
    float ascendantAngle = 0.0f;                             // minus the ascendant, radians
};
} // namespace Orbit
