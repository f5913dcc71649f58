// The orbit page's drawing: the figure of the bodies' curves with their moving dots, the body
// rows, the spectrum of lines, and the texts they carry. Colours are read from the palette at
// every use, so a theme switch shows on the next repaint.

#include "ui/pages/OrbitPanel.h"

#include "sky/AstroState.h"
#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"
#include "ui/theme/SymbolText.h"

#include <algorithm>
#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

// These limits belong together with xOf in paintLines: log2 of 0.125 is -3, the left edge, and
// log2 of 48.5 is 5.6, which gives (5.6 + 3) / 8.6 = 1, the right edge. Changing a limit means
// changing 3.0 and 8.6 there too.
constexpr float lowestRatio = 0.125f;                    // 2^-3: an eighth of the note
constexpr double highestRatio = 48.502926922111335;      // 2^5.6
constexpr float dbRange = 54.0f;                          // the plot's depth in decibels

const Lf::Palette& ink() { return Lf::palette(); }

// A whole number, halves to the even neighbour like every rounded number on this page; the dash
// for a value that is not finite.
juce::String wholeNumber (double value)
{
    // Casting a NaN or an infinity to an integer is undefined, so the finite test has to come
    // first. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return std::isfinite (value) ? juce::String ((juce::int64) std::nearbyint (value)) : ShownNumber::dash();
}

juce::String glyph (int body)
{
    // The symbol has to be decoded as UTF-8, because the plain String constructor used for the
    // names expects ASCII.
    return juce::String::fromUTF8 (AstroState::bodySymbol (body));
}

juce::String name (int body)
{
    return juce::String (AstroState::bodyName (body));
}

// Sets no colour on g, so callers choose the colour before the call and pass the font along.
void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, const juce::Font& font,
           juce::Justification justification)
{
    SymbolText::draw (g, s, area, font, justification, true);
}

juce::Rectangle<float> box (float x, float y, float w, float h)
{
    // Callers subtract margins from panel sizes, which goes negative on a very small panel: a
    // width of 20 less 28 becomes 0 here, not -8.
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}

void dashedLine (juce::Graphics& g, juce::Line<float> line, float dash, float gap, float thickness)
{
    if (line.getLength() < 0.1f)
        return;
    const float pattern[] { dash, gap };
    // The 2 is the number of entries in the pattern and the 0 the entry to start with, so a dash,
    // not a gap, begins at the line's start point.
    g.drawDashedLine (line, pattern, 2, thickness, 0);
}
} // namespace

//==============================================================================================
juce::String OrbitPanel::lawName (float law)
{
    static const char* const names[] { "place", "bearing", "size", "pull", "tide" };
    // Rounding comes before the clamp and the clamp before the cast, so the index stays within the
    // five names: 1.5 and 2.5 both give 2, "size", and 7 gives 4, "tide".
    return names[(int) ShownNumber::clamp ((float) std::nearbyint (law), 0.0f, 4.0f)];
}

juce::String OrbitPanel::figureCaption() const
{
    juce::String s;
    // Within 0.01 of either end the frame counts as fully turning or fully fixed; between them it
    // is a percentage, so 0.25 reads "25%".
    if (params.frame > 0.99f)
        s = "from the Sun's frame";
    else if (params.frame < 0.01f)
        s = "against the stars";
    else
        s = "from a frame turning " + wholeNumber (params.frame * 100.0) + "% with the Sun";

    s << "  -  by its " << lawName (params.law);

    // A span of 0 marks a body without a curve, and the caption then ends after the law.
    if (juce::isPositiveAndBelow (selectedRow, numBodies) && figureSpan[selectedRow] > 0.0)
    {
        // Short spans get a second decimal, since one would be coarse below two years: 1.62 keeps
        // both decimals, while 84.02 is shown to one.
        const double span = figureSpan[selectedRow];
        s << "  -  " << name (selectedRow) << ", " << ShownNumber::fixed (span, span < 2.0 ? 2 : 1) << " years";
    }
    return s;
}

juce::String OrbitPanel::rowsCaption() const
{
    if (! isSounding())
        return {};
    // Only tonic setting 9 gets the caption that names tonicBody; with another setting the line is
    // free for the mouse hint. Body 0 is worded as the year instead of by its name.
    if (params.tonic != 9)
        return "drag a level; twice on a row silences it";
    return "tonight the note is " + (tonicBody == 0 ? juce::String ("the year") : name (tonicBody));
}

