#include "ui/world/MapStrip.h"

#include "processor/PluginProcessor.h"
#include "sky/AngleMath.h"
#include "sky/Brevarost.h"
#include "sky/PlaceLookup.h"
#include "ui/theme/ImageCopy.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/OnScreen.h"
#include "ui/theme/ShownNumber.h"
#include "ui/theme/SymbolText.h"
#include "ui/world/ChangedArea.h"
#include "ui/world/CoastlineData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
using Lf = MorvanelLookAndFeel;

using AngleMath::degToRad;
using AngleMath::radToDeg;

constexpr int timerMs = 40;
constexpr float tickSeconds = 0.04f;
constexpr float refreshSeconds = 0.48f;
// The refresh clock gains 0.04 twelve times; in float that sum lands a hair below 0.48, and the
// copy is meant for the twelfth tick, not the thirteenth.
constexpr float refreshSlack = 1.0e-4f;

constexpr float quakeHitRadius = 9.0f;

// The frame, the caption (17 px high) and the status box (its lowest 17 px) lie within this many
// pixels of the strip's edges.
constexpr int edgeBand = 18;

// How far past a shape's geometry its pixels may reach: anti-aliasing, the rounding of the
// canvas's scale to whole physical pixels, and one pixel to spare.
constexpr float edgeSlack = 2.0f;

// The box about a point that holds a circle of this radius and its edge.
juce::Rectangle<int> boxAbout (juce::Point<float> at, float radius)
{
    return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (at).expanded (edgeSlack).getSmallestIntegerContainer();
}

// How far from the place the marker draws: its pulsing ring at its widest, and the stroke.
constexpr float placeReach = 21.5f;

// How far from its place a quake of the magnitude weight m draws: its widest ring and its stroke.
float quakeReach (float m)
{
    return 1.5f + 3.0f * m + 6.0f + 22.0f * m + (0.8f + m) / 2.0f;
}

// Boxes along a path of straight pieces stroked at a width, twelve pieces to a box.
void addAlongPath (std::vector<juce::Rectangle<int>>& boxes, const juce::Path& path, float strokeWidth)
{
    const float reach = strokeWidth / 2.0f + edgeSlack;
    juce::Path::Iterator piece (path);
    juce::Point<float> previous;
    juce::Rectangle<float> box;
    int pieces = 0;
    const auto flush = [&]
    {
        if (pieces > 0)
            boxes.push_back (box.getSmallestIntegerContainer());
        pieces = 0;
    };
    while (piece.next())
    {
        const juce::Point<float> at (piece.x1, piece.y1);
        if (piece.elementType == juce::Path::Iterator::lineTo)
        {
            const auto around = juce::Rectangle<float> (previous, at).expanded (reach);
            box = pieces == 0 ? around : box.getUnion (around);
            if (++pieces == 12)
                flush();
        }
        else
        {
            flush();
        }
        previous = at;
    }
    flush();
}

// A palette colour at alpha byte n (n / 255).
juce::Colour atByte (juce::Colour c, int n)
{
    return c.withAlpha (static_cast<juce::uint8> (n));
}

float fractionalPart (float v)
{
    return v - std::floor (v);
}

// 0..1 from a quake's magnitude: 2.5 and below nothing, 7.5 and above full.
float magnitudeWeight (float magnitude)
{
    return ShownNumber::clamp ((magnitude - 2.5f) / 5.0f, 0.0f, 1.0f);
}

juce::String rainWord (float rainHere)
{
    const float r = ShownNumber::clamp (rainHere, 0.0f, 1.0f);
    if (r < 0.03f)
        return "dry";
    if (r < 0.2f)
        return "light rain";
    if (r < 0.5f)
        return "rain";
    return "heavy rain";
}
} // namespace

// ---- projection --------------------------------------------------------------------------------

double MapStrip::Projection::mercator (double latitudeDeg)
{
    return std::log (std::tan ((45.0 + latitudeDeg / 2.0) * degToRad));
}

double MapStrip::Projection::mercatorTop()
{
    static const double top = mercator (78.0);
    return top;
}

