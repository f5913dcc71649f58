// The world map strip: its projection, the night side, picking a place, quake presses, the copies
// its timer takes, the status line, and how it looks by day and by night.

#include "tests/common/ProcessorHost.h"
#include "tests/common/TestEnvironment.h"
#include "tests/ui/ImageProbe.h"
#include "tests/ui/world/RepaintProbe.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"
#include "sky/Brevarost.h"
#include "sky/PlaceLookup.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/CoastlineData.h"
#include "ui/world/MapStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Lf = MorvanelLookAndFeel;

constexpr int W = 560, H = 359;

std::int64_t utcMs (const char* iso)
{
    return juce::Time::fromISO8601 (iso).toMilliseconds();
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p, now, 1, false };
}

// The point on the other side of the globe.
void antipode (double lat, double lon, double& aLat, double& aLon)
{
    aLat = -lat;
    aLon = lon > 0.0 ? lon - 180.0 : lon + 180.0;
}
} // namespace

class MapStripTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        netAllowedMask = 0;
        Lf::setNight (false);
        host = std::make_unique<ProcessorHost>();
        // The engine's own thread would refresh its imagery and place behind the test's back.
        engine().stopThread (4000);
        strip = std::make_unique<MapStrip> (processor());
        strip->setBounds (0, 0, W, H);
    }

    void TearDown() override
    {
        strip.reset();
        host.reset();
        Lf::setNight (false);
        TempHomeTest::TearDown();
    }

    MorvanelProcessor& processor() { return host->as<MorvanelProcessor>(); }
    AstroEngine& engine() { return processor().astroEngine; }

    // A scene with something of everything: a June morning, Kp 6, quakes around the Pacific and
    // a band of rain.
    void dressScene()
    {
        strip->sky.skyTimeUtcMs = utcMs ("2024-06-21T06:00:00Z");
        strip->sky.kp = 6.0f;
        strip->sky.rainHere = 0.1f;
        const auto now = juce::Time::currentTimeMillis();
        strip->quakes = { { 35.7, 139.7, 6.8f, now - 3'600'000 }, { -33.4, -70.6, 5.1f, now - 40'000'000 },
                          { 61.2, -149.9, 4.0f, now }, { -41.3, 174.8, 3.2f, now - 80'000'000 },
                          { 19.4, -155.3, 2.7f, now } };
        strip->quakesValid = true;

        juce::Image frame (juce::Image::ARGB, 512, 512, true);
        {
            juce::Graphics g (frame);
            g.setColour (juce::Colour (0xff2060ff));
            g.fillEllipse (60.0f, 150.0f, 140.0f, 60.0f);
            g.fillEllipse (300.0f, 230.0f, 160.0f, 50.0f);
        }
        strip->rain.valid = true;
        strip->rain.frames = { frame };
        strip->phase = 0.3f;
    }

    std::unique_ptr<ProcessorHost> host;
    std::unique_ptr<MapStrip> strip;
};

TEST_F (MapStripTest, ProjectionSpansSeventyEightDegreesEachWayAndItsInverseGivesThePointBack)
{
    const auto proj = strip->projection();
    EXPECT_FLOAT_EQ (proj.xOf (-180.0), 0.0f);
    EXPECT_FLOAT_EQ (proj.xOf (180.0), (float) W);
    EXPECT_NEAR (proj.yOf (78.0), 0.0f, 1.0e-3f);
    EXPECT_NEAR (proj.yOf (-78.0), (float) H, 1.0e-3f);
    EXPECT_NEAR (proj.yOf (0.0), H / 2.0f, 1.0e-3f);
    // Drawn latitudes stop at 85 degrees.
    EXPECT_EQ (proj.yOf (89.0), proj.yOf (85.0));

    for (const auto& [lat, lon] : { std::pair { 51.4779, 0.0 }, { -33.9, 151.2 }, { 64.1, -21.9 }, { -77.0, 166.7 } })
    {
        EXPECT_NEAR (proj.latitudeAt (proj.yOf (lat)), lat, 1.0e-3) << lat;
        EXPECT_NEAR (proj.longitudeAt (proj.xOf (lon)), lon, 1.0e-3) << lon;
    }

    // Above the strip the inverse goes on towards the pole; sideways it stops at the date line.
    EXPECT_NEAR (proj.latitudeAt (0.0f), 78.0, 1.0e-9);
    EXPECT_GT (proj.latitudeAt (-60.0f), 80.0);
    EXPECT_LT (proj.latitudeAt (-1.0e6f), 90.0 + 1.0e-9);
    EXPECT_EQ (proj.longitudeAt (-20.0f), -180.0);
    EXPECT_EQ (proj.longitudeAt (W + 20.0f), 180.0);
}