juce::String OrbitPanel::lineText (int body) const
{
    // Tested before the tonic, so a tonic body without an audible line also reads "stands still".
    // The negated comparison catches a NaN gain as well.
    if (! (bodyGain[body] > 0.0f))
        return "stands still";
    if (body == tonicBody)
        return "the note";
    // Cents are 1200 per octave, so a rate 1.5 times the reference gives 702. The floor of 1e-9
    // keeps a rate of zero from reaching log2 as minus infinity.
    const double cents = std::nearbyint (1200.0 * std::log2 (std::max (apparentRate (body) / referenceRate(), 1.0e-9)));
    // A negative number brings its own sign, so only positive values need one added; 0 stays
    // unsigned.
    return (cents > 0.0 ? "+" : "") + wholeNumber (cents) + " ct";
}

juce::String OrbitPanel::magnitudeText (int body) const
{
    // Body 0 has a fixed text, the Sun's apparent magnitude seen from Earth, and does not read
    // detail.magnitude.
    return body == 0 ? juce::String ("-26.7") : ShownNumber::fixed (detail.magnitude[body], 1);
}

//==============================================================================================
void OrbitPanel::frame (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption) const
{
    g.setColour (ink().ink);
    // The half pixel offset puts thin lines on pixel centres, and the size is one less so the far
    // edges stay inside: an area from 0 to 100 is framed from 0.5 to 99.5.
    Lf::drawDoubleRuleFrame (g, { (float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                                  (float) std::max (0, area.getWidth() - 1), (float) std::max (0, area.getHeight() - 1) },
                             0.0f);

    const auto font = Lf::smallCaps (12.5f);
    // The caption is rounded up to whole pixels and given 8 px on each side, so a text 40.2 px
    // wide gets a patch of 57. The paper patch must follow the frame, whose top rule it
    // interrupts, and precede the text, which it would otherwise cover.
    const int labelW = (int) std::ceil (SymbolText::width (caption, font)) + 16;
    g.setColour (ink().paper);
    g.fillRect (area.getX() + 14, area.getY() - 1, labelW, 12);
    g.setColour (ink().ink);
    text (g, caption, box ((float) area.getX() + 14.0f, (float) area.getY() - 4.0f, (float) labelW, 16.0f), font,
          juce::Justification::centred);
}

void OrbitPanel::paint (juce::Graphics& g)
{
    // The layers below are const and draw from the spectrum, gains and curves as they stand, so a
    // pending rebuild has to finish before the first of them.
    if (needsRebuild)
        rebuild();

    paintFigure (g);
    paintBodies (g);
    paintLines (g);
}

//==============================================================================================
void OrbitPanel::paintFigure (juce::Graphics& g) const
{
    frame (g, figureArea, "the figure");

    const auto inner = figureArea.toFloat().reduced (16.0f);
    const auto innerW = std::max (0.0f, inner.getWidth()), innerH = std::max (0.0f, inner.getHeight());
    const juce::Point<float> C (inner.getX() + innerW / 2.0f, inner.getY() + innerH / 2.0f);
    // The 14 px leave room outside the dial for the second circle and the ticks, which reach R +
    // 5. An area of 300 x 260 has an inner height of 228, so R is 114 - 14 = 100.
    const float R = std::min (innerW, innerH) / 2.0f - 14.0f;
    // An area whose smaller side is 60 px or less has no radius left; only its frame and heading
    // are drawn then, without the caption below.
    if (! (R > 0.0f))
        return;

    // The dial: two circles, ticks every 5 degrees, dashed axes.
    g.setColour (ink().rule);
    g.drawEllipse (C.x - R, C.y - R, 2.0f * R, 2.0f * R, 0.6f);
    g.drawEllipse (C.x - R - 5.0f, C.y - R - 5.0f, 2.0f * R + 10.0f, 2.0f * R + 10.0f, 0.9f);
    for (int degrees = 0; degrees < 360; degrees += 5)
    {
        const float a = juce::degreesToRadians ((float) degrees);
        // Screen y grows downwards, so the sine is negated to make the angles run anticlockwise
        // from the right.
        const juce::Point<float> along (std::cos (a), -std::sin (a));
        const bool major = degrees % 30 == 0, minor = degrees % 10 == 0;
        // Multiples of 30 are also multiples of 10, so major is tested first: 90 degrees gets 5
        // px, touching the outer circle, 40 degrees 3.5 px and 45 degrees 2 px.
        const float length = major ? 5.0f : (minor ? 3.5f : 2.0f);
        g.drawLine ({ C + along * R, C + along * (R + length) }, major ? 0.9f : 0.5f);
    }
    dashedLine (g, { C.x - R, C.y, C.x + R, C.y }, 2.0f, 4.0f, 0.5f);
    dashedLine (g, { C.x, C.y - R, C.x, C.y + R }, 2.0f, 4.0f, 0.5f);

    // The axes are the two channels' sum and difference.
    g.setColour (ink().inkSoft);
    const auto axisFont = Lf::bodyItalic (11.5f);
    text (g, "left + right", { std::floor (C.x + R - 78.0f), std::floor (C.y) + 3.0f, 74.0f, 14.0f }, axisFont,
          juce::Justification::centredRight);
    text (g, "left - right", { std::floor (C.x) + 5.0f, std::floor (C.y - R + 2.0f), 80.0f, 14.0f }, axisFont,
          juce::Justification::centredLeft);

    g.setColour (ink().ink);
    g.drawEllipse (C.x - 3.5f, C.y - 3.5f, 7.0f, 7.0f, 0.9f);
    g.drawLine (C.x - 3.5f, C.y, C.x + 3.5f, C.y, 0.7f);
    g.drawLine (C.x, C.y - 3.5f, C.x, C.y + 3.5f, 0.7f);

    if (! isSounding())
    {
        g.setColour (ink().inkSoft);
        g.setFont (Lf::bodyItalic (13.0f));
        // The curves are still drawn below while nothing sounds. The message box starts 54 px
        // above the area's bottom and is at most 30 high, so it ends where the caption's 24 px
        // begin.
        g.drawFittedText ("No oscillator is set to Orbit, so this is the figure the sky would draw.",
                          figureArea.getX() + 40, figureArea.getY() + std::max (0, figureArea.getHeight() - 54),
                          std::max (0, figureArea.getWidth() - 80), std::min (30, getHeight()),
                          juce::Justification::centred, 2);
    }

    // The curves, the selected body's last and in accent.
    const auto toFigure = juce::AffineTransform::scale (R).translated (C);
    // Judged by the level that is set, not by shownLevel, so a body the sky has weakened keeps its
    // curve, while one set to 0.001 or less loses both curve and dot.
    const auto drawn = [this] (int i) { return ! figurePaths[i].isEmpty() && params.level[i] > 0.001f; };
    for (int i = 0; i < numBodies; ++i)
    {
        if (i == selectedRow || ! drawn (i))
            continue;
        // The faintest curves share one opacity so they stay visible. The two parts meet at 0.18,
        // where 0.18 * 0.34 + 0.16 = 0.2212; from level 1 upwards the result stays at 0.5.
        const float alpha = shownLevel[i] < 0.18f ? 0.2212f : std::min (1.0f, shownLevel[i]) * 0.34f + 0.16f;
        g.setColour (Lf::withAlphaClamped (ink().ink, alpha));
        // The transform moves the path's points before the stroke is built, so 0.65 is a width in
        // pixels and does not grow with R.
        g.strokePath (figurePaths[i], juce::PathStrokeType (0.65f), toFigure);
    }
    if (juce::isPositiveAndBelow (selectedRow, numBodies) && drawn (selectedRow))
    {
        g.setColour (ink().accent);
        g.strokePath (figurePaths[selectedRow], juce::PathStrokeType (1.25f), toFigure);
    }

    // The dots where the bodies are at orbitTime; hollow while a body is below the horizon and
    // the sky weighs in.
    for (int i = 0; i < numBodies; ++i)
    {
        if (! drawn (i))
            continue;
        double fx = 0.0, fy = 0.0;
        Orbit::fieldAt (i, orbitTime, params, sky, fx, fy);
        // Each body has its own scale, one over its curve's largest radius, so bodies with very
        // different field strengths all fill the dial.
        const float x = C.x + R * (float) (fx * figureScale[i]);
        const float y = C.y - R * (float) (fy * figureScale[i]);
        // The radius runs from 3 px at level 0 through 5 px at 0.5 to 7 px at 1; higher levels are
        // held there.
        const float r = 3.0f + 4.0f * std::min (1.0f, shownLevel[i]);
        const auto colour = i == selectedRow ? ink().accent : ink().ink;

        // The paper disc goes first so that a hollow dot hides the curves behind it.
        g.setColour (ink().paper);
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        g.setColour (colour);
        if (sky.visibility[i] < 0.5f && params.sky > 0.01f)
            g.drawEllipse (x - r, y - r, 2.0f * r, 2.0f * r, 0.9f);
        else
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        text (g, glyph (i), { std::floor (x) + std::floor (r) + 1.0f, std::floor (y) - 9.0f, 18.0f, 16.0f },
              Lf::body (13.0f), juce::Justification::centredLeft);
    }

    g.setColour (ink().inkSoft);
    text (g, figureCaption(),
          box ((float) figureArea.getX() + 14.0f, (float) figureArea.getBottom() - 24.0f,
               (float) figureArea.getWidth() - 28.0f, (float) std::min (24, getHeight())),
          Lf::bodyItalic (12.5f), juce::Justification::centredLeft);
}

//==============================================================================================
void OrbitPanel::paintBodies (juce::Graphics& g) const
{
    frame (g, rowsArea, "the bodies");

    // Row and bar positions come from the geometry helpers, so a layout change made there moves
    // the drawing too.
    const int rowH = rowHeight(), bx = barX(), bw = barWidth();
    const float right = (float) rowsArea.getRight();

    g.setColour (ink().inkSoft);
    const auto headingFont = Lf::smallCaps (10.5f);
    const float headingY = (float) rowsArea.getY() + 12.0f;
    text (g, "level", { (float) bx, headingY, (float) std::max (40, rowsArea.getWidth() - 198), 16.0f }, headingFont,
          juce::Justification::centredLeft);
    // The offsets of these two headings repeat in the row columns below and must change with them.
    // The magnitude column ends 24 px from the right edge, just clear of the horizon mark that
    // starts at 22.
    text (g, "line", { right - 116.0f, headingY, 56.0f, 16.0f }, headingFont, juce::Justification::centredRight);
    text (g, "mag", { right - 58.0f, headingY, 34.0f, 16.0f }, headingFont, juce::Justification::centredRight);

    for (int v = 0; v < numBodies; ++v)
    {
        const int top = rowTop (v);
        const float rowTopF = (float) top, rowHF = (float) rowH;
        const bool muted = ! (params.level[v] > 0.001f);
        // Muted rows are always dim, but a dim row need not be muted: a body without an audible
        // line keeps its set level. Dim picks the text colour and hides the sky marker, muted
        // alone fades the bar.
        const bool dim = ! (bodyGain[v] > 0.0f) || muted;
        const bool selected = v == selectedRow;
        const auto textColour = dim ? ink().rule : ink().ink;

        if (selected)
        {
            g.setColour (ink().accent);
            g.fillRect (rowsArea.getX() + 6, top + 6, 2, std::max (0, rowH - 12));
        }

        g.setColour (selected ? ink().accent : textColour);
        text (g, glyph (v), { (float) rowsArea.getX() + 10.0f, rowTopF, 20.0f, rowHF }, Lf::body (18.0f),
              juce::Justification::centred);

        g.setColour (textColour);
        text (g, name (v).toLowerCase(), { (float) rowsArea.getX() + 30.0f, rowTopF, 44.0f, rowHF },
              Lf::smallCaps (10.5f), juce::Justification::centredLeft);

        // The level bar, filled to the level; the teal marker shows where the sky puts it.
        const float by = (float) barY (v);
        const float level = ShownNumber::clamp (params.level[v], 0.0f, 1.0f);
        g.setColour (ink().rule);
        g.drawRect (juce::Rectangle<float> ((float) bx, by, (float) bw, 8.0f), 0.7f);
        // The cast selects the overload that takes 0 to 255, not a fraction: 76 is about 30
        // percent and 217 about 85.
        g.setColour (textColour.withAlpha ((juce::uint8) (muted ? 76 : 217)));
        g.fillRect ((float) bx, by + 1.5f, std::max (0.0f, (float) bw * level), 5.0f);

        if (! dim && params.sky > 0.01f)
        {
            // The effective level can exceed 1, so the marker is held at the bar's right end. On a
            // 100 px bar with level 0.5 and shownLevel 0.7 the fill ends at 50, the marker stands
            // at 70 and the thin line joins them.
            const float sx = (float) bx + (float) bw * ShownNumber::clamp (shownLevel[v], 0.0f, 1.0f);
            const float lx = (float) bx + (float) bw * level;
            g.setColour (ink().teal);
            g.fillRect (sx - 1.0f, by - 4.0f, 2.0f, 16.0f);
            g.fillRect (std::min (sx, lx), by + 10.0f, std::abs (sx - lx), 1.2f);
        }

        g.setColour (textColour);
        const auto columnFont = Lf::body (12.5f);
        text (g, lineText (v), { right - 116.0f, rowTopF, 56.0f, rowHF }, columnFont, juce::Justification::centredRight);
        text (g, magnitudeText (v), { right - 58.0f, rowTopF, 34.0f, rowHF }, columnFont,
              juce::Justification::centredRight);

        // Above the horizon a solid triangle pointing up, below it a hollow one pointing down.
        const float tx = right - 22.0f, cy = rowTopF + (rowHF - 9.0f) / 2.0f;
        juce::Path mark;
        // This mark depends on visibility alone, whereas the figure's dots turn hollow only while
        // the sky weight is above 0.01.
        if (sky.visibility[v] >= 0.5f)
        {
            mark.addTriangle (tx, cy + 9.0f, tx + 9.0f, cy + 9.0f, tx + 4.5f, cy);
            g.setColour (ink().ink);
            g.fillPath (mark);
        }
        else
        {
            mark.addTriangle (tx, cy, tx + 9.0f, cy, tx + 4.5f, cy + 9.0f);
            g.setColour (ink().rule);
            g.strokePath (mark, juce::PathStrokeType (0.8f));
        }
    }

    if (const auto caption = rowsCaption(); caption.isNotEmpty())
    {
        g.setColour (ink().inkSoft);
        text (g, caption,
              box ((float) rowsArea.getX() + 12.0f, (float) rowsArea.getBottom() - 30.0f,
                   (float) rowsArea.getWidth() - 24.0f, (float) std::min (30, getHeight())),
              Lf::bodyItalic (11.5f), juce::Justification::centredLeft);
    }
}

//==============================================================================================
void OrbitPanel::paintLines (juce::Graphics& g) const
{
    frame (g, linesArea, "the lines");

    const auto labelFont = Lf::body (11.0f);
    const float left = (float) linesArea.getX() + 16.0f;
    const float width = (float) std::max (0, linesArea.getWidth() - 32);
    const float right = left + width;
    const float top = (float) linesArea.getY() + 26.0f;
    // The 48 px are 26 above the plot and 22 below it, enough for the octave labels, which end
    // about 21 px under the base line.
    const float height = (float) std::max (0, linesArea.getHeight() - 48);
    const float bottom = top + height;
    // Equal steps are octaves: with a width of 860 each octave takes 100 px and the note, ratio 1,
    // lies 300 px from the left. The ratio must be above zero for the logarithm.
    const auto xOf = [&] (double ratio) { return left + width * (float) ((std::log2 (ratio) + 3.0) / 8.6); };
    // 0 dB is the top and -54 dB the bottom, so the guide lines at -18 and -36 cut the height into
    // thirds.
    const auto yOf = [&] (float db) { return top - db * height / dbRange; };

    // Octaves around the note.
    for (int p = -3; p <= 5; ++p)
    {
        const float x = xOf (std::ldexp (1.0, p));
        g.setColour (ink().rule);
        g.drawLine (x, top, x, bottom + 3.0f, 0.5f);

        const juce::Rectangle<float> label (std::floor (x) - 30.0f, std::floor (bottom) + 7.0f, 60.0f, 14.0f);
        if (p == 0)
        {
            juce::Path marker;
            marker.addTriangle (x - 4.0f, bottom + 7.0f, x + 4.0f, bottom + 7.0f, x, bottom + 1.0f);
            g.setColour (ink().accent);
            g.fillPath (marker);
            text (g, "the note", label, labelFont, juce::Justification::centred);
        }
        else
        {
            g.setColour (ink().inkSoft);
            // A shift by a negative count is undefined, so the sign is handled first: p = -3 gives
            // "1/8" and p = 3 gives "8".
            text (g, p < 0 ? "1/" + juce::String (1 << -p) : juce::String (1 << p), label, labelFont,
                  juce::Justification::centred);
        }
    }

    g.setColour (ink().ink);
    g.drawLine (left, bottom, right, bottom, 0.9f);

    for (const int db : { -18, -36 })
    {
        const float y = yOf ((float) db);
        g.setColour (ink().rule);
        dashedLine (g, { left, y, right, y }, 1.5f, 3.5f, 0.4f);
        g.setColour (ink().inkSoft);
        text (g, juce::String (db), { std::floor (right) - 22.0f, std::floor (y) - 12.0f, 24.0f, 12.0f }, labelFont,
              juce::Justification::centredRight);
    }

    // One peak over all bodies puts the strongest line at 0 dB and keeps the bodies comparable.
    // Lines outside the plotted ratios count too, so the tallest one visible may stop short of the
    // top. The tiny start value prevents a division by zero when everything is silent.
    float peak = 1.0e-9f;
    for (int i = 0; i < numBodies; ++i)
        for (int k = 0; k < Orbit::Spectrum::bins; ++k)
            peak = std::max (peak, spectrum.magnitude[i][k] * bodyGain[i] * shownLevel[i]);
    const double ref = referenceRate();

    const auto drawBody = [&] (int i)
    {
        const bool selected = i == selectedRow;
        bool any = false;
        float tallest = 0.0f, tallestX = 0.0f, tallestY = 0.0f;
        for (int k = 0; k < Orbit::Spectrum::bins; ++k)
        {
            const float a = spectrum.magnitude[i][k] * bodyGain[i] * shownLevel[i] / peak;
            // Zero has to go before log10. Of the rest, 0.1 becomes -20 dB and is drawn, while
            // 0.001 becomes -60 dB and falls below the plot.
            if (! (a > 0.0f))
                continue;
            const float d = 20.0f * std::log10 (a);
            if (d < -dbRange)
                continue;
            const float harmonic = spectrum.cyclesPerYear[i][k];
            // The sign of the harmonic only tells the direction of turning, so pitch uses its
            // absolute value. A harmonic of 0 gives ratio 0 and is dropped by the next test before
            // xOf takes its logarithm.
            const double ratio = (double) clocks.rate[i] * std::abs ((double) harmonic) / ref;
            if (ratio < lowestRatio || ratio > highestRatio)
                continue;

            const float x = xOf (ratio), y = yOf (d);
            const bool forwards = harmonic > 0.0f;
            g.setColour (selected ? ink().accent : ink().ink.withAlpha ((juce::uint8) (forwards ? 217 : 115)));
            // The dashed line runs from the tip down, so its first dash marks the exact level
            // whatever the height.
            if (forwards)
                g.drawLine (x, bottom, x, y, selected ? 1.4f : 1.0f);
            else
                dashedLine (g, { x, y, x, bottom }, 1.5f, 3.5f, selected ? 1.1f : 0.8f);

            // Only lines that passed the range tests compete for the glyph, and of equal ones the
            // first keeps it.
            if (! any || a > tallest)
            {
                tallest = a;
                tallestX = x;
                tallestY = y;
            }
            any = true;
        }
        // A body whose lines all lie outside the plot gets no glyph.
        if (any)
        {
            g.setColour (selected ? ink().accent : ink().ink);
            text (g, glyph (i), { std::floor (tallestX) - 9.0f, std::floor (tallestY) - 16.0f, 18.0f, 15.0f },
                  Lf::body (13.0f), juce::Justification::centred);
        }
    };

    // The selected body is left for last so that its accent lines lie over the others.
    for (int i = 0; i < numBodies; ++i)
        if (i != selectedRow && shownLevel[i] > 0.0f)
            drawBody (i);
    if (juce::isPositiveAndBelow (selectedRow, numBodies) && shownLevel[selectedRow] > 0.0f)
        drawBody (selectedRow);

    g.setColour (ink().inkSoft);
    text (g, params.fold ? "each body folded by octaves to sit beside the note"
                         : "true period ratios; dashed lines turn backwards",
          box ((float) linesArea.getX() + 126.0f, (float) linesArea.getY(), (float) linesArea.getWidth() - 142.0f,
               (float) std::min (22, getHeight())),
          Lf::bodyItalic (11.5f), juce::Justification::centredRight);
}
