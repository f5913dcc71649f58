#pragma once

#include "sky/OrbitSky.h"
#include "sound/Orbit.h"
#include "ui/theme/OnScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MorvanelProcessor;

// The ORBIT page: what the "Orbit" oscillator plays, drawn from the current orbit parameters and
// the current sky in three framed areas:
// - "the figure": the curve each body's field vector traces over a span of years, all nine in
//   one circle, with a dot per body that moves along its curve while the instrument sounds;
// - "the bodies": a row per body with its glyph, name, level bar (drag to set, double click to
//   silence or bring back), the pitch of its line against the note, its apparent magnitude and
//   whether it stands above the horizon;
// - "the lines": the spectrum of every body's lines around the note, on octaves and decibels.
// When no oscillator plays the Orbit wave, "SOUND THE ORBIT" sets the synthesizer up so one does.
//
// A 50 ms poll (advance) reads the parameters, follows the sky engine's published sky and the
// output level; the expensive rebuild (spectrum, gains, the nine curves) runs in paint only
// after something changed. The panel draws no background: the page behind it shows through.
//
// [message thread]
class OrbitPanel : public juce::Component,
                   public OnScreen::DrawingTimer
{
public:
    static constexpr int numBodies = Orbit::numBodies;
    static constexpr int pollIntervalMs = 50;
    static constexpr float noteHz = 220.0f;   // the note the page's clocks are set for

    // The processor outlives the panel.
    explicit OrbitPanel (MorvanelProcessor& processor);
    ~OrbitPanel() override;

    //---- parameters and sound -------------------------------------------------------------------
    // The orbit parameters as the tree holds them now (a missing parameter reads 0, fold false);
    // the sky weight reads 0 while the SKY feed group is off.
    Orbit::Params readParams() const;

    // Whether oscillator 1 or 2 plays the Orbit wave.
    bool isSounding() const;

    // The button's action: oscillator 1 to the Orbit wave, oscillator 2 silenced unless it plays
    // the Orbit wave too, unison off; each write one change gesture.
    void soundTheOrbit();

    // One poll: parameters, sky and sounding state (a change asks for a rebuild), the button's
    // visibility, the smoothed output meter and the dots' time; repaints while it can be seen. The
    // timer calls it; tests call it directly.
    void advance();

    //---- geometry, names and texts --------------------------------------------------------------
    // The body row under a point (inside the rows' side margins of 10 px), or -1.
    int rowAt (juce::Point<int> position) const;
    int rowHeight() const;
    int rowTop (int row) const;
    int barX() const;
    int barWidth() const;
    int barY (int row) const;
    // Whether a point lies in a row's level zone (the bar and 6 px left of it, 24 px high), and
    // the normalised level that an x position there sets (0..1).
    bool inLevelZone (int row, juce::Point<int> position) const;
    float levelAt (int x) const;

    // "orbit_lvl0" ... "orbit_lvl8"; null when the tree lacks it.
    juce::RangedAudioParameter* levelParam (int row) const;

    // "place", "bearing", "size", "pull" or "tide" for a law rounded half to even into 0..4.
    static juce::String lawName (float law);

    // The texts the page draws: the figure's caption, the rows' caption (empty while silent), a
    // row's line column and magnitude column.
    juce::String figureCaption() const;
    juce::String rowsCaption() const;
    juce::String lineText (int body) const;
    juce::String magnitudeText (int body) const;

    // The rate that "the note" stands for: the tonic's line, or the note itself where the tonic
    // stands (almost) still in the frame.
    double referenceRate() const;

    // Runs the rebuild now (paint runs it when needsRebuild is set).
    void rebuild();

    // The framed area with its caption set into the top rule.
    void frame (juce::Graphics&, juce::Rectangle<int> area, const juce::String& caption) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    //---- state ----------------------------------------------------------------------------------
    MorvanelProcessor& processor;
    juce::TextButton engageButton { "SOUND THE ORBIT" };
    juce::Rectangle<int> figureArea, rowsArea, linesArea;

    Orbit::Params params;                 // as last read
    Orbit::Sky sky;                       // built from the sky engine's display state
    OrbitSky::Detail detail;
    Orbit::Spectrum spectrum;
    Orbit::Clocks clocks;                 // set for noteHz
    float bodyGain[numBodies] {};         // 1 / sqrt(audible energy); 0 without an audible line
    float skyGain[numBodies] {};          // the sky's factor on a body's level
    float shownLevel[numBodies] {};       // effective level, 0 .. 1.6
    juce::Path figurePaths[numBodies];    // unit radius, y up
    double figureScale[numBodies] {};     // 1 / the largest radius on the curve
    double figureSpan[numBodies] {};      // years drawn; 0 without a curve
    int tonicBody = 0;
    int selectedRow = 3;                  // Venus
    int dragRow = -1;
    bool needsRebuild = true;
    bool skyReady = false;
    bool lastSounding = false;
    int seenFeedVersion = 0;
    double orbitTime = 0.0;               // years, where the dots are drawn
    float meter = 0.0f;                   // smoothed output level 0..1

private:
    void timerCallback() override { advance(); }

    // Builds sky and detail from the display state; true when they differ from before.
    bool readSky();

    // Paint layers.
    void paintFigure (juce::Graphics&) const;
    void paintBodies (juce::Graphics&) const;
    void paintLines (juce::Graphics&) const;

    float rawValue (const juce::String& id) const;
    double apparentRate (int body) const;   // |cycles per year - frame| x clock rate

    // A new sky was seen while the engine may still have been storing it: look once more.
    bool confirmSky = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbitPanel)
};
