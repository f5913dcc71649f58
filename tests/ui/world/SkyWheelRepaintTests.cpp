// What the chart wheel repaints on a tick: only where its moving layers were and are, and a
// picture kept up to date that way stays the picture a full paint gives.

#include "tests/ui/ImageProbe.h"
#include "tests/ui/world/RepaintProbe.h"
#include "tests/ui/world/WheelSky.h"

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/SkyWheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Lf = MorvanelLookAndFeel;

// 2024-03-20 03:06:22 UTC, the March equinox.
constexpr std::int64_t equinox2024 = 1710903982000;
constexpr int side = 400;

// Pixels that differ by more than two steps, outside the sun disc and inside it. The disc's
// plasma is drawn scaled without smoothing: the renderer steps through its texels from the left
// edge of each clip box, so a texel edge may fall one pixel over in a picture painted box by box.
struct Differences
{
    int outsideDisc = 0, insideDisc = 0;
};

Differences differingPixels (const juce::Image& a, const juce::Image& b)
{
    // m = 400: the disc's radius is 94.4 + 0.6 sin(1.1 t), its limb ring reaches 1 px further.
    constexpr float discRadius = 96.5f;
    Differences d;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getAlpha() - q.getAlpha()) > 2 || ! ImageProbe::near (p, q, 2))
                ++(std::hypot (x + 0.5f - side / 2.0f, y + 0.5f - side / 2.0f) < discRadius ? d.insideDisc : d.outsideDisc);
        }
    return d;
}

class SkyWheelRepaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lf::setNight (false);
        wheel.setSize (side, side);
    }

    void TearDown() override { Lf::setNight (false); }

    void paintWheel (juce::Graphics& g) { wheel.paint (g); }

    // The wheel as a new one with the same inputs paints it, every cache drawn afresh.
    juce::Image freshPicture()
    {
        SkyWheel fresh;
        fresh.setSize (wheel.getWidth(), wheel.getHeight());
        fresh.state = wheel.state;
        fresh.partials = wheel.partials;
        std::copy (std::begin (wheel.ring), std::end (wheel.ring), std::begin (fresh.ring));
        fresh.sunPhoto = wheel.sunPhoto;
        fresh.plasma = wheel.plasma.createCopy();
        fresh.particles = wheel.particles;
        fresh.clock = wheel.clock;
        fresh.pulse = wheel.pulse;
        fresh.sunStyle = wheel.sunStyle;
        return RepaintProbe::fresh (side, side, Lf::palette().paper, [&fresh] (auto& g) { fresh.paint (g); });
    }

    SkyWheel wheel;
};
} // namespace

TEST_F (SkyWheelRepaint, TicksRepaintWhatMovesAndKeepThePictureAFullPaintGives)
{
    struct Case
    {
        const char* name;
        WheelSky::SpaceWeather weather;
        bool night;
    };
    for (const auto& c : { Case { "calm by day", WheelSky::calm, false }, Case { "storm by night", WheelSky::storm, true } })
    {
        SCOPED_TRACE (c.name);
        Lf::setNight (c.night);
        wheel.lookAndFeelChanged();
        WheelSky::show (wheel, equinox2024, c.weather);
        wheel.particles.clear();
        wheel.clock = 0.0f;

        // A loud start that falls silent: the wavetable curve's stroke narrows as the pulse falls.
        float level = 1.0f;
        wheel.levelSource = [&] { return level; };

        auto picture = freshPicture();
        int repainted = 0;
        // Three seconds: the disc breathes over half its period, so the halo's cached radius
        // moves by whole pixels on some ticks.
        for (int tick = 1; tick <= 90; ++tick)
        {
            if (tick == 10)
                level = 0.0f;
            const auto changed = wheel.advance();
            repainted += RepaintProbe::pixelsIn (changed);
            RepaintProbe::repaintArea (picture, changed, Lf::palette().paper, [this] (auto& g) { paintWheel (g); });
            // Painting under a clip may round a blended pixel one step the other way.
            if (tick % 30 == 0)
            {
                const auto inside = differingPixels (picture, freshPicture());
                EXPECT_EQ (inside.outsideDisc, 0) << "after tick " << tick;
                EXPECT_LT (inside.insideDisc, 300) << "after tick " << tick;
            }
        }

        // The chart and the caption between the arcs, the particles and the disc stand.
        EXPECT_LT (repainted / 90, side * side * 85 / 100);
        EXPECT_GT (repainted / 90, side * side / 10);
    }
}

TEST_F (SkyWheelRepaint, AWheelWithNothingMovingRepaintsNothing)
{
    // Too small for a sun (m = 50), no wind for particles, Kp under the aurora's threshold.
    WheelSky::show (wheel, equinox2024, WheelSky::calm);
    wheel.state.solarWindDensity = std::numeric_limits<float>::quiet_NaN();
    wheel.state.kp = 0.0f;
    wheel.setSize (50, 50);
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_TRUE (wheel.advance().isEmpty());

    // The same wheel at full size repaints its breathing sun and nothing outside it.
    wheel.setSize (side, side);
    wheel.advance();
    const auto changed = wheel.advance();
    ASSERT_FALSE (changed.isEmpty());
    const auto bounds = changed.getBounds();
    EXPECT_TRUE (bounds.contains (juce::Rectangle<int> (side / 2 - 94, side / 2 - 94, 188, 188))) << bounds.toString();
    EXPECT_LT (bounds.getWidth(), side * 6 / 10) << bounds.toString();

    // A still photo of the Sun and no flare ring: the disc is repainted only on the ticks its
    // breathing moved it by a step (under 0.03 px per tick, steps of 1/16 px).
    wheel.state.xrayFluxLong = 1.0e-8f;
    wheel.sunPhoto = juce::Image (juce::Image::ARGB, 32, 32, true);
    wheel.sunStyle = 2;
    int repaintedTicks = 0;
    for (int tick = 0; tick < 60; ++tick)
        repaintedTicks += wheel.advance().isEmpty() ? 0 : 1;
    EXPECT_GT (repaintedTicks, 0);
    EXPECT_LE (repaintedTicks, 30);
}

TEST_F (SkyWheelRepaint, TheAuroraRepaintsItsEndsWhileItOnlyTurns)
{
    // Only the aurora moves: a still photo, no flare ring, no wind for particles, Kp 3. Redrawn
    // whole where they were and are, the five arcs cost about 58,000 px a tick; a tick that turns
    // an arc along itself changes its two ends, and an arc is drawn anew only when its sway or its
    // fading moved it by a step (about 10,000 px a tick on average here).
    WheelSky::show (wheel, equinox2024, WheelSky::calm);
    wheel.state.solarWindDensity = std::numeric_limits<float>::quiet_NaN();
    wheel.state.xrayFluxLong = 1.0e-8f;
    wheel.sunPhoto = juce::Image (juce::Image::ARGB, 32, 32, true);
    wheel.sunStyle = 2;
    wheel.particles.clear();
    wheel.advance();

    // What a tick repaints outside the disc's square, where the sun's breathing lies.
    const auto discSquare = juce::Rectangle<int> (side / 2 - 100, side / 2 - 100, 200, 200);
    int total = 0, endsOnly = 0;
    for (int tick = 0; tick < 90; ++tick)
    {
        auto outside = wheel.advance();
        outside.subtract (discSquare);
        const int pixels = RepaintProbe::pixelsIn (outside);
        total += pixels;
        endsOnly += pixels < 2000 ? 1 : 0;
    }
    EXPECT_GT (endsOnly, 25);
    EXPECT_LT (total / 90, 15000);
}
