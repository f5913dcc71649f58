// The chart wheel's drawing: geometry, glyph places at a known moment, the chart cache, inputs
// that are not numbers, the small-wheel and aurora thresholds, and renders by day and by night
// (kept as PNGs for a look).

#include "tests/ui/ImageProbe.h"
#include "tests/ui/world/WheelSky.h"

#include "sky/AngleMath.h"
#include "sky/AstroState.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/SkyWheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Lf = MorvanelLookAndFeel;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// 2024-03-20 03:06:22 UTC, the March equinox.
constexpr std::int64_t equinox2024 = 1710903982000;

juce::Image paintWheel (SkyWheel& wheel)
{
    return ImageProbe::paint (wheel.getWidth(), wheel.getHeight(), [&] (juce::Graphics& g) { wheel.paint (g); });
}

juce::Image paintChart (SkyWheel& wheel)
{
    return ImageProbe::paint (wheel.getWidth(), wheel.getHeight(), [&] (juce::Graphics& g) { wheel.paintChart (g); });
}

juce::Point<float> polar (float cx, float cy, double longitude, float radius)
{
    const double theta = (180.0 - longitude) * juce::MathConstants<double>::pi / 180.0;
    return { cx + radius * static_cast<float> (std::cos (theta)), cy - radius * static_cast<float> (std::sin (theta)) };
}

class SkyWheelDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Lf::setNight (false);
        wheel.setSize (400, 400);
        WheelSky::show (wheel, equinox2024, WheelSky::calm);
    }

    void TearDown() override { Lf::setNight (false); }

    SkyWheel wheel;
};
} // namespace

