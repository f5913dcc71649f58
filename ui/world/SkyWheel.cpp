#include "ui/world/SkyWheel.h"

#include "ui/theme/ImageCopy.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/world/SkyWheelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace SkyWheelGeometry;
using Lf = MorvanelLookAndFeel;

SkyWheel::SkyWheel()
{
    // The list never holds more than 140 (120 for the densest wind plus 20), so it never grows
    // while the wheel animates.
    particles.reserve (160);
    setComponentID ("sky-wheel");
    setOpaque (false);
    startTimer (33);
}

SkyWheel::~SkyWheel() = default;

juce::Point<float> SkyWheel::bodyPos (int body, float radius) const
{
    const double longitude = body >= 0 && body < AstroState::numBodies ? state.eclLongDeg[body] : 0.0;
    return pointAt (frameOf (*this), longitude, radius);
}

int SkyWheel::bodyAt (juce::Point<float> p) const
{
    const float ringRadius = bodyRing * frameOf (*this).m;
    int found = -1;
    float nearest = 14.0f;
    for (int i = 0; i < AstroState::numBodies; ++i)
    {
        if (! std::isfinite (state.eclLongDeg[i]))
            continue;
        const float d = p.getDistanceFrom (bodyPos (i, ringRadius));
        if (d < nearest)
        {
            nearest = d;
            found = i;
        }
    }
    return found;
}

void SkyWheel::lookAndFeelChanged()
{
    chartDirty = true;
    ++lookGeneration;
    repaint();
}

