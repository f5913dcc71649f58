// The static chart of the wheel, drawn into the cache image when its inputs change.

#include "ui/world/SkyWheel.h"

#include "sky/SkyTime.h"
#include "ui/theme/KeyNames.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/SymbolText.h"
#include "ui/world/SkyWheelGeometry.h"

#include <cmath>

using namespace SkyWheelGeometry;
using Lf = MorvanelLookAndFeel;

namespace
{
// Draws the static wheel back to front from the component's size and the current state: rings,
// scale and houses first, then aspects, rays, bodies and the ascendant, and last the veil, the
// wind rings and the caption. The layout scales with the frame's smaller side m, and pointAt turns
// ecliptic longitudes into pixels. Values that are not finite are tested before use, since pointAt
// would place them at longitude 0. Painting also leaves results behind: captionBounds, which the
// mouse handlers test to recognise a click on the caption, and chartContent, the area the drawing
// covers. Both hold the layout of the latest paint.
const char* const roman[12] { "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII" };

// "2024-03-20  03:06 utc": the proleptic Gregorian calendar, whole days by floor division.
juce::String captionText (std::int64_t utcMs)
{
    const auto split = SkyTime::splitDays (utcMs);
    const auto date = SkyTime::civilFromDays (split.days);
    const auto two = [] (std::int64_t v) { return juce::String (v).paddedLeft ('0', 2); };
    // Integer division drops the seconds: 11160000 ms into the day gives 3 hours and 186 % 60 = 6
    // minutes, shown as 03:06.
    return juce::String (date.year) + "-" + two (date.month) + "-" + two (date.day) + "  "
           + two (split.msOfDay / 3600000) + ":" + two ((split.msOfDay / 60000) % 60) + " utc";
}

// The box of a label: w by h about a point, its origin truncated to whole pixels.
juce::Rectangle<float> labelBox (juce::Point<float> p, int w, int h)
{
    // A 28 by 16 box about (100.7, 50.2) starts at (86, 42).
    return juce::Rectangle<int> (static_cast<int> (p.x) - w / 2, static_cast<int> (p.y) - h / 2, w, h).toFloat();
}

// Strokes in the colour already set on g. The stroke is centred on the radius, so half the
// thickness lies outside it.
void strokeCircle (juce::Graphics& g, const Frame& f, float radius, float thickness)
{
    g.strokePath (circle (f, radius), juce::PathStrokeType (thickness));
}
} // namespace