TEST_F (SkyWheelDrawing, LongitudesRunClockwiseFromTheLeftAndBodiesAreFoundWithin14Pixels)
{
    // m = 400, the body ring at 142 px about (200, 200).
    for (const auto& [longitude, x, y] : { std::tuple { 0.0, 58.0f, 200.0f }, std::tuple { 90.0, 200.0f, 58.0f },
                                           std::tuple { 180.0, 342.0f, 200.0f }, std::tuple { 270.0, 200.0f, 342.0f } })
    {
        wheel.state.eclLongDeg[3] = longitude;
        const auto p = wheel.bodyPos (3, 142.0f);
        EXPECT_NEAR (p.x, x, 1e-3) << longitude;
        EXPECT_NEAR (p.y, y, 1e-3) << longitude;
    }

    for (auto& l : wheel.state.eclLongDeg)
        l = 200.0;
    wheel.state.eclLongDeg[5] = 90.0;
    wheel.state.eclLongDeg[6] = 90.0;   // a tie keeps the lower index
    wheel.state.eclLongDeg[2] = 95.0;   // 12.4 px away from 90 deg
    wheel.state.eclLongDeg[4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (wheel.bodyAt ({ 200.0f, 58.0f }), 5);
    EXPECT_EQ (wheel.bodyAt ({ 200.0f, 58.0f + 13.9f }), 5);
    EXPECT_EQ (wheel.bodyAt ({ 200.0f, 58.0f - 14.0f }), -1);
    const auto p95 = wheel.bodyPos (2, 142.0f);
    EXPECT_EQ (wheel.bodyAt (p95), 2);
    EXPECT_EQ (wheel.bodyAt ({ 58.0f, 200.0f }), -1);   // the NaN body is nowhere, not at 0 deg
}

TEST_F (SkyWheelDrawing, GlyphsStandWhereTheEphemerisPutsTheBodies)
{
    // Longitudes at the moment from PyEphem 4.1.4 (ephem.Ecliptic(b, epoch=d).lon with
    // b.compute(d, epoch=d)): the model agrees within a few tenths of a degree, under a pixel here.
    struct Body
    {
        int index;
        double longitude;
    };
    wheel.state.aspects.clear();
    for (const auto& body : { Body { 0, 0.0070 }, Body { 1, 123.8199 }, Body { 2, 17.4480 } })
    {
        SCOPED_TRACE (AstroState::bodyName (body.index));
        const auto here = paintChart (wheel);
        const double shown = wheel.state.eclLongDeg[body.index];
        wheel.state.eclLongDeg[body.index] = AngleMath::reduceDegrees (shown + 180.0);
        const auto there = paintChart (wheel);
        wheel.state.eclLongDeg[body.index] = shown;

        // The disc (radius d) on the body ring and the glyph's 28 x 16 box on the radius d + 11
        // beyond it, at the ephemeris longitude and opposite it.
        const float d = 4.0f + 6.0f * wheel.partials[(size_t) body.index].amplitude;
        const auto areas = [&] (double longitude)
        {
            const auto disc = polar (200.0f, 200.0f, longitude, 142.0f);
            const auto label = polar (200.0f, 200.0f, longitude, 142.0f + d + 11.0f);
            return std::pair { juce::Rectangle<float> (disc.x - d, disc.y - d, 2 * d, 2 * d).expanded (2.0f).toNearestInt(),
                               juce::Rectangle<int> ((int) label.x - 14, (int) label.y - 8, 28, 16).expanded (2) };
        };
        const auto [disc, glyph] = areas (body.longitude);
        const auto [farDisc, farGlyph] = areas (body.longitude + 180.0);

        int inGlyph = 0, inDisc = 0, elsewhere = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
            {
                const auto a = here.getPixelAt (x, y), b = there.getPixelAt (x, y);
                if (std::abs (a.getAlpha() - b.getAlpha()) <= 24 && ImageProbe::near (a, b, 24))
                    continue;
                const juce::Point<int> p (x, y);
                if (glyph.reduced (2).contains (p))
                    ++inGlyph;
                else if (disc.contains (p))
                    ++inDisc;
                else if (! glyph.contains (p) && ! farDisc.contains (p) && ! farGlyph.contains (p))
                    ++elsewhere;
            }
        EXPECT_GT (inGlyph, 15);
        EXPECT_GT (inDisc, 15);
        EXPECT_EQ (elsewhere, 0);
    }
}

TEST_F (SkyWheelDrawing, TheChartIsDrawnOnceUntilItIsDirtyOrResized)
{
    paintWheel (wheel);
    ASSERT_TRUE (wheel.chartImage.isValid());
    EXPECT_FALSE (wheel.chartDirty);
    EXPECT_EQ (wheel.chartImage.getWidth(), 400);

    // A mark in the cache survives every paint while the chart's hash stands still...
    const auto mark = juce::Colour (0xff123456);
    wheel.chartImage.setPixelAt (3, 3, mark);
    const auto cache = wheel.chartImage;
    for (int i = 0; i < 3; ++i)
        paintWheel (wheel);
    EXPECT_EQ (wheel.chartImage.getPixelData(), cache.getPixelData());
    EXPECT_EQ (wheel.chartImage.getPixelAt (3, 3), mark);

    // ...and goes when the sky panel marks the chart dirty (its hash moved): the same image is
    // cleared and drawn again.
    wheel.chartHash = 42;
    wheel.chartDirty = true;
    paintWheel (wheel);
    EXPECT_EQ (wheel.chartImage.getPixelData(), cache.getPixelData());
    EXPECT_NE (wheel.chartImage.getPixelAt (3, 3), mark);
    EXPECT_FALSE (wheel.chartDirty);

    // A theme change marks it dirty as well.
    wheel.lookAndFeelChanged();
    EXPECT_TRUE (wheel.chartDirty);
}

TEST_F (SkyWheelDrawing, TheCacheHasTheDisplaysPhysicalPixels)
{
    // At a scale of 2 the chart is drawn at 800 x 800 and shows as sharp as drawn directly.
    const auto doubled = ImageProbe::paint (800, 800, [&] (juce::Graphics& g) {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        wheel.paint (g);
    });
    EXPECT_EQ (wheel.chartImage.getWidth(), 800);
    EXPECT_EQ (wheel.chartImage.getHeight(), 800);
    const auto direct = ImageProbe::paint (800, 800, [&] (juce::Graphics& g) {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        wheel.paintChart (g);
    });
    // The outer circle, 1 px wide at the logical scale, covers about 2 physical pixels.
    const juce::Rectangle<int> leftEdge (0, 399, 40, 2);
    EXPECT_EQ (ImageProbe::inkedColumns (doubled, leftEdge, 0.5f), ImageProbe::inkedColumns (direct, leftEdge, 0.5f));

    // Back at scale 1 the cache is remade at the new size; a wheel under two pixels still has one.
    paintWheel (wheel);
    EXPECT_EQ (wheel.chartImage.getWidth(), 400);
    for (const int side : { 1, 0 })
    {
        wheel.setSize (side, side);
        ImageProbe::paint (1, 1, [&] (juce::Graphics& g) { wheel.paint (g); });
        EXPECT_EQ (wheel.chartImage.getWidth(), 1);
        EXPECT_EQ (wheel.chartImage.getHeight(), 1);
    }
}

TEST_F (SkyWheelDrawing, ValuesThatAreNotNumbersDrawLikeTheirFloors)
{
    // Every live value missing, a partial, a ring sample and an aspect strength NaN: the wheel
    // draws exactly as with the floor values (no wind, no field, no Kp, no flare, no clouds,
    // silent ring, weakest aspect, smallest body).
    wheel.state.aspects.push_back ({ 0, 1, 4, 0.5f });
    auto withFloors = wheel.state;
    auto withNaN = wheel.state;
    withFloors.solarWindSpeed = 250.0f;
    withFloors.bz = 0.0f;
    withFloors.kp = 0.0f;
    withFloors.xrayFluxLong = 1.0e-9f;
    withFloors.cloudCover = 0.0f;
    withFloors.aspects.back().strength = 0.0f;
    for (auto* v : { &withNaN.solarWindSpeed, &withNaN.bz, &withNaN.kp, &withNaN.xrayFluxLong, &withNaN.cloudCover,
                     &withNaN.aspects.back().strength })
        *v = notANumber;

    const auto draw = [&] (const AstroState& s, float sample)
    {
        wheel.state = s;
        wheel.partials[3].amplitude = sample;
        wheel.ring[17 * 2] = sample;
        wheel.chartDirty = true;
        return paintWheel (wheel);
    };
    const auto floors = draw (withFloors, 0.0f);
    const auto nans = draw (withNaN, notANumber);
    EXPECT_EQ (ImageProbe::differingPixels (floors, nans, 0), 0);

    // A body whose longitude is not a number is left out, nothing else changes.
    auto noMars = withFloors;
    noMars.eclLongDeg[4] = std::numeric_limits<double>::quiet_NaN();
    noMars.aspects.clear();
    withFloors.aspects.clear();
    const auto without = draw (noMars, 0.0f);
    const auto with = draw (withFloors, 0.0f);
    const auto mars = wheel.bodyPos (4, 142.0f).toInt();
    EXPECT_GT (ImageProbe::differingPixels (with, without, 24), 30);
    EXPECT_GT (ImageProbe::coverage (with, juce::Rectangle<int> (mars.x - 3, mars.y - 3, 6, 6)), 0.9f);
}

TEST_F (SkyWheelDrawing, ASmallWheelHasNoSunAndAuroraNeedsKpAboveOne)
{
    // m = 50: the sun's radius 11.8 + 0.6 sin(1.1 t) stays at or under 12 px, so the centre stays
    // clear (no cloud veil either); at m = 100 the sun is drawn.
    wheel.clock = 0.0f;
    wheel.state.cloudCover = 0.0f;
    wheel.setSize (50, 50);
    EXPECT_EQ (ImageProbe::alphaAt (paintWheel (wheel), 25, 25), 0.0f);
    wheel.setSize (100, 100);
    EXPECT_GT (ImageProbe::alphaAt (paintWheel (wheel), 50, 50), 0.9f);

    // Aurora arcs lie between 0.475 m - 3 and 0.475 m + 3 (plus their width): at m = 400 the ring
    // of radii 184 .. 197 about the centre. Kp 1 (kpN 0.11) draws none, Kp 2 draws them.
    wheel.setSize (400, 400);
    const auto auroraPixels = [&] (float kp)
    {
        wheel.state.kp = kp;
        const auto image = paintWheel (wheel);
        wheel.state.kp = 0.0f;
        const auto calm = paintWheel (wheel);
        int n = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (image.getPixelAt (x, y) != calm.getPixelAt (x, y))
                {
                    const float r = std::hypot (x + 0.5f - 200.0f, y + 0.5f - 200.0f);
                    n += (r > 180.0f && r < 201.0f) ? 1 : 10000;
                }
        return n;
    };
    wheel.particles.clear();
    EXPECT_EQ (auroraPixels (1.0f), 0);
    const int arcs = auroraPixels (2.0f);
    EXPECT_GT (arcs, 100);
    EXPECT_LT (arcs, 10000);
}

TEST_F (SkyWheelDrawing, DayAndNightRenders)
{
    wheel.setSize (560, 560);
    wheel.state.bodyOffsetDeg[4] = 25.0;   // Mars bent: its ghost stays at the natural place
    wheel.state.eclLongDeg[4] = AngleMath::reduceDegrees (wheel.state.naturalLongDeg[4] + 25.0);
    for (int i = 0; i < 40; ++i)
        wheel.advance();

    for (const bool night : { false, true })
    {
        Lf::setNight (night);
        wheel.lookAndFeelChanged();
        const auto& pal = Lf::palette();
        for (const int style : { 1, 0, 3, 2 })
        {
            wheel.sunStyle = style;
            wheel.plasma = {};
            wheel.advance();
            const auto image = ImageProbe::paint (560, 560, [&] (juce::Graphics& g) {
                g.fillAll (pal.paper);
                wheel.paint (g);
            });
            EXPECT_TRUE (ImageProbe::saveArtifact (image, juce::String ("sky-wheel-") + (night ? "night" : "day") + "-style"
                                                              + juce::String (style))
                             .existsAsFile());

            // The outer circle (radius 0.485 m = 271.6) in this palette's ink, left of the centre.
            EXPECT_LT (ImageProbe::closestTo (image, { 280 - 273, 270, 3, 20 }, pal.ink), 40) << night << style;
            // The disc shows plasma or gold, not paper.
            EXPECT_FALSE (ImageProbe::near (image.getPixelAt (280, 280), pal.paper, 10)) << night << style;
        }
    }
}