void SkyWheel::paint (juce::Graphics& g)
{
    const auto f = frameOf (*this);
    const auto& pal = Lf::palette();

    // The chart, cached at the paint's physical resolution (below the canvas's size too, so that
    // it is copied rather than resampled): redrawn only when its inputs changed or the size in
    // physical pixels did.
    const float scale = ImageCopy::pixelScale (g);
    paintScale = scale;
    const int cacheW = std::max (1, juce::roundToInt (f.width * scale));
    const int cacheH = std::max (1, juce::roundToInt (f.height * scale));
    const bool sameSize = chartImage.isValid() && chartImage.getWidth() == cacheW && chartImage.getHeight() == cacheH;
    if (! sameSize || chartDirty)
    {
        if (sameSize)
            chartImage.clear (chartImage.getBounds());
        else
            chartImage = juce::Image (juce::Image::ARGB, cacheW, cacheH, true);

        juce::Graphics cg (chartImage);
        cg.addTransform (juce::AffineTransform::scale (scale));
        paintChart (cg);
        chartDirty = false;
        ++lookGeneration;   // the aspect lines inside the disc come with the chart
    }
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (chartContent);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        ImageCopy::draw (g, chartImage, juce::AffineTransform::scale (1.0f / scale));
    }

    const auto a = activityOf (state);
    const float t = clock;

    // Aurora: five arcs just outside the chart that open wider and brighter with Kp.
    if (a.kpN > auroraKpN)
        for (const auto& arc : auroraArcs (f, t, a.kpN))
        {
            const auto path = auroraPath (f, arc);
            const juce::Graphics::ScopedSaveState clipped (g);
            if (! g.reduceClipRegion (path.getBounds().expanded (arc.width + 2.0f).getSmallestIntegerContainer()))
                continue;
            g.setColour (arc.colour);
            g.strokePath (path, juce::PathStrokeType (arc.width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }

    // Solar-wind particles, redder the more southward the field.
    const auto particleColour = pal.ink.interpolatedWith (pal.accent, a.bzS);
    for (const auto& p : particles)
    {
        // Each dot under a clip of its own few pixels: the renderer sizes a shape's coverage table
        // by the clip's bounds, which may span the wheel.
        const juce::Rectangle<float> dot (p.x - 0.8f, p.y - 0.8f, 1.6f, 1.6f);
        const juce::Graphics::ScopedSaveState clipped (g);
        if (! g.reduceClipRegion (dot.expanded (2.0f).getSmallestIntegerContainer()))
            continue;
        g.setColour (Lf::withAlphaClamped (particleColour, (1.0f - p.age / p.life) * 0.28f));
        g.fillEllipse (dot);
    }

    const float sunR = sunRadius (t);
    if (! (sunR > 12.0f))
        return;

    // The sun's layers reach out to the halo, the flare ring or the wavetable curve: a repaint
    // of other parts of the wheel leaves them alone.
    const auto halo = haloFor (sunR);
    const float reach = std::max ({ halo.radius, sunR + 10.0f, curveReach() }) + 2.0f;
    if (! g.clipRegionIntersects (juce::Rectangle<float> (f.cx - reach, f.cy - reach, 2.0f * reach, 2.0f * reach)
                                      .getSmallestIntegerContainer()))
        return;

    drawHalo (g, halo, scale);
    drawSun (g, sunR, scale);

    if (a.flareN > 0.4f)
    {
        g.setColour (Lf::withAlphaClamped (pal.accent, (0.3f * std::sin (6.0f * t) + 0.7f) * 0.35f * a.flareN + 0.15f));
        g.strokePath (circle (f, sunR + 5.0f), juce::PathStrokeType (2.5f * a.flareN + 1.5f));
    }
}

float SkyWheel::sunRadius (float time) const
{
    // In sixteenths of a pixel: the disc breathes by under a tenth of a pixel per tick, and the
    // sun's picture is drawn again only when its radius moved by a step.
    return std::round (16.0f * (0.236f * frameOf (*this).m + 0.6f * std::sin (1.1f * time))) / 16.0f;
}

float SkyWheel::shownPulse() const
{
    // In 64ths: a steady level leaves the band and the curve's stroke as they are.
    return std::round (64.0f * ShownNumber::clamp (pulse, 0.0f, 1.0f)) / 64.0f;
}

bool SkyWheel::SunLook::operator== (const SunLook& o) const
{
    return radius == o.radius && pulse == o.pulse && scale == o.scale && width == o.width && height == o.height
           && style == o.style && plasmaGeneration == o.plasmaGeneration && lookGeneration == o.lookGeneration
           && photo == o.photo;
}

SkyWheel::SunLook SkyWheel::sunLookNow() const
{
    const bool photoShown = (sunStyle == 0 || sunStyle == 2) && sunPhoto.isValid();
    SunLook look;
    look.radius = sunRadius (clock);
    look.pulse = shownPulse();
    look.scale = paintScale;
    look.width = static_cast<float> (getWidth());
    look.height = static_cast<float> (getHeight());
    look.style = sunStyle;
    look.plasmaGeneration = photoShown ? -1 : plasmaGeneration;
    look.lookGeneration = chartDirty ? -1 : lookGeneration;
    look.photo = photoShown ? sunPhoto.getPixelData() : nullptr;
    return look;
}

bool SkyWheel::sunChanged (SunLook& last) const
{
    const auto look = sunLookNow();
    const bool changed = look != last;
    last = look;
    return changed;
}

void SkyWheel::drawSun (juce::Graphics& g, float sunR, float scale)
{
    if (sunChanged (sunPictureLook))
        composeSun (sunR, scale);

    // Placed on whole physical pixels, so that it is copied rather than resampled.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    ImageCopy::draw (g, sunPicture, juce::AffineTransform::translation (static_cast<float> (sunPictureOrigin.x),
                                                                        static_cast<float> (sunPictureOrigin.y))
                                        .scaled (1.0f / scale));
}

