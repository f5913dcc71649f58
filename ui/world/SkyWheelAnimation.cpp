// The wheel's animation: the clock, the follower of the output level, the plasma sun and the
// solar-wind particles, stepped by the wheel's timer.

#include "ui/world/SkyWheel.h"

#include "ui/theme/OnScreen.h"
#include "ui/world/ChangedArea.h"
#include "ui/world/SkyWheelGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

using namespace SkyWheelGeometry;

namespace
{
constexpr float tickSeconds = 1.0f / 30.0f;

// The 4 x 4 ordered-dither (Bayer) matrix, row by row.
constexpr int bayer[16] { 0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5 };

// Value noise on the integer lattice: a hash of the lattice point in 32-bit arithmetic with
// wrap-around, blended with smoothstep weights. 0 .. 1.
float valueNoise (float x, float y) noexcept
{
    const float fx0 = std::floor (x), fy0 = std::floor (y);
    const auto ix = static_cast<std::int32_t> (fx0), iy = static_cast<std::int32_t> (fy0);
    const float fx = x - fx0, fy = y - fy0;
    const float sx = (3.0f - 2.0f * fx) * fx * fx;
    const float sy = (3.0f - 2.0f * fy) * fy * fy;

    const auto lattice = [] (std::int32_t i, std::int32_t j) noexcept
    {
        auto h = static_cast<std::uint32_t> (i) * 374761393u + static_cast<std::uint32_t> (j) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float> ((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
    };

    const float top = juce::jmap (sx, lattice (ix, iy), lattice (ix + 1, iy));
    const float bottom = juce::jmap (sx, lattice (ix, iy + 1), lattice (ix + 1, iy + 1));
    return juce::jmap (sy, top, bottom);
}

struct LavaStop
{
    float position, red, green, blue;
};

// Black-red through orange to a pale yellow.
constexpr LavaStop stops[5] { { 0.0f, 10.0f, 2.0f, 4.0f },
                              { 0.30f, 110.0f, 14.0f, 2.0f },
                              { 0.55f, 214.0f, 70.0f, 6.0f },
                              { 0.78f, 255.0f, 158.0f, 32.0f },
                              { 1.0f, 255.0f, 236.0f, 170.0f } };
// How far past a shape's geometry its pixels may reach: half a pixel of anti-aliasing, the
// rounding of the canvas's scale to whole physical pixels, and one pixel to spare.
constexpr float edgeSlack = 2.0f;

// The flare ring's pieces: boxes of a sixteenth of the ring cover about a quarter of the square
// about it.
constexpr int flarePieces = 16;

// The most boxes a tick hands to the window: the disc, the flare ring's pieces, and for the aurora
// and the particles boxes that do not cover the chart between them.
constexpr int maxBoxes = 24;

// The square about the wheel's centre that holds a circle of this radius and its edge.
juce::Rectangle<int> squareAbout (const Frame& f, float radius)
{
    const float r = radius + edgeSlack;
    return juce::Rectangle<float> (f.cx - r, f.cy - r, 2.0f * r, 2.0f * r).getSmallestIntegerContainer();
}

// Boxes along an arc about the wheel's centre of the radius, reaching halfWidth to each side,
// from the angle `from` over `length` (radians clockwise from 12 o'clock, as
// juce::Path::addCentredArc takes them), one box per piece. Nine points along each piece at both
// radii: between them a piece of up to a fifth of a turn bulges by under half a pixel, which the
// slack holds.
void addArcPieces (std::vector<juce::Rectangle<int>>& boxes, const Frame& f, float radius, float halfWidth, float from,
                   float length, int pieces)
{
    const float inner = radius - halfWidth, outer = radius + halfWidth;
    for (int k = 0; k < pieces; ++k)
    {
        const float a0 = from + length * static_cast<float> (k) / static_cast<float> (pieces);
        const float a1 = from + length * static_cast<float> (k + 1) / static_cast<float> (pieces);
        std::array<juce::Point<float>, 18> points;
        for (size_t n = 0; n < 9; ++n)
        {
            const float angle = a0 + (a1 - a0) * static_cast<float> (n) / 8.0f;
            const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
            points[2 * n] = juce::Point<float> (f.cx, f.cy) + direction * inner;
            points[2 * n + 1] = juce::Point<float> (f.cx, f.cy) + direction * outer;
        }
        const auto box = juce::Rectangle<float>::findAreaContainingPoints (points.data(), static_cast<int> (points.size()));
        boxes.push_back (box.getSmallestIntegerContainer());
    }
}

// The solar-wind particles as the boxes of the ones in each ninth of the wheel.
void addParticles (std::vector<juce::Rectangle<int>>& boxes, const Frame& f, const std::vector<SkyWheel::Particle>& particles)
{
    std::array<juce::Rectangle<float>, 9> cells {};
    std::array<bool, 9> used {};
    for (const auto& p : particles)
    {
        const auto column = std::clamp (static_cast<int> (3.0f * p.x / std::max (1.0f, f.width)), 0, 2);
        const auto row = std::clamp (static_cast<int> (3.0f * p.y / std::max (1.0f, f.height)), 0, 2);
        const auto cell = static_cast<size_t> (3 * row + column);
        const auto dot = juce::Rectangle<float> (p.x - 0.8f, p.y - 0.8f, 1.6f, 1.6f).expanded (edgeSlack);
        cells[cell] = used[cell] ? cells[cell].getUnion (dot) : dot;
        used[cell] = true;
    }
    for (size_t i = 0; i < cells.size(); ++i)
        if (used[i])
            boxes.push_back (cells[i].getSmallestIntegerContainer());
}
} // namespace

float SkyWheel::fbm (float x, float y) noexcept
{
    return 0.5f * valueNoise (x, y) + 0.25f * valueNoise (2.03f * x, 2.01f * y)
           + 0.125f * valueNoise (2.03f * 2.03f * x, 2.01f * 2.01f * y);
}

juce::PixelARGB SkyWheel::lavaPalette (float intensity, float alpha) noexcept
{
    intensity = ShownNumber::clamp (intensity, 0.0f, 1.0f);
    alpha = ShownNumber::clamp (alpha, 0.0f, 1.0f);
    const int segment = intensity <= 0.3f ? 0 : intensity <= 0.55f ? 1 : intensity <= 0.78f ? 2 : 3;
    const auto& a = stops[segment];
    const auto& b = stops[segment + 1];
    const float u = (intensity - a.position) / (b.position - a.position);
    const auto channel = [&] (float from, float to) { return static_cast<juce::uint8> ((from + (to - from) * u) * alpha); };
    return { static_cast<juce::uint8> (alpha * 255.0f), channel (a.red, b.red), channel (a.green, b.green),
             channel (a.blue, b.blue) };
}

void SkyWheel::timerCallback()
{
    // Hidden behind another page or minimised, the animation stands still and nothing repaints.
    if (! OnScreen::canBeSeen (*this))
        return;
    for (const auto& changed : advance())
        repaint (changed);
}

std::vector<juce::Rectangle<int>> SkyWheel::movingBoxes() const
{
    const auto f = frameOf (*this);
    const auto a = activityOf (state);
    std::vector<juce::Rectangle<int>> boxes;

    addParticles (boxes, f, particles);

    // The flare ring (wider with the flux) blinks on every tick: a ring of boxes, so the disc
    // inside it stands.
    const float sunR = sunRadius (clock);
    if (sunR > 12.0f && a.flareN > 0.4f)
        addArcPieces (boxes, f, sunR + 5.0f, (2.5f * a.flareN + 1.5f) / 2.0f + edgeSlack, 0.0f,
                      juce::MathConstants<float>::twoPi, flarePieces);
    return ChangedArea::fewBoxes (std::move (boxes), maxBoxes);
}

void SkyWheel::addChangedAurora (std::vector<juce::Rectangle<int>>& boxes)
{
    const auto f = frameOf (*this);
    const float kpN = activityOf (state).kpN;
    std::vector<AuroraArc> now;
    if (kpN > auroraKpN)
    {
        const auto arcs = auroraArcs (f, clock, kpN);
        now.assign (arcs.begin(), arcs.end());
    }

    const auto reach = [] (const AuroraArc& arc) { return arc.width / 2.0f + edgeSlack; };
    for (size_t k = 0; k < std::max (now.size(), lastAurora.size()); ++k)
    {
        const bool both = k < now.size() && k < lastAurora.size();
        if (both && now[k].sameLineAs (lastAurora[k]))
        {
            // Turned along itself: the middle is drawn to the same pixels, the ends moved.
            const auto& arc = now[k];
            const float from = std::min (arc.from, lastAurora[k].from);
            const float turned = std::abs (arc.from - lastAurora[k].from);
            addArcPieces (boxes, f, arc.radius, reach (arc), from, turned, 1);
            addArcPieces (boxes, f, arc.radius, reach (arc), from + arc.length, turned, 1);
            continue;
        }
        // Each arc as two boxes (one would cover much of the wheel's middle, a dozen would cost
        // more than their pixels), where it was and where it is.
        if (k < lastAurora.size())
            addArcPieces (boxes, f, lastAurora[k].radius, reach (lastAurora[k]), lastAurora[k].from, lastAurora[k].length, 2);
        if (k < now.size())
            addArcPieces (boxes, f, now[k].radius, reach (now[k]), now[k].from, now[k].length, 2);
    }
    lastAurora = std::move (now);
}

void SkyWheel::addChangedSunLayers (std::vector<juce::Rectangle<int>>& boxes)
{
    const auto f = frameOf (*this);
    const float sunR = sunRadius (clock);
    const auto halo = haloFor (sunR);
    const int haloPixels = sunR > 12.0f ? halo.pixels (paintScale) : 0;
    const float width = curveWidth();
    if (sunR > 12.0f)
    {
        // The curve's part outside the disc stands while its stroke does (within 1/512 px of the
        // stroke last repainted there).
        if (std::abs (width - lastCurveWidth) > 1.0f / 512.0f)
        {
            boxes.push_back (squareAbout (f, curveReach()));
            lastCurveWidth = width;
        }

        // The halo is copied from an image redrawn per whole physical pixel of radius: it changes
        // out to the larger of the old and the new radius.
        if (haloPixels != lastHaloPixels || halo.centre != lastHaloColour)
            boxes.push_back (squareAbout (f, std::max (halo.radius, static_cast<float> (lastHaloPixels) / paintScale)));
    }
    lastHaloPixels = haloPixels;
    lastHaloColour = halo.centre;

    // The disc, its rim and the rule just outside it, where the sun's picture changed: the plasma
    // turns on every other tick, the disc breathes by sixteenths of a pixel.
    const auto discBox = sunR > 12.0f ? squareAbout (f, sunR + 2.75f) : juce::Rectangle<int>();
    if (sunChanged (tickedSunLook) || discBox != lastSunBox)
    {
        boxes.push_back (lastSunBox);
        boxes.push_back (discBox);
        lastSunBox = discBox;
    }
}

juce::RectangleList<int> SkyWheel::advance()
{
    clock += tickSeconds;

    // The sun pulses with the instrument: -48 dBFS and below rest, 0 dBFS is a full pulse; the
    // pulse falls back by 0.93 per tick.
    if (levelSource)
    {
        const float level = levelSource();
        const float safeLevel = level > 0.0001f ? level : 0.0001f;
        const float a = ShownNumber::clamp ((20.0f * std::log10 (safeLevel) + 48.0f) / 48.0f, 0.0f, 1.0f);
        pulse = std::max (pulse * 0.93f, a);
    }

    if (sunStyle == 3)
        clock += pulse * 0.12f;

    // Plasma at half the frame rate, whenever it is what the disc shows.
    if (sunStyle == 1 || sunStyle == 3 || ! sunPhoto.isValid())
    {
        const bool oddTick = (plasmaTick % 2) != 0;
        ++plasmaTick;
        if (oddTick || ! plasma.isValid())
            renderPlasma();
    }

    // Particles stream out of the Sun's place on the chart, as many as the wind is dense, as fast
    // as it blows, shaken by Kp, and turn slowly about the centre.
    const auto f = frameOf (*this);
    const auto activity = activityOf (state);
    const float density = state.solarWindDensity;
    if (! std::isnan (density))
    {
        const auto source = bodyPos (0, bodyRing * f.m);
        const int target = static_cast<int> (120.0f * ShownNumber::clamp (density / 20.0f, 0.0f, 1.0f));
        const int deficit = target + 20 - static_cast<int> (particles.size());
        const float speed = (1.8f * activity.windN + 0.4f) * f.m / 300.0f;
        for (int n = 0; n < std::min (deficit, 4); ++n)
        {
            const float direction = juce::MathConstants<float>::twoPi * random.nextFloat();
            Particle p;
            p.x = source.x;
            p.y = source.y;
            p.vx = speed * std::cos (direction);
            p.vy = speed * std::sin (direction);
            p.life = 1.5f + 2.0f * random.nextFloat();
            particles.push_back (p);
        }
    }

    const float jitter = 0.15f + 1.2f * activity.kpN;
    for (auto& p : particles)
    {
        p.age += tickSeconds;
        const float px = p.x + p.vx + (random.nextFloat() - 0.5f) * jitter;
        const float py = p.y + p.vy + (random.nextFloat() - 0.5f) * jitter;
        p.x = px - 0.002f * (py - f.cy);
        p.y = py + 0.002f * (px - f.cx);
    }

    // Written as "not alive and inside", so that a particle gone non-finite leaves as well.
    const auto gone = [&] (const Particle& p)
    {
        return ! (p.age <= p.life && p.x >= -20.0f && p.y >= -20.0f && p.x <= f.width + 20.0f && p.y <= f.height + 20.0f);
    };
    particles.erase (std::remove_if (particles.begin(), particles.end(), gone), particles.end());

    auto changed = std::move (lastMovingBoxes);
    lastMovingBoxes = movingBoxes();
    changed.insert (changed.end(), lastMovingBoxes.begin(), lastMovingBoxes.end());
    addChangedAurora (changed);
    addChangedSunLayers (changed);
    return ChangedArea::regionOf (ChangedArea::fewBoxes (std::move (changed), maxBoxes));
}

void SkyWheel::renderPlasma()
{
    const auto activity = activityOf (state);
    const bool dithered = sunStyle == 1 || sunStyle == 3;
    const bool rippled = sunStyle == 3;

    float A = std::max (0.6f * activity.ssnN + 0.25f * activity.windN, activity.flareN);
    if (rippled)
        A += 0.6f * pulse;

    const int N = dithered ? 40 : 96;
    if (! plasma.isValid() || plasma.getWidth() != N)
        plasma = juce::Image (juce::Image::ARGB, N, N, true);

    const float t = clock;
    const float warp = 3.0f * A + 2.6f;
    const float gain = 0.5f * A + 0.85f;
    const float exponent = 1.6f - 0.7f * A;

    ++plasmaGeneration;
    const juce::Image::BitmapData pixels (plasma, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < N; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < N; ++x)
        {
            const float u = 2.0f * static_cast<float> (x) / static_cast<float> (N) - 1.0f;
            const float v = 2.0f * static_cast<float> (y) / static_cast<float> (N) - 1.0f;
            const float d = u * u + v * v;
            if (d >= 1.0f)
            {
                row[x] = juce::PixelARGB (0, 0, 0, 0);
                continue;
            }

            // Domain-warped noise: the first field bends the coordinates of the second.
            const float q1 = 1.6f * fbm (3.0f * u + 0.23f * t, 3.0f * v - 0.17f * t);
            const float q2 = 1.5f * fbm (0.31f * t + warp * u + q1, warp * v + q1 - 0.19f * t);
            const float b = std::pow (std::clamp (q2, 0.0f, 1.0f), exponent);
            float intensity = (1.0f - 0.5f * d) * b * gain;
            const float r = std::sqrt (d);
            float edge = (1.0f - r) * 7.0f;

            if (rippled)
            {
                const float turns = std::atan2 (-v, u) / juce::MathConstants<float>::twoPi + 1.0f;
                const int k = static_cast<int> (turns * 512.0f) % 512;
                const float sample = ring[k];
                intensity *= 1.0f + (0.6f * r + 0.4f) * (0.45f * pulse + 0.15f) * (std::isfinite (sample) ? sample : 0.0f);
            }

            edge = std::clamp (edge, 0.0f, 1.0f);
            if (dithered)
            {
                const float threshold = (static_cast<float> (bayer[(y % 4) * 4 + (x % 4)]) + 0.5f) / 16.0f;
                intensity = std::floor (ShownNumber::clamp (intensity, 0.0f, 1.0f) * 4.0f + threshold) * 0.25f;
                edge = edge > 0.5f ? 1.0f : 0.0f;
            }

            row[x] = lavaPalette (intensity, edge);
        }
    }
}
