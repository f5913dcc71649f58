/*
 * Draws the plate for a place and formats its coordinates as degrees and minutes. paint reads
 * placeName, latitude and longitude afresh each time and sends both coordinates through
 * formatDegrees. The fields are plain members and nothing here repaints when they change, so the
 * owner sets them and then calls repaint.
 */
#include "ui/world/LocationPlate.h"

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"
#include "ui/theme/SymbolText.h"

#include <algorithm>
#include <cmath>

using Lf = MorvanelLookAndFeel;

LocationPlate::LocationPlate()
{
    setTooltip ("Where the sky is computed. Click to type a city or lat, lon; click the map to move.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String LocationPlate::formatDegrees (double value, const juce::String& positiveLetter,
                                           const juce::String& negativeLetter)
{
    if (! std::isfinite (value))
        return ShownNumber::dash();

    // Whole tenths of a minute first: splitting before rounding would carry 59.97′ up to "60.0′".
    const auto tenths = std::llround (std::abs (value) * 600.0);
    const auto degrees = tenths / 600;
    const auto minuteTenths = tenths % 600;
    const auto minutes = juce::String (minuteTenths / 10) + "." + juce::String (minuteTenths % 10);

    // The padding turns 5.0 into 05.0, so the minutes keep their width. Zero takes the positive
    // letter.
    return juce::String (degrees) + juce::String::fromUTF8 ("\xc2\xb0 ") + minutes.paddedLeft ('0', 4)
           + juce::String::fromUTF8 ("\xe2\x80\xb2 ") + (value >= 0.0 ? positiveLetter : negativeLetter);
}

void LocationPlate::paint (juce::Graphics& g)
{
    const auto& ink = Lf::palette();
    const auto W = static_cast<float> (std::max (getWidth(), 0));
    const auto H = static_cast<float> (std::max (getHeight() - 2, 0));
    // The vertical middle of the face, which starts at y = 1; the pin is placed relative to it.
    const float c = H / 2.0f + 1.0f;

    g.setColour (ink.shadow);
    g.fillRect (juce::Rectangle<float> (0.0f, 2.5f, W, H));
    g.setColour (ink.card);
    g.fillRect (juce::Rectangle<float> (0.0f, 1.0f, W, H));
    g.setColour (ink.rule);
    g.drawRect (juce::Rectangle<float> (2.0f, 3.0f, std::max (W - 4.0f, 0.0f), std::max (H - 4.0f, 0.0f)), 0.5f);
    g.setColour (ink.ink);
    g.drawRect (juce::Rectangle<float> (0.0f, 1.0f, W, H), 0.8f);

    // The pin: a ring round a dot, with an arrowhead above pointing down at it.
    g.setColour (ink.accent);
    // Ring, dot and arrowhead are all centred on x = 16, left of the text that starts at 32.
    g.drawEllipse (9.5f, c - 6.5f, 13.0f, 13.0f, 0.9f);
    g.fillEllipse (14.0f, c - 2.0f, 4.0f, 4.0f);
    juce::Path arrow;
    arrow.startNewSubPath (16.0f, c - 12.0f);
    arrow.lineTo (18.5f, c - 4.0f);
    arrow.lineTo (16.0f, c - 6.0f);
    arrow.lineTo (13.5f, c - 4.0f);
    arrow.closeSubPath();
    g.fillPath (arrow);

    // Takes 32 px for the pin and 6 px at the right; a plate narrower than that gets a width of 0,
    // not a negative one.
    const int textWidth = juce::roundToInt (std::max (std::max (W - 32.0f, 0.0f) - 6.0f, 0.0f));
    const int R = juce::roundToInt (H);
    // The first line gets the larger share: a plate 42 high has R = 40, so the name takes 21 px
    // and the coordinates 19, ending at the face's lower edge. The min matters at R = 0, where the
    // height would otherwise be 1 and the second line's -1.
    const int firstLine = std::min (R, R / 2 + 1);
    const auto fullHeight = static_cast<float> (getHeight());

    g.setColour (ink.ink);
    SymbolText::draw (g, placeName.isEmpty() ? juce::String ("somewhere") : placeName,
                      juce::Rectangle<int> (32, 1, textWidth, firstLine).toFloat(),
                      Lf::display (std::clamp (0.34f * fullHeight, 12.0f, 16.0f)), juce::Justification::centredLeft, true);

    g.setColour (ink.inkSoft);
    const auto coordinates = formatDegrees (latitude, "N", "S") + juce::String::fromUTF8 ("  \xc2\xb7  ")
                             + formatDegrees (longitude, "E", "W");
    SymbolText::draw (g, coordinates, juce::Rectangle<int> (32, firstLine + 1, textWidth, R - firstLine).toFloat(),
                      Lf::body (std::clamp (0.29f * fullHeight, 11.0f, 13.5f)), juce::Justification::centredLeft, false);
}

void LocationPlate::mouseUp (const juce::MouseEvent& e)
{
    if (onClick && ! e.mouseWasDraggedSinceMouseDown())
        onClick();
}