float MapStrip::Projection::xOf (double longitudeDeg) const
{
    return static_cast<float> (width * (longitudeDeg + 180.0) / 360.0);
}

float MapStrip::Projection::yOfMercator (double m) const
{
    const double top = mercatorTop();
    return static_cast<float> (height * (top - m) / (2.0 * top));
}

float MapStrip::Projection::yOf (double latitudeDeg) const
{
    return yOfMercator (mercator (ShownNumber::clamp (latitudeDeg, -85.0, 85.0)));
}

double MapStrip::Projection::longitudeAt (float x) const
{
    return ShownNumber::clamp (static_cast<double> (x) / width * 360.0 - 180.0, -180.0, 180.0);
}

double MapStrip::Projection::latitudeAt (float y) const
{
    const double top = mercatorTop();
    return std::atan (std::sinh (top - 2.0 * top * static_cast<double> (y) / height)) * radToDeg;
}

double MapStrip::terminatorSunLatitude (double subsolarLat)
{
    const double lat = std::abs (subsolarLat) < 0.05 ? 0.05 : subsolarLat;
    return ShownNumber::clamp (lat, -89.0, 89.0);
}

double MapStrip::terminatorLatitude (double longitudeDeg, double subsolarLat, double subsolarLon)
{
    // On the great circle 90 deg from the subsolar point: tan(lat) = -cos(lon - lon_s) / tan(lat_s).
    const double sunLat = terminatorSunLatitude (subsolarLat);
    return std::atan (-std::cos ((longitudeDeg - subsolarLon) * degToRad) / std::tan (sunLat * degToRad)) * radToDeg;
}

// ---- life --------------------------------------------------------------------------------------

MapStrip::MapStrip (MorvanelProcessor& p) : processor (p)
{
    // The ground layer covers the strip with paper, so nothing behind it is painted for its
    // repaints.
    setOpaque (true);
    startTimer (timerMs);
}

MapStrip::~MapStrip()
{
    stopTimer();
}

MapStrip::Projection MapStrip::projection() const
{
    return { static_cast<float> (getWidth()), static_cast<float> (getHeight()) };
}

void MapStrip::timerCallback()
{
    // Hidden or minimised, the strip stands still: nothing is copied, animated or repainted.
    if (OnScreen::canBeSeen (*this))
        for (const auto& changed : advance())
            repaint (changed);
}

juce::RectangleList<int> MapStrip::advance()
{
    const bool rainShows = rain.valid && ! rain.frames.empty();
    const int rainFrame = rainShows ? rainFrameIndex() : 0;
    phase += tickSeconds;
    refreshClock += tickSeconds;
    bool redrawAll = rainShows && rainFrameIndex() != rainFrame;

    auto& engine = processor.astroEngine;
    if (refreshClock >= refreshSeconds - refreshSlack)
    {
        refreshClock -= refreshSeconds;
        const auto fresh = engine.getDisplayState();
        // Written as "not equal" so that a NaN counts as a change.
        const auto same = [] (double a, double b) { return a == b || (std::isnan (a) && std::isnan (b)); };
        redrawAll = redrawAll || fresh.skyTimeUtcMs != sky.skyTimeUtcMs || ! same (fresh.latitude, sky.latitude)
                    || ! same (fresh.longitude, sky.longitude) || ! same (fresh.kp, sky.kp)
                    || ! same (fresh.rainHere, sky.rainHere) || fresh.locationName != sky.locationName;
        sky = fresh;
    }

    if (const int version = engine.imageryVersion.load(); version != lastImageryVersion)
    {
        redrawAll = true;
        lastImageryVersion = version;
        {
            const juce::ScopedLock lock (engine.displayLock);
            rain = engine.rainMap;
        }
        {
            const juce::ScopedLock lock (engine.displayLock);
            quakes = engine.quakes;
            quakesValid = engine.quakesValid;
        }
    }

    auto changed = std::move (lastPulsingBoxes);
    lastPulsingBoxes = pulsingBoxes();
    changed.insert (changed.end(), lastPulsingBoxes.begin(), lastPulsingBoxes.end());

    // The ovals stand still; only their flicker changes their colours.
    const auto colours = auroraColours();
    const float kp = shownKp();
    if (colours != lastAuroraColours && kp >= 1.0f)
        addAlongPath (changed, auroraOvals (projection(), 12.0 + 2.2 * kp), kp + 5.0f);
    lastAuroraColours = colours;

    if (redrawAll)
        return juce::RectangleList<int> (getLocalBounds());
    return ChangedArea::regionOf (ChangedArea::fewBoxes (std::move (changed)));
}