TEST_F (MapStripTest, TheTerminatorCentresOppositeTheSubsolarPoint)
{
    struct Case { double sunLat, sunLon; };
    for (const auto c : { Case { 23.44, 89.6 }, Case { -23.44, -179.2 }, Case { 10.0, 0.0 }, Case { 0.0, 45.0 } })
    {
        const double sunLat = MapStrip::terminatorSunLatitude (c.sunLat);
        // Day meets night on the equator a quarter of the globe either side of the Sun...
        EXPECT_NEAR (MapStrip::terminatorLatitude (c.sunLon + 90.0, c.sunLat, c.sunLon), 0.0, 1.0e-9);
        EXPECT_NEAR (MapStrip::terminatorLatitude (c.sunLon - 90.0, c.sunLat, c.sunLon), 0.0, 1.0e-9);
        // ...and the night reaches furthest towards the Sun's pole opposite the Sun.
        const double opposite = MapStrip::terminatorLatitude (c.sunLon + 180.0, c.sunLat, c.sunLon);
        EXPECT_NEAR (opposite, std::copysign (90.0 - std::abs (sunLat), sunLat), 1.0e-9);
        for (const double d : { 10.0, 45.0, 80.0 })
            EXPECT_NEAR (MapStrip::terminatorLatitude (c.sunLon + 180.0 + d, c.sunLat, c.sunLon),
                         MapStrip::terminatorLatitude (c.sunLon + 180.0 - d, c.sunLat, c.sunLon), 1.0e-9);
    }
    EXPECT_EQ (MapStrip::terminatorSunLatitude (0.0), 0.05);
    EXPECT_EQ (MapStrip::terminatorSunLatitude (-0.01), 0.05);
    EXPECT_EQ (MapStrip::terminatorSunLatitude (89.9), 89.0);
}

TEST_F (MapStripTest, TheNightSideIsHatchedOppositeTheSunAcrossTheDateLine)
{
    // Without coasts, marker and Sun in the way, hatching is all that marks the ground.
    const auto proj = strip->projection();
    const auto hatchIn = [&] (const juce::Image& image, double lat, double lon)
    {
        const auto box = juce::Rectangle<int> (24, 16).withCentre ({ (int) proj.xOf (lon), (int) proj.yOf (lat) });
        return (float) ImageProbe::countAway (image, box, Lf::day().paper, 12) / (float) box.getWidth() / (float) box.getHeight();
    };

    for (const char* when : { "2024-06-21T06:00:00Z", "2024-06-21T00:00:00Z", "2024-12-21T18:00:00Z" })
    {
        strip->sky.skyTimeUtcMs = utcMs (when);
        strip->sky.latitude = -70.0;   // the marker out of the way
        strip->sky.longitude = 0.0;
        strip->coastline.clear();
        double sunLat = 0.0, sunLon = 0.0, nightLat = 0.0, nightLon = 0.0;
        Brevarost::subsolarPoint (strip->sky.skyTimeUtcMs, sunLat, sunLon);
        antipode (sunLat, sunLon, nightLat, nightLon);

        const auto image = ImageProbe::render (*strip);
        SCOPED_TRACE (when);
        // Mid-latitudes on the antisolar meridian and 60 degrees either side of it are night...
        const double band = nightLat > 0.0 ? 40.0 : -40.0;
        const float centre = hatchIn (image, band / 2.0, nightLon);
        EXPECT_GT (centre, 0.15f);
        const float east = hatchIn (image, band, nightLon + 60.0 > 180.0 ? nightLon - 300.0 : nightLon + 60.0);
        const float west = hatchIn (image, band, nightLon - 60.0 < -180.0 ? nightLon + 300.0 : nightLon - 60.0);
        EXPECT_NEAR (east, west, 0.08f);
        EXPECT_GT (east, 0.15f);
        // ...and 60 degrees either side of the Sun is day, at both edges of the strip (a
        // graticule line may cross a box: one line is 1/24 of it).
        for (const double d : { -60.0, 60.0 })
        {
            double lon = sunLon + d;
            lon = lon > 180.0 ? lon - 360.0 : (lon < -180.0 ? lon + 360.0 : lon);
            EXPECT_LT (hatchIn (image, -band / 2.0, lon), 0.07f) << lon;
        }
    }
}

