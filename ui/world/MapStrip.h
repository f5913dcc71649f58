#pragma once

#include "feeds/LiveImagery.h"
#include "sky/AstroState.h"
#include "ui/theme/OnScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class MorvanelProcessor;

// The world page's small world map, captioned "the ground": a Mercator world from the built-in
// coastlines with a graticule, the rain map of the outside feeds, the day's earthquakes as
// pulsing rings, aurora ovals sized by Kp, the night side and the Sun's overhead point for the
// sky's moment, and the chosen place as a pulsing marker, with a status line of place, quake
// count and rain at the place.
//
// Pressing and dragging moves the sky's place (only the release commits a new sample); pressing
// a quake marker raises the instrument's quake accent; an Alt-click sends a synthetic quake whose
// strength and delay follow the distance from the chosen place.
//
// Everything runs on the message thread. The strip keeps its own copies of what it draws: the
// display state every twelfth tick, the rain map and quakes when the engine's imagery version
// moves; it never holds the engine's display lock while drawing.
class MapStrip : public juce::Component,
                 public OnScreen::DrawingTimer
{
public:
    // The strip's Mercator band: latitudes 78 S to 78 N.
    struct Projection
    {
        float width = 0.0f, height = 0.0f;

        // ln(tan(45 deg + latitude / 2)) of 78 N; the band is symmetric.
        static double mercatorTop();
        // The Mercator ordinate of a latitude in degrees (not clamped).
        static double mercator (double latitudeDeg);

        float xOf (double longitudeDeg) const;
        // The y of a latitude clamped to 85 S .. 85 N, as everything drawn is.
        float yOf (double latitudeDeg) const;
        // The y of a Mercator ordinate, not clamped (the rain map reaches past the edges).
        float yOfMercator (double m) const;

        // The inverse, for picking: longitude clamped to -180 .. 180, latitude not clamped (a
        // point above the strip gives latitudes beyond 78 up to 90).
        double longitudeAt (float x) const;
        double latitudeAt (float y) const;
    };

    // The latitude in degrees where day meets night at a longitude, for the Sun overhead at
    // (subsolarLat, subsolarLon). A subsolar latitude within 0.05 deg of the equator counts as
    // 0.05 deg so the curve stays defined; it is kept within 89 S .. 89 N.
    static double terminatorLatitude (double longitudeDeg, double subsolarLat, double subsolarLon);
    // The subsolar latitude the terminator is drawn for (the 0.05 floor and the 89 clamp).
    static double terminatorSunLatitude (double subsolarLat);

    // The two aurora ovals: small circles of the angular radius around the geomagnetic poles,
    // broken where they cross the date line so that no piece runs across the strip.
    static juce::Path auroraOvals (const Projection&, double radiusDeg);

    // [message thread] Starts the 40 ms timer; the marked place is the default sky's (Greenwich).
    explicit MapStrip (MorvanelProcessor&);
    ~MapStrip() override;

    // Called after every pick of a place (press, drag and release). Set by the owner.
    std::function<void()> onLocationPicked;

    // Turns a point of the strip into the sky's place; only a commit may ask for a new sample.
    void pickLocation (juce::Point<float> where, bool commit);

    // One 40 ms step: animation, the periodic copy of the display state and the imagery copy when
    // it changed. Returns the area whose picture the step changed: the whole strip when the copies
    // brought something it draws or the rain map turned to its next frame; otherwise where the
    // place marker's and the quakes' rings were and are, and the aurora ovals when their flicker
    // moved their colours. The timer calls it only while the strip can be seen and repaints that
    // area; tests call it directly.
    juce::RectangleList<int> advance();

    Projection projection() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // What the strip shows, in its own copies.
    MorvanelProcessor& processor;
    AstroState sky;                          // the map's copy of the display state
    LiveImagery::CloudData rain;             // the engine's rain map as last copied
    std::vector<LiveImagery::Quake> quakes;  // the engine's quake list as last copied
    bool quakesValid = false;
    int lastImageryVersion = 0;
    juce::Path coastline;                    // built for the current size
    float phase = 0.0f;                      // seconds of animation
    float refreshClock = 0.0f;               // seconds since the last display-state copy
    bool dragging = false;

    // The geomagnetic poles the aurora ovals are centred on: (latitude, longitude) in degrees.
    static constexpr double poles[2][2] = { { 80.7, -72.7 }, { -80.7, 107.3 } };

    // The status line's text: place, quake count, rain at the place.
    juce::String statusText() const;

private:
    // A picture of parts that change rarely, kept at the device's pixel scale and drawn back 1:1,
    // so a frame does not stroke the coastline, resample the rain map or hatch the night side
    // again. It is repainted only when its key (size, pixel scale and what it shows) changes.
    struct Layer
    {
        std::array<double, 6> key {};
        juce::Image image;
        juce::Image source;   // held so that an image identity in the key cannot be reused

        void forget() { image = {}; source = {}; }
        void draw (juce::Graphics&, const Projection&, float pixelScale, std::array<double, 3> what, float opacity,
                   const std::function<void (juce::Graphics&)>& paintLayer);
    };

    void timerCallback() override;

    // The rain map's frame shown at the current phase (the frames are valid and not empty).
    int rainFrameIndex() const;
    // Kp as the aurora ovals show it: 0..9, and 2 while it is not known.
    float shownKp() const;
    // The outer and inner strokes' colours of the aurora ovals at the current phase.
    std::array<juce::Colour, 2> auroraColours() const;
    // Where the place marker's and the quakes' pulsing rings lie now, as a few boxes.
    std::vector<juce::Rectangle<int>> pulsingBoxes() const;
    std::vector<juce::Rectangle<int>> lastPulsingBoxes;
    std::array<juce::Colour, 2> lastAuroraColours;

    void sendSyntheticQuake (juce::Point<int> where);
    bool accentQuakeAt (juce::Point<float> where);

    void paintGround (juce::Graphics&, const Projection&) const;
    void drawRain (juce::Graphics&, const Projection&, float pixelScale);
    void drawQuakes (juce::Graphics&, const Projection&) const;
    void drawAuroraOvals (juce::Graphics&, const Projection&);
    void paintNightSide (juce::Graphics&, const Projection&, float pixelScale, double sunLat, double sunLon);
    void drawSun (juce::Graphics&, const Projection&, double sunLat, double sunLon) const;
    void drawPlace (juce::Graphics&, const Projection&) const;
    void drawCaptionAndStatus (juce::Graphics&, const Projection&) const;

    Layer groundLayer, rainLayer, hatchLayer, nightLayer;
    std::array<double, 4> ovalKey {};   // size, Kp and pixel scale the outlines are for
    std::array<juce::Path, 2> ovalStrokes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapStrip)
};