std::vector<juce::Rectangle<int>> MapStrip::pulsingBoxes() const
{
    const auto proj = projection();
    std::vector<juce::Rectangle<int>> boxes { boxAbout ({ proj.xOf (sky.longitude), proj.yOf (sky.latitude) }, placeReach) };
    if (quakesValid)
        for (const auto& q : quakes)
        {
            const float m = magnitudeWeight (q.magnitude);
            boxes.push_back (boxAbout ({ proj.xOf (q.longitude), proj.yOf (q.latitude) }, quakeReach (m)));
        }
    return ChangedArea::fewBoxes (std::move (boxes));
}

void MapStrip::resized()
{
    // The coastline is projected once per size and drawn into the ground layer.
    coastline.clear();
    groundLayer.forget();
    const auto proj = projection();
    const std::int16_t* point = CoastlineData::points;
    for (int line = 0; line < CoastlineData::lineCount; ++line)
    {
        const int n = CoastlineData::lineSizes[line];
        int previousLon = 0;
        for (int i = 0; i < n; ++i, point += 2)
        {
            const int lon = point[0];
            const juce::Point<float> at (proj.xOf (lon / 100.0), proj.yOf (point[1] / 100.0));
            if (i == 0 || std::abs (lon - previousLon) > 18000)
                coastline.startNewSubPath (at);
            else
                coastline.lineTo (at);
            previousLon = lon;
        }
    }
}

// ---- picking and the mouse -----------------------------------------------------------------

void MapStrip::pickLocation (juce::Point<float> where, bool commit)
{
    const auto proj = projection();
    if (! (proj.width > 0.0f) || ! (proj.height > 0.0f))
        return;

    const double lon = proj.longitudeAt (where.x);
    const double lat = proj.latitudeAt (where.y);
    auto& engine = processor.astroEngine;

    engine.setLocation (lat, lon, PlaceLookup::nameAt (lat, lon), commit);
    if (commit)
    {
        engine.reverseGeocodeRequested = true;
        engine.wake();
        if (! engine.atPresent.load())
        {
            engine.imageryRequested = true;
            engine.wake();
        }
    }

    // The marker follows the pointer before the next copy of the display state.
    sky.latitude = lat;
    sky.longitude = lon;
    repaint();

    if (onLocationPicked)
        onLocationPicked();
}

void MapStrip::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    if (e.mods.isAltDown())
    {
        sendSyntheticQuake (e.getPosition());
        return;
    }

    accentQuakeAt (e.position);
    dragging = true;
    pickLocation (e.position, false);
}

void MapStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        pickLocation (e.position, false);
}

void MapStrip::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
        pickLocation (e.position, true);
    dragging = false;
}

bool MapStrip::accentQuakeAt (juce::Point<float> where)
{
    if (! quakesValid)
        return false;

    const auto proj = projection();
    for (const auto& q : quakes)
    {
        const juce::Point<float> marker (proj.xOf (q.longitude), proj.yOf (q.latitude));
        if (marker.getDistanceFrom (where) < quakeHitRadius)
        {
            // 0.45 up to magnitude 2.5, rising to 1 at 7.5. Only the rumble accent is raised; the
            // audio thread decays it.
            const float accent = 0.45f + 0.55f * magnitudeWeight (q.magnitude);
            auto& rumble = processor.worldAccents[1];
            rumble.store (std::max (rumble.load(), accent));
            return true;
        }
    }
    return false;
}

