// The painting of a parameter section: the double-rule frame with the title set into its top
// rule, or on the ring a circular rule with the title laid along it, and the live-modulation arcs
// over the knobs. Colours are read from the palette at every paint.

#include "ui/theme/SectionComponent.h"

#include "ui/theme/MorvanelLookAndFeel.h"
#include "ui/theme/ShownNumber.h"
#include "ui/theme/SymbolText.h"

#include <cmath>

namespace
{
using Lf = MorvanelLookAndFeel;

juce::Font ringTitleFont() { return Lf::smallCaps (13.0f).withExtraKerningFactor (0.18f); }

// Angles clockwise from 12 o'clock, in radians.
juce::Point<float> onCircle (juce::Point<float> c, float angle, float r)
{
    return { c.x + r * std::sin (angle), c.y - r * std::cos (angle) };
}

// The circle a knob's live arc runs on, in the section's coordinates: the dial as the slider lays
// it out (less its value box when it shows one), with the same inset as the dial's own drawing,
// and the arc one pixel outside the dial's scale. A radius of 0 or less: no room for an arc.
struct ArcCircle
{
    juce::Point<float> centre;
    float radius = 0.0f;
};

ArcCircle arcCircleOf (juce::Slider& knob)
{
    const auto area = knob.getLookAndFeel().getSliderLayout (knob)
                          .sliderBounds.translated (knob.getX(), knob.getY()).toFloat();
    const float ww = std::max (area.getWidth() - 2.0f, 0.0f), hh = std::max (area.getHeight() - 2.0f, 0.0f);
    const float r = std::min (ww, hh) / 2.0f - 1.0f;
    return { { area.getX() + 1.0f + ww / 2.0f, area.getY() + 1.0f + hh / 2.0f }, r > 0.0f ? r + 1.0f : 0.0f };
}

// The arc's stroke and the dot at its live end, both growing with the dial within bounds.
float arcStrokeWidth (float arcRadius) { return juce::jlimit (1.6f, 3.4f, (arcRadius - 1.0f) * 0.08f); }
float arcDotRadius (float arcRadius) { return juce::jlimit (2.4f, 4.6f, (arcRadius - 1.0f) * 0.06f); }

// Within 1 % of the knob's own place the arc shows nothing.
constexpr float arcHiddenWithin = 0.01f;

// The smallest move of the arc that a poll repaints: a quarter of a pixel along the arc.
constexpr float visibleMovePx = 0.25f;
} // namespace

float SectionComponent::ringTitleRadius() const noexcept
{
    // The title rule runs outside the outer ring's knobs, or inside the inner ring's.
    return inner ? radius - 50.0f : radius + 54.0f;
}

void SectionComponent::paint (juce::Graphics& g)
{
    if (radial)
    {
        paintRingTitle (g);
        return;
    }

    Lf::drawTitledFrame (g, getWidth(), getHeight(), title);
}

std::vector<SectionComponent::RingGlyph> SectionComponent::ringTitleGlyphs() const
{
    const float R = ringTitleRadius();
    if (! radial || ! (R > 0.0f))
        return {};

    const auto font = ringTitleFont();
    const auto text = title.toLowerCase();
    const float tw = font.getStringWidthFloat (text);
    const float mid = startDeg + spanDeg / 2.0f;

    // With its centre on the lower half the title runs the other way round the circle and each
    // glyph turns half a turn, so it still reads left to right, upright.
    float a = std::fmod (mid, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    const bool flipped = 90.0f < a && a < 270.0f;

    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);

    std::vector<RingGlyph> glyphs;
    for (int i = 0; i < line.getNumGlyphs(); ++i)
    {
        const auto& glyph = line.getGlyph (i);
        if (glyph.isWhitespace())
            continue;
        float c = (glyph.getLeft() + glyph.getRight()) / 2.0f - tw / 2.0f;
        if (flipped)
            c = -c;
        const float phi = mid + juce::radiansToDegrees (c / R);
        const auto p = onCircle (centre, juce::degreesToRadians (phi), R);
        glyphs.push_back ({ glyph.getCharacter(), p, flipped ? phi + 180.0f : phi });
    }
    return glyphs;
}

