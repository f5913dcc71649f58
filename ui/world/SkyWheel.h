#pragma once

#include "sky/AstroState.h"
#include "sound/SkySpectrum.h"
#include "ui/theme/OnScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace SkyWheelGeometry
{
struct AuroraArc;
}

// The chart wheel of the sky page: the current sky as a horoscope-style chart (degree scale,
// twelve equal houses from the ascendant, the nine bodies with their glyphs, aspect lines, cloud
// and solar-wind rings, the date caption) around an animated sun disc (a photo or a plasma image
// with halo, aurora, solar-wind particles and one cycle of the sky wavetable as a closed curve).
//
// Drawing (SkyWheel.cpp, SkyWheelChart.cpp): the static chart is drawn into an image at the
// display's physical resolution and redrawn only when chartDirty is set (the sky panel sets it
// when its change hash moves; a theme change sets it too) or the size changes; the sun (disc,
// curve and rims) is another such image, drawn again when what it shows changed; the halo, the
// aurora, the particles and the flare ring are drawn over the chart on every repaint. Animation
// (SkyWheelAnimation.cpp): a 33 ms timer that, while the wheel can be seen, advances the clock, the
// level follower, the plasma and the particles and repaints only where the moving layers were and
// now are (the sun disc when its picture changed, the flare ring, the halo when it changed, the
// aurora arcs, the particles): the chart under them stands. Gestures (SkyWheelGestures.cpp): the wheel only recognises them and reports them
// through the callbacks below; the sky panel decides what they do to the sky.
//
// Geometry: with m = min(width, height) and the centre c, an ecliptic longitude L lies at the
// angle (180 - L) degrees counter-clockwise from the right: 0 at the left, 90 at the top,
// longitudes growing clockwise. The body ring has the radius 0.355 m.
//
// The sky panel writes state, partials, ring, sunPhoto, chartHash and chartDirty and installs the
// callbacks. Everything runs on the message thread.
class SkyWheel : public juce::Component,
                 public OnScreen::DrawingTimer
{
public:
    // One solar-wind particle: position and velocity in pixels (per tick), age and lifetime in s.
    struct Particle
    {
        float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f, age = 0.0f, life = 0.0f;
    };

    SkyWheel();
    ~SkyWheel() override;

    //---- callbacks (installed by the sky panel) -----------------------------------------------
    std::function<float()> levelSource;                   // output level, 0..1 linear, for the pulse
    std::function<void (double)> onScrub;                 // move the sky time by a number of days
    std::function<void()> onCaptionClick;                 // the date caption was clicked
    std::function<void (int, double, bool)> onBodyDrag;   // body dragged to a longitude; bend flag
    std::function<void (int)> onBodyRestore;              // body double-clicked

    //---- what it draws (written by the sky panel) and its caches ------------------------------
    AstroState state;
    std::array<SkySpectrum::Partial, 9> partials {};      // amplitude of partial i sizes body i
    float ring[512] {};                                   // one cycle of the sky wavetable, about -1..1
    juce::Image sunPhoto;                                 // latest photo of the Sun, may be null
    juce::Image plasma;                                   // plasma sun, 40 or 96 pixels square
    int plasmaTick = 0;
    juce::Image chartImage;                               // cached chart, physical pixels
    bool chartDirty = true;
    std::uint64_t chartHash = 0;                          // the sky panel's change hash
    std::vector<Particle> particles;
    juce::Random random;
    float clock = 0.0f;                                   // animation time, seconds

    //---- gesture state ------------------------------------------------------------------------
    int lastDragX = 0;
    int dragBody = -1;                                    // the body held, -1 for the sky
    juce::Point<float> downPos;
    bool dragMoved = false;                               // moved more than 3 px since mouse-down
    bool downOnCaption = false;
    juce::Rectangle<int> captionBounds;                   // written when the chart is drawn
    int sunStyle = 1;                                     // 0..3, see paint
    float pulse = 0.0f;                                   // output-level follower, 0..1

    //---- drawing ------------------------------------------------------------------------------
    void paint (juce::Graphics&) override;
    // Draws the static chart into the cache image's graphics (already scaled to logical pixels).
    void paintChart (juce::Graphics&);
    // The point of a body's shown longitude at a radius (a longitude that is not finite counts
    // as 0).
    juce::Point<float> bodyPos (int body, float radius) const;
    // The body whose place on the body ring lies nearest the point, closer than 14 px (the lower
    // index on a tie), or -1.
    int bodyAt (juce::Point<float>) const;
    void lookAndFeelChanged() override;

    //---- gestures -----------------------------------------------------------------------------
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    //---- animation ----------------------------------------------------------------------------
    // Every 33 ms: while the wheel can be seen, advance() and repaint the area it returns; hidden
    // or minimised, the animation stands and nothing repaints.
    void timerCallback() override;
    // One tick of the animation: clock, level follower, plasma, particles. Returns the area (in
    // the wheel's coordinates) whose picture the tick changed: where the moving layers were after
    // the previous tick and where they are now. Tests call it.
    juce::RectangleList<int> advance();
    // Renders the plasma sun for the current style, activity and clock.
    void renderPlasma();
    // Three octaves of value noise, 0 .. 0.875.
    static float fbm (float x, float y) noexcept;
    // The plasma's colour ramp (black-red through orange to pale yellow) at an intensity 0..1,
    // premultiplied by the alpha 0..1.
    static juce::PixelARGB lavaPalette (float intensity, float alpha) noexcept;

private:
    // The radius of the sun disc at an animation time, breathing by 0.6 px.
    float sunRadius (float time) const;
    // The pulse as the band and the curve show it.
    float shownPulse() const;
    // The halo's radius and centre colour for a sun radius and the space weather.
    struct Halo
    {
        float radius = 0.0f;
        juce::Colour centre;

        // The radius of its cached image in whole physical pixels.
        int pixels (float scale) const { return std::max (1, juce::roundToInt (radius * scale)); }
    };
    Halo haloFor (float sunR) const;
    // The width of the wavetable curve's stroke, wider with the pulse.
    float curveWidth() const;
    // How far from the centre the wavetable curve's stroke reaches.
    float curveReach() const;
    // The wavetable curve's stroke as a shape, kept while the wave, the size, the stroke and the
    // pixel scale stand: outlining 256 joints on every frame cost more than filling them.
    const juce::Path& curveOutline (const juce::Path& curve, float accuracy);
    std::array<float, 4> curveOutlineKey {};
    decltype (ring) curveOutlineRing {};   // the wave the outline was made for
    juce::Path curveOutlinePath;

    // Where the layers that move on every tick lie now, as a few boxes: the flare ring and the
    // particles.
    std::vector<juce::Rectangle<int>> movingBoxes() const;
    std::vector<juce::Rectangle<int>> lastMovingBoxes;
    // Adds where the aurora changed since the previous tick: the ends of an arc that only turned,
    // the whole of one that moved out or in or changed its colour, and of all when they came or
    // went.
    void addChangedAurora (std::vector<juce::Rectangle<int>>&);
    std::vector<SkyWheelGeometry::AuroraArc> lastAurora;
    // Adds the halo and the wavetable curve's part outside the disc when they changed since the
    // previous tick (the halo's cached radius, its colour, the curve's stroke).
    void addChangedSunLayers (std::vector<juce::Rectangle<int>>&);
    int lastHaloPixels = 0;
    juce::Colour lastHaloColour;
    float lastCurveWidth = 0.0f;
    // The pixel scale of the last paint, which the halo's cache is kept at.
    float paintScale = 1.0f;

    // The sun as the wheel shows it: the gold, the photo or plasma, the limb, the hatched band and
    // the aspect lines inside the disc, the wavetable curve and the disc's rims, drawn into one
    // image at the display's scale whenever what it shows changed, and copied on every paint. Ten
    // layers clipped to the disc on every frame cost more than the rest of the open window.
    struct SunLook
    {
        float radius = 0.0f, pulse = 0.0f, scale = 0.0f, width = 0.0f, height = 0.0f;
        int style = -1, plasmaGeneration = -1, lookGeneration = -1;
        const void* photo = nullptr;

        bool operator== (const SunLook&) const;
        bool operator!= (const SunLook& other) const { return ! (*this == other); }
    };
    // What the sun looks like now. The wave and the aspect lines come with the chart (the sky
    // panel marks the chart dirty when either changed), so the chart's redraws stand for them.
    SunLook sunLookNow() const;
    // True when the sun would be drawn differently than the last time this was asked (the tick's
    // question) or than it was composed (the paint's question).
    bool sunChanged (SunLook& last) const;
    void drawSun (juce::Graphics&, float sunR, float scale);
    void composeSun (float sunR, float scale);
    juce::Image sunPicture;
    juce::Point<int> sunPictureOrigin;   // its top left in physical pixels
    SunLook sunPictureLook;
    // The part over the photo or plasma, kept apart: it changes with the breathing and the pulse,
    // not with the plasma's turns.
    juce::Image sunOverlay;
    SunLook sunOverlayLook;
    SunLook tickedSunLook;
    juce::Rectangle<int> lastSunBox;      // the disc's box the last tick repainted
    int plasmaGeneration = 0;             // counts the plasma's renders
    int lookGeneration = 0;               // counts the chart's redraws and the palette's changes

    // The hatch over the sun disc, drawn once (for the largest disc, in the ink of the palette, at
    // the display's scale) and laid over the disc at the strength of the frame: hundreds of
    // clipped lines per frame would cost more than the rest of the frame together.
    juce::Image discHatch;
    juce::Colour discHatchInk;
    float discHatchScale = 0.0f;
    void drawDiscHatch (juce::Graphics&, juce::Colour ink, float alpha, float scale);

    // The halo around the disc, a soft radial glow: drawn once per whole physical pixel of radius
    // and per colour, and copied every frame.
    juce::Image haloImage;
    juce::Colour haloColour;
    void drawHalo (juce::Graphics&, const Halo&, float scale);

    // Where the cached chart has anything drawn (its rings, the caption and the hint): the rest of
    // the cache is not copied.
    juce::Rectangle<int> chartContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkyWheel)
};