TEST_F (MapStripTest, PressDragAndReleaseMoveThePlaceAndOnlyTheReleaseCommits)
{
    int picks = 0;
    strip->onLocationPicked = [&] { ++picks; };
    engine().atPresent = true;
    engine().resampleRequested = false;
    engine().reverseGeocodeRequested = false;
    engine().imageryRequested = false;

    const auto proj = strip->projection();
    const juce::Point<float> press (proj.xOf (2.35), proj.yOf (48.86));
    strip->mouseDown (mouseAt (*strip, press));
    EXPECT_EQ (picks, 1);
    EXPECT_TRUE (strip->dragging);
    auto shown = engine().getDisplayState();
    EXPECT_NEAR (shown.latitude, 48.86, 1.0e-3);
    EXPECT_NEAR (shown.longitude, 2.35, 1.0e-3);
    EXPECT_EQ (shown.locationName, PlaceLookup::nameAt (proj.latitudeAt (press.y), proj.longitudeAt (press.x)));
    EXPECT_FALSE (engine().resampleRequested.load());
    EXPECT_FALSE (engine().reverseGeocodeRequested.load());

    // A drag above the strip goes past 78 degrees; the marker stops at 85.
    const juce::Point<float> above (proj.xOf (-40.0), -80.0f);
    strip->mouseDrag (mouseAt (*strip, above));
    EXPECT_EQ (picks, 2);
    EXPECT_GT (engine().getDisplayState().latitude, 80.0);
    EXPECT_NEAR (strip->sky.latitude, proj.latitudeAt (-80.0f), 1.0e-9);
    EXPECT_FALSE (engine().resampleRequested.load());

    const juce::Point<float> release (proj.xOf (-74.0), proj.yOf (40.71));
    strip->mouseUp (mouseAt (*strip, release));
    EXPECT_EQ (picks, 3);
    EXPECT_FALSE (strip->dragging);
    shown = engine().getDisplayState();
    EXPECT_NEAR (shown.latitude, 40.71, 1.0e-3);
    EXPECT_NEAR (shown.longitude, -74.0, 1.0e-3);
    EXPECT_NEAR (strip->sky.latitude, 40.71, 1.0e-3);
    EXPECT_TRUE (engine().resampleRequested.load());
    EXPECT_TRUE (engine().reverseGeocodeRequested.load());
    EXPECT_FALSE (engine().imageryRequested.load());

    // A sky away from the present also asks for fresh imagery on a commit; a release without a
    // press picks nothing.
    engine().atPresent = false;
    strip->mouseDown (mouseAt (*strip, release));
    strip->mouseUp (mouseAt (*strip, release));
    EXPECT_TRUE (engine().imageryRequested.load());
    EXPECT_EQ (picks, 5);
    strip->mouseUp (mouseAt (*strip, press));
    EXPECT_EQ (picks, 5);
}

