/*
 * Turns a UTC moment into text and into a row of four cards, and works out which card a click
 * landed on. Painting and hit testing both take their rectangles from cardBounds, so a change to
 * the layout there moves the drawing and the click areas together. mouseUp passes the click on to
 * a callback and leaves shownTimeMs as it is. Nothing here repaints when that field changes, so
 * whoever sets it must also call repaint.
 */
#include "ui/world/DateFlip.h"

#include "sky/SkyTime.h"
#include "ui/theme/MorvanelLookAndFeel.h"

#include <algorithm>

using Lf = MorvanelLookAndFeel;

const char* const DateFlip::months[12] { "jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec" };

namespace
{
constexpr float cardGap = 3.0f;

juce::String twoDigits (int value)
{
    return juce::String (value).paddedLeft ('0', 2);
}

// The card geometry of a plate: the width shared by the cards (three gaps taken off) and the
// card height.
struct CardMetrics
{
    float ww, hh, width;
};

// A plate 309 wide and 40 high gives ww 300 and hh 36. The margins come off after the clamp to
// zero, so a collapsed plate yields ww -9 and hh -2, and callers must expect negative values.
CardMetrics metricsOf (const juce::Component& plate)
{
    const auto W = static_cast<float> (std::max (plate.getWidth(), 0));
    const auto H = static_cast<float> (plate.getHeight());
    return { W - 9.0f, std::max (H - 2.0f, 0.0f) - 2.0f, W };
}
} // namespace

juce::String formatUtc (std::int64_t utcMs)
{
    const auto t = SkyTime::civilTimeOf (utcMs);
    return juce::String (t.date.year) + "-" + twoDigits (t.date.month) + "-" + twoDigits (t.date.day) + " "
           + twoDigits (t.hour) + ":" + twoDigits (t.minute);
}

void drawCard (juce::Graphics& g, juce::Rectangle<float> card, const juce::String& text, const juce::Font& font)
{
    const auto& ink = Lf::palette();
    const auto x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();

    // The shadow goes down first, 1.5 px lower, so that the face covers all of it but a strip
    // along the bottom.
    g.setColour (ink.shadow);
    g.fillRect (juce::Rectangle<float> (x, y + 1.5f, w, h));
    g.setColour (ink.card);
    g.fillRect (card);
    g.setColour (ink.rule);
    g.drawRect (juce::Rectangle<float> (x + 2.0f, y + 2.0f, std::max (w - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f)), 0.5f);
    g.setColour (ink.ink);
    g.drawRect (card, 0.8f);

    g.setFont (font);
    g.drawText (text, card.toNearestInt(), juce::Justification::centred, false);

    // The fold across the middle, with a hinge at each end.
    const float m = y + h / 2.0f;
    // Drawn after the text, so the fold runs across the characters.
    g.setColour (Lf::withAlphaClamped (ink.ink, 140.0f / 255.0f));
    g.drawLine (x + 1.0f, m, x + w - 1.0f, m, 0.7f);
    g.setColour (ink.ink);
    g.fillRect (juce::Rectangle<float> (x, m - 1.5f, 2.5f, 3.0f));
    g.fillRect (juce::Rectangle<float> (x + w - 2.5f, m - 1.5f, 2.5f, 3.0f));
}

DateFlip::DateFlip()
{
    setTooltip ("The sky's moment (UTC). Click the day, month or year to pick from a list, the time to type it; "
                "drag the wheel to scrub.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> DateFlip::cardBounds (int card) const
{
    const auto m = metricsOf (*this);
    const float dayX = 0.0f, dayW = 0.18f * m.ww;
    const float monthX = dayW + cardGap, monthW = 0.24f * m.ww;
    const float yearX = monthX + (monthW + cardGap), yearW = 0.27f * m.ww;
    // The time card takes what the shares 0.18, 0.24 and 0.27 leave, about 0.31 of ww. At width
    // 309 the cards span roughly 0..54, 57..129, 132..213 and 216..309.
    const float timeX = yearX + yearW + cardGap;

    switch (card)
    {
        case 0:  return { dayX, 1.0f, dayW, m.hh };
        case 1:  return { monthX, 1.0f, monthW, m.hh };
        case 2:  return { yearX, 1.0f, yearW, m.hh };
        default: return { timeX, 1.0f, m.width - timeX, m.hh };
    }
}

int DateFlip::cardAt (float x) const
{
    for (int card = 0; card < 4; ++card)
    {
        const auto bounds = cardBounds (card);
        // The right edge is exclusive. At width 309, x = 55 lies in the first gap and matches no
        // card.
        if (x >= bounds.getX() && x < bounds.getRight())
            return card;
    }
    return -1;
}

void DateFlip::paint (juce::Graphics& g)
{
    const auto t = SkyTime::civilTimeOf (shownTimeMs);
    const auto hh = metricsOf (*this).hh;
    // The font heights below are fractions of hh, so a plate 4 px high or less draws nothing.
    if (hh <= 0.0f)
        return;

    drawCard (g, cardBounds (0), juce::String (t.date.day), Lf::display (0.56f * hh));
    // Months count from 1, the caption array from 0.
    drawCard (g, cardBounds (1), months[t.date.month - 1], Lf::smallCaps (0.42f * hh).withExtraKerningFactor (0.1f));
    drawCard (g, cardBounds (2), juce::String (t.date.year), Lf::display (0.48f * hh));
    drawCard (g, cardBounds (3), twoDigits (t.hour) + ":" + twoDigits (t.minute), Lf::display (0.48f * hh));
}

void DateFlip::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    const int card = cardAt (e.position.x);
    if (card >= 0 && onPick)
        onPick (card);
    else if (onClick)
        onClick();
}
