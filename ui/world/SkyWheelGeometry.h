#pragma once

// What the chart wheel's drawing, animation and gestures share: the wheel's frame, the place of a
// longitude, the space-weather factors, the aspect colours, the wavetable curve and the date
// caption. Internal to ui/world. [message thread]

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>

namespace SkyWheelGeometry
{
// The wheel's size, its smaller side m and its centre.
struct Frame
{
    float width = 0.0f, height = 0.0f, m = 0.0f, cx = 0.0f, cy = 0.0f;
};

inline Frame frameOf (const juce::Component& c)
{
    const auto w = static_cast<float> (c.getWidth()), h = static_cast<float> (c.getHeight());
    return { w, h, std::min (w, h), w / 2.0f, h / 2.0f };
}

// The radius of the body ring as a fraction of m.
inline constexpr float bodyRing = 0.355f;

// The point of an ecliptic longitude (degrees) at a radius: longitude 0 at the left, 90 at the
// top, clockwise on screen. A longitude that is not finite counts as 0.
inline juce::Point<float> pointAt (const Frame& f, double longitudeDeg, float radius)
{
    const double theta = (180.0 - AngleMath::reduceDegrees (longitudeDeg)) * AngleMath::degToRad;
    return { f.cx + radius * static_cast<float> (std::cos (theta)), f.cy - radius * static_cast<float> (std::sin (theta)) };
}

// The space-weather values as 0..1 factors; a value that is not available (NaN) gives 0.
struct Activity
{
    float windN = 0.0f;    // solar-wind speed, 250 .. 800 km/s
    float bzS = 0.0f;      // southward field, 0 .. -20 nT
    float kpN = 0.0f;      // Kp index, 0 .. 9
    float flareN = 0.0f;   // X-ray flux, 1e-8 .. 1e-4 W/m^2 on a log scale
    float ssnN = 0.0f;     // sunspot number, 0 .. 250
};

inline Activity activityOf (const AstroState& s)
{
    using ShownNumber::clamp;
    Activity a;
    a.windN = clamp ((s.solarWindSpeed - 250.0f) / 550.0f, 0.0f, 1.0f);
    a.bzS = clamp (-s.bz / 20.0f, 0.0f, 1.0f);
    a.kpN = clamp (s.kp / 9.0f, 0.0f, 1.0f);
    // A flux that is not available counts as the floor of 1e-9 W/m^2, which is no flare.
    const float flux = s.xrayFluxLong > 1.0e-9f ? s.xrayFluxLong : 1.0e-9f;
    a.flareN = clamp ((std::log10 (flux) + 8.0f) * 0.25f, 0.0f, 1.0f);
    a.ssnN = clamp (s.sunspotNumber / 250.0f, 0.0f, 1.0f);
    return a;
}

// Conjunctions in ink, the easy aspects (sextile, trine) in a darker gold, the hard ones
// (square, opposition) in the accent.
inline juce::Colour aspectColour (int type, const MorvanelLookAndFeel::Palette& p)
{
    if (type == 1 || type == 3)
        return p.gold.darker (0.15f);
    if (type == 2 || type == 4)
        return p.accent;
    return p.ink;
}

// How an aspect line grows with the aspect's strength s (0..1): alpha = alpha0 + alphaPerStrength s,
// width = width0 + widthPerStrength s.
struct AspectStroke
{
    float alpha0, alphaPerStrength, width0, widthPerStrength;
};

// A line for every aspect between the places of its two bodies on the body ring, in the aspect's
// colour. Aspects naming bodies outside the table or without a place are left out; a strength
// that is not a number counts as 0.
inline void drawAspectLines (juce::Graphics& g, const AstroState& s, const Frame& f, AspectStroke stroke)
{
    const auto& pal = MorvanelLookAndFeel::palette();
    const float ringRadius = bodyRing * f.m;
    for (const auto& aspect : s.aspects)
    {
        if (aspect.a < 0 || aspect.a >= AstroState::numBodies || aspect.b < 0 || aspect.b >= AstroState::numBodies
            || ! std::isfinite (s.eclLongDeg[aspect.a]) || ! std::isfinite (s.eclLongDeg[aspect.b]))
            continue;
        const float strength = ShownNumber::clamp (aspect.strength, 0.0f, 1.0f);
        g.setColour (MorvanelLookAndFeel::withAlphaClamped (aspectColour (aspect.type, pal),
                                                            stroke.alpha0 + stroke.alphaPerStrength * strength));
        g.drawLine ({ pointAt (f, s.eclLongDeg[aspect.a], ringRadius), pointAt (f, s.eclLongDeg[aspect.b], ringRadius) },
                    stroke.width0 + stroke.widthPerStrength * strength);
    }
}

// One cycle of the sky wavetable as a closed curve around the centre: 257 points at 256ths of a
// turn (counter-clockwise from the right), the radius 0.185 m swinging by 0.085 m with every
// second sample. A sample that is not finite counts as 0.
inline juce::Path ringCurve (const float (&ring)[512], const Frame& f)
{
    juce::Path path;
    path.preallocateSpace (3 * 258);
    for (int k = 0; k <= 256; ++k)
    {
        const float v = ring[(2 * k) % 512];
        const float r = 0.185f * f.m + 0.085f * f.m * (std::isfinite (v) ? v : 0.0f);
        const float a = juce::MathConstants<float>::twoPi * static_cast<float> (k) / 256.0f;
        const juce::Point<float> p (f.cx + r * std::cos (a), f.cy - r * std::sin (a));
        if (k == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    path.closeSubPath();
    return path;
}

// A circle about the centre as a path.
inline juce::Path circle (const Frame& f, float radius)
{
    juce::Path p;
    p.addEllipse (f.cx - radius, f.cy - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

// One of the aurora's five arcs just outside the chart as the wheel draws it at a time: from the
// angle `from` over `length` (radians clockwise from 12 o'clock), at a radius, with a stroke width
// and colour. The arcs turn slowly and sway by 3 px. The radius is kept in quarters of a pixel and
// the alpha in 128ths: for a line this faint neither step can be seen, and a tick that only turns
// an arc along itself then changes nothing but its ends.
struct AuroraArc
{
    float from = 0.0f, length = 0.0f, radius = 0.0f, width = 0.0f;
    juce::Colour colour;

    // The same line but for where it starts.
    bool sameLineAs (const AuroraArc& o) const
    {
        return length == o.length && radius == o.radius && width == o.width && colour == o.colour;
    }
};

// The aurora shows above this Kp factor.
inline constexpr float auroraKpN = 0.12f;

inline std::array<AuroraArc, 5> auroraArcs (const Frame& f, float time, float kpN)
{
    static constexpr float phases[5] { 0.0f, 1.257f, 2.514f, 3.771f, 5.028f };
    const auto& pal = MorvanelLookAndFeel::palette();
    std::array<AuroraArc, 5> arcs;
    for (size_t k = 0; k < arcs.size(); ++k)
    {
        const float phi = 0.4f * time + phases[k];
        auto& arc = arcs[k];
        arc.from = phi;
        arc.length = 1.1f + 0.6f * kpN;
        arc.radius = std::round (4.0f * (0.475f * f.m + 3.0f * std::sin (phi))) / 4.0f;
        arc.width = 2.0f * kpN + 1.0f;
        const float alpha = std::round (128.0f * (0.14f * std::sin (1.3f * phi) + 0.18f) * kpN) / 128.0f;
        arc.colour = MorvanelLookAndFeel::withAlphaClamped (k % 2 == 0 ? pal.gold : pal.teal, alpha);
    }
    return arcs;
}

// An aurora arc as a path whose corners sit at fixed angles (every twentieth of a radian) rather
// than counted from its start: as it turns, its middle is drawn to the same pixels.
inline juce::Path auroraPath (const Frame& f, const AuroraArc& arc)
{
    constexpr float step = 0.05f;
    const juce::Point<float> centre (f.cx, f.cy);
    const auto at = [&] (float angle) { return centre.getPointOnCircumference (arc.radius, angle); };
    const float to = arc.from + arc.length;
    juce::Path path;
    path.startNewSubPath (at (arc.from));
    for (auto k = static_cast<long> (std::floor (arc.from / step)) + 1; static_cast<float> (k) * step < to; ++k)
        path.lineTo (at (static_cast<float> (k) * step));
    path.lineTo (at (to));
    return path;
}

// The ring between two radii about the centre (even-odd), for clipping and filling.
inline juce::Path annulus (const Frame& f, float inner, float outer)
{
    auto p = circle (f, outer);
    if (inner > 0.0f)
        p.addPath (circle (f, inner));
    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace SkyWheelGeometry