// The order of the blocks is the stacking order: moving one changes what it covers. A colour set
// on g stays in force until the next setColour, unless a saved state restores it.
void SkyWheel::paintChart (juce::Graphics& g)
{
    const auto f = frameOf (*this);
    const auto& pal = Lf::palette();
    const float m = f.m;
    const float R = 0.485f * m;
    const float ringRadius = bodyRing * m;
    // With m = 600, R is 291, the body ring 213 and the house band runs from 252 to 273. The small
    // insets such as 2.2 are pixels and do not scale.
    const float houseInner = 0.42f * m, houseOuter = R - 0.03f * m;

    g.setColour (pal.ink);
    strokeCircle (g, f, R, 1.0f);
    strokeCircle (g, f, R - 2.2f, 0.6f);
    strokeCircle (g, f, houseOuter, 0.6f);
    strokeCircle (g, f, houseInner, 1.0f);
    strokeCircle (g, f, houseInner - 2.2f, 0.6f);
    strokeCircle (g, f, 0.39f * m, 0.6f);

    // The hatched band under the houses.
    {
        // Restores the clip at the end of the block; without it all later drawing would be
        // confined to the band.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (annulus (f, 0.39f * m, houseInner - 2.2f));
        // The cast selects the 0..255 form of withAlpha, so 128 is about half; the float form
        // takes 0..1.
        g.setColour (pal.ink.withAlpha (static_cast<juce::uint8> (128)));
        Lf::drawHatch (g, getLocalBounds().toFloat(), 2.6f, 30.0f, 0.5f);
    }

    // Degree scale: a tick every 2 degrees, longer every 10 and every 30.
    g.setColour (pal.ink);
    for (int degree = 0; degree < 360; degree += 2)
    {
        const bool sign = degree % 30 == 0, decade = degree % 10 == 0;
        // The test for 30 comes first because its multiples are also multiples of 10. Ticks grow
        // inwards, 16.8, 10.2 or 5.4 px long at m = 600.
        const float length = (sign ? 0.028f : decade ? 0.017f : 0.009f) * m;
        g.drawLine ({ pointAt (f, degree, R - 2.2f), pointAt (f, degree, R - 2.2f - length) }, sign ? 0.9f : 0.5f);
    }

    // Twelve equal houses from the ascendant, numbered along the circle.
    if (std::isfinite (state.ascendantDeg))
    {
        const auto numeralFont = Lf::display (0.032f * m);
        const float numeralRadius = (houseInner + houseOuter) / 2.0f;
        for (int i = 0; i < 12; ++i)
        {
            // May pass 360, which pointAt reduces: an ascendant of 350 puts the second cusp at
            // 380, drawn at 20.
            const double cusp = state.ascendantDeg + 30.0 * i;
            const bool angle = i % 3 == 0;
            g.setColour (angle ? pal.ink : pal.ink.withAlpha (0.6f));
            g.drawLine ({ pointAt (f, cusp, houseInner), pointAt (f, cusp, houseOuter) }, angle ? 0.9f : 0.6f);

            const double middle = cusp + 15.0;
            const auto p = pointAt (f, middle, numeralRadius);
            // At the top (middle = 90) the turn is 0. At the bottom (270) it is 180, and 180 - 270
            // reduces to 270, so the half turn below makes it 360 and the numeral stands upright.
            double turn = AngleMath::reduceDegrees (middle) - 90.0;
            if (AngleMath::reduceDegrees (180.0 - middle) > 180.0)
                turn += 180.0;   // never upside down

            // Saved for each numeral, so that the rotations do not add up from house to house.
            const juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (juce::AffineTransform::rotation (static_cast<float> (turn * AngleMath::degToRad), p.x, p.y));
            g.setColour (pal.ink);
            g.setFont (numeralFont);
            g.drawText (roman[i], labelBox (p, 28, 16), juce::Justification::centred, false);
        }
    }

    // Orbit circles.
    {
        const float dashes[] { 1.5f, 2.5f };
        const juce::PathStrokeType stroke (0.45f);
        g.setColour (pal.ink);
        for (const float fraction : { 1.0f, 0.83f, 0.66f })
        {
            juce::Path dashed;
            // The dashes come back as outlines with the stroke's width already in them, so the
            // path is filled, not stroked.
            stroke.createDashedStroke (dashed, circle (f, fraction * ringRadius), dashes, 2);
            g.fillPath (dashed);
        }
    }

    // Alpha runs from 0.35 to 0.9 and width from 0.6 to 2 px; a strength of 0.5 gives 0.625 and
    // 1.3 px.
    drawAspectLines (g, state, f, { 0.35f, 0.55f, 0.6f, 1.4f });

    // Twenty-four hatched rays around the sun, long and short in turn.
    {
        const float base = 0.236f * m + 4.0f;
        for (int k = 0; k < 24; ++k)
        {
            // The half step of 7.5 sets the rays at 7.5, 22.5 and so on, clear of the multiples of
            // 15.
            const double a = 15.0 * k + 7.5;
            juce::Path ray;
            ray.addTriangle (pointAt (f, a - 2.6, base), pointAt (f, a, base + (k % 2 == 0 ? 0.07f : 0.045f) * m),
                             pointAt (f, a + 2.6, base));
            {
                const juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (ray);
                g.setColour (pal.ink.withAlpha (static_cast<juce::uint8> (153)));
                Lf::drawHatch (g, ray.getBounds(), 2.2f, -50.0f, 0.45f);
            }
            // Outlined after the clip is restored, or the outer half of the stroke would be cut
            // away.
            g.setColour (pal.ink);
            g.strokePath (ray, juce::PathStrokeType (0.5f));
        }
    }

    g.setColour (pal.accent);
    g.strokePath (ringCurve (ring, f), juce::PathStrokeType (1.4f));

    // The bodies, Neptune first so that the Sun lies on top.
    const auto glyphFont = Lf::body (12.5f);
    for (int i = AstroState::numBodies - 1; i >= 0; --i)
    {
        if (! std::isfinite (state.eclLongDeg[i]))
            continue;
        const auto p = bodyPos (i, ringRadius);
        // A radius from 4 to 10 px; an amplitude of 0.5 gives 7.
        const float d = 4.0f + 6.0f * ShownNumber::clamp (partials[static_cast<size_t> (i)].amplitude, 0.0f, 1.0f);

        // A body bent away from the true sky leaves a ghost where it really stands.
        if (std::abs (state.bodyOffsetDeg[i]) > 0.5 && std::isfinite (state.naturalLongDeg[i]))
        {
            // Drawn before the disc, whose opaque fill then hides the end of the joining line.
            const auto ghost = pointAt (f, state.naturalLongDeg[i], ringRadius);
            g.setColour (pal.ink.withAlpha (static_cast<juce::uint8> (128)));
            g.drawEllipse (ghost.x - 3.5f, ghost.y - 3.5f, 7.0f, 7.0f, 0.8f);
            g.drawLine ({ ghost, p }, 0.6f);
        }

        juce::Path disc;
        disc.addEllipse (p.x - d, p.y - d, 2.0f * d, 2.0f * d);
        g.setColour (i == 0 ? pal.gold : pal.paper);
        g.fillPath (disc);

        // An altitude of exactly 0 counts as below; NaN fails the comparison and leaves the disc
        // unhatched.
        if (state.altitudeDeg[i] <= 0.0)   // below the horizon
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (disc);
            g.setColour (pal.ink.withAlpha (static_cast<juce::uint8> (128)));
            Lf::drawHatch (g, disc.getBounds(), 2.2f, 45.0f, 0.5f);
        }

        g.setColour (pal.ink);
        g.strokePath (disc, juce::PathStrokeType (0.9f));

        auto label = juce::String::fromUTF8 (AstroState::bodySymbol (i));
        if (state.retrograde[i])
            label += juce::String::fromUTF8 ("\xe2\x84\x9e");   // ℞
        // The offset includes d, so the label's distance from the rim stays the same as the disc
        // grows.
        SymbolText::draw (g, label, labelBox (pointAt (f, state.eclLongDeg[i], ringRadius + d + 11.0f), 28, 16), glyphFont,
                          juce::Justification::centred);
    }

    // The ascendant.
    if (std::isfinite (state.ascendantDeg))
    {
        g.setColour (pal.accent);
        g.drawLine ({ pointAt (f, state.ascendantDeg, 0.39f * m), pointAt (f, state.ascendantDeg, R) }, 1.2f);
        g.setColour (pal.ink);
        g.setFont (Lf::smallCaps (10.0f));
        // Four degrees past the line, so the text stands beside it and well short of the first
        // numeral at 15 degrees.
        g.drawText ("asc", labelBox (pointAt (f, state.ascendantDeg + 4.0, R - 0.045f * m), 24, 12),
                    juce::Justification::centred, false);
    }

    // Clouds veil the chart; the solar wind brightens two rings around it.
    const float cloudN = ShownNumber::clamp (state.cloudCover / 100.0f, 0.0f, 1.0f);
    if (cloudN > 0.02f)
    {
        // Full cloud gives an alpha of only 0.25, so the chart stays readable beneath.
        g.setColour (Lf::withAlphaClamped (pal.paper, 0.25f * cloudN));
        g.fillPath (circle (f, houseInner));
    }
    // Ranges from 0.15 to 0.55, so the rings show even without wind data; 525 km/s gives 0.35.
    const float windAlpha = 0.15f + 0.4f * activityOf (state).windN;
    g.setColour (Lf::withAlphaClamped (pal.gold, windAlpha));
    strokeCircle (g, f, R + 3.0f, 0.8f);
    g.setColour (Lf::withAlphaClamped (pal.gold, windAlpha / 2.0f));
    strokeCircle (g, f, R + 6.0f, 0.8f);

    // The date caption (a click on it opens the date editor) and the usage hint.
    const auto captionFont = Lf::display (12.5f);
    const auto caption = captionText (state.skyTimeUtcMs);
    const int tw = static_cast<int> (std::ceil (captionFont.getStringWidthFloat (caption)));
    const int boxW = tw + 16;
    const int y0 = static_cast<int> (f.cy + 0.2604f * m);
    const int left = static_cast<int> (f.cx) - boxW / 2;
    // Reaches 4 px beyond the drawn box at the sides and 3 px above and below, which makes the
    // caption easier to hit.
    captionBounds = { left - 4, y0 - 5, tw + 24, 24 };

    const juce::Rectangle<int> captionBox (left, y0 - 2, boxW, 18);
    g.setColour (pal.paper);
    // The paper fill keeps the chart beneath from running through the text.
    g.fillRect (captionBox);
    g.setColour (pal.ink);
    g.drawLine (static_cast<float> (left), static_cast<float> (y0) - 1.5f, static_cast<float> (left + boxW),
                static_cast<float> (y0) - 1.5f, 0.6f);
    g.drawLine (static_cast<float> (left), static_cast<float> (y0) + 15.5f, static_cast<float> (left + boxW),
                static_cast<float> (y0) + 15.5f, 0.6f);
    g.setFont (captionFont);
    g.drawText (caption, captionBox, juce::Justification::centred, false);

    const juce::Rectangle<int> hintBox (static_cast<int> (f.cx) - 130, y0 + 18, 260, 13);
    const auto hint = juce::String::fromUTF8 ("drag sky: time \xc2\xb7 drag planet: seek its date \xc2\xb7 ") + KeyNames::option()
                      + " bend";
    g.setColour (pal.inkSoft);
    SymbolText::draw (g, hint, hintBox.toFloat(), Lf::displayItalic (10.5f), juce::Justification::centred);

    // The outer rings reach R + 6 (and the width of their stroke); labels lie inside them.
    const float outer = R + 8.0f;
    // The caption and hint have widths that do not shrink with the wheel: at m = 240 the rings
    // span about 249 px but the hint 260, hence the unions.
    chartContent = juce::Rectangle<float> (f.cx - outer, f.cy - outer, 2.0f * outer, 2.0f * outer)
                       .getSmallestIntegerContainer()
                       .getUnion (captionBounds)
                       .getUnion (hintBox);
}