void MapStrip::sendSyntheticQuake (juce::Point<int> where)
{
    const auto proj = projection();
    if (! (proj.width > 0.0f) || ! (proj.height > 0.0f))
        return;

    const double lat2 = proj.latitudeAt (static_cast<float> (where.y)) * degToRad;
    const double lon2 = proj.longitudeAt (static_cast<float> (where.x)) * degToRad;
    const double lat1 = sky.latitude * degToRad, lon1 = sky.longitude * degToRad;
    const double cosDelta = std::sin (lat1) * std::sin (lat2) + std::cos (lat1) * std::cos (lat2) * std::cos (lon2 - lon1);
    const double km = LiveImagery::earthRadiusKm * std::acos (ShownNumber::clamp (cosDelta, -1.0, 1.0));

    // 6.5 at the place down to about 4.5 on the far side; one second of delay per 5000 km.
    processor.triggerQuake (static_cast<float> (6.5 - 2.0 * (km / 20000.0)), static_cast<float> (km / 5000.0));
}

// ---- painting ----------------------------------------------------------------------------------

juce::String MapStrip::statusText() const
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    auto text = sky.locationName;
    if (quakesValid)
        text << dot << static_cast<int> (quakes.size()) << " quakes / 24 h";
    if (rain.valid)
        text << dot << "rain at you (NASA): " << rainWord (sky.rainHere);
    else
        text << dot << "rain: sample the sky while online";
    return text;
}

void MapStrip::Layer::draw (juce::Graphics& g, const Projection& proj, float pixelScale, std::array<double, 3> what,
                            float opacity, const std::function<void (juce::Graphics&)>& paintLayer)
{
    const std::array<double, 6> wanted { proj.width, proj.height, pixelScale, what[0], what[1], what[2] };
    if (wanted != key || ! image.isValid())
    {
        key = wanted;
        const int w = static_cast<int> (std::ceil (proj.width * pixelScale));
        const int h = static_cast<int> (std::ceil (proj.height * pixelScale));
        image = w > 0 && h > 0 ? juce::Image (juce::Image::ARGB, w, h, true) : juce::Image();
        if (image.isValid())
        {
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (pixelScale));
            paintLayer (layer);
        }
    }
    if (! image.isValid())
        return;

    // Back at one image pixel per device pixel: the renderer copies instead of resampling.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    ImageCopy::draw (g, image, juce::AffineTransform::scale (1.0f / pixelScale), opacity);
}

void MapStrip::paint (juce::Graphics& g)
{
    const auto proj = projection();
    const float pixelScale = ImageCopy::pixelScale (g);
    const double night = Lf::isNight() ? 1.0 : 0.0;

    groundLayer.draw (g, proj, pixelScale, { night, 0.0, 0.0 }, 1.0f, [&] (juce::Graphics& layer) { paintGround (layer, proj); });
    drawRain (g, proj, pixelScale);
    drawQuakes (g, proj);
    drawAuroraOvals (g, proj);

    double sunLat = 0.0, sunLon = 0.0;
    Brevarost::subsolarPoint (sky.skyTimeUtcMs, sunLat, sunLon);
    nightLayer.draw (g, proj, pixelScale, { night, sunLat, sunLon }, 1.0f,
                     [&] (juce::Graphics& layer) { paintNightSide (layer, proj, pixelScale, sunLat, sunLon); });
    drawSun (g, proj, sunLat, sunLon);
    drawPlace (g, proj);

    // The frame, the caption and the status line lie along the edges: a repaint of the pulses
    // inside the strip leaves them alone (the status line's text is composed only when shown).
    if (! getLocalBounds().reduced (edgeBand).contains (g.getClipBounds()))
    {
        Lf::drawDoubleRuleFrame (g, { 0.5f, 0.5f, std::max (0.0f, proj.width - 1.0f), std::max (0.0f, proj.height - 1.0f) }, 0.0f);
        drawCaptionAndStatus (g, proj);
    }
}

