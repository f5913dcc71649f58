// The wheel's animation: the clock, the follower of the output level, the plasma sun and the
// solar-wind particles, stepped by the wheel's timer.

#include "ui/world/SkyWheel.h"

#include "ui/world/SkyWheelGeometry.h"

#include <algorithm>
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
    // Hidden behind another page, the animation stands still and nothing repaints.
    if (! isShowing())
        return;
    advance();
    repaint();
}

void SkyWheel::advance()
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