TEST_F (MapStripTest, AltClickSendsAQuakeThatWeakensAndLagsWithDistance)
{
    const auto proj = strip->projection();
    const auto clearSlots = [&]
    {
        for (auto& slot : processor().pendingQuakes)
            slot.countdownSamples = -1;
    };
    const double rate = processor().getSampleRate();
    ASSERT_GT (rate, 0.0);

    int picks = 0;
    strip->onLocationPicked = [&] { ++picks; };

    // The marked place on a whole pixel, then Alt-clicks at the place and at its antipode.
    const juce::Point<int> here (200, 150);
    strip->sky.latitude = proj.latitudeAt ((float) here.y);
    strip->sky.longitude = proj.longitudeAt ((float) here.x);
    const auto before = engine().getDisplayState();

    clearSlots();
    strip->mouseDown (mouseAt (*strip, here.toFloat(), juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_NEAR (processor().pendingQuakes[0].strength.load(), 6.5f, 1.0e-5f);
    EXPECT_EQ (processor().pendingQuakes[0].countdownSamples.load(), 0);

    double aLat = 0.0, aLon = 0.0;
    antipode (strip->sky.latitude, strip->sky.longitude, aLat, aLon);
    clearSlots();
    // The antipode's nearest pixel: the distance there is within a few km of half the globe.
    const juce::Point<float> far (proj.xOf (aLon), proj.yOf (aLat));
    strip->mouseDown (mouseAt (*strip, far.roundToInt().toFloat(), juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    const double halfGlobeKm = juce::MathConstants<double>::pi * 6371.0;
    EXPECT_NEAR (processor().pendingQuakes[0].strength.load(), 6.5 - 2.0 * halfGlobeKm / 20000.0, 0.01);
    EXPECT_NEAR ((double) processor().pendingQuakes[0].countdownSamples.load() / rate, halfGlobeKm / 5000.0, 0.02);

    // No pick and no drag came of either click.
    EXPECT_EQ (picks, 0);
    EXPECT_FALSE (strip->dragging);
    EXPECT_EQ (engine().getDisplayState().latitude, before.latitude);
    strip->mouseUp (mouseAt (*strip, far));
    EXPECT_EQ (picks, 0);
}

TEST_F (MapStripTest, PressingAQuakeMarkerRaisesTheRumbleAccentByItsMagnitudeAndStillPicks)
{
    const auto proj = strip->projection();
    struct Case { float magnitude; float accent; };
    int picks = 0;   // outlives the loop: the presses after it call the callback too
    strip->onLocationPicked = [&] { ++picks; };
    for (const auto c : { Case { 7.5f, 1.0f }, Case { 2.0f, 0.45f }, Case { 5.0f, 0.45f + 0.55f * 0.5f }, Case { 9.0f, 1.0f } })
    {
        strip->quakes = { { -20.0, 60.0, 3.0f, 0 }, { 10.0, -30.0, c.magnitude, 0 } };
        strip->quakesValid = true;
        for (auto& a : processor().worldAccents)
            a = 0.0f;

        picks = 0;
        const juce::Point<float> marker (proj.xOf (-30.0), proj.yOf (10.0));
        strip->mouseDown (mouseAt (*strip, marker + juce::Point<float> (5.0f, 6.0f)));   // 7.8 px off
        EXPECT_NEAR (processor().worldAccents[1].load(), c.accent, 1.0e-6f) << c.magnitude;
        EXPECT_EQ (processor().worldAccents[0].load(), 0.0f);
        EXPECT_EQ (processor().worldAccents[2].load(), 0.0f);
        EXPECT_EQ (picks, 1);
        strip->mouseUp (mouseAt (*strip, marker));
    }

    // An accent already higher stays; a press 9 px away or on an invalid list raises nothing.
    processor().worldAccents[1] = 0.9f;
    strip->quakes = { { 10.0, -30.0, 2.0f, 0 } };
    strip->mouseDown (mouseAt (*strip, { proj.xOf (-30.0), proj.yOf (10.0) }));
    EXPECT_EQ (processor().worldAccents[1].load(), 0.9f);
    processor().worldAccents[1] = 0.0f;
    strip->mouseDown (mouseAt (*strip, { proj.xOf (-30.0) + 9.0f, proj.yOf (10.0) }));
    EXPECT_EQ (processor().worldAccents[1].load(), 0.0f);
    strip->quakesValid = false;
    strip->quakes = { { 10.0, -30.0, 7.0f, 0 } };
    strip->mouseDown (mouseAt (*strip, { proj.xOf (-30.0), proj.yOf (10.0) }));
    EXPECT_EQ (processor().worldAccents[1].load(), 0.0f);
}

TEST_F (MapStripTest, TicksCopyTheSkyEveryTwelfthAndTheImageryWhenItsVersionMoves)
{
    // The strip starts with the default sky: Greenwich at time 0.
    EXPECT_EQ (strip->sky.locationName, "Greenwich");
    EXPECT_EQ (strip->sky.skyTimeUtcMs, 0);
    engine().setLocation (-33.87, 151.21, "Sydney", false);

    for (int tick = 1; tick <= 11; ++tick)
        strip->advance();
    EXPECT_EQ (strip->sky.locationName, "Greenwich");
    strip->advance();
    EXPECT_EQ (strip->sky.locationName, "Sydney");
    EXPECT_NE (strip->sky.skyTimeUtcMs, 0);
    EXPECT_NEAR (strip->phase, 0.48f, 1.0e-5f);
    engine().setLocation (64.15, -21.94, "Reykjavik", false);
    for (int tick = 1; tick <= 11; ++tick)
        strip->advance();
    EXPECT_EQ (strip->sky.locationName, "Sydney");
    strip->advance();
    EXPECT_EQ (strip->sky.locationName, "Reykjavik");

    // Imagery is copied only when the engine's version moved.
    EXPECT_FALSE (strip->rain.valid);
    const int version = engine().imageryVersion.load();
    {
        const juce::ScopedLock lock (engine().displayLock);
        engine().rainMap.valid = true;
        engine().rainMap.frames = { juce::Image (juce::Image::ARGB, 512, 512, true) };
        engine().quakes = { { 1.0, 2.0, 5.0f, 3 } };
        engine().quakesValid = true;
    }
    strip->advance();
    EXPECT_FALSE (strip->rain.valid);
    engine().imageryVersion = version + 1;
    strip->advance();
    EXPECT_TRUE (strip->rain.valid);
    ASSERT_EQ (strip->rain.frames.size(), 1u);
    EXPECT_TRUE (strip->quakesValid);
    ASSERT_EQ (strip->quakes.size(), 1u);
    EXPECT_EQ (strip->lastImageryVersion, version + 1);
}

TEST_F (MapStripTest, HiddenTheTimerStandsStill)
{
    // The strip is on no screen, so it is not showing.
    pumpMessages (250);
    EXPECT_EQ (strip->phase, 0.0f);
    EXPECT_EQ (strip->refreshClock, 0.0f);
}

TEST_F (MapStripTest, TicksRepaintThePulsesAndFlickerAndKeepThePictureAFullPaintGives)
{
    dressScene();
    strip->lastImageryVersion = engine().imageryVersion.load();
    // A second rain frame, so that the map turns to it every 0.6 s.
    auto second = strip->rain.frames.front().createCopy();
    second.clear ({ 0, 0, 256, 512 });
    strip->rain.frames.push_back (second);

    const auto painter = [this] (juce::Graphics& g) { strip->paint (g); };
    const auto& paper = Lf::palette().paper;
    auto picture = RepaintProbe::fresh (W, H, paper, painter);
    std::vector<int> wholeStrip;
    for (int tick = 1; tick <= 30; ++tick)
    {
        const auto changed = strip->advance();
        if (changed.containsRectangle (strip->getLocalBounds()))
            wholeStrip.push_back (tick);
        RepaintProbe::repaintArea (picture, changed, paper, painter);
        // Painting under a clip may round a blended pixel one step the other way.
        if (tick % 10 == 0)
        {
            EXPECT_EQ (ImageProbe::differingPixels (picture, RepaintProbe::fresh (W, H, paper, painter), 2), 0)
                << "after tick " << tick;
        }
    }

    // From phase 0.3: the rain turns at 0.6 s (tick 8) and 1.2 s (tick 23); the first copy of the
    // engine's sky (tick 12) brings another moment and place, the second (tick 24) nothing new.
    EXPECT_EQ (wholeStrip, (std::vector<int> { 8, 12, 23 }));
}

TEST_F (MapStripTest, AQuietStripRepaintsOnlyThePlaceMarkersRing)
{
    // No quakes, no rain, Kp under 1 (no ovals): only the marker's ring pulses.
    strip->lastImageryVersion = engine().imageryVersion.load();
    strip->sky.kp = 0.5f;
    strip->refreshClock = -100.0f;   // no copy of the engine's sky during the test
    const auto proj = strip->projection();
    const juce::Point<float> place (proj.xOf (strip->sky.longitude), proj.yOf (strip->sky.latitude));
    for (int tick = 0; tick < 10; ++tick)
    {
        const auto changed = strip->advance();
        ASSERT_FALSE (changed.isEmpty());
        // The ring reaches 21 px from the place; the box holds it and its edge.
        EXPECT_TRUE (changed.getBounds().contains (juce::Rectangle<float> (42.0f, 42.0f).withCentre (place).toNearestInt()));
        EXPECT_LT (RepaintProbe::pixelsIn (changed), 50 * 50);
    }
}

TEST_F (MapStripTest, StatusLineNamesThePlaceTheQuakeCountAndTheRainAtThePlace)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (strip->statusText(), "Greenwich" + dot + "rain: sample the sky while online");

    strip->quakesValid = true;
    EXPECT_EQ (strip->statusText(), "Greenwich" + dot + "0 quakes / 24 h" + dot + "rain: sample the sky while online");

    strip->rain.valid = true;
    strip->quakes.resize (17);
    struct Case { float rain; const char* word; };
    for (const auto c : { Case { 0.0f, "dry" }, Case { 0.0299f, "dry" }, Case { 0.03f, "light rain" }, Case { 0.2f, "rain" },
                          Case { 0.5f, "heavy rain" }, Case { 4.0f, "heavy rain" }, Case { -1.0f, "dry" },
                          Case { std::nanf (""), "dry" } })
    {
        strip->sky.rainHere = c.rain;
        EXPECT_EQ (strip->statusText(), "Greenwich" + dot + "17 quakes / 24 h" + dot + "rain at you (NASA): " + c.word);
    }
}

TEST_F (MapStripTest, TheCoastlineIsBuiltOncePerSizeAndAuroraOvalsNeverSpanTheStrip)
{
    // Each polyline of the table starts one sub-path: none needs breaking at the date line.
    int subPaths = 0;
    for (juce::Path::Iterator it (strip->coastline); it.next();)
        subPaths += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    EXPECT_EQ (subPaths, CoastlineData::lineCount);
    EXPECT_NEAR (strip->coastline.getBounds().getWidth(), (float) W, 0.5f);

    strip->setSize (246, 150);
    EXPECT_NEAR (strip->coastline.getBounds().getWidth(), 246.0f, 0.5f);

    // The northern oval at Kp 9 rings the geographic pole, so it crosses the date line; no segment
    // may run across the strip.
    for (const float kp : { 1.0f, 5.0f, 9.0f })
    {
        const auto ovals = MapStrip::auroraOvals (strip->projection(), 12.0 + 2.2 * kp);
        juce::Point<float> last;
        int pieces = 0;
        for (juce::Path::Iterator it (ovals); it.next();)
        {
            const juce::Point<float> at (it.x1, it.y1);
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                ++pieces;
            else
                EXPECT_LE (std::abs (at.x - last.x), 246.0f / 2.0f) << kp;
            last = at;
        }
        EXPECT_GE (pieces, kp >= 5.0f ? 3 : 2) << kp;
    }
}

TEST_F (MapStripTest, AuroraFollowsKpAndRainAndQuakesShowOnlyWhenValid)
{
    const auto proj = strip->projection();
    strip->sky.skyTimeUtcMs = utcMs ("2024-06-21T18:00:00Z");
    const auto render = [&] { return ImageProbe::render (*strip); };
    // Kp below 1 draws no aurora, a Kp that is not a number draws the ovals of Kp 2, and Kp 5
    // reaches down to about 80.7 - 23 = 58 degrees over 72.7 W.
    strip->sky.kp = 0.0f;
    const auto calm = render();
    strip->sky.kp = 0.5f;
    EXPECT_EQ (ImageProbe::differingPixels (render(), calm, 0), 0);
    strip->sky.kp = 2.0f;
    const auto two = render();
    strip->sky.kp = std::nanf ("");
    EXPECT_EQ (ImageProbe::differingPixels (render(), two, 0), 0);
    EXPECT_GT (ImageProbe::differingPixels (two, calm), 500);
    strip->sky.kp = 5.0f;
    const auto oval = juce::Rectangle<int> (40, 20).withCentre ({ (int) proj.xOf (-72.7), (int) proj.yOf (57.7) });
    EXPECT_GT (ImageProbe::differingPixels (render().getClippedImage (oval), calm.getClippedImage (oval)), 200);
    EXPECT_EQ (ImageProbe::differingPixels (two.getClippedImage (oval), calm.getClippedImage (oval)), 0);

    // A quake list that is not valid draws no rings; a valid one does.
    strip->sky.kp = 0.0f;
    strip->quakes = { { 0.0, -120.0, 7.0f, juce::Time::currentTimeMillis() } };
    const auto quakeBox = juce::Rectangle<int> (20, 20).withCentre ({ (int) proj.xOf (-120.0), (int) proj.yOf (0.0) + 1 });
    strip->quakesValid = false;
    const int noRings = ImageProbe::countNear (render(), quakeBox, Lf::day().accent, 60, 0.0f);
    strip->quakesValid = true;
    const int rings = ImageProbe::countNear (render(), quakeBox, Lf::day().accent, 60, 0.0f);
    EXPECT_GT (rings, noRings + 10);

    // The rain frame is stretched over the Web-Mercator square: its middle lies on the equator.
    juce::Image frame (juce::Image::ARGB, 512, 512, true);
    frame.clear ({ 0, 250, 512, 12 }, juce::Colour (0xff0000ff));
    strip->rain.valid = true;
    strip->rain.frames = { frame, juce::Image() };
    strip->phase = 0.1f;   // frame 0
    const auto rained = render();
    const auto dry = [&] { strip->rain.frames = {}; return render(); }();
    const auto equator = juce::Rectangle<int> (300, 8, 40, 6).withCentre ({ 320, (int) proj.yOf (0.0) + 8 });
    EXPECT_GT (ImageProbe::differingPixels (rained.getClippedImage (equator), dry.getClippedImage (equator), 6), 50);
    // The second frame has no pixels and is skipped.
    strip->phase = 0.7f;   // frame 1
    const auto dryLater = render();
    strip->rain.frames = { frame, juce::Image() };
    // Within a level: the quake's rings fade with its age, which moves between the two renders.
    EXPECT_EQ (ImageProbe::differingPixels (render(), dryLater, 2), 0);
}

TEST_F (MapStripTest, AScaledWindowGetsLayersAtItsOwnPixelScale)
{
    // The editor scales its canvas into the window; the strip's kept layers must cover it exactly
    // and keep their detail at that scale.
    dressScene();
    strip->sky.latitude = -70.0;
    const auto proj = strip->projection();
    for (const float scale : { 2.0f, 1.37f })
    {
        const int w = (int) std::ceil (W * scale), h = (int) std::ceil (H * scale);
        const auto image = ImageProbe::paint (w, h, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            strip->paintEntireComponent (g, false);
        });
        SCOPED_TRACE (scale);
        // Opaque everywhere but the last partly covered row and column.
        EXPECT_FLOAT_EQ (ImageProbe::coverage (image, { 0, 0, (int) (W * scale), (int) (H * scale) }), 1.0f);
        // The night side west of South America and the day over the Indian Ocean, where the scale
        // puts them.
        const auto at = [&] (double lat, double lon)
        {
            return juce::Rectangle<int> (24, 16).withCentre ({ (int) (scale * proj.xOf (lon)), (int) (scale * proj.yOf (lat)) });
        };
        EXPECT_GT (ImageProbe::countAway (image, at (-20.0, -100.0), Lf::day().paper, 12), 60);
        EXPECT_LT (ImageProbe::countAway (image, at (-40.0, 75.0), Lf::day().paper, 12), 30);
        // Coastlines drawn at this scale keep solid ink in their cores; a picture drawn at the
        // strip's own size and magnified would have none.
        // (Measured: about 4800 and 3400 such pixels per strip area at scales 2 and 1.37, and
        // about 1500 for a magnified picture.)
        const int solidInk = ImageProbe::countNear (image, { 0, 0, w, h }, Lf::day().ink, 24);
        EXPECT_GT ((float) solidInk / (scale * scale), 2500.0f);
    }
}

TEST_F (MapStripTest, ScreenshotsByDayAndByNight)
{
    dressScene();
    for (const bool night : { false, true })
    {
        Lf::setNight (night);
        const auto& ink = Lf::palette();
        auto image = ImageProbe::render (*strip);
        // The strip is opaque paper under everything, in the palette of the moment.
        EXPECT_TRUE (ImageProbe::near (image.getPixelAt (W - 40, 40), ink.paper, 40));
        EXPECT_GT (ImageProbe::countNear (image, { 0, 0, W, H }, ink.accent, 30), 30);
        EXPECT_FALSE (ImageProbe::saveArtifact (image, juce::String ("world-map-") + (night ? "night" : "day")) == juce::File());

        strip->setSize (246, 150);
        image = ImageProbe::render (*strip);
        EXPECT_FALSE (ImageProbe::saveArtifact (image, juce::String ("world-map-small-") + (night ? "night" : "day")) == juce::File());
        strip->setSize (W, H);
    }
}