void SectionComponent::paintRingTitle (juce::Graphics& g)
{
    const float R = ringTitleRadius();
    if (! (R > 0.0f))
        return; // no circle to set a title on

    // On the ring the section covers the whole canvas, so it is asked to paint wherever anything
    // on the canvas repaints: the rule and the title (whose glyphs reach about 13 px from it) lie
    // on a circle, and a repaint inside it or outside it (the wheel's sun, a knob's arc) leaves
    // them alone.
    if (! Lf::clipReachesRing (g, centre, R, 16.0f))
        return;

    const auto& ink = Lf::palette();
    const auto font = ringTitleFont();
    const float tw = font.getStringWidthFloat (title.toLowerCase());

    float arcWeights = 0.0f;
    for (const auto& item : items)
        arcWeights += item.arcWeight;

    // The rule overhangs the section's span a little at both ends and leaves a gap for the title.
    const float mid = startDeg + spanDeg / 2.0f;
    const float pad = spanDeg * 0.45f / std::max (arcWeights, 1.0f);
    const float gap = juce::radiansToDegrees ((tw / 2.0f + 8.0f) / R);
    const auto rad = [] (float degrees) { return juce::degreesToRadians (degrees); };

    juce::Path rule;
    rule.addCentredArc (centre.x, centre.y, R, R, 0.0f, rad (startDeg - pad), rad (mid - gap), true);
    rule.addCentredArc (centre.x, centre.y, R, R, 0.0f, rad (mid + gap), rad (startDeg + spanDeg + pad), true);

    // Of the circle, only the title's arc.
    if (! g.clipRegionIntersects (rule.getBounds().expanded (16.0f).getSmallestIntegerContainer()))
        return;

    g.setColour (ink.ink);
    g.strokePath (rule, juce::PathStrokeType (0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (ink.accent);
    for (const auto& glyph : ringTitleGlyphs())
    {
        // A glyph's box, turned any way, stays within 16 px of its position.
        if (! g.clipRegionIntersects ({ static_cast<int> (glyph.position.x) - 16, static_cast<int> (glyph.position.y) - 16, 32, 32 }))
            continue;
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (rad (glyph.rotationDeg), glyph.position.x, glyph.position.y));
        const juce::Rectangle<float> box (static_cast<float> (static_cast<int> (glyph.position.x) - 10),
                                          static_cast<float> (static_cast<int> (glyph.position.y) - 8), 20.0f, 16.0f);
        SymbolText::draw (g, juce::String::charToString (glyph.character), box, font, juce::Justification::centred);
    }
}

//==============================================================================================
void SectionComponent::paintOverChildren (juce::Graphics& g)
{
    // Only the arcs the repaint reaches: on the ring the section is painted under every repaint
    // of the canvas.
    for (const auto& item : items)
        if (item.knob != nullptr && item.liveValue && g.clipRegionIntersects (liveArcArea (*item.knob)))
            paintLiveArc (g, item);
}

void SectionComponent::paintLiveArc (juce::Graphics& g, const Item& item)
{
    auto& knob = *item.knob;
    const float pL = item.arcLive;
    const auto pC = static_cast<float> (knob.valueToProportionOfLength (knob.getValue()));
    if (pL < 0.0f || std::abs (pL - pC) < arcHiddenWithin)
        return; // nothing known about where the sound is, or it is at the knob's own place

    const auto circle = arcCircleOf (knob);
    const float r = circle.radius;
    if (! (r > 0.0f))
        return;

    const auto rotary = knob.getRotaryParameters();
    const float span = rotary.endAngleRadians - rotary.startAngleRadians;
    const float aL = rotary.startAngleRadians + span * pL;
    const float aC = rotary.startAngleRadians + span * pC;

    const auto& ink = Lf::palette();
    juce::Path arc;
    arc.addCentredArc (circle.centre.x, circle.centre.y, r, r, 0.0f, std::min (aC, aL), std::max (aC, aL), true);
    g.setColour (ink.teal.withAlpha (static_cast<juce::uint8> (0xd9)));
    g.strokePath (arc, juce::PathStrokeType (arcStrokeWidth (r), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));

    const auto dot = onCircle (circle.centre, aL, r);
    const float d = arcDotRadius (r);
    const juce::Rectangle<float> disc (dot.x - d, dot.y - d, 2.0f * d, 2.0f * d);
    g.setColour (ink.teal);
    g.fillEllipse (disc);
    g.setColour (ink.ink.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.drawEllipse (disc, 0.6f);
}

juce::Rectangle<int> SectionComponent::liveArcArea (juce::Slider& knob)
{
    const auto circle = arcCircleOf (knob);
    // The dot (and its outline) or the stroke's rounded end, whichever reaches further, and a
    // pixel for the anti-aliasing.
    const float reach = circle.radius + std::max (arcDotRadius (circle.radius) + 0.3f, arcStrokeWidth (circle.radius) / 2.0f) + 1.0f;
    return juce::Rectangle<float> (circle.centre.x - reach, circle.centre.y - reach, 2.0f * reach, 2.0f * reach)
        .getSmallestIntegerContainer();
}

bool SectionComponent::takeLiveValue (Item& item)
{
    auto& knob = *item.knob;
    const double live = item.liveValue();
    const float pL = std::isfinite (live)
                         ? static_cast<float> (knob.valueToProportionOfLength (
                               ShownNumber::clamp (live, knob.getMinimum(), knob.getMaximum())))
                         : -1.0f;
    const auto pC = static_cast<float> (knob.valueToProportionOfLength (knob.getValue()));

    // What the arc shows depends on both ends and on whether it shows at all; a move of less
    // than a quarter of a pixel along the arc is kept back until the moves add up to more.
    const auto rotary = knob.getRotaryParameters();
    const float pixelsPerTravel = std::abs (rotary.endAngleRadians - rotary.startAngleRadians) * arcCircleOf (knob).radius;
    const float smallest = pixelsPerTravel > 0.0f ? visibleMovePx / pixelsPerTravel : 1.0f;
    const auto moved = [smallest] (float now, float before)
    { return (now < 0.0f) != (before < 0.0f) || std::abs (now - before) >= smallest; };
    const auto shows = [] (float l, float c) { return l >= 0.0f && std::abs (l - c) >= arcHiddenWithin; };

    if (! moved (pL, item.arcLive) && ! moved (pC, item.arcOwn) && shows (pL, pC) == shows (item.arcLive, item.arcOwn))
        return false;
    item.arcLive = pL;
    item.arcOwn = pC;
    return true;
}