void SkyWheel::composeSun (float sunR, float scale)
{
    const auto f = frameOf (*this);
    const auto& pal = Lf::palette();

    // The square that holds the disc's rims and the curve, on whole physical pixels.
    const float reach = std::max (sunR + 3.0f, curveReach()) + 2.0f;
    const auto box = juce::Rectangle<float> (f.cx - reach, f.cy - reach, 2.0f * reach, 2.0f * reach);
    const auto pixels = (box * scale).getSmallestIntegerContainer();
    const auto freshImage = [&pixels] (juce::Image& image)
    {
        if (image.getWidth() == pixels.getWidth() && image.getHeight() == pixels.getHeight())
            image.clear (image.getBounds());
        else
            image = juce::Image (juce::Image::ARGB, std::max (1, pixels.getWidth()), std::max (1, pixels.getHeight()), true);
    };
    const auto placed = [&pixels, scale] (juce::Graphics& g)
    {
        g.addTransform (juce::AffineTransform::scale (scale).translated (static_cast<float> (-pixels.getX()),
                                                                         static_cast<float> (-pixels.getY())));
    };
    const auto disc = circle (f, sunR);

    // What lies over the photo or plasma (the limb, the hatched band, the aspect lines, the curve
    // and the rims) changes far less often than the plasma turns: it is kept as an image of its
    // own, drawn again only when it changed.
    auto overlayLook = sunPictureLook;
    overlayLook.plasmaGeneration = -1;
    overlayLook.photo = nullptr;
    if (overlayLook != sunOverlayLook)
    {
        sunOverlayLook = overlayLook;
        freshImage (sunOverlay);
        juce::Graphics g (sunOverlay);
        placed (g);

        const auto curve = ringCurve (ring, f);
        const float k = 1.0f - 0.85f * shownPulse();
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (disc);

            // The limb darkens the outer part of the disc; inside 0.72 of the radius it is clear.
            juce::ColourGradient limb (juce::Colours::transparentBlack, f.cx, f.cy,
                                       pal.ink.withAlpha (static_cast<juce::uint8> (115)), f.cx + sunR, f.cy, true);
            limb.addColour (0.72, juce::Colours::transparentBlack);
            g.setGradientFill (limb);
            g.fillPath (annulus (f, 0.72f * sunR - 1.0f, sunR + 1.0f));

            if (sunStyle == 0 || sunStyle == 1)
            {
                // The band between the rim and the wavetable curve is blanked and hatched; the
                // louder the instrument, the more the disc shows through.
                auto band = disc;
                band.addPath (curve);
                band.setUsingNonZeroWinding (false);
                g.setColour (Lf::withAlphaClamped (pal.paper, 0.6f * k));
                g.fillPath (band);

                drawDiscHatch (g, pal.ink, 0.25f * k, scale);

                drawAspectLines (g, state, f, { 0.25f, 0.4f, 0.6f, 1.2f });
            }
        }

        if (sunStyle != 2)
        {
            g.setColour (sunStyle == 3 ? pal.accent.withAlpha (static_cast<juce::uint8> (178)) : pal.accent);
            g.fillPath (curveOutline (curve, scale));
        }

        g.setColour (pal.ink);
        g.strokePath (disc, juce::PathStrokeType (1.0f));
        g.setColour (pal.rule);
        g.strokePath (circle (f, sunR + 2.5f), juce::PathStrokeType (0.5f));
    }

    freshImage (sunPicture);
    sunPictureOrigin = pixels.getPosition();
    juce::Graphics g (sunPicture);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        placed (g);
        g.reduceClipRegion (disc);
        g.setColour (pal.gold);
        g.fillPath (disc);

        // Styles 0 and 2 prefer the photo; 1 and 3 always show the pixelated plasma.
        const bool photoStyle = sunStyle == 0 || sunStyle == 2;
        const auto& image = photoStyle && sunPhoto.isValid() ? sunPhoto : plasma;
        if (image.isValid())
        {
            const juce::Graphics::ScopedSaveState imageState (g);
            if (! photoStyle)
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImage (image, disc.getBounds(), juce::RectanglePlacement::stretchToFit);
        }

        g.setColour (pal.gold.withAlpha (static_cast<juce::uint8> (36)));
        g.fillPath (disc);
    }
    g.drawImageAt (sunOverlay, 0, 0);
}