void MapStrip::paintGround (juce::Graphics& g, const Projection& proj) const
{
    const auto& ink = Lf::palette();
    g.fillAll (ink.paper);

    g.setColour (atByte (ink.ink, 71));
    if (proj.height > 0.0f)
        for (int k = 1; k <= 11; ++k)
            g.fillRect (std::floor (proj.width * static_cast<float> (k) / 12.0f), 0.0f, 1.0f, proj.height);
    if (proj.width > 0.0f)
        for (const double lat : { -60.0, -30.0, 0.0, 30.0, 60.0 })
            g.fillRect (0.0f, std::floor (proj.yOf (lat)), proj.width, 1.0f);

    g.setColour (atByte (ink.ink, 140));
    g.fillRect (0.0f, std::floor (proj.yOf (0.0)), proj.width, 1.0f);

    g.setColour (ink.ink);
    g.strokePath (coastline, juce::PathStrokeType (0.8f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

int MapStrip::rainFrameIndex() const
{
    // A new frame every 0.6 s.
    const auto count = static_cast<int> (rain.frames.size());
    const int index = static_cast<int> (std::floor (phase / 0.6f)) % count;
    return index < 0 ? index + count : index;
}

void MapStrip::drawRain (juce::Graphics& g, const Projection& proj, float pixelScale)
{
    if (! rain.valid || rain.frames.empty())
        return;

    const auto& frame = rain.frames[static_cast<size_t> (rainFrameIndex())];
    if (! frame.isValid() || frame.getWidth() <= 0 || frame.getHeight() <= 0)
        return;

    // The frame spans the Web-Mercator square, so it reaches past the strip's edges.
    const float top = proj.yOfMercator (rain.mercatorMax);
    const float bottom = proj.yOfMercator (rain.mercatorMin);
    const auto identity = static_cast<double> (reinterpret_cast<std::uintptr_t> (frame.getPixelData()));
    rainLayer.source = frame;
    rainLayer.draw (g, proj, pixelScale, { identity, top, bottom }, 0.28f, [&] (juce::Graphics& layer)
    {
        layer.drawImageTransformed (frame, juce::AffineTransform::scale (proj.width / static_cast<float> (frame.getWidth()),
                                                                         (bottom - top) / static_cast<float> (frame.getHeight()))
                                               .translated (0.0f, top));
    });
}

void MapStrip::drawQuakes (juce::Graphics& g, const Projection& proj) const
{
    if (! quakesValid)
        return;

    const auto& accent = Lf::palette().accent;
    const auto now = juce::Time::currentTimeMillis();
    for (size_t i = 0; i < quakes.size(); ++i)
    {
        const auto& q = quakes[i];
        const float m = magnitudeWeight (q.magnitude);
        const double age = static_cast<double> (now - q.timeMs) / 86400000.0;
        const float fade = age < 0.0 ? 1.0f : 1.0f - static_cast<float> (std::min (age, 0.8));
        const juce::Point<float> at (proj.xOf (q.longitude), proj.yOf (q.latitude));
        // A repaint elsewhere leaves the quake (as far as its widest ring reaches) alone.
        if (! g.clipRegionIntersects (boxAbout (at, quakeReach (m))))
            continue;

        const float r = 1.5f + 3.0f * m;
        g.setColour (Lf::withAlphaClamped (accent, 0.45f + 0.5f * m * fade));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (at));

        // Each quake's ring runs at its own phase so that the rings do not pulse in step.
        const float f = fractionalPart ((0.5f + 0.3f * m) * phase + static_cast<float> ((37 * i) % 100) / 100.0f);
        const float ring = r + f * (6.0f + 22.0f * m);
        g.setColour (Lf::withAlphaClamped (accent, fade * (0.3f + 0.5f * m) * (1.0f - f)));
        g.drawEllipse (juce::Rectangle<float> (2.0f * ring, 2.0f * ring).withCentre (at), 0.8f + m);
    }
}

juce::Path MapStrip::auroraOvals (const Projection& proj, double radiusDeg)
{
    const double rho = radiusDeg * degToRad;
    juce::Path ovals;
    for (const auto& pole : poles)
    {
        const double lat0 = pole[0] * degToRad, lon0 = pole[1];
        float previousX = 0.0f;
        for (int step = 0; step <= 72; ++step)
        {
            // The point at bearing b and angular distance rho from the pole.
            const double b = step * 5.0 * degToRad;
            const double lat = std::asin (std::sin (lat0) * std::cos (rho) + std::cos (lat0) * std::sin (rho) * std::cos (b));
            const double lon = lon0 + std::atan2 (std::sin (b) * std::sin (rho) * std::cos (lat0),
                                                  std::cos (rho) - std::sin (lat0) * std::sin (lat)) * radToDeg;
            const juce::Point<float> at (proj.xOf (AngleMath::signedDifference (lon, 0.0)), proj.yOf (lat * radToDeg));
            // A piece that crosses the date line ends at one edge and starts again at the other.
            if (step == 0 || std::abs (at.x - previousX) > proj.width / 2.0f)
                ovals.startNewSubPath (at);
            else
                ovals.lineTo (at);
            previousX = at.x;
        }
    }
    return ovals;
}

float MapStrip::shownKp() const
{
    return std::isfinite (sky.kp) ? std::clamp (sky.kp, 0.0f, 9.0f) : 2.0f;
}

std::array<juce::Colour, 2> MapStrip::auroraColours() const
{
    const float kp = shownKp();
    const float base = 0.1f + 0.055f * kp;
    const float flicker = 0.8f + 0.2f * std::sin (1.7f * phase);
    const auto& teal = Lf::palette().teal;
    return { Lf::withAlphaClamped (teal, 0.6f * base * flicker), Lf::withAlphaClamped (teal, std::min (1.0f, 1.6f * base * flicker)) };
}

void MapStrip::drawAuroraOvals (juce::Graphics& g, const Projection& proj)
{
    const float kp = shownKp();
    if (kp < 1.0f)
        return;

    // The ovals' strokes are outlined once per size, Kp and pixel scale (as Graphics::strokePath
    // would outline them on every paint) and filled in the flicker's colours.
    const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    const std::array<double, 4> key { proj.width, proj.height, kp, accuracy };
    if (key != ovalKey)
    {
        ovalKey = key;
        const auto ovals = auroraOvals (proj, 12.0 + 2.2 * kp);
        const auto outline = [&] (juce::Path& stroke, float width)
        {
            stroke.clear();
            juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (stroke, ovals, {}, accuracy);
        };
        outline (ovalStrokes[0], kp + 5.0f);
        outline (ovalStrokes[1], 1.2f + 0.3f * kp);
    }
    if (! g.clipRegionIntersects (ovalStrokes[0].getBounds().getSmallestIntegerContainer()))
        return;
    const auto colours = auroraColours();
    for (size_t i = 0; i < 2; ++i)
    {
        g.setColour (colours[i]);
        g.fillPath (ovalStrokes[i]);
    }
}

void MapStrip::paintNightSide (juce::Graphics& g, const Projection& proj, float pixelScale, double sunLat, double sunLon)
{
    // The terminator from the western edge (the date line) to the eastern one in 2-degree steps,
    // closed along the edge of the strip on the night's side.
    juce::Path night;
    night.startNewSubPath (0.0f, proj.yOf (terminatorLatitude (-180.0, sunLat, sunLon)));
    for (int step = 1; step <= 180; ++step)
    {
        const double lon = -180.0 + 2.0 * step;
        night.lineTo (proj.xOf (lon), proj.yOf (terminatorLatitude (lon, sunLat, sunLon)));
    }
    // With the Sun north of the equator the night holds the southern edge.
    const float edge = terminatorSunLatitude (sunLat) > 0.0 ? proj.height : 0.0f;
    night.lineTo (proj.width, edge);
    night.lineTo (0.0f, edge);
    night.closeSubPath();

    const auto& ink = Lf::palette().ink;
    {
        // Hatching over the whole strip is kept as a layer of its own, so a new terminator only
        // clips it again.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (night);
        hatchLayer.draw (g, proj, pixelScale, { Lf::isNight() ? 1.0 : 0.0, 0.0, 0.0 }, 1.0f, [&] (juce::Graphics& layer)
        {
            layer.setColour (atByte (ink, 107));
            Lf::drawHatch (layer, { proj.width, proj.height }, 4.0f, 45.0f, 0.55f);
        });
    }

    g.setColour (ink);
    g.strokePath (night, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void MapStrip::drawSun (juce::Graphics& g, const Projection& proj, double sunLat, double sunLon) const
{
    const auto& ink = Lf::palette();
    const juce::Point<float> at (proj.xOf (sunLon), proj.yOf (sunLat));
    if (! g.clipRegionIntersects (boxAbout (at, 9.5f)))
        return;   // as far as its rays reach
    const auto disc = juce::Rectangle<float> (9.0f, 9.0f).withCentre (at);

    g.setColour (ink.gold);
    g.fillEllipse (disc);
    g.setColour (ink.ink);
    g.drawEllipse (disc, 0.8f);
    for (int k = 0; k < 8; ++k)
    {
        const float a = static_cast<float> (k) * juce::MathConstants<float>::pi / 4.0f;
        const juce::Point<float> dir (std::cos (a), std::sin (a));
        g.drawLine ({ at + dir * 6.0f, at + dir * 9.5f }, 0.7f);
    }
}

void MapStrip::drawPlace (juce::Graphics& g, const Projection& proj) const
{
    const auto& accent = Lf::palette().accent;
    const float x = proj.xOf (sky.longitude), y = proj.yOf (sky.latitude);
    const juce::Point<float> at (x, y);
    if (! g.clipRegionIntersects (boxAbout (at, placeReach)))
        return;

    g.setColour (accent);
    g.fillEllipse (juce::Rectangle<float> (4.4f, 4.4f).withCentre (at));
    g.drawEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (at), 0.9f);

    juce::Path arrow;
    arrow.startNewSubPath (x, y - 12.0f);
    arrow.lineTo (x + 2.5f, y - 4.0f);
    arrow.lineTo (x, y - 6.0f);
    arrow.lineTo (x - 2.5f, y - 4.0f);
    arrow.closeSubPath();
    g.fillPath (arrow);

    const float f = fractionalPart (0.7f * phase);
    const float r = 7.0f + 14.0f * f;
    g.setColour (Lf::withAlphaClamped (accent, 0.6f * (1.0f - f)));
    g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (at), 1.0f);
}

void MapStrip::drawCaptionAndStatus (juce::Graphics& g, const Projection& proj) const
{
    const auto& ink = Lf::palette();

    const auto captionFont = Lf::smallCaps (13.0f).withExtraKerningFactor (0.14f);
    const juce::String caption ("the ground");
    const float captionW = std::ceil (captionFont.getStringWidthFloat (caption));
    const juce::Rectangle<float> captionBox (12.0f, 0.0f, captionW + 14.0f, 17.0f);
    if (g.clipRegionIntersects (captionBox.getSmallestIntegerContainer()))
    {
        g.setColour (ink.paper);
        g.fillRect (captionBox);
        g.setColour (ink.ink);
        g.setFont (captionFont);
        g.drawText (caption, captionBox, juce::Justification::centred, false);
    }

    // The status line is composed only when the repaint reaches its row.
    if (! g.clipRegionIntersects (juce::Rectangle<float> (0.0f, proj.height - 17.0f, proj.width, 17.0f).getSmallestIntegerContainer()))
        return;

    // The status box hugs the bottom-right corner; a text too long for the strip keeps a margin
    // and ends in an ellipsis.
    const auto text = statusText();
    const auto statusFont = Lf::displayItalic (11.5f);
    const float textW = std::ceil (SymbolText::width (text, statusFont));
    const float boxW = std::max (0.0f, std::min (textW + 12.0f, proj.width - 36.0f));
    const juce::Rectangle<float> statusBox (proj.width - boxW - 12.0f, proj.height - 17.0f, boxW, 16.0f);
    g.setColour (ink.paper);
    g.fillRect (statusBox);
    g.setColour (ink.inkSoft);
    SymbolText::draw (g, text, statusBox, statusFont, juce::Justification::centred, true);
}