SkyWheel::Halo SkyWheel::haloFor (float sunR) const
{
    const float windN = activityOf (state).windN;
    return { (1.28f + 0.35f * windN) * sunR, Lf::withAlphaClamped (Lf::palette().gold, 0.3f + 0.3f * windN) };
}

float SkyWheel::curveWidth() const
{
    return 0.8f * shownPulse() + 1.4f;
}

const juce::Path& SkyWheel::curveOutline (const juce::Path& curve, float accuracy)
{
    // Outlined as Graphics::strokePath would, once per wave, size, stroke and pixel scale.
    const std::array<float, 4> key { static_cast<float> (getWidth()), static_cast<float> (getHeight()), curveWidth(), accuracy };
    if (key != curveOutlineKey || std::memcmp (ring, curveOutlineRing, sizeof (ring)) != 0)
    {
        curveOutlineKey = key;
        std::memcpy (curveOutlineRing, ring, sizeof (ring));
        curveOutlinePath.clear();
        juce::PathStrokeType (curveWidth()).createStrokedPath (curveOutlinePath, curve, {}, accuracy);
    }
    return curveOutlinePath;
}

float SkyWheel::curveReach() const
{
    float swing = 0.0f;
    for (const float v : ring)
        if (std::isfinite (v))
            swing = std::max (swing, v);
    const float m = frameOf (*this).m;
    return 0.185f * m + 0.085f * m * swing + curveWidth() / 2.0f;
}

void SkyWheel::drawDiscHatch (juce::Graphics& g, juce::Colour ink, float alpha, float scale)
{
    const auto f = frameOf (*this);
    const float largestDisc = 2.0f * (0.236f * f.m + 0.6f) + 4.0f;
    const int side = std::max (1, static_cast<int> (std::ceil (largestDisc * scale)));
    if (discHatch.getWidth() != side || discHatchInk != ink || discHatchScale != scale)
    {
        discHatch = juce::Image (juce::Image::ARGB, side, side, true);
        juce::Graphics hg (discHatch);
        hg.setColour (ink);
        const auto edge = static_cast<float> (side);
        Lf::drawHatch (hg, { 0.0f, 0.0f, edge, edge }, 3.2f * scale, 30.0f, 0.45f * scale);
        discHatchInk = ink;
        discHatchScale = scale;
    }

    // Placed on whole physical pixels, so that it is copied rather than resampled.
    const float x = std::round (f.cx * scale - static_cast<float> (side) / 2.0f) / scale;
    const float y = std::round (f.cy * scale - static_cast<float> (side) / 2.0f) / scale;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (ShownNumber::clamp (alpha, 0.0f, 1.0f));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (discHatch, juce::AffineTransform::scale (1.0f / scale).translated (x, y));
}

void SkyWheel::drawHalo (juce::Graphics& g, const Halo& halo, float scale)
{
    const auto centre = halo.centre;
    const int r = halo.pixels (scale);
    if (haloImage.getWidth() != 2 * r || haloColour != centre)
    {
        haloImage = juce::Image (juce::Image::ARGB, 2 * r, 2 * r, true);
        juce::Graphics hg (haloImage);
        const auto rf = static_cast<float> (r);
        hg.setGradientFill (juce::ColourGradient (centre, rf, rf, juce::Colours::transparentBlack, 2.0f * rf, rf, true));
        hg.fillEllipse (0.0f, 0.0f, 2.0f * rf, 2.0f * rf);
        haloColour = centre;
    }

    const auto f = frameOf (*this);
    const float x = std::round (f.cx * scale - static_cast<float> (r)) / scale;
    const float y = std::round (f.cy * scale - static_cast<float> (r)) / scale;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    ImageCopy::draw (g, haloImage, juce::AffineTransform::scale (1.0f / scale).translated (x, y));
}
